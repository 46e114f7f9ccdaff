#include "match/partida_guardada.h"

#include "rules/quindal.h"
#include "shell/local_storage.h"

namespace {

const char* const kKeyEstado = "partidaLocal";
const char* const kKeyAvatares = "partidaLocalAvatares";
const std::string_view kPrefijoAvatar = "avatars";
// The avatars of the set-up screen are numbered 1 to this.
constexpr int kUltimoAvatar = 40;
// Players of a local match.
constexpr size_t kMinJugadores = 2;
// A state text longer than this is not one this game wrote.
constexpr size_t kMaxEstado = 4096;

bool esColor(std::string_view name) {
    for (int i = 0; i < quindal::kColorCount; ++i) {
        if (name == quindal::Quindal::config().colorName(i)) return true;
    }
    return false;
}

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

std::string escribirAvatares(const std::map<std::string, std::string>& avatares) {
    std::string out;
    for (const auto& [color, avatar] : avatares) {
        if (!out.empty()) out += ',';
        out += color + ':' + avatar;
    }
    return out;
}

std::optional<std::map<std::string, std::string>> leerAvatares(std::string_view text) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t colon = entry.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view color = entry.substr(0, colon), avatar = entry.substr(colon + 1);
        if (!esColor(color) || !esAvatar(avatar) || out.count(std::string(color))) return std::nullopt;
        out[std::string(color)] = std::string(avatar);
        if (comma != std::string_view::npos && text.empty()) return std::nullopt;
    }
    if (out.size() < kMinJugadores) return std::nullopt;
    return out;
}

void guardarPartidaLocal(const PartidaGuardada& partida) {
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    store->setItem(kKeyEstado, partida.estado);
    store->setItem(kKeyAvatares, escribirAvatares(partida.avatares));
}

std::optional<PartidaGuardada> leerPartidaLocal() {
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    const std::optional<std::string> estado = store->getItem(kKeyEstado);
    const std::optional<std::string> avatares = store->getItem(kKeyAvatares);
    if (!estado || !avatares || estado->empty() || estado->size() > kMaxEstado) return std::nullopt;
    std::optional<std::map<std::string, std::string>> setUp = leerAvatares(*avatares);
    if (!setUp) return std::nullopt;
    return PartidaGuardada{*estado, std::move(*setUp)};
}

void borrarPartidaLocal() {
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    store->removeItem(kKeyEstado);
    store->removeItem(kKeyAvatares);
}
