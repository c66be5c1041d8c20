// A URL scheme's handler on a Linux desktop, and the Linux registry's one key that answers from it: the
// current user's open command of a URL protocol, which the preparation check reads for ArcaneMP.
#include "falsos_plataforma.hpp"
#include "preparo/protocolo.hpp"
#include "sistema/linux/esquema_xdg.hpp"
#include "sistema/processos.hpp"
#include "sistema/registro.hpp"
#include "variavel_ambiente.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The MIME key under which mimeapps.list names the handler of the arcanemp scheme; `padrao` writes
// it as the left side of its one line.
constexpr const char* tipo = "x-scheme-handler/arcanemp";

// The four XDG base folders inside a temporary folder.
struct Xdg {
    // Owns the temporary folder and removes it with its contents when the Xdg object dies; it is
    // declared first, so it already exists when the constructor builds the paths below.
    falsos::PastaTemporaria tmp;
    // A fake environment handed to `comando_do_esquema` directly, so these cases never change the
    // process's real variables.
    falsos::Ambiente ambiente;

    // XDG_DATA_DIRS holds a relative entry between two absolute folders; the case that finds
    // b.desktop in usr-share shows the lookup still reaches the entry after it.
    Xdg() {
        ambiente.valores["XDG_CONFIG_HOME"] = (tmp / "config").string();
        ambiente.valores["XDG_DATA_HOME"] = (tmp / "dados").string();
        ambiente.valores["XDG_CONFIG_DIRS"] = (tmp / "etc-xdg").string();
        ambiente.valores["XDG_DATA_DIRS"] =
            (tmp / "usr-local-share").string() + ":relativa:" + (tmp / "usr-share").string();
    }
    // `pasta` is relative to the temporary folder: "config" for the user's list, "etc-xdg" for the
    // system's, or "<data folder>/applications" for a list kept beside the entries.
    void lista(const std::string& pasta, const std::string& conteudo) const {
        tmp.arquivo(pasta + "/mimeapps.list", conteudo);
    }
    // Desktop entries go into the "applications" folder below a data folder, e.g. entrada("dados",
    // "a.desktop", ...) writes dados/applications/a.desktop.
    void entrada(const std::string& pasta, const std::string& nome, const std::string& conteudo) const {
        tmp.arquivo(pasta + "/applications/" + nome, conteudo);
    }
    // Defaults to the lower-case scheme; the case-insensitivity test passes other spellings and
    // non-schemes here.
    std::optional<std::string> comando(std::string_view esquema = "arcanemp") const {
        return sistema::xdg::comando_do_esquema(ambiente, esquema);
    }
};

// For example, padrao("a.desktop;") gives "[Default
// Applications]\nx-scheme-handler/arcanemp=a.desktop;\n"; an empty `nomes` leaves the key present
// with no value.
std::string padrao(const std::string& nomes) {
    return std::string("[Default Applications]\n") + tipo + "=" + nomes + "\n";
}

// The smallest entry that names an Exec line in its [Desktop Entry] group; the rest of the command
// line is written as given, escapes included.
std::string desktop(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Teste\nExec=" + exec + "\n";
}

