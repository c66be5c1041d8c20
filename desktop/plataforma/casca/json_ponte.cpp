/*
 * Parses one JSON text into a JsonPonte tree by recursive descent. Strings are decoded straight
 * into the tree's TextoPonte values and numbers are converted from the raw text, with no token
 * buffer in between. ler_json_ponte builds a Leitor over the view; ler skips a byte-order mark,
 * reads one value and then accepts only whitespace. ler_valor picks a reader by the first
 * character, and all readers advance the shared pos_ and return false at the first fault, which
 * discards the whole result. Each nested array or object adds one to the depth, which is capped at
 * profundidade_maxima_json_ponte.
 */
#include "casca/json_ponte.hpp"

#include "sistema/utf8.hpp"

#include <charconv>

namespace casca {

namespace {

bool digito(char c) {
    return c >= '0' && c <= '9';
}

// Gives 0..15 for a hex digit of either case and -1 for anything else, so ler_hex4 can refuse the
// escape.
int valor_hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Leitor {
public:
    explicit Leitor(std::string_view texto) : texto_(texto) {}

    std::optional<JsonPonte> ler() {
        // The mark is skipped only at the very start of the text; anywhere else it is an error.
        if (texto_.starts_with("\xEF\xBB\xBF"))
            pos_ = 3;
        JsonPonte valor;
        if (!ler_valor(valor, 0))
            return std::nullopt;
        pular_brancos();
        // Text after the value, as in "1 2", makes the whole parse fail.
        if (pos_ != texto_.size())
            return std::nullopt;
        return valor;
    }

private:
    bool fim() const { return pos_ >= texto_.size(); }
    // Reads texto_[pos_] without a bounds check; every caller tests fim() first.
    char atual() const { return texto_[pos_]; }

    bool consumir(char c) {
        if (fim() || atual() != c)
            return false;
        ++pos_;
        return true;
    }

    void pular_brancos() {
        while (!fim() && (atual() == ' ' || atual() == '\t' || atual() == '\n' || atual() == '\r'))
            ++pos_;
    }

    bool ler_valor(JsonPonte& destino, int profundidade) {
        pular_brancos();
        if (fim())
            return false;
        // A leading '-', a digit or any other character goes to ler_numero, which refuses anything
        // that is not a number.
        switch (atual()) {
        case '{':
            return ler_objeto(destino, profundidade + 1);
        case '[':
            return ler_lista(destino, profundidade + 1);
        case '"':
            // The string node exists before decoding so the text lands directly in the tree's own
            // storage.
            destino = JsonPonte(JsonPonte::value_t::string);
            return ler_texto(destino.get_ref<TextoPonte&>());
        case 't':
            // The value is set before the word is checked; on a mismatch the whole parse is
            // dropped anyway.
            destino = true;
            return ler_palavra("true");
        case 'f':
            destino = false;
            return ler_palavra("false");
        case 'n':
            destino = nullptr;
            return ler_palavra("null");
        default:
            return ler_numero(destino);
        }
    }

    bool ler_palavra(std::string_view palavra) {
        // substr stops at the end of the view, so a truncated "tru" compares unequal instead of
        // reading past the text.
        if (texto_.substr(pos_, palavra.size()) != palavra)
            return false;
        pos_ += palavra.size();
        return true;
    }

    bool ler_objeto(JsonPonte& destino, int profundidade) {
        // The outermost object has depth 1, so text nested 65 levels deep is refused here.
        if (profundidade > profundidade_maxima_json_ponte)
            return false;
        ++pos_; // "{"
        destino = JsonPonte::object();
        pular_brancos();
        if (consumir('}'))
            return true;
        for (;;) {
            pular_brancos();
            // Keys must be strings. A trailing comma, as in {"a":1,}, fails here because the loop
            // demands a quote after each comma.
            if (fim() || atual() != '"')
                return false;
            TextoPonte chave;
            if (!ler_texto(chave))
                return false;
            pular_brancos();
            if (!consumir(':'))
                return false;
            JsonPonte valor;
            if (!ler_valor(valor, profundidade))
                return false;
            destino[std::move(chave)] = std::move(valor); // the last of two equal keys wins
            pular_brancos();
            if (consumir(','))
                continue;
            return consumir('}');
        }
    }

    bool ler_lista(JsonPonte& destino, int profundidade) {
        if (profundidade > profundidade_maxima_json_ponte)
            return false;
        ++pos_; // "["
        destino = JsonPonte::array();
        pular_brancos();
        if (consumir(']'))
            return true;
        for (;;) {
            JsonPonte valor;
            // A trailing comma in a list reaches ler_valor with ']' and fails in ler_numero.
            if (!ler_valor(valor, profundidade))
                return false;
            destino.push_back(std::move(valor));
            pular_brancos();
            if (consumir(','))
                continue;
            return consumir(']');
        }
    }

    // Four hex digits after "\u"; -1 when they are not there.
    long ler_hex4() {
        // pos_ never exceeds the size, so this subtraction cannot wrap.
        if (texto_.size() - pos_ < 4)
            return -1;
        long valor = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = valor_hex(texto_[pos_ + i]);
            if (h < 0)
                return -1;
            valor = valor * 16 + h;
        }
        pos_ += 4;
        return valor;
    }

