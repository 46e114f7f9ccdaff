// panel.h — modal panels built in code (settings, how to play): the window dimmed behind them, every
// touch outside their own buttons swallowed, the panel centred on the screen's content like an alert.
#pragma once

#include <functional>
#include <string>

#include "engine/control_button.h"
#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/touch.h"

namespace velmorix {

// The panel's buttons answer before the cover that blocks the screen under it.
constexpr int kPanelTouchPriority = engine::kMenuTouchPriority;
// The name of the panel's title among its children.
constexpr const char* kPanelTitleName = "panelTitle";
// The name of the panel's cover among the layer's children.
constexpr const char* kPanelCoverName = "panelCover";

// A button as the scene files make them: a title over a stretched background picture
// ("button-green.png", its "-down" for the pressed look). onPress runs when it is pressed.
engine::ControlButton* crearBoton(const std::string& title, const std::string& background, engine::Size size,
                                  float fontSize, std::function<void()> onPress,
                                  int touchPriority = engine::kControlTouchPriority);

// Opens a panel of the given size with a title and a close button over the layer, and returns the
// panel node, in which the caller lays out its content (origin at the lower left). The close button
// (and the back key's close, closePanel) runs onClose after the panel is gone.
engine::Node* abrirPanel(engine::Node* layer, engine::Size size, const std::string& title,
                         std::function<void()> onClose);
// The open panel of the layer, or none.
engine::Node* panelAbierto(engine::Node* layer);
// Closes the layer's open panel, if any; false when there was none.
bool cerrarPanel(engine::Node* layer);

}  // namespace velmorix
