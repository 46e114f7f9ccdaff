// lobby_ui.h — small drawing helpers of the lobby: fitting labels, shadowed texts, colour tints.
#pragma once

#include <string>

#include "engine/label.h"

namespace lobbyui {

// The header's nickname is fitted to this width.
constexpr float kAnchoNombreCabecera = 110;

// Sets the label's scale to baseScale, then shrinks it further while it is wider than width.
void adaptWidth(engine::Label* label, float width, float baseScale);
// The text with a drop shadow: a black copy one point down and right, the label's own colour on top.
void setShadowedText(engine::Label* label, const std::string& text);
// The tint of a colour name from the rule constants; white for none.
engine::Color3B tinte(const std::string& color);

}  // namespace lobbyui
