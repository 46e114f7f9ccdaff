// node_loader.h — node loaders: how each class named in a scene file is built and given its properties.
//
// A loader creates the node of its class and applies the file's properties to it one by one; a property
// the loader does not know is logged as a warning and ignored by the reader. Loaders are registered by
// class name in a NodeLoaderLibrary. The game's own classes ("Tablero", "Dado", every screen) extend the
// loader of their base class and override createNode only. See docs/scene-format.md for the format.
#pragma once

#include <rapidjson/fwd.h>

#include <functional>
#include <map>
#include <string>

#include "engine/geometry.h"
#include "engine/limits.h"
#include "engine/node.h"
#include "engine/ref.h"

namespace engine {

class SpriteFrame;

// A resolved handler of a button, menu item or timeline callback; called with what fired it.
using SceneHandler = std::function<void(Ref* sender)>;

// One value of a scene file. Each conversion answers false (leaving out untouched) when the value is
// missing or of another shape, so a loader can report it and go on.
class SceneValue {
public:
    SceneValue() = default;
    explicit SceneValue(const rapidjson::Value* v) : v_(v) {}
    bool isMissing() const { return v_ == nullptr; }
    bool isString() const;
    bool isArray() const;
    bool isObject() const;
    const rapidjson::Value* raw() const { return v_; }

    // A finite number with a magnitude of at most kMaxSceneNumber.
    bool toFloat(float& out) const;
    bool toInt(int& out) const;
    bool toBool(bool& out) const;
    bool toString(std::string& out) const;
    // 0..255, the range of opacities and color channels.
    bool toByte(uint8_t& out) const;
    // [x, y]
    bool toVec2(Vec2& out) const;
    // [width, height], neither negative.
    bool toSize(Size& out) const;
    // [x, y, width, height], no negative size.
    bool toRect(Rect& out) const;
    // A number (both axes) or [x, y].
    bool toScale(Vec2& out) const;
    // [r, g, b] / [r, g, b, a], each 0..255.
    bool toColor3(Color3B& out) const;
    bool toColor4(Color4B& out) const;
    // A sprite frame by name (a file of that name when no frame was added under it); null when neither.
    bool toSpriteFrame(SpriteFrame*& out) const;
    // The element at index, missing when out of range or not an array.
    SceneValue at(size_t index) const;
    size_t size() const;
    // The member of an object, missing when absent.
    SceneValue member(const char* name) const;

private:
    const rapidjson::Value* v_ = nullptr;
};

// One node entry of a scene file as a loader sees it: its properties, and where it sits (for messages
// and for sizes relative to the parent).
class SceneNodeInfo {
public:
    using NodeBuilder = std::function<Node*(const SceneValue& entry)>;
    SceneNodeInfo(const rapidjson::Value* object, std::string file, std::string className, Size parentSize,
                  NodeBuilder builder = nullptr)
        : object_(object),
          file_(std::move(file)),
          className_(std::move(className)),
          parentSize_(parentSize),
          builder_(std::move(builder)) {}
    SceneValue property(const char* name) const;
    bool has(const char* name) const { return !property(name).isMissing(); }
    const std::string& file() const { return file_; }
    const std::string& className() const { return className_; }
    // The parent's content size; the window's for the root of the top file.
    Size parentSize() const { return parentSize_; }
    // "scenes/Dado.json: Sprite \"face\"", for log lines.
    std::string where() const;
    // Builds a node entry given as a property (a stencil, a menu item's picture) as part of the same
    // file, attached to no parent; null when it cannot be built, which fails the file.
    Node* buildNode(const SceneValue& entry) const;

private:
    const rapidjson::Value* object_;
    std::string file_;
    std::string className_;
    Size parentSize_;
    NodeBuilder builder_;
};

enum class PropertyResult { Applied, Unknown, Invalid };

// The loader of the plain Node, and the base of every other loader.
class NodeLoader : public Ref {
public:
    static NodeLoader* loader();
    NodeLoader() = default;

    // Builds the node before its properties are applied; classes that need some of them at creation
    // read them from info. Null fails the file.
    virtual Node* createNode(const SceneNodeInfo& info);
    // One property. Unknown and Invalid are logged by the reader and the property is skipped.
    virtual PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                         const SceneNodeInfo& info);
    // The handler named by the entry's "handler"; false when nodes of this class take none.
    virtual bool attachHandler(Node* node, SceneHandler handler);
    // Where the entry's children go; the node itself unless the class keeps them elsewhere.
    virtual void addChild(Node* parent, Node* child);
};

class LayerLoader : public NodeLoader {
public:
    static LayerLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

// Starts opaque black over the window; "color", "opacity" and "contentSize" change it.
class LayerColorLoader : public LayerLoader {
public:
    static LayerColorLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
};

class SceneLoader : public NodeLoader {
public:
    static SceneLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
};

class SpriteLoader : public NodeLoader {
public:
    static SpriteLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

class LabelLoader : public NodeLoader {
public:
    static LabelLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

class ProgressTimerLoader : public NodeLoader {
public:
    static ProgressTimerLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

// Loaders by class name. A library retains its loaders.
class NodeLoaderLibrary : public Ref {
public:
    // An empty library.
    static NodeLoaderLibrary* create();
    // A library with the engine's classes: Node, Layer, LayerColor, Scene, Sprite, Label, ProgressTimer
    // and the widgets (see docs/scene-format.md).
    static NodeLoaderLibrary* createDefault();

    // Replaces any loader registered under the name; a null loader is refused with an error.
    void registerNodeLoader(const std::string& className, NodeLoader* loader);
    void unregisterNodeLoader(const std::string& className);
    NodeLoader* getNodeLoader(const std::string& className) const;
    size_t size() const { return loaders_.size(); }

private:
    NodeLoaderLibrary() = default;
    std::map<std::string, RefPtr<NodeLoader>> loaders_;
};

// Registers the widget loaders (Scale9Sprite, Menu, ControlButton …) into a library.
void registerWidgetLoaders(NodeLoaderLibrary* library);

// Easier loaders for the game's classes: createNode calls T::create(); Base applies the properties.
//   class DadoLoader : public engine::ClassLoader<Dado> {};
template <class T, class Base = NodeLoader>
class ClassLoader : public Base {
public:
    Node* createNode(const SceneNodeInfo&) override { return T::create(); }
};

// Makes an autoreleased loader of a class with a public default constructor.
template <class L>
L* makeNodeLoader() {
    L* l = new L();
    l->autorelease();
    return l;
}

}  // namespace engine
