// aviso.h — a notice across the top of whatever screen shows: it slides in, stays a few seconds and
// goes by itself. It takes only the touches that land on it (a tap runs its action and closes it),
// so play goes on under it. One at a time: a new notice takes the place of the one on screen.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/layer.h"

namespace velmorix {

// How long a notice stays, in seconds, besides sliding in and out.
constexpr float kSegundosAviso = 4;
constexpr float kSegundosAvisoBreve = 1.5f;
// Notices go above the screen and its alerts, and take touches before the screen's controls.
constexpr int kZOrderAviso = 2147483646;
constexpr int kPrioridadAviso = -100;
// A notice's text is cut to its first words beyond this many characters.
constexpr size_t kMaxCaracteresAviso = 72;

class Aviso : public engine::LayerColor {
public:
    // Shows the text on the running scene (nothing without one); alTocar runs on a tap.
    static Aviso* mostrar(const std::string& texto, std::function<void()> alTocar = {},
                          float segundos = kSegundosAviso);
    // The notice on screen, or null.
    static Aviso* actual();
    // The first words of a text, up to kMaxCaracteresAviso, with "…" when cut.
    static std::string primerasPalabras(const std::string& texto);

    const std::string& getTexto() const { return texto_; }
    bool touchBegan(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    void onExit() override;
    // Slides out and goes.
    void cerrar();

private:
    Aviso() = default;
    bool initAviso(const std::string& texto, std::function<void()> alTocar, float segundos);
    bool dentro(engine::Touch* touch) const;
    bool pantallaCubierta() const;

    std::string texto_;
    std::function<void()> alTocar_;
    bool cerrando_ = false;
};

}  // namespace velmorix
