// The Epic Games Launcher's own files: install manifests (*.item) and LauncherInstalled.dat, both JSON,
// and the test of whether one of their records is Hogwarts Legacy's.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace epic {

inline constexpr std::string_view pasta_jogo = "HogwartsLegacy";
inline constexpr std::string_view catalogo_jogo = "fa4240e57a3c46b39f169041b7811293";
inline constexpr std::string_view titulo_jogo = "hogwarts legacy";

// The member `nome` of a JSON object when it is a string, trimmed of Unicode white space; "" otherwise.
std::string campo_texto_json(const nlohmann::json& valor, std::string_view nome);

// The record's "InstallLocation" (trimmed, separators as written) when the record is the game's: its
// folder name is "HogwartsLegacy", its "AppName" or "MainGameAppName" is the game's catalog id (ASCII case
// ignored), or its "DisplayName" contains "hogwarts legacy" once lower-cased. Nothing otherwise.
std::optional<std::string> entrada_epic_do_jogo(const nlohmann::json& registro);

// One strict JSON value from UTF-8 text with at most one leading byte-order mark; nothing when the text is
// not well-formed UTF-8 or not exactly one JSON value (trailing white space allowed).
std::optional<nlohmann::json> ler_json(std::string_view texto);

// The game's install folder named by one manifest file's text, if any.
std::optional<std::string> pasta_do_manifesto(std::string_view texto);

// The game's install folders named by LauncherInstalled.dat ("InstallationList"), in order.
std::vector<std::string> pastas_da_lista(std::string_view texto);

} // namespace epic
