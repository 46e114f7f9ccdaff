// The reader of push payloads: any keys and texts (the bytes split into "key=value" lines) give a
// notification whose chat message is a valid UTF-8 part of its alert, never a crash or a read out
// of range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "match/documentos_online.h"
#include "utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NimboPushDictionary payload;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos)
            payload[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
        start = end + 1;
    }
    const online::Notificacion n = online::leeNotificacion(payload);
    if (!validUtf8(n.mensaje) || n.mensaje.size() > (kMaxCaracteresMensaje + 3) * 4) __builtin_trap();
    auto alert = payload.find("alert");
    if (alert == payload.end() && !n.mensaje.empty()) __builtin_trap();
    return 0;
}
