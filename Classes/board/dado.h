// dado.h — one die of the board: a face picture (tag 1) and the roll timelines "1" … "6" of its scene
// file. A die only shows a roll: the board picks the value and the die reports it when its timeline
// ends.
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/scene_reader.h"
#include "engine/sprite.h"
#include "engine/timeline.h"

// The tag of the die's face in its scene file.
constexpr int kDadoFaceTag = 1;
// The die's scale once a roll has come to rest.
constexpr float kDadoEscalaTirada = 1.25f;

class Dado : public engine::Node,
             public engine::SceneMemberBinder,
             public engine::SceneHandlerBinder,
             public engine::SceneLoadListener,
             public engine::AnimationDelegate {
public:
    // A new die, initialised and autoreleased; the node loader of "Dado" calls it.
    static Dado* create();

    // The die binds no names: every one is refused with a warning.
    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& memberName,
                                       engine::Node* node) override;
    engine::SceneHandler resolveSceneHandler(engine::Ref* target, const std::string& handlerName) override;
    // A loaded die hides itself until the board rolls it.
    void onSceneLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void completedAnimationSequenceNamed(const std::string& name) override;

    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;

    // The face picture (tag 1), or none.
    engine::Node* getFace() const { return getChildByTag(kDadoFaceTag); }
    // Runs the timeline that ends showing `value` (1 to 6); false when the file has no such timeline.
    bool roll(int value);

protected:
    Dado() = default;
};

class DadoLoader : public engine::ClassLoader<Dado> {
public:
    static DadoLoader* loader() { return engine::makeNodeLoader<DadoLoader>(); }
};
