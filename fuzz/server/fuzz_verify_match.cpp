// The offline match verifier over any bytes: never crashes or hangs, and says why when it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/verify_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string summary;
    std::string why =
        qserver::game::verifyMatch(std::string(reinterpret_cast<const char*>(data), size), &summary);
    if (why.empty() == summary.empty()) std::abort();
    return 0;
}
