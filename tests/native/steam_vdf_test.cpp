/*
 * Tests steam_vdf::ler_bibliotecas_steam with table-driven cases, each traced by its name through
 * SCOPED_TRACE. Well-formed text yields every non-empty "path" value in document order, and any
 * syntax error yields an empty list. A path read before the error is dropped too.
 */
#include "preparo/steam_vdf.hpp"

#include <gtest/gtest.h>

namespace {

using Lista = std::vector<std::string>;

// One case: a label shown when an expectation fails, the input text, and the exact list expected
// back.
struct Caso {
    const char* nome;
    std::string texto;
    Lista esperado;
};

// A raw string holds two library blocks plus keys that must be ignored ("label", "contentid",
// "totalsize", "apps"). Each doubled backslash in the text reads back as one.
const std::string arquivo_tipico = R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
		"contentid"		"5120838425306926340"
		"totalsize"		"0"
		"apps"
		{
			"228980"		"179635732"
		}
	}
	"1"
	{
		"path"		"D:\\SteamLibrary"
		"apps"
		{
			"990080"		"85904437127"
		}
	}
}
)";

// The key "path" matches in any letter case and at any nesting depth. Results keep reading order,
// not depth: "raso", "fundo", then "meio". A backslash before any other letter yields that letter,
// so "\q" gives "q". Unicode spaces between tokens are skipped.
TEST(LerBibliotecasSteam, TextosBemFormados) {
    const std::vector<Caso> casos = {
        {"arquivo típico, barras duplas viram uma",
         arquivo_tipico,
         {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
        {"texto vazio", "", {}},
        {"só espaços", " \t\r\n", {}},
        {"path em qualquer profundidade",
         R"("a" { "path" "raso" "b" { "c" { "PATH" "fundo" } } "Path" "meio" })",
         {"raso", "fundo", "meio"}},
        {"path na raiz, sem bloco", R"("path" "solto")", {"solto"}},
        {"path vazio é pulado", R"("x" { "path" "" "path" "E:\\Jogos" })", {"E:\\Jogos"}},
        {"outras chaves não contam", R"("x" { "paths" "a" "caminho" "b" "pat" "c" })", {}},
        {"escapes: n, t, aspas, barra e qualquer outro", R"("path" "a\nb\tc\"d\\e\qf")", {"a\nb\tc\"d\\eqf"}},
        {"um valor chamado path não é chave", R"("k" "path" "path" "v")", {"v"}},
        {"espaço Unicode fora de token é pulado", "\"path\"\u00A0\u3000\"x\"", {"x"}},
        {"texto não ASCII dentro do token", "\"path\" \"C:\\\\Jogos\\\\Ação\"", {"C:\\Jogos\\Ação"}},
        {"chave vazia segue valendo", R"("" { "path" "v" })", {"v"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(steam_vdf::ler_bibliotecas_steam(caso.texto), caso.esperado);
    }
}

// In the first case, "path" "v" is already complete when the missing "}" is found, and the result
// is still empty. A byte order mark, a comment, a comma, ill-formed UTF-8, or a NUL after the last
// token each count as a failure.
TEST(LerBibliotecasSteam, QualquerFalhaNaoDaNenhumaBiblioteca) {
    const std::vector<Caso> casos = {
        {"{ sem fechar", R"("a" { "path" "v")", {}},
        {"} a mais", R"("a" { "path" "v" } })", {}},
        {"} com chave pendente", R"("a" { "path" })", {}},
        {"{ sem nome", R"({ "path" "v" })", {}},
        {"{ depois de um par completo", R"("k" "v" { })", {}},
        {"chave sem valor no fim", R"("a" { "path" "v" } "sobra")", {}},
        {"palavra sem aspas", R"("a" { path "v" })", {}},
        {"comentário", "// libs\n\"path\" \"v\"", {}},
        {"vírgula", R"("path" "v",)", {}},
        {"token não fechado", R"("path" "v)", {}},
        {"fim logo após a barra", "\"path\" \"v\\", {}},
        {"marca de ordem de bytes", "\xEF\xBB\xBF\"path\" \"v\"", {}},
        {"UTF-8 mal formado", "\"path\" \"\xC3\"", {}},
        {"NUL fora de token", std::string("\"path\" \"v\"\0", 11), {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(steam_vdf::ler_bibliotecas_steam(caso.texto), caso.esperado);
    }
}

} // namespace
