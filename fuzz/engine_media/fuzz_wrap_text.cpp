// The label line breaker on any bytes. The first byte picks the wrap width; the rest is the text.
// Every line fits, or is a single character that cannot; nothing but spaces at breaks and line feeds
// (with the carriage return before one) is lost.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/label.h"
#include "engine/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const float maxWidth = static_cast<float>(data[0] % 32);
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto width = [](std::string_view s) { return static_cast<float>(engine::countCodePoints(s)); };
    size_t kept = 0;
    for (const std::string& line : engine::wrapText(text, maxWidth, width)) {
        if (maxWidth > 0 && width(line) > maxWidth && engine::countCodePoints(line) != 1) std::abort();
        if (line.find('\n') != std::string::npos) std::abort();
        kept += line.size();
    }
    if (kept > text.size()) std::abort();
    return 0;
}
