// lobby_ui.h — small drawing helpers of the lobby: fitting labels, shadowed texts, colour tints.
#pragma once

#include <string>

#include "engine/label.h"
#include "engine/node.h"

namespace lobbyui {

// The header's nickname is fitted to this width.
constexpr float kAnchoNombreCabecera = 110;

// Fits a label (a text label or a bitmap-font label) into a width: its scale becomes baseScale, or less
// when it would be at least as wide as width; the label is shown.
void adaptWidth(engine::Node* label, float width, float baseScale);
// The same with the room the label has in its parent: the parent's width less the label's x.
void adaptSize(engine::Node* label, float baseScale);
// The text outlined (shell/contorno.h), so that it reads on every colour of a row.
void setShadowedText(engine::Label* label, const std::string& text);
// The tint of a colour name from the rule constants; white for none.
engine::Color3B tinte(const std::string& color);

}  // namespace lobbyui
