/*
 * Builds two panels in code, each on a base that abrirPanel() opens over the given layer; when
 * that gives none, the result is null and nothing is added. In the settings, a press runs the
 * row's callback, which loads the stored settings, changes one value, saves them and returns the
 * button's new text. The how-to-play panel holds its rules and credits as two sibling nodes, and
 * one button swaps which of them is visible. Button handlers refer to nodes through weak
 * references and check them before use.
 */
#include "menu/paneles_menu.h"

#include <string>
#include <vector>

#include "engine/label.h"
#include "engine/sprite.h"
#include "shell/ajustes.h"
#include "shell/panel.h"

namespace {

// The settings panel and its rows, in points.
constexpr float kAjustesAncho = 360, kAjustesAlto = 292;
constexpr float kFilaAlto = 42;
// Height of the middle of row 0; each further row lies 42 lower, so the fifth is at 218 - 4 * 42 =
// 50. A sixth would fall at 8, too low for a button 34 high, unless the panel grows.
constexpr float kPrimeraFila = 218;
constexpr float kMargen = 26;
constexpr float kBotonAncho = 110, kBotonAlto = 34;
constexpr float kTextoFila = 15;
// The how-to-play panel.
constexpr float kComoAncho = 440, kComoAlto = 290;
constexpr float kTextoRegla = 12;
constexpr float kReglaAlto = 38;
// The fifth rule lies at 222 - 4 * 38 = 70, which still clears the page button at height 26.
constexpr float kPrimeraRegla = 222;
constexpr float kColumnaDibujo = 42;
constexpr float kColumnaTexto = 76;
constexpr engine::Color3B kMarron{70, 45, 25};

const char* const kFuente = "Helvetica";
const char* const kFuenteNegrita = "Helvetica-Bold";

// A width above 0 gives regular text wrapped to that width, otherwise the text is bold and
// unwrapped. The anchor is the middle of the left edge, so x is where the text begins and a rule
// of several lines stays centred on its picture.
engine::Label* texto(engine::Node* parent, const std::string& s, float size, float x, float y,
                     float width = 0) {
    engine::Label* l =
        width > 0 ? engine::Label::create(s, kFuente, size, engine::Size(width, 0),
                                          engine::TextHAlignment::Left, engine::TextVAlignment::Center)
                  : engine::Label::create(s, kFuenteNegrita, size);
    l->setColor(kMarron);
    l->setAnchorPoint({0, 0.5f});
    l->setPosition(x, y);
    parent->addChild(l);
    return l;
}

const char* siNo(bool on) {
    return on ? "Sí" : "No";
}

// One row: its name on the left, a button on the right that shows the value and changes it.
void fila(engine::Node* panel, int index, const std::string& nombre, const std::string& name,
          const std::string& valor, std::function<std::string()> cambiar) {
    const float y = kPrimeraFila - kFilaAlto * static_cast<float>(index);
    texto(panel, nombre, kTextoFila, kMargen, y);
    engine::ControlButton* b = velmorix::crearBoton(valor, "button-blue-small.png", {kBotonAncho, kBotonAlto},
                                                    kTextoFila, nullptr, velmorix::kPanelTouchPriority);
    // The handler is kept by the button itself, so a strong reference here would be a cycle that
    // keeps the button alive for good.
    engine::WeakRef<engine::ControlButton> weak(b);
    b->addHandlerForControlEvents(
        [weak, cambiar = std::move(cambiar)](engine::Ref*, engine::ControlEvent) {
            // The change runs only while the button exists, so the stored value and the title
            // shown move together.
            if (engine::ControlButton* self = weak.get())
                self->setTitleForState(cambiar(), engine::ControlState::Normal);
        },
        engine::kControlEventTouchUpInside);
    b->setName(name);
    // The position is the button's middle: 360 - 26 - 55 = 279 puts its right edge at 334, one
    // margin from the panel's edge.
    b->setPosition(kAjustesAncho - kMargen - kBotonAncho / 2, y);
    panel->addChild(b);
}

}  // namespace

engine::Node* abrirAjustes(engine::Node* layer) {
    engine::Node* panel = velmorix::abrirPanel(layer, {kAjustesAncho, kAjustesAlto}, "Ajustes", nullptr);
    if (!panel) return nullptr;
    // This copy serves only for the titles the rows open with; later presses do not use it.
    const velmorix::Ajustes a = velmorix::leerAjustes();
    // Each change reads the stored settings afresh, so rows never undo each other.
    auto cambio = [](auto&& edit) {
        velmorix::Ajustes now = velmorix::leerAjustes();
        // Has to run before the save: edit changes the settings through the reference and returns
        // the text for the button.
        std::string shown = edit(now);
        velmorix::guardarAjustes(now);
        return shown;
    };
    // The callback outlives this function, so it takes cambio by copy; cambio captures nothing and
    // so refers to nothing that is gone by then.
    fila(panel, 0, "Sonido", "sonidoButton", siNo(a.sonido), [cambio]() {
        // The assignment yields the new value, so the text shows the state after the press: from
        // true, false is stored and "No" is shown.
        return cambio([](velmorix::Ajustes& n) { return std::string(siNo(n.sonido = !n.sonido)); });
    });
    fila(panel, 1, "Música", "musicaButton", siNo(a.musica), [cambio]() {
        return cambio([](velmorix::Ajustes& n) { return std::string(siNo(n.musica = !n.musica)); });
    });
    fila(panel, 2, "Tiempo por turno", "temporizadorButton", velmorix::nombreSegundosTurno(a.segundosTurno),
         [cambio]() {
             return cambio([](velmorix::Ajustes& n) {
                 // The name is taken after the step, so the button shows the value just stored and
                 // not the one before.
                 n.segundosTurno = velmorix::siguienteSegundosTurno(n.segundosTurno);
                 return velmorix::nombreSegundosTurno(n.segundosTurno);
             });
         });
    fila(panel, 3, "Velocidad de las fichas", "velocidadButton", velmorix::nombreVelocidad(a.velocidad),
         [cambio]() {
             return cambio([](velmorix::Ajustes& n) {
                 n.velocidad = velmorix::siguienteVelocidad(n.velocidad);
                 return std::string(velmorix::nombreVelocidad(n.velocidad));
             });
         });
    fila(panel, 4, "Pista", "pistaButton", siNo(a.pista), [cambio]() {
        return cambio([](velmorix::Ajustes& n) { return std::string(siNo(n.pista = !n.pista)); });
    });
    return panel;
}