// Each case gets a fresh Xdg, so nothing written by one case can be found by the next.
TEST(EsquemaXdg, OPadraoDaListaMaisForteCujaEntradaExiste) {
    struct Caso {
        const char* nome;
        std::function<void(const Xdg&)> preparar;
        std::optional<std::string> esperado;
    };
    const Caso casos[] = {
        {"nothing registered", [](const Xdg&) {}, std::nullopt},
        {"the user's default, escapes decoded",
         [](const Xdg& x) {
             x.lista("config", padrao("a.desktop;"));
             // The Exec value holds desktop-entry escapes: `\s` must come back as a space and `\\`
             // as one backslash, while the quotes and %u stay as written.
             x.entrada("dados", "a.desktop", desktop(R"("/opt/a b/Cliente.exe" %u --x\sy \\z)"));
         },
         R"("/opt/a b/Cliente.exe" %u --x y \z)"},
        {"a missing entry is passed over for the next one listed, in the system's folders",
         [](const Xdg& x) {
             // Names are split on ';' and trimmed of spaces; falta.desktop exists nowhere, so the
             // search goes on to b.desktop, found in usr-share, the last XDG_DATA_DIRS entry.
             x.lista("config", padrao(" falta.desktop ; b.desktop;"));
             x.entrada("usr-share", "b.desktop", desktop("/usr/bin/b.exe %u"));
         },
         "/usr/bin/b.exe %u"},
        {"the system's list when the user's has no default for the scheme",
         [](const Xdg& x) {
             // The user's list has the scheme's key with an empty value and a default for another
             // type; the expected /c.exe shows this counts as no default, so the system list in
             // etc-xdg decides.
             x.lista("config", padrao("") + "text/plain=a.desktop\n");
             x.lista("etc-xdg", padrao("c.desktop"));
             x.entrada("dados", "c.desktop", desktop("/c.exe"));
         },
         "/c.exe"},
        {"the user's list before the system's",
         [](const Xdg& x) {
             // Both lists name an entry that exists; the user's list is read first, so a.desktop
             // wins over c.desktop.
             x.lista("config", padrao("a.desktop"));
             x.lista("etc-xdg", padrao("c.desktop"));
             x.entrada("dados", "a.desktop", desktop("/a.exe"));
             x.entrada("dados", "c.desktop", desktop("/c.exe"));
         },
         "/a.exe"},
        {"the list in a data folder",
         [](const Xdg& x) {
             // A mimeapps.list inside a data folder's applications folder is read too, even when
             // no config-folder list exists.
             x.lista("usr-local-share/applications", padrao("d.desktop"));
             x.entrada("usr-local-share", "d.desktop", desktop("/d.exe"));
         },
         "/d.exe"},
        {"only [Default Applications] names the default",
         [](const Xdg& x) {
             // The handler is named only under [Added Associations]; the expected nullopt shows
             // that group does not count as a default.
             x.lista("config", std::string("[Added Associations]\n") + tipo + "=a.desktop\n");
             x.entrada("dados", "a.desktop", desktop("/a.exe"));
         },
         std::nullopt},
        {"the first entry found decides, even without a command",
         [](const Xdg& x) {
             x.lista("config", padrao("a.desktop;b.desktop"));
             // a.desktop exists but its Exec is in another group, so it has no command; the
             // expected nullopt, although b.desktop has one, shows the first entry found ends the
             // search.
             x.entrada("dados", "a.desktop", "[Desktop Entry]\nName=Sem comando\n[Outro]\nExec=/x.exe\n");
             x.entrada("dados", "b.desktop", desktop("/b.exe"));
         },
         std::nullopt},
        {"a name with a folder is not an entry",
         [](const Xdg& x) {
             // The listed name carries a folder part; the result is nullopt even though a.desktop
             // exists in dados/applications.
             x.lista("config", padrao("../a.desktop"));
             x.entrada("dados", "a.desktop", desktop("/a.exe"));
         },
         std::nullopt},
    };
    for (const auto& caso : casos) {
        // Names the failing case in the gtest message, since all cases share one test.
        SCOPED_TRACE(caso.nome);
        Xdg xdg;
        caso.preparar(xdg);
        EXPECT_EQ(xdg.comando(), caso.esperado);
    }
}

// The scheme is matched without regard to case, and any string that is not a scheme gives nothing
// even with a handler registered for arcanemp.
TEST(EsquemaXdg, EsquemaSemCaixaEEsquemasQueNaoSaoEsquemas) {
    Xdg xdg;
    xdg.lista("config", padrao("a.desktop"));
    xdg.entrada("dados", "a.desktop", desktop("/a.exe"));
    EXPECT_EQ(xdg.comando("ArcaneMP"), "/a.exe");
    // Refused in turn: empty, a leading digit, a slash, a trailing newline and an inner space.
    for (std::string_view ruim : {"", "1arcanemp", "arcane/mp", "arcanemp\n", "arcane mp"})
        EXPECT_FALSE(xdg.comando(ruim)) << ruim;
}

// The system registry with the XDG folders of this process pointed at a temporary folder.
class RegistroLinux : public ::testing::Test {
protected:
    // Declared before the four variables, because members are built in declaration order and each
    // variable's value is a path inside this folder.
    falsos::PastaTemporaria tmp;
    // Unlike Xdg, these set the process's own environment, since `registro_do_sistema` takes no
    // environment parameter.
    VariavelDeAmbiente config{"XDG_CONFIG_HOME", (tmp / "config").string()};
    VariavelDeAmbiente dados{"XDG_DATA_HOME", (tmp / "dados").string()};
    VariavelDeAmbiente config_sistema{"XDG_CONFIG_DIRS", (tmp / "etc-xdg").string()};
    VariavelDeAmbiente dados_sistema{"XDG_DATA_DIRS", (tmp / "usr-share").string()};
    const sistema::Registro& registro = sistema::registro_do_sistema();
};

