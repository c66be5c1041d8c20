// The setup's file operations on Windows: the private folder for the package (a protected access list that
// grants the current user alone, passed on to what is created inside), the exclusive package file and the
// shared append of the log.
#include "apoio_win32.hpp"
#include "setup/arquivos.hpp"
#include "setup/log.hpp"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so no newline translation alters the bytes compared against what was
// written.
std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    std::ostringstream texto;
    texto << entrada.rdbuf();
    return texto.str();
}

// The first GetTokenInformation call passes no buffer and only learns the needed size; the second
// fills the buffer. The SID is then copied out as raw bytes so it can be compared byte for byte
// with the SIDs of access entries.
std::vector<unsigned char> sid_do_usuario() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD tamanho = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    GetTokenInformation(token, TokenUser, dados.data(), tamanho, &tamanho);
    CloseHandle(token);
    auto* sid = reinterpret_cast<TOKEN_USER*>(dados.data())->User.Sid;
    const auto* inicio = static_cast<unsigned char*>(sid);
    return {inicio, inicio + GetLengthSid(sid)};
}

// One access entry copied out of a security descriptor, SID included, so it stays usable after the
// descriptor is freed.
struct Ace {
    BYTE tipo;
    BYTE flags;
    ACCESS_MASK acesso;
    std::vector<unsigned char> sid;
};

// The access list of a file or folder, and whether it is protected from inheritance.
std::pair<bool, std::vector<Ace>> lista_de_acesso(const fs::path& caminho) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descritor = nullptr;
    std::pair<bool, std::vector<Ace>> resultado{false, {}};
    // The descriptor is allocated by the system and released with LocalFree at the end; `dacl`
    // points into it, so every entry is copied before that.
    if (GetNamedSecurityInfoW(caminho.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descritor) != ERROR_SUCCESS)
        return resultado;
    SECURITY_DESCRIPTOR_CONTROL controle = 0;
    DWORD revisao = 0;
    GetSecurityDescriptorControl(descritor, &controle, &revisao);
    // SE_DACL_PROTECTED set means the list does not take entries from the parent folder.
    resultado.first = (controle & SE_DACL_PROTECTED) != 0;
    // A null DACL leaves the list of entries empty.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        GetAce(dacl, i, &ace);
        // Every entry is read through the allowed-entry layout to reach its mask and SID; `tipo`
        // keeps the entry's real type, which the test checks.
        auto* permitido = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        auto* sid = reinterpret_cast<unsigned char*>(&permitido->SidStart);
        resultado.second.push_back({permitido->Header.AceType,
                                    permitido->Header.AceFlags,
                                    permitido->Mask,
                                    {sid, sid + GetLengthSid(sid)}});
    }
    LocalFree(descritor);
    return resultado;
}

// Whether this system keeps a protected access list set on a folder (Wine 8 on a Linux file system does
// not: it shows a list made from the Unix mode bits).
bool guarda_listas_de_acesso(const fs::path& base) {
    const auto sonda = base / "sonda";
    PSECURITY_DESCRIPTOR descritor = nullptr;
    // A protected list (P) with one allow entry (A) that files and folders inherit (OICI), full
    // file access (FA), for Everyone (WD).
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                              &descritor, nullptr))
        return false;
    SECURITY_ATTRIBUTES atributos{sizeof(atributos), descritor, FALSE};
    const bool criada = CreateDirectoryW(sonda.c_str(), &atributos);
    LocalFree(descritor);
    if (!criada)
        return false;
    const auto [protegida, aces] = lista_de_acesso(sonda);
    RemoveDirectoryW(sonda.c_str());
    // Only a system that stored the list reports it protected and with exactly that one entry; a
    // list rebuilt from mode bits fails this.
    return protegida && aces.size() == 1;
}

TEST(SetupArquivosWin32, PastaPrivadaSoParaOUsuarioEArquivoExclusivo) {
    apoio::PastaTemporaria base("orvel-setup-arquivos");
    // Two folders from the same prefix must be distinct, so the name carries more than the prefix.
    auto pasta = setup::criar_pasta_privada(*base, "Orvel-RP-Setup-");
    ASSERT_TRUE(pasta) << pasta.erro();
    auto outra = setup::criar_pasta_privada(*base, "Orvel-RP-Setup-");
    ASSERT_TRUE(outra);
    EXPECT_NE(*pasta, *outra);
    EXPECT_EQ(pasta->parent_path(), *base);
    EXPECT_TRUE(pasta->filename().string().starts_with("Orvel-RP-Setup-"));

    const auto usuario = sid_do_usuario();
    // The access list checks only mean something where a protected list survives; elsewhere only
    // the file behaviour is checked.
    const bool com_listas = guarda_listas_de_acesso(*base);
    if (com_listas) {
        const auto [protegida, aces] = lista_de_acesso(*pasta);
        EXPECT_TRUE(protegida);
        ASSERT_EQ(aces.size(), 1u);
        EXPECT_EQ(aces[0].tipo, ACCESS_ALLOWED_ACE_TYPE);
        // Masked, so extra rights beyond FILE_ALL_ACCESS still pass.
        EXPECT_EQ(aces[0].acesso & FILE_ALL_ACCESS, FILE_ALL_ACCESS);
        EXPECT_EQ(aces[0].flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(aces[0].sid, usuario);
    } else {
        std::printf(
            "note: this system keeps no access lists on folders; the private folder's list is not checked\n");
    }

    const auto arquivo = *pasta / "Orvel-RP-Launcher-setup-1.exe";
    // 3 MiB + 7 = 3,145,735 bytes, not a whole number of mebibytes, so a write done in pieces ends
    // with a partial one.
    const std::string bytes(3 * 1024 * 1024 + 7, 'z');
    const auto span = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(setup::gravar_arquivo_novo(arquivo, span));
    EXPECT_EQ(ler(arquivo), bytes);
    // The file inherits the folder's list: nobody else is granted anything.
    if (com_listas) {
        for (const auto& ace : lista_de_acesso(arquivo).second)
            EXPECT_EQ(ace.sid, usuario);
    }
    // Never written over: a file already there is a failure.
    EXPECT_FALSE(setup::gravar_arquivo_novo(arquivo, span));
    EXPECT_EQ(ler(arquivo), bytes);

    // The base folder does not exist, so creation must fail rather than make the parents.
    EXPECT_FALSE(setup::criar_pasta_privada(*base / "nao-existe", "x-"));
}

TEST(SetupArquivosWin32, LogAcrescentaMesmoComOArquivoAbertoPorOutro) {
    apoio::PastaTemporaria base("orvel-setup-log");
    const auto log = *base / "orvel-rp-setup.log";
    // This handle holds read access and shares read, write and delete, so the log writer's own
    // open succeeds only if its share mode allows this reader.
    HANDLE aberto =
        CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(aberto, INVALID_HANDLE_VALUE);
    // A time point of 5 s since the epoch is written as "[5]"; the expected text shows both lines
    // in call order.
    setup::registrar_log_em(*base, "primeira",
                            std::chrono::system_clock::time_point(std::chrono::seconds(5)));
    setup::registrar_log_em(*base, "segunda", std::chrono::system_clock::time_point(std::chrono::seconds(6)));
    CloseHandle(aberto);
    EXPECT_EQ(ler(log), "[5] primeira\n[6] segunda\n");

    // Whatever folder the setup uses for temporary files must already exist.
    const auto temporaria = setup::pasta_temporaria();
    EXPECT_TRUE(fs::is_directory(temporaria)) << temporaria;
}

} // namespace
