/*
 * Tests the reading of a store launcher's installation list. The list is read by a strict JSON
 * reader that strips one leading byte-order mark, and a field reader returns the trimmed text of a
 * string member. entrada_epic_do_jogo decides whether one install record belongs to the game by
 * its folder name, catalog id or title, and returns the trimmed location. pastas_da_lista runs
 * these over each "InstallationList" entry and keeps the locations of matching records in order.
 */
#include "preparo/epic.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Trimming also removes Unicode spaces such as U+00A0 and U+3000, not only ASCII whitespace. A
// number, null, array or missing member gives "", and so does any value that is not an object.
TEST(CampoTextoJson, SoTextoDeObjetoEAparado) {
    const json registro = {{"a", " \u00A0texto\t\u3000"}, {"n", 7}, {"nulo", nullptr}, {"l", json::array()}};
    EXPECT_EQ(epic::campo_texto_json(registro, "a"), "texto");
    EXPECT_EQ(epic::campo_texto_json(registro, "n"), "");
    EXPECT_EQ(epic::campo_texto_json(registro, "nulo"), "");
    EXPECT_EQ(epic::campo_texto_json(registro, "l"), "");
    EXPECT_EQ(epic::campo_texto_json(registro, "falta"), "");
    EXPECT_EQ(epic::campo_texto_json(json::array({"a"}), "a"), "");
    EXPECT_EQ(epic::campo_texto_json(json("a"), "a"), "");
}

// The folder test looks at the last path component, with either slash and any ASCII case, so a
// trailing separator leaves an empty component that matches nothing. The id must match in full
// length, in any case, in AppName or MainGameAppName. The title must contain the two words with
// their space. An empty or non-string location fails even when the id matches, and a returned
// location is trimmed ("  E:\\Y  " gives "E:\\Y").
TEST(EntradaEpicDoJogo, AsTresFormasDeSerDoJogo) {
    struct Caso {
        const char* nome;
        json registro;
        std::optional<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"nome da pasta, qualquer caixa ASCII",
         {{"InstallLocation", "C:\\Epic\\hogwartslegacy"}},
         "C:\\Epic\\hogwartslegacy"},
        {"nome da pasta com barras normais",
         {{"InstallLocation", "D:/Jogos/HogwartsLegacy"}},
         "D:/Jogos/HogwartsLegacy"},
        {"nome da pasta sem separador", {{"InstallLocation", "HogwartsLegacy"}}, "HogwartsLegacy"},
        {"AppName é o id do catálogo em maiúsculas",
         {{"InstallLocation", "E:\\X"}, {"AppName", "FA4240E57A3C46B39F169041B7811293"}},
         "E:\\X"},
        {"MainGameAppName é o id",
         {{"InstallLocation", "E:\\X"}, {"MainGameAppName", "fa4240e57a3c46b39f169041b7811293"}},
         "E:\\X"},
        {"título contém o nome com outras palavras",
         {{"InstallLocation", "  E:\\Y  "}, {"DisplayName", "Hogwarts Legacy Digital Deluxe Edition"}},
         "E:\\Y"},
        {"título em maiúsculas", {{"InstallLocation", "E:\\Y"}, {"DisplayName", "HOGWARTS LEGACY"}}, "E:\\Y"},
        {"local termina em separador e nada mais bate",
         {{"InstallLocation", "C:\\Epic\\HogwartsLegacy\\"}, {"DisplayName", "Outro"}},
         std::nullopt},
        {"local vazio, mesmo com o id",
         {{"InstallLocation", "  "}, {"AppName", "fa4240e57a3c46b39f169041b7811293"}},
         std::nullopt},
        {"local que não é texto", {{"InstallLocation", 3}, {"DisplayName", "Hogwarts Legacy"}}, std::nullopt},
        {"nada bate",
         {{"InstallLocation", "C:\\Epic\\Fortnite"}, {"DisplayName", "Fortnite"}, {"AppName", "Fortnite"}},
         std::nullopt},
        {"id com um caractere a mais",
         {{"InstallLocation", "E:\\X"}, {"AppName", "fa4240e57a3c46b39f169041b78112930"}},
         std::nullopt},
        {"título sem o espaço",
         {{"InstallLocation", "E:\\X"}, {"DisplayName", "HogwartsLegacy"}},
         std::nullopt},
        {"não é objeto", json::array({"HogwartsLegacy"}), std::nullopt},
    };
    for (const auto& caso : casos) {
        // Labels each failure with the case's description, since the cases share one loop.
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(epic::entrada_epic_do_jogo(caso.registro), caso.esperado);
    }
}

TEST(LerJson, EstritoComUmaMarcaDeOrdemOpcional) {
    // Trailing whitespace is accepted, but only one byte-order mark is stripped. Trailing text, a
    // second value, a trailing comma, a comment, single quotes, a string cut mid UTF-8 sequence
    // and empty input are all rejected.
    EXPECT_TRUE(epic::ler_json(R"({"a":1})"));
    EXPECT_TRUE(epic::ler_json("\xEF\xBB\xBF{\"a\":1}\r\n \t"));
    EXPECT_FALSE(epic::ler_json("\xEF\xBB\xBF\xEF\xBB\xBF{}")); // only one mark is removed
    EXPECT_FALSE(epic::ler_json(R"({"a":1} x)"));
    EXPECT_FALSE(epic::ler_json(R"({"a":1}{})"));
    EXPECT_FALSE(epic::ler_json(R"({"a":1,})"));
    EXPECT_FALSE(epic::ler_json("{\"a\":1} // nota"));
    EXPECT_FALSE(epic::ler_json("{'a':1}"));
    EXPECT_FALSE(epic::ler_json("{\"a\":\"\xC3\"}"));
    EXPECT_FALSE(epic::ler_json(""));
}

TEST(PastasDaLista, SoOsRegistrosDoJogoEmOrdem) {
    // The second record is kept by its folder name even though AppName is "x", the third by its id
    // alone. Non-object entries and the non-matching first record are skipped, and the rest keep
    // their list order.
    const std::string texto = "\xEF\xBB\xBF"
                              R"({"InstallationList":[
        {"InstallLocation":"C:\\Epic\\Fortnite","AppName":"Fortnite"},
        {"InstallLocation":"C:\\Epic\\HogwartsLegacy","AppName":"x"},
        "lixo", 3,
        {"InstallLocation":"D:\\HL","AppName":"fa4240e57a3c46b39f169041b7811293"}]})";
    EXPECT_EQ(epic::pastas_da_lista(texto), (std::vector<std::string>{"C:\\Epic\\HogwartsLegacy", "D:\\HL"}));
    // An "InstallationList" that is not an array, a missing key and a top-level array all give no
    // folders instead of an error.
    EXPECT_TRUE(epic::pastas_da_lista(R"({"InstallationList":{}})").empty());
    EXPECT_TRUE(epic::pastas_da_lista(R"({"Outra":[]})").empty());
    EXPECT_TRUE(epic::pastas_da_lista(R"([{"InstallLocation":"C:\\HogwartsLegacy"}])").empty());
}

} // namespace
