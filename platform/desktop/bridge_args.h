// bridge_args.h — reading the arguments of a platform call, shared by the desktop's and the page's
// bridge: a missing or mistyped argument reads as empty or 0.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "Velmorix.h"
#include "desktop_photos.h"

namespace desktop {

inline std::string textArg(const std::vector<velmorix::PlatformArg>& args, size_t i) {
    if (i >= args.size()) return {};
    if (const auto* s = std::get_if<std::string>(&args[i])) return *s;
    return {};
}

inline float floatArg(const std::vector<velmorix::PlatformArg>& args, size_t i) {
    if (i >= args.size()) return 0;
    if (const auto* f = std::get_if<float>(&args[i])) return *f;
    if (const auto* n = std::get_if<int>(&args[i])) return static_cast<float>(*n);
    return 0;
}

inline PhotoSizes sizesFrom(const std::vector<velmorix::PlatformArg>& a, size_t firstSizeArg) {
    // The order of the platform call: second size (width, height), then first size.
    PhotoSizes s;
    s.secondWidth = floatArg(a, firstSizeArg);
    s.secondHeight = floatArg(a, firstSizeArg + 1);
    s.firstWidth = floatArg(a, firstSizeArg + 2);
    s.firstHeight = floatArg(a, firstSizeArg + 3);
    return s;
}

}  // namespace desktop
