/*
 * Builds the documents and queries an online match sends, and turns backend answers, push payloads
 * and other players' texts into plain structs for the screen. The readers check a value's type
 * before using it and give an empty optional, an empty vector or a default when the shape does not
 * fit. Displayed texts pass through caracteres, which splits them into UTF-8 characters, and then
 * nombreCorto or textoSeguro cuts them by character, not by byte. No state is kept between calls.
 * The writers and readers share field names, so a renamed member has to change on both sides.
 */
#include "match/documentos_online.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Velmorix.h"
#include "qjson/json.h"

namespace online {

namespace {

const char* const kPuntos = "...";
// The "state" of a finished match.
constexpr long long kEstadoTerminada = 32;

// The length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one.
size_t secuenciaUtf8(std::string_view text, size_t i) {
    // The cast to unsigned matters: with a signed char, bytes from 0x80 up would be negative and
    // the range test for ASCII below would accept them.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        // The lead byte fixes the length, the payload bits it carries and the smallest code point
        // that needs that length. C3 B1 gives cp 3, then 3 << 6 | 0x31 = 0xF1 (ñ); C0 80 gives 0,
        // below min 0x80, and is refused.
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid; this test also keeps the loop below
    // inside the view.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// A field without readable text becomes "", so callers cannot tell a missing field from an empty
// one; where that matters, as in leeMensajeChat, the optional is used directly.
std::string textOf(const rapidjson::Value& object, const char* key) {
    return qjson::lenientText(object, key).value_or("");
}

// Key and value are copied into the document's allocator, so the document may outlive the strings
// passed in. `object` must belong to `d`. The explicit length keeps any zero byte inside the
// value.
void addText(rapidjson::Document& d, rapidjson::Value& object, const char* key, const std::string& value) {
    auto& a = d.GetAllocator();
    object.AddMember(rapidjson::Value(key, a),
                     rapidjson::Value(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), a), a);
}

// A text inside a single-quoted string of a query.
std::string comillas(const std::string& text) {
    // Quotes and backslashes get a backslash in front, so a value cannot close its string early:
    // a'b becomes a\'b.
    std::string out;
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// The views point into `text`, so its storage must outlive the result; the "?" entries point to a
// literal instead.
std::vector<std::string_view> caracteres(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = secuenciaUtf8(text, i);
        if (n == 0) {
            out.emplace_back("?");
            // Only the bad byte is skipped, so decoding picks up again at the next one: C3
            // followed by "A" gives "?" and "A", without losing the letter.
            ++i;
        } else {
            out.push_back(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

// $ne leaves out the player's own turns, and $gte includes the turn stored at `version` itself.
std::string consultaTurnos(const std::string& game, const std::string& color, long long version) {
    return "{$and:[{'game':'" + comillas(game) + "'},{'player':{$ne:'" + comillas(color) +
           "'}},{'version':{$gte:" + std::to_string(version) + "}}]}";
}

std::string consultaChat(const std::string& game) {
    return "{'game':'" + comillas(game) + "'}";
}

// `keep` must not exceed `max`, since the loop indexes without checking. With 10 and 7, a name of
// 10 characters stays whole and one of 11 becomes its first 7 plus "...".
std::string nombreCorto(std::string_view nickname, size_t max, size_t keep) {
    const std::vector<std::string_view> chars = caracteres(nickname);
    std::string out;
    if (chars.size() > max) {
        for (size_t i = 0; i < keep; ++i) out += chars[i];
        out += kPuntos;
    } else {
        for (std::string_view c : chars) out += c;
    }
    // Shown as the player typed it.
    return out;
}

// The dots come on top of the limit: with 140, a text of 141 characters gives 140 plus "...".
std::string textoSeguro(std::string_view text, size_t maxCharacters) {
    const std::vector<std::string_view> chars = caracteres(text);
    std::string out;
    const size_t shown = chars.size() > maxCharacters ? maxCharacters : chars.size();
    for (size_t i = 0; i < shown; ++i) {
        const std::string_view c = chars[i];
        // A line break or tab would leave the one-line row; other controls draw nothing useful.
        if (c.size() == 1 && (static_cast<unsigned char>(c[0]) < 0x20 || c[0] == 0x7F)) {
            out += ' ';
        } else {
            out += c;
        }
    }
    if (chars.size() > maxCharacters) out += kPuntos;
    return out;
}

rapidjson::Document documentoTurno(const Turno& t) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    // The cast picks rapidjson's int64_t constructor; where long long is a different type, the
    // call would be ambiguous.
    d.AddMember("version", rapidjson::Value(static_cast<int64_t>(t.version)), a);
    d.AddMember("app", true, a);
    addText(d, d, "game", t.game);
    addText(d, d, "player", t.player);
    addText(d, d, "turn", t.turn);
    d.AddMember("state", t.state, a);
    // A document carries either "xp" or "type", not both; leeTurnos drops a turn by that "type".
    if (t.xp) {
        d.AddMember("xp", *t.xp, a);
    } else {
        d.AddMember("type", kTipoAbandono, a);
    }
    addText(d, d, "data", t.data);
    if (t.initialData) addText(d, d, "initial_data", *t.initialData);
    rapidjson::Value tiradas(rapidjson::kArrayType);
    for (const quindal::_Tirada& tirada : t.tiradas) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember(
            "data",
            rapidjson::Value(tirada.data.c_str(), static_cast<rapidjson::SizeType>(tirada.data.size()), a),
            a);
        rapidjson::Value dice(rapidjson::kArrayType);
        for (int v : tirada.dice) dice.PushBack(v, a);
        // AddMember and PushBack move their argument and leave it null, so each array is filled
        // before it is attached.
        item.AddMember("dice", dice, a);
        tiradas.PushBack(item, a);
    }
    d.AddMember("tiradas", tiradas, a);
    return d;
}

rapidjson::Document documentoChat(long long version, const std::string& app, const std::string& game,
                                  const std::string& player, const std::string& text,
                                  const std::vector<JugadorChat>& jugadores) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("version", rapidjson::Value(static_cast<int64_t>(version)), a);
    addText(d, d, "app", app);
    addText(d, d, "game", game);
    addText(d, d, "player", player);
    addText(d, d, "text", text);
    for (const JugadorChat& j : jugadores) {
        rapidjson::Value entry(rapidjson::kObjectType);
        addText(d, entry, "uid", j.uid);
        addText(d, entry, "nickname", j.nickname);
        // The color is the member's key, which is how leeMensajeChat gets from "player" to the
        // sender's nickname. AddMember does not look for duplicates, so a color should come once
        // and not match a fixed field.
        d.AddMember(rapidjson::Value(j.color.c_str(), a), entry, a);
    }
    return d;
}

std::optional<_ChatMessage> leeMensajeChat(const rapidjson::Value& document) {
    if (!document.IsObject()) return std::nullopt;
    const std::optional<std::string> player = qjson::lenientText(document, "player");
    const std::optional<std::string> text = qjson::lenientText(document, "text");
    if (!player || !text) return std::nullopt;
    auto entry = document.FindMember(player->c_str());
    if (entry == document.MemberEnd()) return std::nullopt;
    const std::optional<std::string> nickname = qjson::lenientText(entry->value, "nickname");
    if (!nickname) return std::nullopt;
    return _ChatMessage{*player, nombreCorto(*nickname, kMaxNombreChat, kCorteNombreChat),
                        textoSeguro(*text, kMaxCaracteresMensaje)};
}

std::optional<std::vector<_ChatMessage>> leeMensajesChat(const rapidjson::Value& answer) {
    if (!answer.IsArray()) return std::nullopt;
    std::vector<_ChatMessage> out;
    for (const rapidjson::Value& item : answer.GetArray()) {
        // An unreadable document is skipped and the others keep their order, so one bad message
        // does not empty the chat.
        if (std::optional<_ChatMessage> m = leeMensajeChat(item)) out.push_back(std::move(*m));
    }
    return out;
}

std::optional<long long> plazoTurno(const rapidjson::Value& partida) {
    // A missing "state" reads as 0 and so counts as under way.
    if (!partida.IsObject() || qjson::lenientInt(partida, "state").value_or(0) == kEstadoTerminada)
        return std::nullopt;
    const long long plazo = qjson::lenientInt(partida, "turnDeadline").value_or(0);
    if (plazo <= 0) return std::nullopt;
    return plazo;
}

std::string textoPlazo(long long segundos, bool corto) {
    constexpr long long kHora = 3600;
    constexpr long long kMinuto = 60;
    // A deadline already past gives a negative value, shown as "0 s".
    const long long s = std::max(0LL, segundos);
    if (s >= kHora) {
        std::string t = std::to_string(s / kHora) + " h";
        // 83100 s is 23 h with 300 s over, so "23 h 5 min"; 3630 s leaves under a minute and gives
        // just "1 h".
        if (!corto && s % kHora >= kMinuto) t += " " + std::to_string(s % kHora / kMinuto) + " min";
        return t;
    }
    if (s >= kMinuto) return std::to_string(s / kMinuto) + " min";
    return std::to_string(s) + " s";
}

std::optional<std::vector<_Turno>> leeTurnos(const rapidjson::Value& answer) {
    if (!answer.IsArray()) return std::nullopt;
    std::vector<_Turno> out;
    for (const rapidjson::Value& doc : answer.GetArray()) {
        // Turns without a "type" read as 0 and are kept, which is how ordinary turns are written.
        if (!doc.IsObject() || qjson::lenientInt(doc, "type").value_or(0) == kTipoAbandono) continue;
        _Turno turno;
        turno.initialData = textOf(doc, "initial_data");
        turno.jugador = textOf(doc, "player");
        turno.porOrdenador = textOf(doc, "playedBy") == "server";
        auto tiradas = doc.FindMember("tiradas");
        if (tiradas != doc.MemberEnd() && tiradas->value.IsArray()) {
            for (const rapidjson::Value& item : tiradas->value.GetArray()) {
                quindal::_Tirada tirada;
                tirada.data = textOf(item, "data");
                auto dice = item.IsObject() ? item.FindMember("dice") : item.MemberEnd();
                if (item.IsObject() && dice != item.MemberEnd() && dice->value.IsArray()) {
                    for (const rapidjson::Value& v : dice->value.GetArray()) {
                        const long long n = qjson::lenientInt(v).value_or(0);
                        // Values outside int are clamped before the cast, which would otherwise
                        // change them; an unreadable one becomes 0, so the number of dice stays
                        // the same.
                        tirada.dice.push_back(n > INT_MAX   ? INT_MAX
                                              : n < INT_MIN ? INT_MIN
                                                            : static_cast<int>(n));
                    }
                }
                turno.tiradas.push_back(std::move(tirada));
            }
        }
        out.push_back(std::move(turno));
    }
    return out;
}

bool sonDados(const std::vector<int>& dice) {
    if (dice.empty()) return false;
    for (int v : dice) {
        if (v < 1 || v > 6) return false;
    }
    return true;
}

// All or nothing: one value that is not an integer from 1 to 6, or a third die, empties the
// result. An empty array also ends as empty, through sonDados.
std::vector<int> leeDados(const rapidjson::Value& answer) {
    if (!answer.IsObject()) return {};
    auto it = answer.FindMember("dice");
    if (it == answer.MemberEnd() || !it->value.IsArray() || it->value.Size() > 2) return {};
    std::vector<int> dice;
    for (const rapidjson::Value& v : it->value.GetArray()) {
        if (!v.IsInt()) return {};
        dice.push_back(v.GetInt());
    }
    return sonDados(dice) ? dice : std::vector<int>();
}

namespace {

// Rolls of one turn before the last: a third six ends it.
constexpr int kMaxTiradasAntes = 2;
// Entries before the last roll: each roll with up to two counts per die.
constexpr size_t kMaxEntradasAntes = 12;
// The largest value an entry holds: a count of 20.
constexpr int kMaxValorEntrada = 20;

// Both bounds are inclusive, and a missing member, a non-integer and a value out of range all give
// the same empty result.
std::optional<int> enteroEn(const rapidjson::Value& o, const char* name, int menor, int mayor) {
    auto it = o.FindMember(name);
    if (it == o.MemberEnd() || !it->value.IsInt()) return std::nullopt;
    const int v = it->value.GetInt();
    if (v < menor || v > mayor) return std::nullopt;
    return v;
}

}  // namespace

std::optional<Reanudacion> leeReanudacion(const rapidjson::Value& answer) {
    if (!answer.IsObject()) return std::nullopt;
    auto r = answer.FindMember("resume");
    if (r == answer.MemberEnd() || !r->value.IsObject()) return std::nullopt;
    const rapidjson::Value& o = r->value;
    Reanudacion out;
    // The three numbers are read first and judged together with the other members below, before
    // any optional is dereferenced.
    auto tirada = enteroEn(o, "roll", 1, kMaxTiradasAntes);
    auto seises = enteroEn(o, "seises", 0, kMaxTiradasAntes);
    auto ultima = enteroEn(o, "ultima", 0, 4);
    auto estado = o.FindMember("data");
    auto tiradas = o.FindMember("tiradas");
    if (!tirada || !seises || !ultima || estado == o.MemberEnd() || !estado->value.IsString() ||
        tiradas == o.MemberEnd() || !tiradas->value.IsArray() || tiradas->value.Size() > kMaxEntradasAntes)
        return std::nullopt;
    out.tirada = *tirada;
    out.seises = *seises;
    out.ultimaFicha = *ultima;
    out.estado.assign(estado->value.GetString(), estado->value.GetStringLength());
    out.dados = leeDados(o);
    if (out.dados.empty() || out.estado.empty()) return std::nullopt;
    for (const rapidjson::Value& e : tiradas->value.GetArray()) {
        // An entry holds one or two values from 1 to 20, wider than a die because bonus counts are
        // stored here too. The outer list may be empty, but a single bad entry rejects the whole
        // resume.
        if (!e.IsArray() || e.Empty() || e.Size() > 2) return std::nullopt;
        std::vector<int> valores;
        for (const rapidjson::Value& v : e.GetArray()) {
            if (!v.IsInt() || v.GetInt() < 1 || v.GetInt() > kMaxValorEntrada) return std::nullopt;
            valores.push_back(v.GetInt());
        }
        out.tiradas.push_back(std::move(valores));
    }
    return out;
}

Notificacion leeNotificacion(const NimboPushDictionary& payload) {
    const auto get = [&](const char* key) {
        auto it = payload.find(key);
        return it == payload.end() ? std::string() : it->second;
    };
    Notificacion n{get("type"), get("gameId"), get("alert"), get("player"), ""};
    const std::string text = get("text");
    // strtoll sets errno on overflow but does not clear it on success, so an old error would make
    // a good offset look bad.
    errno = 0;
    char* end = nullptr;
    const long long offset = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    const bool numero = !text.empty() && end && end != text.c_str() && errno == 0;
    // The sign is tested before the unsigned cast. An offset equal to the size is accepted and
    // gives an empty message; with "Ana: hola", 5 gives "hola".
    const bool dentro = numero && offset >= 0 && static_cast<unsigned long long>(offset) <= n.alert.size();
    // The offset counts bytes, so it may land inside a character; textoSeguro then shows the stray
    // bytes as "?".
    n.mensaje = textoSeguro(dentro ? std::string_view(n.alert).substr(static_cast<size_t>(offset)) : n.alert,
                            kMaxCaracteresMensaje);
    return n;
}

long long monedasEnJuego(const rapidjson::Value& partida, const std::string& color, long long monedas) {
    if (!partida.IsObject()) return 0;
    const long long players = std::max<long long>(0, qjson::lenientInt(partida, "players").value_or(0));
    auto prefs = partida.FindMember("preferences");
    if (players == 0 || prefs == partida.MemberEnd() || !prefs->value.IsObject()) return 0;
    // Integer division drops the remainder, and players is known not to be 0 here. A reward of 100
    // among 4 gives a stake of 25.
    const long long stake =
        std::max<long long>(0, qjson::lenientInt(prefs->value, "reward").value_or(0) / players);
    auto entry = partida.FindMember(color.c_str());
    // With no recorded stake the player's coins set the limit: 10 coins against a stake of 25 risk
    // 10, and the result is 40.
    long long risked = std::min(stake, std::max(0LL, monedas));
    // A stake recorded in the player's entry replaces that estimate, since the coins may already
    // have been taken from their balance; the clamp keeps it between 0 and the share.
    if (entry != partida.MemberEnd() && entry->value.IsObject() && entry->value.HasMember("stake"))
        risked = std::clamp<long long>(qjson::lenientInt(entry->value, "stake").value_or(0), 0LL, stake);
    return risked * players;
}

}  // namespace online
