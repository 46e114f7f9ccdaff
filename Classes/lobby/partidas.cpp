/*
 * Reads match and player records for the lobby and builds the documents for a new match and a
 * random-match request. The readers rest on a few small lookups: the entry of a color, the entry
 * whose turn it is, and whether an entry has a given uid; the badge and the count of pending turns
 * are put together from these. They return pointers into the document passed in, so a result is
 * good only while that document lives unchanged. The builders copy what they take from the player
 * records and leave those records as they were.
 */
#include "lobby/partidas.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "qjson/json.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/modelo_tablero.h"
#include "rules/quindal.h"

namespace lobby {

namespace {

rapidjson::Value texto(const std::string& s, rapidjson::Document::AllocatorType& a) {
    // Passing the allocator makes the value own a copy, so temporaries can be given; the explicit
    // size keeps the whole text even if it contains a zero byte.
    return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
}

// A player record without what stays private to the player, marked as still playing.
rapidjson::Value copiaJugador(const rapidjson::Value& record, rapidjson::Document::AllocatorType& a) {
    rapidjson::Value copia(rapidjson::kObjectType);
    // Anything but an object yields a copy holding just the status.
    if (record.IsObject()) copia.CopyFrom(record, a);
    copia.RemoveMember("friends");
    copia.RemoveMember("notificaciones");
    // Removed before being added because AddMember does not look for an existing name and would
    // leave two "status" members.
    copia.RemoveMember("status");
    copia.AddMember("status", 0, a);
    return copia;
}

void ponerMonedas(rapidjson::Value& record, long long coins, rapidjson::Document::AllocatorType& a) {
    // Replaces the member for the same reason: adding alone would leave the old amount beside the
    // new one.
    record.RemoveMember("coins");
    record.AddMember("coins", static_cast<int64_t>(coins), a);
}

}  // namespace

bool esIdSeguro(const std::string& id) {
    if (id.empty()) return false;
    // Read as unsigned char because std::isalnum is undefined for negative values, which bytes
    // above 127 can be in a plain char.
    for (unsigned char ch : id)
        if (!std::isalnum(ch) && ch != '-' && ch != '_') return false;
    return true;
}

std::optional<std::string> partidasQuery(const std::string& uid) {
    // The uid is pasted between single quotes below, where a quote of its own would end the text
    // and change the query.
    if (!esIdSeguro(uid)) return std::nullopt;
    std::string q = "{$and:[{$or:[";
    // Gives one condition per color name, joined by commas: for uid "ab1" each reads
    // {'name.uid':'ab1'}, with the color in place of name, and any one of them is enough for a
    // match.
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (c) q += ",";
        q += std::string("{'") + quindal::kColorNames[c] + ".uid':'" + uid + "'}";
    }
    return q + "]},{'type':'turn-based'}]}";
}

std::optional<std::string> uidDe(const rapidjson::Value* record) {
    return record ? qjson::lenientText(*record, "uid") : std::nullopt;
}

