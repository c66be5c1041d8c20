#include "sistema/processos.hpp"

#include "alca.hpp"
#include "sistema/ferramentas.hpp"
#include "sistema/prazo.hpp"
#include "sistema/windows/texto_windows.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>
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

using prazo::falta_ms;
using prazo::passou;
using prazo::Prazo;

// What a wait may last, in milliseconds: INFINITE without a deadline, 0 once it has passed.
DWORD restante(Prazo prazo) {
    const auto falta = falta_ms(prazo);
    return falta ? static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(*falta, INFINITE - 1))
                 : INFINITE;
}

// Our end of a pipe that the tool writes to. It is a named pipe of this process's own, read with overlapped
// I/O, so that one thread waits for both pipes, the tool's end and the deadline at once, and can stop
// reading at any moment without waiting for whoever else holds the writing end.
class Cano {
public:
    Cano() = default;
    ~Cano() { parar(); }
    Cano(const Cano&) = delete;
    Cano& operator=(const Cano&) = delete;

    // Makes the pipe; `escrita` receives the writing end, inheritable, for the tool.
    orvel::Vazio criar(orvel::AlcaHandle& escrita) {
        static std::atomic<unsigned long> contador{0};
        LARGE_INTEGER agora{};
        QueryPerformanceCounter(&agora);
        const std::wstring nome = L"\\\\.\\pipe\\orvel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++contador) + L"-" + std::to_wstring(agora.QuadPart);
        // The first instance only: a pipe of that name made by anyone else makes this fail.
        cano_.redefinir(CreateNamedPipeW(
            nome.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
            static_cast<DWORD>(bloco_.size()), 0, nullptr));
        if (!cano_)
            return orvel::erro(erro_win32("CreateNamedPipeW", GetLastError()));
        SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        escrita.redefinir(CreateFileW(nome.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &sa,
                                      OPEN_EXISTING, 0, nullptr));
        if (!escrita)
            return orvel::erro(erro_win32("CreateFileW(pipe)", GetLastError()));
        evento_.redefinir(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!evento_)
            return orvel::erro(erro_win32("CreateEventW", GetLastError()));
        return {};
    }

    bool pendente() const { return pendente_; }
    HANDLE evento() const { return evento_.get(); }

    // Takes the read that has finished, if any, and starts the next. Once all writing ends are closed the
    // pipe reaches its end, and so it does on a read error: pendente() is false from then on.
    void avancar(std::string& destino) {
        if (fim_)
            return;
        if (!pendente_) {
            iniciar();
            return;
        }
        DWORD lidos = 0;
        if (!GetOverlappedResult(cano_.get(), &leitura_, &lidos, FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE)
                return;
            pendente_ = false;
            fim_ = true;
            return;
        }
        pendente_ = false;
        destino.append(bloco_.data(), lidos);
        iniciar();
    }

    // Once the tool has ended, everything it wrote lies in the pipe: takes what is there without waiting
    // for anyone else that holds the writing end, and stops reading. A read started now finishes at once
    // while there is data and is cancelled otherwise. At most a few blocks more are taken, so that a writer
    // left behind cannot keep this going.
    void escoar(std::string& destino) {
        parar(&destino);
        for (int i = 0; i < 16 && !fim_; ++i) {
            iniciar();
            if (!parar(&destino))
                break;
        }
        fim_ = true;
    }

private:
    void iniciar() {
        leitura_ = OVERLAPPED{};
        leitura_.hEvent = evento_.get();
        // A read that finishes at once also signals the event: the next pass takes it like any other.
        if (ReadFile(cano_.get(), bloco_.data(), static_cast<DWORD>(bloco_.size()), nullptr, &leitura_) ||
            GetLastError() == ERROR_IO_PENDING)
            pendente_ = true;
        else
            fim_ = true; // ERROR_BROKEN_PIPE: every writing end is closed
    }

