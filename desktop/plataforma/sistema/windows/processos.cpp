#include "sistema/processos.hpp"

#include "alca.hpp"
#include "sistema/ferramentas.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <windows.h>

namespace sistema {

namespace {

std::string erro_win32(const char* operacao, DWORD codigo) {
    return std::string(operacao) + " falhou (erro " + std::to_string(codigo) + ")";
}

bool mesmo_nome(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The name of an environment entry "name=value"; a name may itself begin with "=" ("=C:=C:\\dir").
std::wstring_view nome_entrada(std::wstring_view entrada) {
    const auto igual = entrada.find(L'=', 1);
    return entrada.substr(0, igual == std::wstring_view::npos ? entrada.size() : igual);
}

struct LiberaAmbiente {
    void operator()(wchar_t* bloco) const { FreeEnvironmentStringsW(bloco); }
};

// The launcher's environment with the extra variables set on top, as a sorted Unicode environment block.
orvel::Resultado<std::wstring>
bloco_ambiente(const std::vector<std::pair<std::string, std::string>>& extras) {
    std::vector<std::wstring> entradas;
    {
        std::unique_ptr<wchar_t, LiberaAmbiente> atual(GetEnvironmentStringsW());
        for (const wchar_t* p = atual.get(); p && *p; p += wcslen(p) + 1)
            entradas.emplace_back(p);
    }
    std::vector<std::wstring> novas;
    for (const auto& [nome, valor] : extras) {
        const auto n = windows::nome_largo(nome);
        const auto v = windows::nome_largo(valor);
        if (!n || !v || n->empty() || n->find(L'=') != std::wstring::npos)
            return orvel::erro("variável de ambiente inválida: " + nome);
        const bool repetida = std::any_of(novas.begin(), novas.end(), [&](const std::wstring& e) {
            return mesmo_nome(nome_entrada(e), *n);
        });
        if (repetida)
            continue; // the first setting of a name wins
        std::erase_if(entradas, [&](const std::wstring& e) { return mesmo_nome(nome_entrada(e), *n); });
        novas.push_back(*n + L"=" + *v);
    }
    entradas.insert(entradas.end(), novas.begin(), novas.end());
    std::stable_sort(entradas.begin(), entradas.end(), [](const std::wstring& a, const std::wstring& b) {
        const auto na = nome_entrada(a), nb = nome_entrada(b);
        return CompareStringOrdinal(na.data(), static_cast<int>(na.size()), nb.data(),
                                    static_cast<int>(nb.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring bloco;
    for (const auto& e : entradas) {
        bloco += e;
        bloco += L'\0';
    }
    bloco += L'\0';
    return bloco;
}

// Everything CreateProcessW takes, checked and converted.
struct Preparo {
    std::wstring programa, linha, pasta;
    std::optional<std::wstring> ambiente;
    DWORD flags = 0;
};

orvel::Resultado<Preparo> preparar(const Execucao& e) {
    Preparo p;
    p.programa = e.programa.native();
    // A full path only: CreateProcessW never searches the current folder or PATH for it.
    if (!caminho_windows_absoluto(e.programa) || p.programa.find(L'\0') != std::wstring::npos)
        return orvel::erro("o programa precisa de um caminho completo");
    if (!windows::estreito(p.programa))
        return orvel::erro("caminho de programa inválido");
    for (const auto& a : e.argumentos)
        if (a.find('\0') != std::string::npos)
            return orvel::erro("argumento com caractere NUL");
    auto linha = windows::largo(linha_de_comando_windows(e.programa, e.argumentos));
    if (!linha)
        return orvel::erro("argumento que não é texto UTF-8");
    p.linha = std::move(*linha);
    if (e.pasta) {
        p.pasta = e.pasta->native();
        if (p.pasta.empty() || p.pasta.find(L'\0') != std::wstring::npos)
            return orvel::erro("pasta de trabalho inválida");
    }
    if (!e.ambiente_extra.empty()) {
        auto bloco = bloco_ambiente(e.ambiente_extra);
        if (!bloco)
            return orvel::erro(bloco.erro());
        p.ambiente = std::move(*bloco);
        p.flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    if (e.sem_janela)
        p.flags |= CREATE_NO_WINDOW;
    return p;
}

// The handles a child may inherit, and nothing else even when other threads hold inheritable handles.
class ListaHerdados {
public:
    explicit ListaHerdados(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T tamanho = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
        memoria_.resize(tamanho);
        lista_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria_.data());
        if (!InitializeProcThreadAttributeList(lista_, 1, 0, &tamanho)) {
            lista_ = nullptr;
            return;
        }
        if (!UpdateProcThreadAttribute(lista_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(lista_);
            lista_ = nullptr;
        }
    }
    ~ListaHerdados() {
        if (lista_)
            DeleteProcThreadAttributeList(lista_);
    }
    ListaHerdados(const ListaHerdados&) = delete;
    ListaHerdados& operator=(const ListaHerdados&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return lista_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> memoria_;
    LPPROC_THREAD_ATTRIBUTE_LIST lista_ = nullptr;
};

orvel::Vazio criar_cano(orvel::AlcaHandle& leitura, orvel::AlcaHandle& escrita) {
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(leitura.endereco(), escrita.endereco(), &sa, 0))
        return orvel::erro(erro_win32("CreatePipe", GetLastError()));
    SetHandleInformation(leitura.get(), HANDLE_FLAG_INHERIT, 0); // only the child's end is inherited
    return {};
}

// Reads a pipe to its end; false on a read error.
bool ler_tudo(HANDLE cano, std::string& destino) noexcept {
    try {
        char bloco[65536];
        for (;;) {
            DWORD lidos = 0;
            if (!ReadFile(cano, bloco, sizeof bloco, &lidos, nullptr))
                return GetLastError() == ERROR_BROKEN_PIPE; // the child closed its end
            if (lidos == 0)
                return true;
            destino.append(bloco, lidos);
        }
    } catch (...) {
        return false;
    }
}

BOOL desregistrar_espera(HANDLE espera) {
    return UnregisterWaitEx(espera, INVALID_HANDLE_VALUE); // returns once a running callback has returned
}

// Ends a process that is still running when its limit passes. The system's wait thread watches the
// process handle; the watch ends with this object, after any callback that had begun.
class Vigia {
public:
    Vigia(HANDLE processo, std::chrono::milliseconds limite) : processo_(processo) {
        const auto ms = std::clamp<std::chrono::milliseconds::rep>(limite.count(), 0, INFINITE - 1);
        HANDLE espera = nullptr;
        if (RegisterWaitForSingleObject(&espera, processo, &Vigia::ao_fim, this, static_cast<DWORD>(ms),
                                        WT_EXECUTEONLYONCE))
            espera_.redefinir(espera);
    }
    bool vigiando() const { return espera_.valido(); }
    // Waits for the watch to finish; true when the process was ended at its limit.
    bool encerrado() {
        espera_.fechar();
        return encerrado_.load();
    }

private:
    static void CALLBACK ao_fim(void* contexto, BOOLEAN venceu) {
        auto* vigia = static_cast<Vigia*>(contexto);
        // TerminateProcess fails for a process that has just ended on its own: that run ended in time.
        if (venceu && TerminateProcess(vigia->processo_, WAIT_TIMEOUT))
            vigia->encerrado_ = true;
    }

    HANDLE processo_;
    std::atomic<bool> encerrado_{false};
    orvel::Alca<orvel::TracosNulo<HANDLE, desregistrar_espera>> espera_; // last: unregistered first
};

class ProcessosWindows final : public Processos {
public:
    orvel::Resultado<Saida> executar(const Execucao& execucao) const override {
        auto preparo = preparar(execucao);
        if (!preparo)
            return orvel::erro(preparo.erro());
        orvel::AlcaHandle saida_leitura, saida_escrita, erros_leitura, erros_escrita;
        if (auto r = criar_cano(saida_leitura, saida_escrita); !r)
            return orvel::erro(r.erro());
        if (auto r = criar_cano(erros_leitura, erros_escrita); !r)
            return orvel::erro(r.erro());
        SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        orvel::AlcaHandle nulo(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                           OPEN_EXISTING, 0, nullptr));
        if (!nulo)
            return orvel::erro(erro_win32("CreateFileW(NUL)", GetLastError()));

        ListaHerdados herdados({nulo.get(), saida_escrita.get(), erros_escrita.get()});
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = nulo.get();
        si.StartupInfo.hStdOutput = saida_escrita.get();
        si.StartupInfo.hStdError = erros_escrita.get();
        DWORD flags = preparo->flags;
        if (herdados.get()) {
            si.StartupInfo.cb = sizeof(STARTUPINFOEXW);
            si.lpAttributeList = herdados.get();
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(preparo->programa.c_str(), preparo->linha.data(), nullptr, nullptr, TRUE, flags,
                            preparo->ambiente ? preparo->ambiente->data() : nullptr,
                            preparo->pasta.empty() ? nullptr : preparo->pasta.c_str(), &si.StartupInfo, &pi))
            return orvel::erro(erro_win32("CreateProcessW", GetLastError()));
        orvel::AlcaHandle processo(pi.hProcess);
        orvel::AlcaHandle fio(pi.hThread);
        fio.fechar();
        std::optional<Vigia> vigia;
        if (execucao.limite) {
            vigia.emplace(processo.get(), *execucao.limite);
            if (!vigia->vigiando()) {
                // No watch, no run: a limited tool is never left to run unwatched.
                const DWORD erro = GetLastError();
                TerminateProcess(processo.get(), WAIT_TIMEOUT);
                WaitForSingleObject(processo.get(), INFINITE);
                return orvel::erro(erro_win32("RegisterWaitForSingleObject", erro));
            }
        }
        // Only the child holds the writing ends now: each pipe ends when the child closes it.
        nulo.fechar();
        saida_escrita.fechar();
        erros_escrita.fechar();

        Saida resultado;
        bool erros_ok = false;
        bool saida_ok = false;
        try {
            std::thread leitor([&] { erros_ok = ler_tudo(erros_leitura.get(), resultado.erros); });
            saida_ok = ler_tudo(saida_leitura.get(), resultado.saida);
            leitor.join();
        } catch (...) {
            // No second thread: closing the pipes makes the child's writes fail instead of blocking.
        }
        saida_leitura.fechar();
        erros_leitura.fechar();
        if (WaitForSingleObject(processo.get(), INFINITE) != WAIT_OBJECT_0)
            return orvel::erro(erro_win32("WaitForSingleObject", GetLastError()));
        if (vigia && vigia->encerrado())
            return orvel::erro("o programa passou do limite de tempo e foi encerrado");
        DWORD codigo = 0;
        if (!GetExitCodeProcess(processo.get(), &codigo))
            return orvel::erro(erro_win32("GetExitCodeProcess", GetLastError()));
        if (!saida_ok || !erros_ok)
            return orvel::erro("não foi possível ler a saída do processo");
        resultado.codigo = static_cast<int>(codigo);
        return resultado;
    }

    orvel::Vazio iniciar(const Execucao& execucao) const override {
        auto preparo = preparar(execucao);
        if (!preparo)
            return orvel::erro(preparo.erro());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(preparo->programa.c_str(), preparo->linha.data(), nullptr, nullptr, FALSE,
                            preparo->flags, preparo->ambiente ? preparo->ambiente->data() : nullptr,
                            preparo->pasta.empty() ? nullptr : preparo->pasta.c_str(), &si, &pi))
            return orvel::erro(erro_win32("CreateProcessW", GetLastError()));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return {};
    }
};

} // namespace

const Processos& processos_do_sistema() {
    static const ProcessosWindows processos;
    return processos;
}

} // namespace sistema