const rapidjson::Value* entrada(const rapidjson::Value& partida, const char* color) {
    if (!partida.IsObject()) return nullptr;
    auto it = partida.FindMember(color);
    // A color member that is not an object, such as null, counts as an empty seat.
    return it != partida.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

const rapidjson::Value* entradaTurno(const rapidjson::Value& partida) {
    // "turn" holds a color name, which is then looked up as a member; a turn naming a color
    // without an entry gives null.
    std::optional<std::string> turn = partida.IsObject() ? qjson::lenientText(partida, "turn") : std::nullopt;
    return turn ? entrada(partida, turn->c_str()) : nullptr;
}

bool esDe(const rapidjson::Value* entry, const std::optional<std::string>& uid) {
    // A missing uid on either side is never a match, so two records without one are not taken for
    // the same player.
    if (!entry || !uid) return false;
    std::optional<std::string> suyo = qjson::lenientText(*entry, "uid");
    return suyo && *suyo == *uid;
}

bool terminada(const rapidjson::Value& partida) {
    // A match without a readable state reads as 0 and so counts as under way.
    return partida.IsObject() && qjson::lenientInt(partida, "state").value_or(0) == kEstadoTerminada;
}

bool esperaMiTurno(const rapidjson::Value& partida, const std::optional<std::string>& uid) {
    // The finished check matters because a finished match can still have a "turn" entry, whose
    // nickname the badge shows.
    return !terminada(partida) && esDe(entradaTurno(partida), uid);
}

int turnosPendientes(const std::vector<const rapidjson::Value*>& partidas,
                     const std::optional<std::string>& uid) {
    return static_cast<int>(std::count_if(partidas.begin(), partidas.end(), [&](const rapidjson::Value* p) {
        return p && esperaMiTurno(*p, uid);
    }));
}

// Three outcomes: a finished match shows a text without background, a match the player is still in
// shows "Tira" or "Espera", and any other match keeps the badge hidden.
Insignia insignia(const rapidjson::Value& partida, const rapidjson::Value* me) {
    Insignia out;
    const std::optional<std::string> uid = uidDe(me);
    const rapidjson::Value* turno = entradaTurno(partida);
    // Stays empty unless the turn's color has an entry, so an unoccupied color never tints the
    // badge.
    out.color = turno ? qjson::lenientText(partida, "turn").value_or("") : "";
    if (terminada(partida)) {
        out.visible = true;
        out.fondo = false;
        // The nickname of the entry "turn" points to, or "Cancelada" when it points to none.
        out.texto = turno ? qjson::lenientText(*turno, "nickname").value_or("") : "Cancelada";
        return out;
    }
    bool juego = false;
    for (const char* color : quindal::kColorNames) {
        const rapidjson::Value* e = entrada(partida, color);
        // Sitting in the match is not enough: an entry marked as retired leaves the badge hidden.
        // A missing status reads as 0, still playing.
        if (esDe(e, uid)) juego = qjson::lenientInt(*e, "status").value_or(0) != kJugadorRetirado;
    }
    if (!juego) return out;
    out.visible = true;
    out.texto = esDe(turno, uid) ? "Tira" : "Espera";
    return out;
}

std::string nombreEnFila(const rapidjson::Value& entry, const rapidjson::Value* me) {
    std::optional<std::string> nick = qjson::lenientText(entry, "nickname");
    std::optional<std::string> mio = me ? qjson::lenientText(*me, "nickname") : std::nullopt;
    if (nick && mio && *nick == *mio) return "Tú";
    // In a row's narrow seat a computer player goes by its first name: its face says the rest.
    std::string nombre = nick.value_or("");
    const std::string ordenador = " (ordenador)";
    // The strict comparison keeps a nickname that is nothing but the suffix from becoming empty.
    // "Ana (ordenador)" has 15 characters and the suffix 12, so it is cut to 3, "Ana".
    if (nombre.size() > ordenador.size() &&
        nombre.compare(nombre.size() - ordenador.size(), ordenador.size(), ordenador) == 0)
        nombre.resize(nombre.size() - ordenador.size());
    return nombre;
}

long long monedas(const rapidjson::Value* record) {
    return record ? std::max<long long>(0, qjson::lenientInt(*record, "coins").value_or(0)) : 0;
}

int apuestaMaxima(const rapidjson::Value* me) {
    // The smaller value is picked as long long and only then narrowed, so a coin count beyond
    // int's range cannot overflow.
    return static_cast<int>(std::min<long long>(monedas(me), quindal::Quindal::config().apuestaMaxima));
}

int apuestaDeSlider(float value, const rapidjson::Value* me) {
    // A NaN would pass through clamp and make the cast to int undefined; it becomes 0, and so does
    // an infinite value.
    const float v = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
    // With a maximum of 500, 0.5 gives 250 and 0.999 gives 499; the full 500 needs the slider at
    // its end.
    return static_cast<int>(std::floor(v * static_cast<float>(apuestaMaxima(me))));
}

int apuestaDeRevancha(const rapidjson::Value& partida) {
    if (!partida.IsObject()) return 0;
    auto prefs = partida.FindMember("preferences");
    const long long players = qjson::lenientInt(partida, "players").value_or(0);
    // No players means no stake, which also keeps the division below from dividing by zero.
    if (prefs == partida.MemberEnd() || !prefs->value.IsObject() || players <= 0) return 0;
    // The reward holds all the stakes together, as documentoPartida writes it: 300 among 3 players
    // gives 100 each. The clamp then keeps it between 0 and the rules' cap.
    const long long stake = qjson::lenientInt(prefs->value, "reward").value_or(0) / players;
    return static_cast<int>(std::clamp<long long>(stake, 0, quindal::Quindal::config().apuestaMaxima));
}

int ocupados(const Huecos& huecos) {
    return static_cast<int>(
        std::count_if(huecos.begin(), huecos.end(), [](auto* r) { return r != nullptr; }));
}

bool conmigo(const Huecos& huecos, const std::optional<std::string>& uid) {
    // Empty slots need no check here, since esDe is false for null.
    return std::any_of(huecos.begin(), huecos.end(), [&](auto* r) { return esDe(r, uid); });
}

rapidjson::Document documentoPartida(const Huecos& huecos, const rapidjson::Value* me, int dados, int apuesta,
                                     const std::string& fecha) {
    // Starts all null; a color without a record stays null and is passed to the game that way.
    quindal::Jugador* asientos[quindal::kColorCount] = {};
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (huecos[c]) asientos[c] = new quindal::JugadorRemoto(quindal::kColorNames[c]);
    quindal::ModeloTablero tablero;
    // A game is set up only to obtain the starting data, turn and state that go into the document.
    auto* game = new quindal::Game(asientos[0], asientos[1], asientos[2], asientos[3]);
    game->setRemote(true);
    game->init(&tablero);
    // Text, turn and state are copied out before release, after which the game must not be
    // touched.
    const std::string data = game->toString();
    const std::string turn = game->getTurno() ? game->getTurno()->datos()->colorName() : "";
    const int estado = game->getEstado();
    game->release();

    const int players = ocupados(huecos);
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    doc.AddMember("version", 0, a);
    doc.AddMember("type", "turn-based", a);
    doc.AddMember("players", players, a);
    doc.AddMember("creation_date", texto(fecha, a), a);
    rapidjson::Value prefs(rapidjson::kObjectType);
    prefs.AddMember("dices", dados, a);
    // The stakes of all seats together: 50 with 3 players is written as 150.
    prefs.AddMember("reward", apuesta * players, a);
    prefs.AddMember("unblock", true, a);
    prefs.AddMember("seis", true, a);
    doc.AddMember("preferences", prefs, a);
    doc.AddMember("state", estado, a);
    doc.AddMember("data", texto(data, a), a);
    doc.AddMember("turn", texto(turn, a), a);
    const std::optional<std::string> uid = uidDe(me);
    for (int c = 0; c < quindal::kColorCount; ++c) {
        // An empty slot gets no member at all, which entrada later reads as null.
        if (!huecos[c]) continue;
        rapidjson::Value entry = copiaJugador(*huecos[c], a);
        if (esDe(huecos[c], uid)) {
            // The creator's stake is taken off in the match's copy alone: 120 coins with a stake
            // of 50 are written as 70, never below 0. The other entries keep the coins of their
            // records.
            ponerMonedas(entry, std::max(0LL, monedas(me) - apuesta), a);
            rapidjson::Value creator(rapidjson::kObjectType);
            creator.AddMember("uid", texto(*uid, a), a);
            // StringRef stores the pointer without copying, which suits the color names but not
            // the temporaries, which go through texto.
            creator.AddMember("color", rapidjson::StringRef(quindal::kColorNames[c]), a);
            creator.AddMember("nickname", texto(qjson::lenientText(*huecos[c], "nickname").value_or(""), a),
                              a);
            // Written only when one of the slots holds the uid of `me`; otherwise the document has
            // no "creator".
            doc.AddMember("creator", creator, a);
        }
        doc.AddMember(rapidjson::StringRef(quindal::kColorNames[c]), entry, a);
    }
    return doc;
}

rapidjson::Document peticionAleatoria(const rapidjson::Value* me, const std::string& fecha,
                                      std::time_t ahora) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    doc.AddMember("creation_date", texto(fecha, a), a);
    doc.AddMember("status", 0, a);
    doc.AddMember("timestamp", static_cast<int64_t>(ahora), a);
    // Without a record the sender ends up with just its coins, 0.
    rapidjson::Value sender = me ? copiaJugador(*me, a) : rapidjson::Value(rapidjson::kObjectType);
    // copiaJugador marks its copy as playing, which belongs in a match entry; here the status is
    // the request's own, set above.
    sender.RemoveMember("status");
    // Rewrites the coins as a number that is at least 0, whatever form the record had them in.
    ponerMonedas(sender, monedas(me), a);
    doc.AddMember("sender", sender, a);
    return doc;
}

}  // namespace lobby
