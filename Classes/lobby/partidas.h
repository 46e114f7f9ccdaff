// partidas.h — the lobby's match documents as data: the query of the player's matches, whose turn a
// match awaits, the row's status badge, the stake the slider gives, the new match document and the
// random-match request. Total over any document: a missing or odd member reads as none or 0.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "rules/colores.h"

namespace lobby {

constexpr const char* kPartidas = "Partidas";
constexpr const char* kPartidasAleatorias = "PartidasAleatorias";
constexpr const char* kPartidasSort = "{'state':1}";
// The state of a finished match, and a player entry's status once that player has left.
constexpr long long kEstadoTerminada = 32;
constexpr long long kJugadorRetirado = 1;
// A match is played by two to four players.
constexpr int kMinimoJugadores = 2;

// Whether an id is made of what ids are made of (letters, digits, '-' and '_'): only such ids are
// written into a query text.
bool esIdSeguro(const std::string& id);

// The query of every turn-based match one of whose colors holds this uid; nothing for a uid that is
// not made of what ids are made of (letters, digits, '-' and '_'), which must not reach a query text.
std::optional<std::string> partidasQuery(const std::string& uid);

// The player's own uid as text, nothing without a record or a uid.
std::optional<std::string> uidDe(const rapidjson::Value* record);
// The entry of a color, or null.
const rapidjson::Value* entrada(const rapidjson::Value& partida, const char* color);
// The entry of the match's "turn" color, or null.
const rapidjson::Value* entradaTurno(const rapidjson::Value& partida);
bool esDe(const rapidjson::Value* entry, const std::optional<std::string>& uid);
bool terminada(const rapidjson::Value& partida);
// Under way, and its "turn" color holds the uid.
bool esperaMiTurno(const rapidjson::Value& partida, const std::optional<std::string>& uid);
// Of a list, those awaiting the uid's move: the application badge.
int turnosPendientes(const std::vector<const rapidjson::Value*>& partidas,
                     const std::optional<std::string>& uid);

// What a row's status badge shows.
struct Insignia {
    bool visible = false;
    // False: only the labels show (a finished match).
    bool fondo = true;
    std::string texto;
    // The "turn" color, whose tint the badge takes; "" for none.
    std::string color;
};
Insignia insignia(const rapidjson::Value& partida, const rapidjson::Value* me);
// "Tú" for the player's own nickname (by nickname), else the entry's nickname (a computer player's
// without its " (ordenador)").
std::string nombreEnFila(const rapidjson::Value& entry, const rapidjson::Value* me);

// Coins read leniently, never below 0.
long long monedas(const rapidjson::Value* record);
// The most a player may stake: the smaller of their coins and the rules' cap.
int apuestaMaxima(const rapidjson::Value* me);
// The stake for a slider value from 0 to 1: the whole part of (value × cap).
int apuestaDeSlider(float value, const rapidjson::Value* me);
// A replay plays for what the finished match played for: its reward per player.
int apuestaDeRevancha(const rapidjson::Value& partida);

// The color slots: a player record per color (red, green, yellow, blue), null when empty.
using Huecos = std::array<const rapidjson::Value*, quindal::kColorCount>;
int ocupados(const Huecos& huecos);
bool conmigo(const Huecos& huecos, const std::optional<std::string>& uid);

// The new match document, its fields in the order they are written. `me` is the creator.
rapidjson::Document documentoPartida(const Huecos& huecos, const rapidjson::Value* me, int dados, int apuesta,
                                     const std::string& fecha);
// The random-match request.
rapidjson::Document peticionAleatoria(const rapidjson::Value* me, const std::string& fecha,
                                      std::time_t ahora);

}  // namespace lobby