    // Ends a read in progress and waits until the system has let go of the buffer. True when the read had
    // finished with data, which then goes to `destino` (when given).
    bool parar(std::string* destino = nullptr) noexcept {
        if (!pendente_)
            return false;
        CancelIoEx(cano_.get(), &leitura_);
        DWORD lidos = 0;
        const bool leu = GetOverlappedResult(cano_.get(), &leitura_, &lidos, TRUE);
        pendente_ = false;
        if (!leu) {
            if (GetLastError() != ERROR_OPERATION_ABORTED)
                fim_ = true;
            return false;
        }
        if (destino) {
            try {
                destino->append(bloco_.data(), lidos);
            } catch (...) {
                fim_ = true;
                return false;
            }
        }
        return true;
    }

    orvel::AlcaHandle cano_, evento_;
    OVERLAPPED leitura_{};
    std::vector<char> bloco_ = std::vector<char>(65536);
    bool pendente_ = false;
    bool fim_ = false;
};

// The tool that `executar` started, owned until it has ended. A run with a limit puts the tool in a job
// object before it runs anything, so that whatever it starts belongs to the job too and ends with it: at
// the limit, once the tool has ended, and when the job's handle is closed (even if the launcher itself
// dies). Whichever way the run leaves (an answer, an error, an exception), what still runs is ended and
// waited for.
class Ferramenta {
public:
    Ferramenta() = default;
    ~Ferramenta() {
        if (processo_) {
            encerrar();
            WaitForSingleObject(processo_.get(), INFINITE);
        }
    }
    Ferramenta(const Ferramenta&) = delete;
    Ferramenta& operator=(const Ferramenta&) = delete;

    // With a job: a job object that ends its processes when its last handle is closed.
    orvel::Vazio preparar_trabalho() {
        trabalho_.redefinir(CreateJobObjectW(nullptr, nullptr));
        if (!trabalho_)
            return orvel::erro(erro_win32("CreateJobObjectW", GetLastError()));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
        limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(trabalho_.get(), JobObjectExtendedLimitInformation, &limites,
                                     sizeof limites))
            return orvel::erro(erro_win32("SetInformationJobObject", GetLastError()));
        return {};
    }

    // Takes the process created suspended, puts it in the job (when there is one) and lets it run.
    orvel::Vazio comecar(const PROCESS_INFORMATION& pi) {
        processo_.redefinir(pi.hProcess);
        orvel::AlcaHandle fio(pi.hThread);
        if (trabalho_ && !AssignProcessToJobObject(trabalho_.get(), processo_.get()))
            return orvel::erro(erro_win32("AssignProcessToJobObject", GetLastError()));
        if (ResumeThread(fio.get()) == static_cast<DWORD>(-1))
            return orvel::erro(erro_win32("ResumeThread", GetLastError()));
        return {};
    }

    HANDLE processo() const { return processo_.get(); }
    bool terminou() const { return WaitForSingleObject(processo_.get(), 0) == WAIT_OBJECT_0; }

    // Ends the tool and, with a job, everything in it (the tool too when it never made it into the job).
    void encerrar() const {
        if (trabalho_)
            TerminateJobObject(trabalho_.get(), WAIT_TIMEOUT);
        TerminateProcess(processo_.get(), WAIT_TIMEOUT);
    }

    // Once the tool has ended by itself: what it left in the job.
    void encerrar_o_que_deixou() const {
        if (trabalho_)
            TerminateJobObject(trabalho_.get(), WAIT_TIMEOUT);
    }

    // The tool's exit code, once it has ended.
    orvel::Resultado<int> codigo() {
        WaitForSingleObject(processo_.get(), INFINITE);
        DWORD codigo = 0;
        if (!GetExitCodeProcess(processo_.get(), &codigo))
            return orvel::erro(erro_win32("GetExitCodeProcess", GetLastError()));
        processo_.fechar();
        return static_cast<int>(codigo);
    }

private:
    orvel::AlcaHandle trabalho_;
    orvel::AlcaHandle processo_;
};

