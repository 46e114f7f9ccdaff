/*
 * Turns a finished match document into the texts of the end panel. The winner is settled first,
 * because the title, the ending and the prize line are all worded from whether the reading player
 * is that winner. Members that are missing or of another type become empty text or 0, so a partial
 * document still gives a panel with fewer lines. An empty `mio` means someone who watches: the
 * title then names the winner and the prize stays empty.
 */
#include "match/fin_online.h"

#include "qjson/json.h"

namespace {

const rapidjson::Value* objeto(const rapidjson::Value& v, const char* key) {
    if (!v.IsObject()) return nullptr;
    auto it = v.FindMember(key);
    return it != v.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

// The player's object sits in the match document under the colour name; without a nickname there,
// the colour itself is shown.
std::string nombre(const rapidjson::Value& partida, const std::string& color) {
    const rapidjson::Value* e = objeto(partida, color.c_str());
    const std::string n = e ? qjson::lenientText(*e, "nickname").value_or("") : "";
    return n.empty() ? color : n;
}

std::string monedas(long long n) {
    return std::to_string(n) + (n == 1 ? " moneda" : " monedas");
}

}  // namespace

FinOnline finOnline(const rapidjson::Value& partida, const std::string& mio) {
    FinOnline f;
    const rapidjson::Value* r = objeto(partida, "result");
    f.ganador = r ? qjson::lenientText(*r, "winner").value_or("") : "";
    // With no winner in the result, the colour whose turn it is counts as the winner.
    if (f.ganador.empty()) f.ganador = qjson::lenientText(partida, "turn").value_or("");
    f.ganado = !mio.empty() && mio == f.ganador;
    if (f.ganado) {
        f.titular = "Has ganado";
    } else if (!mio.empty()) {
        f.titular = "Has perdido";
    } else {
        f.titular = "¡Gana " + nombre(partida, f.ganador) + "!";
    }
    const std::string how = r ? qjson::lenientText(*r, "how").value_or("") : "";
    const std::string by = r ? qjson::lenientText(*r, "by").value_or("") : "";
    if (how == "resignation") {
        f.como = by == mio ? "Has abandonado la partida" : nombre(partida, by) + " ha abandonado la partida";
    } else if (how == "deadline") {
        f.como = by == mio ? "Se te acabó el tiempo para jugar"
                           : "A " + nombre(partida, by) + " se le acabó el tiempo para jugar";
    } else if (how == "play") {
        f.como = f.ganado ? "Tus cuatro fichas llegaron a la meta"
                          : nombre(partida, f.ganador) + " llevó sus cuatro fichas a la meta";
    }
    // Without a result there is nothing to say about coins, so the prize stays empty.
    if (!r) return f;
    const rapidjson::Value* stakes = objeto(*r, "stakes");
    // Stakes are keyed by colour; no entry, or nobody playing, counts as 0.
    const long long puesto = stakes && !mio.empty() ? qjson::lenientInt(*stakes, mio.c_str()).value_or(0) : 0;
    auto paid = r->FindMember("paid");
    // An explicit false is needed here: a result with no "paid" goes on to the win and loss texts.
    if (paid != r->MemberEnd() && paid->value.IsFalse()) {
        // Ended before it was played: nobody won or lost a coin.
        if (!mio.empty()) f.premio = "Partida sin jugar: se devuelven las apuestas";
    } else if (f.ganado) {
        // Coins 40 and xp 5 give "+40 monedas · +5 de experiencia"; coins 1 and xp 0 give "+1
        // moneda".
        f.premio = "+" + monedas(qjson::lenientInt(*r, "coins").value_or(0));
        const long long xp = qjson::lenientInt(*r, "xp").value_or(0);
        if (xp > 0) f.premio += " · +" + std::to_string(xp) + " de experiencia";
    } else if (!mio.empty()) {
        f.premio = puesto > 0 ? "-" + monedas(puesto) : "No perdiste monedas";
    }
    return f;
}
