/*
 * Shows one short notice at a time on the current scene and takes it away after a delay or a tap.
 * mostrar removes the previous notice, builds the new one through initAviso, hands it to the scene
 * and remembers it in gActual. Both the timer and a tap end in cerrar, whose cerrando_ flag makes
 * the slide out happen once and stops further touches.
 */
#include "shell/aviso.h"

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/transition.h"
#include "shell/layout.h"
#include "shell/modal_alert.h"

namespace velmorix {

namespace {

// The notice's look, in design points: a dark strip with white text under the window's top edge.
constexpr float kAnchoAviso = 360;
constexpr float kAltoAviso = 34;
constexpr float kMargenAviso = 4;
constexpr float kMargenTexto = 10;
const char* const kFuenteAviso = "Helvetica-Bold";
constexpr float kTamanoAviso = 13;
const engine::Color4B kFondoAviso{25, 35, 30, 230};
constexpr float kSegundosDeslizar = 0.25f;

// A weak reference: the scene owns the notice, so this does not keep a removed one alive.
engine::WeakRef<Aviso> gActual;

// The scene a notice belongs on: the one coming in while a transition runs.
engine::Scene* escena() {
    engine::Director* d = engine::Director::getInstance();
    engine::Scene* s = d->getNextScene() ? d->getNextScene() : d->getRunningScene();
    // The transition scene is only there for the change of screens; a notice placed on it would
    // not stay with the incoming one.
    if (auto* t = dynamic_cast<engine::TransitionScene*>(s)) return t->getInScene();
    return s;
}

}  // namespace

std::string Aviso::primerasPalabras(const std::string& texto) {
    std::string t = texto;
    for (char& c : t)
        if (c == '\n') c = ' ';
    if (t.size() <= kMaxCaracteresAviso) return t;
    // Lengths are in bytes. The search starts at index 72, so a word that ends exactly there is
    // kept whole; with spaces at 65 and 75 the cut falls at 65.
    size_t corte = t.rfind(' ', kMaxCaracteresAviso);
    if (corte == std::string::npos || corte == 0) {
        // With no usable space the cut is at byte 72, moved back over UTF-8 continuation bytes. If
        // a two-byte letter occupies bytes 71 and 72, the cut goes to 71 and the letter is left
        // out.
        corte = kMaxCaracteresAviso;
        // Never in the middle of a character of several bytes.
        while (corte > 0 && (static_cast<unsigned char>(t[corte]) & 0xC0) == 0x80) --corte;
    }
    return t.substr(0, corte) + "…";
}

Aviso* Aviso::mostrar(const std::string& texto, std::function<void()> alTocar, float segundos) {
    if (!engine::Director::exists()) return nullptr;
    engine::Scene* scene = escena();
    if (!scene) return nullptr;
    if (Aviso* antes = gActual.get()) antes->removeFromParent();
    auto* a = new Aviso();
    // The notice has no parent yet, so initAviso measures the window through escena(). If it
    // fails, the object is not yet autoreleased and is deleted directly.
    if (!a->initAviso(texto, std::move(alTocar), segundos)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    scene->addChild(a, kZOrderAviso);
    gActual = engine::WeakRef<Aviso>(a);
    ENGINE_LOG("AVISO: %s", a->texto_.c_str());
    return a;
}

Aviso* Aviso::actual() {
    Aviso* a = gActual.get();
    // Only the notice of the scene on show counts.
    return a && a->getParent() && a->getParent() == escena() ? a : nullptr;
}

bool Aviso::initAviso(const std::string& texto, std::function<void()> alTocar, float segundos) {
    texto_ = primerasPalabras(texto);
    alTocar_ = std::move(alTocar);
    const engine::Rect room = windowInNode(escena());
    const float ancho = std::min(kAnchoAviso, room.size.width - 2 * kMargenAviso);
    if (!initWithColor(kFondoAviso, ancho, kAltoAviso)) return false;
    setName("aviso");
    engine::Label* label = engine::Label::create(texto_, kFuenteAviso, kTamanoAviso);
    if (label) {
        label->setName("avisoLabel");
        label->setColor(engine::Color3B::white());
        label->setPosition(ancho / 2, kAltoAviso / 2);
        const float w = label->getContentSize().width;
        // Long text is shrunk to fit rather than clipped. In a window 320 wide the strip is 312
        // and leaves 292 for text, so a label 365 wide is scaled to 0.8.
        if (w > ancho - 2 * kMargenTexto) label->setScale((ancho - 2 * kMargenTexto) / w);
        addChild(label);
    }
    // The notice starts just above the window and slides down to kMargenAviso below its top edge:
    // with the top at 320, its lower edge goes from 320 to 282.
    const float x = room.getMidX() - ancho / 2;
    const float dentroY = room.getMaxY() - kAltoAviso - kMargenAviso;
    setPosition(x, room.getMaxY());
    setTouchMode(engine::TouchMode::OneByOne);
    setTouchPriority(kPrioridadAviso);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    runAction(engine::Sequence::create(engine::MoveTo::create(kSegundosDeslizar, {x, dentroY}),
                                       engine::DelayTime::create(segundos),
                                       engine::CallFuncAction::create([this] { cerrar(); })));
    return true;
}

bool Aviso::dentro(engine::Touch* touch) const {
    const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
    const engine::Size s = getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

// An alert or a block over the screen keeps the notice from leading anywhere meanwhile.
bool Aviso::pantallaCubierta() const {
    engine::Node* scene = getParent();
    engine::Node* screen = scene && !scene->getChildren().empty() ? scene->getChildren().front() : nullptr;
    if (!screen) return false;
    for (engine::Node* c : screen->getChildren())
        if (dynamic_cast<CoverLayer*>(c)) return true;
    return false;
}

bool Aviso::touchBegan(engine::Touch* touch) {
    // Returning false leaves the touch to whatever lies under the notice.
    return !cerrando_ && isVisible() && dentro(touch) && !pantallaCubierta();
}

void Aviso::touchEnded(engine::Touch* touch) {
    if (cerrando_ || !dentro(touch)) return;
    // The action may change the screen and destroy this notice, so it runs from a local copy,
    // after cerrar, and no member is used afterwards.
    std::function<void()> accion = alTocar_;
    cerrar();
    if (accion) accion();
}

void Aviso::cerrar() {
    if (cerrando_) return;
    cerrando_ = true;
    // Ends the slide in or the wait, so the timer does not act on a closing notice. The way out is
    // 68 points up from the current position, more than the 38 needed to clear the window.
    stopAllActions();
    const engine::Vec2 p = getPosition();
    runAction(engine::Sequence::create(engine::MoveTo::create(kSegundosDeslizar, {p.x, p.y + kAltoAviso * 2}),
                                       engine::RemoveSelf::create()));
}

void Aviso::onExit() {
    // Only its own entry is cleared, so a notice that leaves late does not wipe out its
    // successor's.
    if (gActual.get() == this) gActual = engine::WeakRef<Aviso>();
    engine::LayerColor::onExit();
}

}  // namespace velmorix
