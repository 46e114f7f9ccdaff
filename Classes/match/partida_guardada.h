// partida_guardada.h — the local match in progress, kept in the persistent store at the start of every
// turn (its state text and its set-up), so that it can be resumed after leaving it or a restart.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ordenador.h"

namespace sys {
class LocalStorage;
}

struct PartidaGuardada {
    // The match's state text at the start of the turn to play.
    std::string estado;
    // The set-up: colour name -> avatar name ("avatars17"), 2 to 4 entries.
    std::map<std::string, std::string> avatares;
    // The colours the computer plays: colour name -> level; none in a match of people.
    std::map<std::string, quindal::ai::Nivel> ordenadores;
};

// The set-up as stored: "red:avatars1,blue:avatars17".
std::string escribirAvatares(const std::map<std::string, std::string>& avatares);
// The set-up from its stored text; none unless it names 2 to 4 different colours, each with an avatar
// "avatars1" to "avatars40".
std::optional<std::map<std::string, std::string>> leerAvatares(std::string_view text);

// The computer players as stored: "blue:Difícil,green:Normal" ("" for none).
std::string escribirOrdenadores(const std::map<std::string, quindal::ai::Nivel>& ordenadores);
// The computer players from their stored text; none unless every entry is a different colour with a
// level.
std::optional<std::map<std::string, quindal::ai::Nivel>> leerOrdenadores(std::string_view text);

// The kept local match in the store (one at a time).
void guardarPartidaLocal(sys::LocalStorage& store, const PartidaGuardada& partida);
// The kept match, or none when there is none or what is stored cannot be a match; without a store,
// the process's (for the menu, which only asks whether there is one).
std::optional<PartidaGuardada> leerPartidaLocal(sys::LocalStorage& store);
std::optional<PartidaGuardada> leerPartidaLocal();
void borrarPartidaLocal(sys::LocalStorage& store);