    bool ler_escape(TextoPonte& saida) {
        if (fim())
            return false;
        const char c = texto_[pos_++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            saida += c;
            return true;
        case 'b':
            saida += '\b';
            return true;
        case 'f':
            saida += '\f';
            return true;
        case 'n':
            saida += '\n';
            return true;
        case 'r':
            saida += '\r';
            return true;
        case 't':
            saida += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const long unidade = ler_hex4();
        // A low surrogate with no high one before it is refused.
        if (unidade < 0 || (unidade >= 0xDC00 && unidade <= 0xDFFF))
            return false;
        if (unidade < 0xD800 || unidade > 0xDBFF) {
            sistema::acrescentar_utf8(saida, static_cast<char32_t>(unidade));
            return true;
        }
        // A high surrogate: its low one must follow at once.
        if (!ler_palavra("\\u"))
            return false;
        const long baixa = ler_hex4();
        if (baixa < 0xDC00 || baixa > 0xDFFF)
            return false;
        sistema::acrescentar_utf8(saida, 0x10000 + ((static_cast<char32_t>(unidade) - 0xD800) << 10) +
                                             (static_cast<char32_t>(baixa) - 0xDC00));
        return true;
    }

    bool ler_texto(TextoPonte& saida) {
        ++pos_; // the opening quote
        // Room for the whole raw text at once: the decoded text is never longer.
        const auto fecha = texto_.find('"', pos_);
        // When no closing quote remains, the whole rest is reserved; the loop then fails at fim().
        saida.reserve(fecha == std::string_view::npos ? texto_.size() - pos_ : fecha - pos_);
        for (;;) {
            if (fim())
                return false;
            const auto c = static_cast<unsigned char>(atual());
            if (c == '"') {
                ++pos_;
                return true;
            }
            // Raw control bytes, such as a literal tab or line feed, are refused; they must be
            // escaped.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++pos_;
                if (!ler_escape(saida))
                    return false;
            } else if (c < 0x80) {
                saida += static_cast<char>(c);
                ++pos_;
            } else {
                // A non-ASCII byte must start a whole sequence that sequencia_utf8 reports as
                // well-formed; that sequence is copied unchanged.
                const auto sequencia = sistema::sequencia_utf8(texto_.substr(pos_));
                if (!sequencia.bem_formada)
                    return false;
                saida.append(texto_.data() + pos_, sequencia.bytes);
                pos_ += sequencia.bytes;
            }
        }
    }

    // Digits from the current position; false when there is none.
    bool ler_digitos() {
        const std::size_t inicio = pos_;
        while (!fim() && digito(atual()))
            ++pos_;
        return pos_ > inicio;
    }

