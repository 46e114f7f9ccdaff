// Playing a turn on the real match screen through its own controls ("Tirar", then the chosen
// piece's move), on the caller's frames. Shared by the online match tests and the lobby's, which
// both land on the match screen and must play on it as a player would.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "match/tablero_scene.h"
#include "shell/modal_alert.h"

namespace pantalla {

// One frame of the caller's clock (the director's tick and a little real time for the answers).
using Frame = std::function<void()>;

// A turn, with its dice, moves, bonus counts and the send, takes far fewer frames than this.
constexpr int kMaxFramesTurno = 20000;
// An alert finishes opening, a screen settles, within this many frames.
constexpr int kMaxFramesEspera = 6000;

// Frames until pred holds; false when maxFrames ran out (a stuck screen fails, never hangs).
bool espera(const Frame& frame, const std::function<bool()>& pred, int maxFrames = kMaxFramesEspera);

// The open alert on a screen (none while closing), its text, and a press of its button i once it
// has finished opening.
CoverLayer* alerta(engine::Node* screen);
std::string textoAlerta(CoverLayer* alert);
bool pulsaAlerta(const Frame& frame, CoverLayer* alert, size_t index);

// No alert, no block, nothing loading, no piece still sliding into its slot.
bool ociosa(TableroScene* m);

// Plays this device's turn with the screen's own buttons, up to "¡Turno enviado!" taken and the
// screen settled, or the end panel; false (with a test failure saying why) when the screen got
// stuck or showed another message. antesDeMover, when given, looks at the screen before each press
// of the move button.
bool juegaTurno(const Frame& frame, TableroScene* m,
                const std::function<void(TableroScene*)>& antesDeMover = nullptr);

}  // namespace pantalla
