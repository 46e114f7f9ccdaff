// scene_reader.h — reads scene files: builds the node tree through the loaders of a library, hands named
// nodes and handlers to the file's owner, reads sub-files and timelines.
//
// A file's owner is its root node when the root implements the owner interfaces below, otherwise the
// owner given to the reader (for the top file) or the owner of the file that includes it (for a
// sub-file); each interface is looked up on its own. For each file, once its whole tree is built: every
// member is bound, then every handler, then the owner hears that loading finished, then the file's
// auto-play timeline starts. A sub-file is read whole (and its owner told) before the file that
// includes it goes on. Failures — a missing file, text that is not JSON, an unknown class, a member given
// a node of the wrong kind, a sub-file that includes itself — are one error line and a null result;
// unknown properties, members and handlers are warnings and are skipped. See docs/scene-format.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/layer.h"
#include "engine/limits.h"
#include "engine/node_loader.h"
#include "engine/ref.h"
#include "engine/timeline.h"

namespace engine {

// The folder of scene files under the resource search paths.
constexpr const char* kSceneFolder = "scenes/";

enum class BindResult {
    Bound,
    Unknown,    // the owner has no member of that name: a warning
    WrongKind,  // the owner has it, but of another class: the read fails
};

// Takes the named nodes of a file. target is the root of the file the name comes from.
class SceneMemberBinder {
public:
    virtual ~SceneMemberBinder() = default;
    virtual BindResult bindSceneMember(Ref* target, const std::string& memberName, Node* node) = 0;
};

// Names the handlers of buttons, menu items and timeline callbacks; an empty handler means unknown.
class SceneHandlerBinder {
public:
    virtual ~SceneHandlerBinder() = default;
    virtual SceneHandler resolveSceneHandler(Ref* target, const std::string& handlerName) = 0;
};

// Told once per file, after its members and handlers are bound; node is the file's root.
class SceneLoadListener {
public:
    virtual ~SceneLoadListener() = default;
    virtual void onSceneLoaded(Node* node, NodeLoader* loader) = 0;
};

// Matches a member name against an owner's fields; a field of another class gives WrongKind and is
// left untouched:
//   return MemberMatch(name, node).bind("boardImage", boardImage).bind("dado", dado).result();
class MemberMatch {
public:
    MemberMatch(std::string name, Node* node) : name_(std::move(name)), node_(node) {}
    template <class T>
    MemberMatch& bind(const char* member, T*& field) {
        if (result_ != BindResult::Unknown || name_ != member) return *this;
        T* typed = dynamic_cast<T*>(node_);
        if (!typed) {
            result_ = BindResult::WrongKind;
            return *this;
        }
        field = typed;
        result_ = BindResult::Bound;
        return *this;
    }
    BindResult result() const { return result_; }

private:
    std::string name_;
    Node* node_;
    BindResult result_ = BindResult::Unknown;
};

// A handler that calls a member function of target while target lives (it is not retained).
SceneHandler sceneHandler(Ref* target, CallFuncO selector);
SceneHandler sceneHandler(Ref* target, CallFunc selector);

// Matches a handler name against an owner's member functions:
//   return HandlerMatch(name, this).bind("onTirarDadoPressed",
//   ENGINE_CALLFUNCO(X::onTirarDadoPressed)).result();
class HandlerMatch {
public:
    HandlerMatch(std::string name, Ref* target) : name_(std::move(name)), target_(target) {}
    template <class F>
    HandlerMatch& bind(const char* handler, F selector) {
        if (!result_ && name_ == handler) result_ = sceneHandler(target_, selector);
        return *this;
    }
    SceneHandler result() const { return result_; }

private:
    std::string name_;
    Ref* target_;
    SceneHandler result_;
};

class SceneReader : public Ref {
public:
    // Null library: a default one.
    static SceneReader* create(NodeLoaderLibrary* library);
    ~SceneReader() override;

    // The file "scenes/<name>.json" through FileUtils (".json" added when missing; a name that already
    // starts with "scenes/" or is an absolute path is taken as it is). Null on failure.
    Node* readNodeGraphFromFile(const std::string& name, Ref* owner = nullptr);
    // The same from text; label names it in log lines and sub-files are still looked up as files.
    Node* readNodeGraphFromString(std::string_view text, const std::string& label, Ref* owner = nullptr);
    // A scene holding the file's root; null when the file cannot be read.
    Scene* createSceneWithNodeGraphFromFile(const std::string& name, Ref* owner = nullptr);

    // The animation manager of the root of the last file read, or null.
    AnimationManager* getAnimationManager() const { return lastManager_.get(); }
    NodeLoaderLibrary* getNodeLoaderLibrary() const { return library_.get(); }

    // "Dado" -> "scenes/Dado.json".
    static std::string scenePathForName(const std::string& name);

private:
    SceneReader() = default;

    RefPtr<NodeLoaderLibrary> library_;
    RefPtr<AnimationManager> lastManager_;
};

}  // namespace engine
