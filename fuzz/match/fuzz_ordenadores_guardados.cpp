// The kept computer players of a local match, as read back from the store: any bytes give players or
// none, never a crash or a hang; players read back are written back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "match/partida_guardada.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ordenadores = leerOrdenadores(text);
    if (!ordenadores) return 0;
    if (ordenadores->size() > 4) __builtin_trap();
    const auto again = leerOrdenadores(escribirOrdenadores(*ordenadores));
    if (!again || *again != *ordenadores) __builtin_trap();
    return 0;
}
