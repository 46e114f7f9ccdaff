// The PNG size reader on any bytes: never crashes, and a size it reports is one the format allows.
#include <cstdint>
#include <cstdlib>

#include "engine/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::ImageSizeResult r = engine::readPngSize(data, size);
    if (r.ok() && (r.width <= 0 || r.height <= 0)) std::abort();
    if (!r.ok() && r.error != engine::LoadError::Unreadable) std::abort();
    return 0;
}
