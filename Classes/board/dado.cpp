/*
 * Plays a die's roll as a named timeline and tells the parent board when it ends. roll starts the
 * timeline whose name is the value, and the completion callback turns that name back into the
 * number, so the die stores no value itself. The callback depends on the die being its animation
 * manager's delegate, which is set on entering and on each roll.
 */
#include "board/dado.h"

#include <cstdlib>

#include "board/tablero.h"
#include "engine/log.h"

// A die that fails init was never autoreleased, so it is deleted directly.
Dado* Dado::create() {
    auto* d = new Dado();
    if (!d->init()) {
        delete d;
        return nullptr;
    }
    d->autorelease();
    return d;
}

engine::BindResult Dado::bindSceneMember(engine::Ref*, const std::string& memberName, engine::Node*) {
    ENGINE_LOGW("*** WARNING: variable %s not found", memberName.c_str());
    return engine::BindResult::Unknown;
}

engine::SceneHandler Dado::resolveSceneHandler(engine::Ref*, const std::string& handlerName) {
    ENGINE_LOGW("*** WARNING: selector %s not found", handlerName.c_str());
    return {};
}

void Dado::onSceneLoaded(engine::Node*, engine::NodeLoader*) {
    setVisible(false);
}

void Dado::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) m->setDelegate(this);
}

void Dado::onExitTransitionDidStart() {
    if (engine::AnimationManager* m = engine::AnimationManager::forNode(this)) {
        // Withdraws only its own registration; a delegate set by someone else stays.
        if (m->getDelegate() == this) m->setDelegate(nullptr);
    }
    Node::onExitTransitionDidStart();
}

bool Dado::roll(int value) {
    engine::AnimationManager* m = engine::AnimationManager::forNode(this);
    if (!m) {
        ENGINE_LOGW("Dado without timelines: cannot roll %d", value);
        return false;
    }
    // A delegate withdrawn by a scene change comes back with the next roll.
    m->setDelegate(this);
    return m->runAnimationsForSequenceNamed(std::to_string(value));
}

void Dado::completedAnimationSequenceNamed(const std::string& name) {
    ENGINE_LOGD("End: %s", name.c_str());
    // Timeline "5" reports 5; a name that does not start with a number reports 0. Under any other
    // kind of parent nothing is reported.
    if (auto* board = dynamic_cast<Tablero*>(getParent()))
        board->onDadoAnimationComplete(std::atoi(name.c_str()));
    setScale(kDadoEscalaTirada);
}
