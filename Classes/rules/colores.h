// colores.h — the four colors: their indices in the color order (the turn order), their names, and
// the index of a name that is none of them. The one color table of the rules core, the screens and
// the server.
#pragma once

#include <string_view>

namespace quindal {

constexpr int kColorRed = 0;
constexpr int kColorGreen = 1;
constexpr int kColorYellow = 2;
constexpr int kColorBlue = 3;
constexpr int kColorCount = 4;
// The index of a name that is none of the four colors.
constexpr int kNoColor = -1;

// Null-terminated, for texts, JSON members and printf alike.
inline constexpr const char* kColorNames[kColorCount] = {"red", "green", "yellow", "blue"};

// The index of a color name in the color order, or kNoColor.
constexpr int colorIndex(std::string_view name) {
    for (int i = 0; i < kColorCount; ++i) {
        if (name == kColorNames[i]) return i;
    }
    return kNoColor;
}

}  // namespace quindal
