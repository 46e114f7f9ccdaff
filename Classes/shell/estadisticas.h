// estadisticas.h — a player's record as the service keeps it in the profile's "stats" (matches played
// and won by number of players, captures, pieces home, coins, the winning streak, the dealt dice), read
// from a user record and put in words for the profile panels. Total over any record.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace velmorix {

constexpr int kCaras = 6;

struct Estadisticas {
    std::array<long long, 3> jugadas{};  // by number of players: two, three, four
    std::array<long long, 3> ganadas{};
    long long capturas = 0, enMeta = 0, monedasGanadas = 0, monedasPerdidas = 0, racha = 0, mejorRacha = 0;
    std::array<long long, kCaras> dados{};  // how often each face 1..6 was dealt

    long long totalJugadas() const;
    long long totalGanadas() const;
    long long totalDados() const;
};

// The record of a user record (its "stats"); zeros where it has none.
Estadisticas leerEstadisticas(const rapidjson::Value* record);

// Pearson's chi-square of the dice against six equal faces (0 without dice).
double chiCuadrado(const std::array<long long, kCaras>& dados);
// The chi-square in plain words: "tus dados: normales" (or "sus dados: …" for another player).
std::string juicioDados(const std::array<long long, kCaras>& dados, bool propios);

// The lines the panels show: matches, the rest of the record, the dice with their counts and shares.
std::vector<std::string> lineasEstadisticas(const Estadisticas& e, bool propias);

}  // namespace velmorix
