/*
 * Keeps one local match in the store under three keys: the state text, the avatars and the
 * computer players. The two maps share one text form, "color:value" entries joined by commas, with
 * a single writer and a single strict reader that take the value's conversion as a function.
 * Loading treats the parts differently: a bad state or set-up means no match at all, while bad
 * computer players just leave the colours to people.
 */
#include "match/partida_guardada.h"

#include <iterator>

#include "engine/limits.h"
#include "engine/log.h"
#include "rules/quindal.h"
#include "shell/local_storage.h"

namespace {

const char* const kKeyEstado = "partidaLocal";
const char* const kKeyAvatares = "partidaLocalAvatares";
const char* const kKeyOrdenadores = "partidaLocalOrdenadores";
const std::string_view kPrefijoAvatar = "avatars";
// The avatars of the set-up screen are numbered 1 to this.
constexpr int kUltimoAvatar = 40;
// Players of a local match.
constexpr size_t kMinJugadores = 2;

bool esColor(std::string_view name) {
    for (int i = 0; i < quindal::kColorCount; ++i) {
        if (name == quindal::Quindal::config().colorName(i)) return true;
    }
    return false;
}

// Leading zeros are refused, so an avatar has one spelling, and two digits at most keep the sum
// small. "avatars7" and "avatars40" pass; "avatars07", "avatars41" and "avatars" do not.
bool esAvatar(std::string_view name) {
    if (name.substr(0, kPrefijoAvatar.size()) != kPrefijoAvatar) return false;
    const std::string_view digits = name.substr(kPrefijoAvatar.size());
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return false;
    int n = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
    }
    return n >= 1 && n <= kUltimoAvatar;
}

}  // namespace

namespace {

// "color:value,color:value" from a map of colours, value written by escribir.
template <class V, class F>
std::string escribirPorColor(const std::map<std::string, V>& m, F escribir) {
    std::string out;
    for (const auto& [color, v] : m) {
        if (!out.empty()) out += ',';
        out += color + ':' + escribir(v);
    }
    return out;
}

// The map of such a text; none when an entry lacks its colon, names no colour or a colour twice, or
// leer (value text -> optional value) refuses its value.
template <class V, class F>
std::optional<std::map<std::string, V>> leerPorColor(std::string_view text, F leer) {
    // An empty text skips the loop and gives an empty map, which is how a match without computer
    // players reads back.
    std::map<std::string, V> out;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        // The rest of the text is cut before the entry is checked, so the loop moves on by one
        // entry per pass. `entry` still views the same characters.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view color = entry.substr(0, colon);
        const std::optional<V> v = leer(entry.substr(colon + 1));
        // A repeated colour refuses the whole text instead of letting the later entry win.
        if (!esColor(color) || !v || out.count(std::string(color))) return std::nullopt;
        out[std::string(color)] = *v;
        // A comma with nothing after it is refused: "red:avatars1," leaves the text empty although
        // a comma was found.
        if (comma != std::string_view::npos && text.empty()) return std::nullopt;
    }
    return out;
}

}  // namespace

std::string escribirAvatares(const std::map<std::string, std::string>& avatares) {
    return escribirPorColor(avatares, [](const std::string& a) { return a; });
}

std::optional<std::map<std::string, std::string>> leerAvatares(std::string_view text) {
    auto out = leerPorColor<std::string>(text, [](std::string_view a) -> std::optional<std::string> {
        if (!esAvatar(a)) return std::nullopt;
        return std::string(a);
    });
    // The lower bound is checked here; the upper one follows from the reader, which takes known
    // colours once each.
    if (!out || out->size() < kMinJugadores) return std::nullopt;
    return out;
}

std::string escribirOrdenadores(const std::map<std::string, quindal::ai::Nivel>& ordenadores) {
    return escribirPorColor(ordenadores,
                            [](quindal::ai::Nivel n) { return std::string(quindal::ai::nombreNivel(n)); });
}

std::optional<std::map<std::string, quindal::ai::Nivel>> leerOrdenadores(std::string_view text) {
    return leerPorColor<quindal::ai::Nivel>(text,
                                            [](std::string_view t) -> std::optional<quindal::ai::Nivel> {
                                                quindal::ai::Nivel n;
                                                if (!quindal::ai::nivelDeNombre(t, n)) return std::nullopt;
                                                return n;
                                            });
}

// The computer players are written even when there are none, as an empty text, so that the levels
// of the match kept before do not stay with this one.
void guardarPartidaLocal(sys::LocalStorage& store, const PartidaGuardada& partida) {
    store.setItem(kKeyEstado, partida.estado);
    store.setItem(kKeyAvatares, escribirAvatares(partida.avatares));
    store.setItem(kKeyOrdenadores, escribirOrdenadores(partida.ordenadores));
}

std::optional<PartidaGuardada> leerPartidaLocal() {
    return leerPartidaLocal(*sys::LocalStorage::sharedInstance());
}

std::optional<PartidaGuardada> leerPartidaLocal(sys::LocalStorage& store) {
    const std::optional<std::string> estado = store.getItem(kKeyEstado);
    const std::optional<std::string> avatares = store.getItem(kKeyAvatares);
    // The state text is checked for presence and size alone; whether it describes a playable match
    // is not decided here.
    if (!estado || !avatares || estado->empty() || estado->size() > kMaxSavedStateBytes) return std::nullopt;
    std::optional<std::map<std::string, std::string>> setUp = leerAvatares(*avatares);
    if (!setUp) return std::nullopt;
    // A match kept before computers played has no entry: all its colours are people. One that
    // cannot be read leaves the match to people too, with a line in the log.
    std::map<std::string, quindal::ai::Nivel> ordenadores;
    if (const std::optional<std::string> texto = store.getItem(kKeyOrdenadores)) {
        if (auto leidos = leerOrdenadores(*texto)) {
            ordenadores = std::move(*leidos);
        } else {
            ENGINE_LOGW("The kept match's computer players cannot be read: its colours are played by people");
        }
    }
    for (auto it = ordenadores.begin(); it != ordenadores.end();) {
        // Levels for colours outside the set-up are dropped: with red and blue set up and levels
        // for blue and green, blue remains. `erase` returns the next entry, which keeps the loop
        // valid after a removal.
        it = setUp->count(it->first) ? std::next(it) : ordenadores.erase(it);
    }
    return PartidaGuardada{*estado, std::move(*setUp), std::move(ordenadores)};
}

void borrarPartidaLocal(sys::LocalStorage& store) {
    // All three keys go together, so no part of this match can be read back with another.
    store.removeItem(kKeyEstado);
    store.removeItem(kKeyAvatares);
    store.removeItem(kKeyOrdenadores);
}
