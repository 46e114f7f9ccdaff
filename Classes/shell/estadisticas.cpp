/*
 * Turns the "stats" object of a user record into counters, and the counters into Spanish text.
 * leerEstadisticas fills an Estadisticas, putting zero for what is missing or negative, so the
 * later steps work on counts of zero or more. lineasEstadisticas builds the text from it:
 * chiCuadrado measures how uneven the dice are, and juicioDados picks the words for that figure.
 * Nothing is kept between calls.
 */
#include "shell/estadisticas.h"

#include <cmath>
#include <cstdio>

#include "qjson/json.h"

namespace velmorix {

namespace {

// Fewer dealt dice than this say too little to judge them.
constexpr long long kPocosDados = 60;
// Chi-square with five degrees of freedom that fair dice exceed 5 % and 0.1 % of the time.
constexpr double kChi5Por100 = 11.07;
constexpr double kChiMil = 20.52;

// Extra elements beyond N are ignored, and places the array does not reach keep their value. With
// N = 3, [4, -2] stores 4 and 0 and leaves the third place alone.
template <size_t N>
void leerLista(const rapidjson::Value& stats, const char* nombre, std::array<long long, N>* out) {
    auto it = stats.FindMember(nombre);
    if (it == stats.MemberEnd() || !it->value.IsArray()) return;
    for (rapidjson::SizeType i = 0; i < it->value.Size() && i < N; ++i)
        (*out)[i] = std::max<long long>(0, qjson::lenientInt(it->value[i]).value_or(0));
}

std::string porcentaje(double share) {
    char b[16];
    std::snprintf(b, sizeof b, "%.0f %%", share * 100);
    return b;
}

}  // namespace

long long Estadisticas::totalJugadas() const {
    return jugadas[0] + jugadas[1] + jugadas[2];
}
long long Estadisticas::totalGanadas() const {
    return ganadas[0] + ganadas[1] + ganadas[2];
}
long long Estadisticas::totalDados() const {
    long long n = 0;
    for (long long d : dados) n += d;
    return n;
}

Estadisticas leerEstadisticas(const rapidjson::Value* record) {
    Estadisticas e;
    // RapidJSON allows FindMember only on an object, so the type is checked here and again for
    // "stats" before looking inside.
    if (!record || !record->IsObject()) return e;
    auto it = record->FindMember("stats");
    if (it == record->MemberEnd() || !it->value.IsObject()) return e;
    const rapidjson::Value& s = it->value;
    leerLista(s, "played", &e.jugadas);
    leerLista(s, "won", &e.ganadas);
    leerLista(s, "dice", &e.dados);
    auto n = [&](const char* k) { return std::max<long long>(0, qjson::lenientInt(s, k).value_or(0)); };
    e.capturas = n("captures");
    e.enMeta = n("home");
    e.monedasGanadas = n("coinsWon");
    e.monedasPerdidas = n("coinsLost");
    e.racha = n("streak");
    e.mejorRacha = n("bestStreak");
    return e;
}

// Adds (count - expected) squared / expected over the faces. Counts of 15, 5, 10, 10, 10, 10 total
// 60, so 10 are expected of each face and the result is (25 + 25) / 10 = 5.
double chiCuadrado(const std::array<long long, kCaras>& dados) {
    double total = 0;
    for (long long d : dados) total += static_cast<double>(d);
    // With no dice the expected count would be 0 and the sum below would divide by it.
    if (total <= 0) return 0;
    const double esperado = total / kCaras;
    double chi = 0;
    for (long long d : dados)
        chi += (static_cast<double>(d) - esperado) * (static_cast<double>(d) - esperado) / esperado;
    return chi;
}

// A figure equal to a limit gets the milder verdict. Counts of 20, 10, 10, 10, 5, 5 give (100 + 25
// + 25) / 10 = 15, between the two limits, so "algo desiguales".
std::string juicioDados(const std::array<long long, kCaras>& dados, bool propios) {
    const std::string quien = propios ? "tus dados: " : "sus dados: ";
    long long total = 0;
    for (long long d : dados) total += d;
    if (total < kPocosDados) return quien + "aún pocos para juzgarlos";
    const double chi = chiCuadrado(dados);
    if (chi <= kChi5Por100) return quien + "normales";
    if (chi <= kChiMil) return quien + "algo desiguales, como pasa a veces";
    return quien + "muy desiguales";
}

std::vector<std::string> lineasEstadisticas(const Estadisticas& e, bool propias) {
    std::vector<std::string> out;
    std::string partidas = "Partidas: " + std::to_string(e.totalJugadas()) + " jugadas, " +
                           std::to_string(e.totalGanadas()) + " ganadas";
    std::string porJugadores;
    for (int i = 0; i < 3; ++i) {
        // Table sizes never played are left out; index i stands for i + 2 players. Played {4, 0,
        // 1} and won {2, 0, 0} give "(2 jug.: 2 de 4, 4 jug.: 0 de 1)".
        if (e.jugadas[static_cast<size_t>(i)] == 0) continue;
        porJugadores += std::string(porJugadores.empty() ? "" : ", ") + std::to_string(i + 2) +
                        " jug.: " + std::to_string(e.ganadas[static_cast<size_t>(i)]) + " de " +
                        std::to_string(e.jugadas[static_cast<size_t>(i)]);
    }
    if (!porJugadores.empty()) partidas += " (" + porJugadores + ")";
    out.push_back((propias ? "Tu récord. " : "Su récord. ") + partidas);
    out.push_back(
        "Capturas: " + std::to_string(e.capturas) + "   Fichas a meta: " + std::to_string(e.enMeta) +
        "   Monedas: +" + std::to_string(e.monedasGanadas) + " / -" + std::to_string(e.monedasPerdidas) +
        "   Mejor racha: " + std::to_string(e.mejorRacha) + " (ahora " + std::to_string(e.racha) + ")");
    const long long total = e.totalDados();
    std::string cuentas = "Dados (" + std::to_string(total) + "):";
    std::string partes = "Esperado: 17 % cada cara; " + std::string(propias ? "tuyos" : "suyos") + ":";
    for (int f = 0; f < kCaras; ++f) {
        const long long n = e.dados[static_cast<size_t>(f)];
        cuentas += "  " + std::to_string(f + 1) + ": " + std::to_string(n);
        // Each share is rounded on its own, so the six need not add up to 100: equal counts show
        // 17 % six times. Without dice a dash avoids dividing by zero.
        partes += " " + (total > 0 ? porcentaje(static_cast<double>(n) / static_cast<double>(total)) : "-");
    }
    out.push_back(cuentas);
    out.push_back(partes);
    char chi[32];
    std::snprintf(chi, sizeof chi, "%.1f", chiCuadrado(e.dados));
    out.push_back("Chi cuadrado " + std::string(chi) + ": " + juicioDados(e.dados, propias));
    return out;
}

}  // namespace velmorix
