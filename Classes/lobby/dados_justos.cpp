/*
 * Recomputes the rolls of a match from its revealed seed and reports the first one that differs.
 * The check runs in a fixed order: the seed is decoded and held against the commitment, the turns
 * are sorted by version, and each is walked with the state text left by the turn before it,
 * because the first roll of a turn depends on where the pieces stood. The helpers above turn
 * loosely typed JSON into plain values and fall back to defaults instead of failing. Nothing is
 * kept between calls.
 */
#include "lobby/dados_justos.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "dados/dealt_dice.h"
#include "qjson/json.h"
#include "rules/colores.h"
#include "rules/config.h"
#include "rules/posicion.h"
#include "rules/turno.h"

namespace lobby {

namespace {

// Two digits to a byte, so 64 digits decode to 32 bytes.
constexpr size_t kSeedHexDigits = 64;
// The part of the commitment and the seed shown on the panel: enough to compare by eye.
constexpr size_t kDigitosVisibles = 16;
// Turns of this type have no rolls compared, but the state they leave still counts for the next
// turn.
constexpr long long kTipoAbandono = 1;

// Takes either letter case: "fF" gives 15 * 16 + 15 = 255. The fixed even length, checked first,
// keeps hex[i + 1] in range. The result is raw bytes and may hold zeros, so use its size and not
// c_str().
std::optional<std::string> hexBytes(const std::string& hex) {
    if (hex.size() != kSeedHexDigits) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::string corto(const std::string& hex) {
    return hex.size() <= kDigitosVisibles ? hex : hex.substr(0, kDigitosVisibles) + "…";
}

// {3, 5} reads "3 y 5", and an empty roll reads "nada".
std::string textoDados(const std::vector<int>& d) {
    std::string s;
    for (size_t i = 0; i < d.size(); ++i) s += (i ? " y " : "") + std::to_string(d[i]);
    return s.empty() ? "nada" : s;
}

// Where the color's pieces stand in a state text, as a recorded position holds them; none given:
// the start of the match, where they all stand at home. A square out of range stands off the board.
quindal::Posicion::Jugador fichasDe(const std::optional<std::string>& estado, const std::string& color) {
    quindal::Posicion::Jugador j;
    if (!estado) {
        for (auto& f : j.fichas) f.casilla = quindal::kPrimeraCasillaInicio;
        return j;
    }
    rapidjson::Document d;
    if (!qjson::parse(*estado, &d) || !d.IsObject()) return j;
    auto it = d.FindMember(color.c_str());
    if (it == d.MemberEnd() || !it->value.IsArray() || it->value.Size() != quindal::kFichasPorColor) return j;
    for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i) {
        // The range is checked before the narrowing cast, or -1 would wrap to 255. An unreadable
        // entry counts as 0 and leaves the piece on its default square.
        const long long sq = qjson::lenientInt(it->value[i]).value_or(0);
        if (sq > 0 && sq < quindal::kNumCasillas) j.fichas[i].casilla = static_cast<uint8_t>(sq);
    }
    j.presente = true;
    return j;
}

// An unreadable die becomes 0 instead of being dropped, so the roll keeps its length for the
// comparison.
std::vector<int> dadosDe(const rapidjson::Value& tirada) {
    std::vector<int> out;
    if (!tirada.IsObject()) return out;
    auto it = tirada.FindMember("dice");
    if (it == tirada.MemberEnd() || !it->value.IsArray()) return out;
    for (const auto& v : it->value.GetArray())
        out.push_back(static_cast<int>(qjson::lenientInt(v).value_or(0)));
    return out;
}

bool esCuenta(const std::vector<int>& d) {
    return d.size() == 1 && (d[0] == quindal::kCuentaMatar || d[0] == quindal::kCuentaFinal);
}

// The match must already be known to be an object, since FindMember needs one; comprobarDados
// makes sure of it through tieneDadosJustos.
int dadosDePartida(const rapidjson::Value& partida) {
    auto it = partida.FindMember("preferences");
    return it != partida.MemberEnd() && it->value.IsObject() &&
                   qjson::lenientInt(it->value, "dices").value_or(0) == 2
               ? 2
               : 1;
}

}  // namespace

// The functions below dereference both texts without a further check, relying on this one.
bool tieneDadosJustos(const rapidjson::Value& partida) {
    return partida.IsObject() && qjson::lenientText(partida, "seed_hash") &&
           qjson::lenientText(partida, "seed");
}

std::string textoDadosJustos(const rapidjson::Value& partida) {
    if (!tieneDadosJustos(partida)) return "";
    return "Compromiso: " + corto(*qjson::lenientText(partida, "seed_hash")) +
           "   Semilla: " + corto(*qjson::lenientText(partida, "seed")) +
           "\nEl SHA-256 de la semilla es el compromiso fijado al crear la partida, y cada tirada\nes el "
           "HMAC-SHA-256 de la semilla sobre \"turno:tirada:bloque\". Compruébalo aquí.";
}

Comprobacion comprobarDados(const rapidjson::Value& partida, const rapidjson::Value& turnos) {
    Comprobacion r;
    if (!tieneDadosJustos(partida)) {
        r.mensaje = "La partida aún no ha revelado su semilla";
        return r;
    }
    std::optional<std::string> semilla = hexBytes(*qjson::lenientText(partida, "seed"));
    if (!semilla || quindal::seedCommitment(*semilla) != *qjson::lenientText(partida, "seed_hash")) {
        r.mensaje = "La semilla revelada no corresponde al compromiso de la partida";
        return r;
    }
    if (!turnos.IsArray()) {
        r.mensaje = "No se han podido leer los turnos de la partida";
        return r;
    }
    // Pointers into the caller's array, because that array is const and must not be reordered.
    std::vector<const rapidjson::Value*> orden;
    for (const auto& t : turnos.GetArray())
        if (t.IsObject()) orden.push_back(&t);
    // Turns with the same version keep their given order, and a missing version sorts as 0.
    std::stable_sort(orden.begin(), orden.end(), [](const rapidjson::Value* a, const rapidjson::Value* b) {
        return qjson::lenientInt(*a, "version").value_or(0) < qjson::lenientInt(*b, "version").value_or(0);
    });
    const int dados = dadosDePartida(partida);
    std::optional<std::string> antes;  // the state text the turn started from
    int tiradas = 0;
    for (const rapidjson::Value* t : orden) {
        const long long version = qjson::lenientInt(*t, "version").value_or(0);
        const std::string color = qjson::lenientText(*t, "player").value_or("");
        if (qjson::lenientInt(*t, "type").value_or(0) != kTipoAbandono) {
            const quindal::Posicion::Jugador fichas = fichasDe(antes, color);
            auto lista = t->FindMember("tiradas");
            // Numbers only the dealt rolls: a count between two rolls is skipped below without
            // advancing it, so the rolls on either side are 0 and 1 for the recipe.
            int k = 0;
            if (lista != t->MemberEnd() && lista->value.IsArray()) {
                for (const auto& e : lista->value.GetArray()) {
                    std::vector<int> jugada = dadosDe(e);
                    if (esCuenta(jugada)) continue;
                    std::vector<int> receta = quindal::dealtRoll(*semilla, version, k, dados);
                    std::vector<int> esperada = receta;
                    // Only the first die of the turn's first roll can change: with every piece at
                    // home, a recipe of {3, 4} is expected as {5, 4}. The recipe itself stays
                    // untouched for the message.
                    if (k == 0 && !esperada.empty()) esperada[0] = quindal::primerDado(fichas, esperada[0]);
                    if (jugada != esperada) {
                        // Both numbers are shown from one: k 0 of version 4 is roll 1 of turn 5.
                        r.mensaje = "La tirada " + std::to_string(k + 1) + " del turno " +
                                    std::to_string(version + 1) + " no coincide: se jugó " +
                                    textoDados(jugada) + " y la semilla da " + textoDados(receta);
                        return r;
                    }
                    ++k;
                    ++tiradas;
                }
            }
        }
        antes = qjson::lenientText(*t, "data");
    }
    r.ok = true;
    r.mensaje = "Dados comprobados\n" + std::to_string(tiradas) + " tiradas de " +
                std::to_string(orden.size()) + " turnos, todas las que da la semilla";
    return r;
}

}  // namespace lobby
