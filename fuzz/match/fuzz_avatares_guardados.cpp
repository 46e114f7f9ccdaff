// The kept set-up of a local match, as read back from the store: any bytes give a set-up or none,
// never a crash or a hang; a set-up read back is written back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "match/partida_guardada.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto setUp = leerAvatares(text);
    if (!setUp) return 0;
    if (setUp->size() < 2 || setUp->size() > 4) __builtin_trap();
    const auto again = leerAvatares(escribirAvatares(*setUp));
    if (!again || *again != *setUp) __builtin_trap();
    return 0;
}