enum class Desfecho { terminou, passou_do_limite };

// Reads both pipes, whichever the tool fills first, until the tool ends or the deadline passes. The clock
// is looked at on every pass, so a tool that keeps a pipe readable all the time is cut off too; and the
// tool's own end, not the end of its pipes, ends the watch, since whatever it started may hold them much
// longer.
orvel::Resultado<Desfecho> acompanhar(const Ferramenta& ferramenta, Cano (&canos)[2],
                                      std::string* (&destinos)[2], Prazo prazo) {
    for (;;) {
        if (passou(prazo) && !ferramenta.terminou())
            return Desfecho::passou_do_limite;
        HANDLE esperados[3] = {ferramenta.processo()};
        DWORD quantos = 1;
        for (int i = 0; i < 2; ++i) {
            canos[i].avancar(*destinos[i]);
            if (canos[i].pendente())
                esperados[quantos++] = canos[i].evento();
        }
        const DWORD r = WaitForMultipleObjects(quantos, esperados, FALSE, restante(prazo));
        if (r == WAIT_OBJECT_0)
            return Desfecho::terminou;
        if (r == WAIT_FAILED)
            return orvel::erro(erro_win32("WaitForMultipleObjects", GetLastError()));
    }
}

class ProcessosWindows final : public Processos {
public:
    orvel::Resultado<Saida> executar(const Execucao& execucao) const override {
        const Prazo prazo = prazo::prazo_de(execucao.limite);
        auto preparo = preparar(execucao);
        if (!preparo)
            return orvel::erro(preparo.erro());
        Cano canos[2];
        orvel::AlcaHandle saida_escrita, erros_escrita;
        if (auto r = canos[0].criar(saida_escrita); !r)
            return orvel::erro(r.erro());
        if (auto r = canos[1].criar(erros_escrita); !r)
            return orvel::erro(r.erro());
        SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        orvel::AlcaHandle nulo(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                           OPEN_EXISTING, 0, nullptr));
        if (!nulo)
            return orvel::erro(erro_win32("CreateFileW(NUL)", GetLastError()));

        // A run with a limit runs in a job: the limit holds for all that the tool starts.
        Ferramenta ferramenta;
        if (execucao.limite)
            if (auto r = ferramenta.preparar_trabalho(); !r)
                return orvel::erro(r.erro());

        ListaHerdados herdados({nulo.get(), saida_escrita.get(), erros_escrita.get()});
        STARTUPINFOEXW si{};
        si.StartupInfo.cb = sizeof si;
        si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = nulo.get();
        si.StartupInfo.hStdOutput = saida_escrita.get();
        si.StartupInfo.hStdError = erros_escrita.get();
        DWORD flags = preparo->flags | CREATE_SUSPENDED;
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
        if (auto r = ferramenta.comecar(pi); !r)
            return orvel::erro(r.erro()); // never run outside its job: ended by its owner, unstarted
        // Only the tool holds the writing ends now: a pipe ends when the tool and all it started close it.
        nulo.fechar();
        saida_escrita.fechar();
        erros_escrita.fechar();

        Saida resultado;
        std::string* destinos[2] = {&resultado.saida, &resultado.erros};
        auto desfecho = acompanhar(ferramenta, canos, destinos, prazo);
        if (!desfecho)
            return orvel::erro(desfecho.erro());
        if (*desfecho == Desfecho::passou_do_limite)
            return orvel::erro("o programa passou do limite de tempo e foi encerrado");
        // The tool ended by itself and answers with its own code and output. With a limit, whatever it left
        // running ends with it; without one, that is left alone (it may be a program the tool started on
        // purpose) and only loses the pipes.
        ferramenta.encerrar_o_que_deixou();
        for (int i = 0; i < 2; ++i)
            canos[i].escoar(*destinos[i]);
        auto codigo = ferramenta.codigo();
        if (!codigo)
            return orvel::erro(codigo.erro());
        resultado.codigo = *codigo;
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
