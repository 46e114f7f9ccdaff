// lobby_ui.h — small drawing helpers of the lobby: fitting labels, shadowed texts, color tints, and
// the two tables' rows read from their scene files.
#pragma once

#include <string>

#include "engine/label.h"
#include "engine/node.h"
#include "engine/table_view.h"

namespace lobbyui {

// The header's nickname is fitted to this width.
constexpr float kAnchoNombreCabecera = 110;

// Fits a label (a text label or a bitmap-font label) into a width: its scale becomes baseScale, or less
// when it would be at least as wide as width; the label is shown.
void adaptWidth(engine::Node* label, float width, float baseScale);
// The same with the room the label has in its parent: the parent's width less the label's x.
void adaptSize(engine::Node* label, float baseScale);
// The text outlined (shell/contorno.h), so that it reads on every color of a row.
void setShadowedText(engine::Label* label, const std::string& text);
// The tint of a color name from the rule constants; white for none.
engine::Color3B tinte(const std::string& color);

// Whether a point of the window lies on a visible node.
bool contains(const engine::Node* node, const engine::Vec2& world);

// Tags of a row's content in both tables: the empty-table text and the row's view.
constexpr int kTagVacio = 2;
constexpr int kTagVista = 3;

// The size of a row file's root node (a default when the file cannot be read).
engine::Size rowSizeOf(const char* file);
// A vertical table filling from the bottom, over the container, with its source and delegate.
engine::TableView* tableIn(engine::Node* container, engine::TableViewDataSource* source,
                           engine::TableViewDelegate* delegate);
// A free row of the table, or a new one holding the row file's content (nuevo tells which).
engine::TableViewCell* cellFrom(engine::TableView* table, const char* file, bool* nuevo);

}  // namespace lobbyui
