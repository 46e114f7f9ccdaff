// The game's settings file: any bytes give a result or a clear error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/game_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    velmorix::GameSettingsResult r = velmorix::parseGameSettings(text);
    // A refused text always says why; an accepted one keeps its promises.
    if (!r.ok && r.error.empty()) __builtin_trap();
    if (r.ok && (r.settings.apiVersion.empty() || r.settings.apiVersion.find('/') != std::string::npos))
        __builtin_trap();
    return 0;
}
