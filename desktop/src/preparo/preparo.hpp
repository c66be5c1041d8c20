// The preparation check: is Hogwarts Legacy installed through Steam or the Epic Games Launcher, and has
// ArcaneMP registered its URL scheme with a program that exists. Reads the registry and the stores' own
// files afresh at every call and never fails: whatever is missing or malformed only makes a probe false.
#pragma once

#include "sistema/ambiente.hpp"
#include "sistema/registro.hpp"

#include <nlohmann/json.hpp>

namespace preparo {

struct Preparo {
    bool jogo = false; // steam or epic
    bool steam = false;
    bool epic = false;
    bool arcanemp = false;
};

// {"jogo":…,"steam":…,"epic":…,"arcanemp":…} in that key order.
nlohmann::ordered_json para_json(const Preparo& preparo);

// The game's folder ("steamapps\common\Hogwarts Legacy") in a Steam library named by libraryfolders.vdf,
// or under the Steam root itself, read from the first of the three registry places that has a value.
bool jogo_na_steam(const sistema::Registro& registro);

// An Epic manifest under ProgramData\Epic\EpicGamesLauncher\Data\Manifests, else an entry of
// ProgramData\Epic\UnrealEngineLauncher\LauncherInstalled.dat, that is the game's and names an existing
// folder.
bool jogo_na_epic(const sistema::Ambiente& ambiente);

Preparo conferir_preparo(const sistema::Ambiente& ambiente, const sistema::Registro& registro);

} // namespace preparo
