/*
 * Turns board points into timed actions on a node: a walk through a list of points, a flight to
 * one point, and a bonus text that rises and fades. Walks and flights share one tag, so starting
 * either stops the tagged one still running on that node. Both end with the caller's callback and
 * return their length in seconds at once, without waiting for the animation.
 */
#include "match/movimiento_ficha.h"

#include "engine/label.h"

namespace {

const char* const kFuentePremio = "Helvetica-Bold";
constexpr float kTamanoPremio = 22;
// The bonus text's shadow, offset down-right by this much, in points.
constexpr float kSombraPremio = 1.5f;

// The callback is wrapped in an action so that it can be the last step of a sequence. The test
// inside is needed because calling an empty std::function throws.
engine::FiniteTimeAction* terminar(std::function<void()> done) {
    return engine::CallFuncAction::create([done = std::move(done)]() {
        if (done) done();
    });
}

}  // namespace

std::vector<engine::Vec2> pasosDelRecorrido(const std::vector<engine::Vec2>& centros,
                                            const engine::Vec2& final) {
    std::vector<engine::Vec2> pasos = centros;
    if (pasos.empty()) {
        pasos.push_back(final);
    } else {
        // The last centre is replaced, not followed by an extra point, so three centres still make
        // three steps and the walk's time does not grow.
        pasos.back() = final;
    }
    return pasos;
}

float andar(engine::Node* picture, const std::vector<engine::Vec2>& pasos, float secondsPerStep,
            std::function<void()> done) {
    if (!picture) return 0;
    // The old movement is stopped before the new one gets the same tag; done later, this would
    // stop the new one.
    picture->stopActionByTag(kTagMoverFicha);
    // With no time per step the picture jumps straight to the last point. The callback still runs
    // as an action, and the returned time is 0.
    if (pasos.empty() || secondsPerStep <= 0) {
        if (!pasos.empty()) picture->setPosition(pasos.back());
        picture->runAction(terminar(std::move(done)));
        return 0;
    }
    std::vector<engine::FiniteTimeAction*> steps;
    steps.reserve(pasos.size() + 1);
    for (const engine::Vec2& p : pasos) steps.push_back(engine::MoveTo::create(secondsPerStep, p));
    steps.push_back(terminar(std::move(done)));
    engine::Action* walk = engine::Sequence::createWithActions(steps);
    walk->setTag(kTagMoverFicha);
    picture->runAction(walk);
    return secondsPerStep * static_cast<float>(pasos.size());
}

float volar(engine::Node* picture, const engine::Vec2& to, std::function<void()> done) {
    if (!picture) return 0;
    picture->stopActionByTag(kTagMoverFicha);
    // The present scale is read before the flight starts, so the second half can bring the picture
    // back to it.
    const float scale = picture->getScale();
    const float half = kSegundosVueloCasa / 2;
    // The move takes 0.45 s while two scalings of 0.225 s run beside it, so a picture at scale 1
    // reaches 1.6 halfway and is back at 1 on landing. The callback waits for both.
    engine::Action* flight = engine::Sequence::create(
        engine::Spawn::create(engine::EaseInOut::create(engine::MoveTo::create(kSegundosVueloCasa, to), 2),
                              engine::Sequence::create(engine::ScaleTo::create(half, scale * kEscalaVuelo),
                                                       engine::ScaleTo::create(half, scale))),
        terminar(std::move(done)));
    flight->setTag(kTagMoverFicha);
    picture->runAction(flight);
    return kSegundosVueloCasa;
}

engine::Node* premioFlotante(engine::Node* parent, const std::string& text, const engine::Vec2& at,
                             int zOrder) {
    if (!parent) return nullptr;
    engine::Node* holder = engine::Node::create();
    holder->setPosition(at);
    // The fade below acts on the holder, so its opacity has to pass down to both labels.
    holder->setCascadeOpacityEnabled(true);
    engine::Label* shadow = engine::Label::create(text, kFuentePremio, kTamanoPremio);
    shadow->setColor({40, 25, 10});
    shadow->setPosition(kSombraPremio, -kSombraPremio);
    engine::Label* label = engine::Label::create(text, kFuentePremio, kTamanoPremio);
    label->setColor({255, 214, 64});
    holder->addChild(shadow);
    holder->addChild(label);
    parent->addChild(holder, zOrder);
    // The text stays opaque for the first 0.45 s and fades over the next 0.45 s while it rises.
    // The holder then removes itself, so the returned pointer should not be kept beyond that.
    holder->runAction(engine::Sequence::create(
        engine::Spawn::create(
            engine::EaseOut::create(engine::MoveBy::create(kSegundosPremio, {0, kSubidaPremio}), 2),
            engine::Sequence::create(engine::DelayTime::create(kSegundosPremio / 2),
                                     engine::FadeOut::create(kSegundosPremio / 2))),
        engine::RemoveSelf::create()));
    return holder;
}
