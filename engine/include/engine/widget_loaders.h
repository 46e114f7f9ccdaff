// widget_loaders.h — the node loaders of the widgets, registered by NodeLoaderLibrary::createDefault.
//
// Their properties are listed in docs/scene-format.md. Pictures are sprite frame names (a file of that
// name when no frame was added under it); nodes given as properties (a stencil, a menu item's pictures)
// are node entries built as part of the same file.
#pragma once

#include "engine/node_loader.h"

namespace engine {

class Scale9SpriteLoader : public NodeLoader {
public:
    static Scale9SpriteLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

// Made without a font; "fntFile" gives it one. A font that cannot be read is an error line and leaves
// the label empty, so the rest of the file still loads.
class LabelBMFontLoader : public NodeLoader {
public:
    static LabelBMFontLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

class ClippingNodeLoader : public NodeLoader {
public:
    static ClippingNodeLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

// A missing or bad descriptor is a warning and gives an effect with the default descriptor.
class ParticleSystemLoader : public NodeLoader {
public:
    static ParticleSystemLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

class MenuLoader : public LayerLoader {
public:
    static MenuLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

class MenuItemSpriteLoader : public NodeLoader {
public:
    static MenuItemSpriteLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
    bool attachHandler(Node* node, SceneHandler handler) override;
};

class MenuItemImageLoader : public MenuItemSpriteLoader {
public:
    static MenuItemImageLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

// The properties every control shares: enabled, selected, touchEnabled, touchPriority.
class ControlLoader : public NodeLoader {
public:
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

// The handler hears kControlEventTouchUpInside.
class ControlButtonLoader : public ControlLoader {
public:
    static ControlButtonLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
    bool attachHandler(Node* node, SceneHandler handler) override;
};

// The handler hears kControlEventValueChanged.
class ControlSwitchLoader : public ControlLoader {
public:
    static ControlSwitchLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
    bool attachHandler(Node* node, SceneHandler handler) override;
};

// The handler hears kControlEventValueChanged. Give the range before the allowed bounds and the value.
class ControlSliderLoader : public ControlLoader {
public:
    static ControlSliderLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
    bool attachHandler(Node* node, SceneHandler handler) override;
};

class EditBoxLoader : public ControlLoader {
public:
    static EditBoxLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

// Children of the entry go into the container, so they scroll.
class ScrollViewLoader : public NodeLoader {
public:
    static ScrollViewLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
    void addChild(Node* parent, Node* child) override;
};

// Made without a data source; its owner gives one (and its delegate) when the file has loaded.
class TableViewLoader : public ScrollViewLoader {
public:
    static TableViewLoader* loader();
    Node* createNode(const SceneNodeInfo& info) override;
    PropertyResult applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                 const SceneNodeInfo& info) override;
};

}  // namespace engine