// Only the current user's "shell\open\command" key of a scheme answers, and only for its default
// value; the second read shows the key path is compared without regard to case.
TEST_F(RegistroLinux, SoAChaveDeAbrirDoEsquemaDoUsuario) {
    tmp.arquivo("config/mimeapps.list", padrao("a.desktop"));
    tmp.arquivo("dados/applications/a.desktop", desktop("\"/opt/ArcaneMPLauncher.exe\" %u"));
    using sistema::RaizRegistro;
    // An empty `nome` asks for the key's default value, as the open command is stored.
    const auto ler = [&](RaizRegistro raiz, std::string_view chave, std::string_view nome = "") {
        return registro.ler_texto(raiz, chave, nome);
    };
    EXPECT_EQ(ler(RaizRegistro::usuario_atual, "Software\\Classes\\arcanemp\\shell\\open\\command"),
              "\"/opt/ArcaneMPLauncher.exe\" %u");
    EXPECT_EQ(ler(RaizRegistro::usuario_atual, "SOFTWARE\\classes\\ArcaneMP\\Shell\\Open\\Command"),
              "\"/opt/ArcaneMPLauncher.exe\" %u");
    // A named value under the right key gives nothing.
    EXPECT_FALSE(ler(RaizRegistro::usuario_atual, "Software\\Classes\\arcanemp\\shell\\open\\command", "x"));
    // The same key under the machine root gives nothing, and so does the classes root without the
    // "Software\Classes" prefix.
    EXPECT_FALSE(ler(RaizRegistro::maquina_local, "Software\\Classes\\arcanemp\\shell\\open\\command"));
    EXPECT_FALSE(ler(RaizRegistro::classes, "arcanemp\\shell\\open\\command"));
    // The parent key without "command", an extra path segment and an unrelated key all give
    // nothing.
    EXPECT_FALSE(ler(RaizRegistro::usuario_atual, "Software\\Classes\\arcanemp\\shell\\open"));
    EXPECT_FALSE(ler(RaizRegistro::usuario_atual, "Software\\Classes\\x\\arcanemp\\shell\\open\\command"));
    EXPECT_FALSE(ler(RaizRegistro::usuario_atual, "Software\\Valve\\Steam", "SteamPath"));
}

// The stand-in client that the test portal packs registers itself with the desktop's own tool (xdg-mime);
// the preparation check then finds ArcaneMP, as long as the program is there.
TEST_F(RegistroLinux, OSubstitutoDoPortalDeTesteSeRegistraOndeOPreparoOAcha) {
    // The XDG folders point into an empty temporary folder, so nothing is registered yet.
    EXPECT_FALSE(protocolo::arcanemp_registrado(registro));

    // Placed under tmp/local/OrvelRP/ArcaneMP, the same layout the installer tests use below their
    // LOCALAPPDATA.
    const fs::path programa = tmp / "local" / "OrvelRP" / "ArcaneMP" / "ArcaneMPLauncher.exe";
    fs::create_directories(programa.parent_path());
    fs::copy_file(fs::path(ORVEL_RAIZ) / "tests" / "fixtures" / "portal" / "arcanemp-substituto.sh",
                  programa);
    sistema::Execucao execucao;
    execucao.programa = programa;
    // Runs from its own folder; `ok()` only says the program started, and a non-zero exit code
    // prints its error output.
    execucao.pasta = programa.parent_path();
    auto saida = sistema::processos_do_sistema().executar(execucao);
    ASSERT_TRUE(saida.ok());
    ASSERT_EQ(saida->codigo, 0) << saida->erros;

    EXPECT_TRUE(protocolo::arcanemp_registrado(registro));
    fs::remove(programa);
    // Removing the program file makes the check fail again, so the check also needs the registered
    // program to exist.
    EXPECT_FALSE(protocolo::arcanemp_registrado(registro)) << "a registration whose program is gone";
}

} // namespace