namespace {

struct Regla {
    const char* dibujo;
    // The pictures differ in size, so each brings its own factor to fit the narrow column.
    float escala;
    const char* texto;
};

// The rules in short, each beside a picture of what it is about.
const Regla kReglas[] = {
    {"chip_red.png", 0.9f,
     "Cada jugador saca sus cuatro fichas de casa con un 5 y gana quien las lleva todas a la meta."},
    {"dado6.png", 0.45f,
     "Con un 6 se vuelve a tirar. El tercer 6 seguido manda a casa la última ficha movida."},
    {"ficharoja.png", 1.0f,
     "Si caes en una ficha rival, la comes y cuentas 20; al llegar a la meta cuentas 10."},
    {"chip_blue.png", 0.9f,
     "Dos fichas de un color en una casilla forman una barrera que nadie puede pasar."},
    {"marcaFicha.png", 1.2f,
     "Toca una ficha marcada para elegirla y tócala otra vez, o su destino, para moverla."},
};

const char* const kCreditos =
    "Quindál, el parchís de siempre con reglas españolas.\n\n"
    "Programación, dibujos y sonidos: el equipo de Quindál; todos los dibujos y sonidos del juego se "
    "generan con código.\n\n"
    "Tipografía: Liberation Sans (SIL Open Font License).\n"
    "Hecho con SDL2, cairo y muchas otras bibliotecas libres de Debian.";

void paginaReglas(engine::Node* page) {
    for (size_t i = 0; i < std::size(kReglas); ++i) {
        const float y = kPrimeraRegla - kReglaAlto * static_cast<float>(i);
        // A picture that cannot be found is left out, and its rule still appears in its usual
        // place.
        if (engine::Sprite* s = engine::Sprite::createWithSpriteFrameName(kReglas[i].dibujo)) {
            s->setScale(kReglas[i].escala);
            s->setPosition(kColumnaDibujo, y);
            page->addChild(s);
        }
        // The text gets what the panel leaves to the right of the pictures: 440 - 76 - 26 = 338.
        texto(page, kReglas[i].texto, kTextoRegla, kColumnaTexto, y, kComoAncho - kColumnaTexto - kMargen);
    }
}

void paginaCreditos(engine::Node* page) {
    // The block is centred ten points above the panel's middle, leaving room for the button below,
    // and is 440 - 2 * 36 = 368 wide.
    engine::Label* l = texto(page, kCreditos, kTextoRegla + 1, kMargen + 10, kComoAlto / 2 + 10,
                             kComoAncho - 2 * (kMargen + 10));
    l->setName("creditosLabel");
}

}  // namespace

engine::Node* abrirComoJugar(engine::Node* layer) {
    engine::Node* panel = velmorix::abrirPanel(layer, {kComoAncho, kComoAlto}, "Cómo se juega", nullptr);
    if (!panel) return nullptr;
    engine::Node* reglas = engine::Node::create();
    reglas->setName("reglas");
    paginaReglas(reglas);
    panel->addChild(reglas);
    engine::Node* creditos = engine::Node::create();
    creditos->setName("creditos");
    // The rules are the page shown first. Just one page may be visible at a time, and the button's
    // handler relies on that.
    creditos->setVisible(false);
    paginaCreditos(creditos);
    panel->addChild(creditos);
    engine::ControlButton* turn = velmorix::crearBoton("Créditos", "button-green-small.png", {130, 32}, 14,
                                                       nullptr, velmorix::kPanelTouchPriority);
    engine::WeakRef<engine::ControlButton> weak(turn);
    engine::WeakRef<engine::Node> r(reglas), c(creditos);
    turn->addHandlerForControlEvents(
        [weak, r, c](engine::Ref*, engine::ControlEvent) {
            engine::Node* a = r.get();
            engine::Node* b = c.get();
            engine::ControlButton* self = weak.get();
            if (!a || !b || !self) return;
            // The visibility of the rules is itself the record of which page is open, so there is
            // no flag to keep in step. The title names the page a press leads to: "Cómo se juega"
            // while the credits are showing.
            const bool toCredits = a->isVisible();
            a->setVisible(!toCredits);
            b->setVisible(toCredits);
            self->setTitleForState(toCredits ? "Cómo se juega" : "Créditos", engine::ControlState::Normal);
        },
        engine::kControlEventTouchUpInside);
    turn->setName("creditosButton");
    turn->setPosition(kComoAncho / 2, 26);
    panel->addChild(turn);
    return panel;
}