    bool ler_numero(JsonPonte& destino) {
        const std::size_t inicio = pos_;
        const bool negativo = consumir('-');
        const std::size_t inicio_inteiro = pos_;
        // After a lone 0 the number ends, so in "01" the '1' is left over and the caller fails on
        // it.
        if (consumir('0')) {
            // a lone zero
        } else if (fim() || atual() < '1' || atual() > '9' || !ler_digitos()) {
            return false;
        }
        const std::string_view parte_inteira = texto_.substr(inicio_inteiro, pos_ - inicio_inteiro);
        std::string_view fracao;
        bool inteiro = true;
        if (consumir('.')) {
            const std::size_t inicio_fracao = pos_;
            if (!ler_digitos())
                return false;
            fracao = texto_.substr(inicio_fracao, pos_ - inicio_fracao);
            inteiro = false;
        }
        long long expoente = 0;
        if (consumir('e') || consumir('E')) {
            bool expoente_negativo = false;
            if (consumir('-'))
                expoente_negativo = true;
            else
                consumir('+');
            const std::size_t inicio_expoente = pos_;
            if (!ler_digitos())
                return false;
            // The exponent stops growing at 1e9, so it cannot overflow; the remaining digits are
            // still consumed. 1e9 is far enough to decide the sign test below.
            for (std::size_t i = inicio_expoente; i < pos_ && expoente < 1'000'000'000; ++i)
                expoente = expoente * 10 + (texto_[i] - '0');
            if (expoente_negativo)
                expoente = -expoente;
            inteiro = false;
        }

        const char* comeco = texto_.data() + inicio;
        const char* final = texto_.data() + pos_;
        // Plain integers become int64 when negative and uint64 otherwise. For example, "-5" gives
        // int64 -5, "18446744073709551615" fits in uint64, and "18446744073709551616" overflows
        // and falls through to the double.
        if (inteiro) {
            if (negativo) {
                std::int64_t valor = 0;
                if (auto [fim_lido, erro] = std::from_chars(comeco, final, valor);
                    erro == std::errc() && fim_lido == final) {
                    destino = valor;
                    return true;
                }
            } else {
                std::uint64_t valor = 0;
                if (auto [fim_lido, erro] = std::from_chars(comeco, final, valor);
                    erro == std::errc() && fim_lido == final) {
                    destino = valor;
                    return true;
                }
            }
            // Too large for 64 bits: a double, as below.
        }
        double valor = 0;
        // from_chars parses the whole span, sign included; the grammar above never lets a '+'
        // reach it.
        const auto [fim_lido, erro] = std::from_chars(comeco, final, valor, std::chars_format::general);
        if (erro == std::errc::result_out_of_range) {
            // Out of a double's range: too large is refused, too small is a zero. The decimal exponent of the
            // first significant digit says which.
            long long posicao = static_cast<long long>(parte_inteira.size());
            // For example, "123e400" gives posicao 3, and 3 + 400 > 0 is refused. "0.000123e-400"
            // gives posicao -3, and -403 becomes zero. "1e-400" gives 1 - 400 = -399, which also
            // becomes zero.
            if (parte_inteira == "0") {
                const auto primeiro = fracao.find_first_not_of('0');
                posicao = primeiro == std::string_view::npos ? 0 : -static_cast<long long>(primeiro);
            }
            if (posicao + expoente > 0)
                return false;
            // The sign is kept: "-1e-400" becomes -0.0.
            destino = negativo ? -0.0 : 0.0;
            return true;
        }
        if (erro != std::errc() || fim_lido != final)
            return false;
        destino = valor;
        return true;
    }

    std::string_view texto_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<JsonPonte> ler_json_ponte(std::string_view texto) {
    // Each call uses a fresh Leitor over the view; the text only has to outlive the call.
    return Leitor(texto).ler();
}

} // namespace casca
