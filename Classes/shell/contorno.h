// contorno.h — text that reads on any color: a label drawn over a dark outline (copies of it one point
// around) with its own color on top, for names tinted in a player's color over boards, photos and
// rows of every color.
#pragma once

#include <string>

#include "engine/label.h"

namespace velmorix {

// A dark brown, darker than every player's tint and the felt.
inline constexpr engine::Color3B kColorContorno{30, 20, 10};

// Sets the label's text and draws it outlined; called again (or after a change of color) it replaces
// the copies. The copies are the label's children, so they follow its scale and visibility.
void setOutlinedText(engine::Label* label, const std::string& text,
                     engine::Color3B contorno = kColorContorno);

}  // namespace velmorix
