/*
 * Builds widgets from the entries of a scene description. createNode makes the node from the
 * properties it needs at birth; applyProperty then receives properties by name, sets those its
 * widget knows and passes the rest to a more general loader. Its answer says whether the value was
 * usable. Names already used at creation come through applyProperty as well, so they have cases
 * there too. attachHandler connects a scene handler to the event that suits the widget, and
 * registerWidgetLoaders puts the loaders into a library under their type names.
 */
#include "engine/widget_loaders.h"

#include <rapidjson/document.h>

#include "engine/clipping_node.h"
#include "engine/control.h"
#include "engine/control_button.h"
#include "engine/control_slider.h"
#include "engine/control_switch.h"
#include "engine/edit_box.h"
#include "engine/label_bmfont.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/particle_system.h"
#include "engine/scale9_sprite.h"
#include "engine/sprite.h"
#include "engine/table_view.h"

namespace engine {

namespace {

// Callers chain the read, a range check where needed and a setter followed by a comma and true.
// The comma makes the setter count as success, and the short circuit keeps it from running after a
// failed step. For an alphaThreshold of 1.5 the read succeeds, the range check fails, the setter
// is skipped and the answer is Invalid.
PropertyResult result(bool ok) {
    return ok ? PropertyResult::Applied : PropertyResult::Invalid;
}

// An edit box without "preferredSize" gets this size, in points.
constexpr Size kDefaultEditBoxSize{160, 32};
// A scroll or table view without "viewSize" gets this size, in points.
constexpr Size kDefaultScrollViewSize{200, 200};

// Matches a text against a table of names.
template <class E, size_t N>
bool enumNamed(const SceneValue& v, const std::pair<const char*, E> (&names)[N], E& out) {
    // The match is exact, including case. out is written on a match alone, which lets callers pass
    // an uninitialised variable as long as they test the result before reading it.
    std::string s;
    if (!v.toString(s)) return false;
    for (const auto& [n, e] : names) {
        if (s == n) {
            out = e;
            return true;
        }
    }
    return false;
}

Sprite* spriteNamed(const SceneNodeInfo& info, const char* key) {
    // Returns null when the property gives no sprite frame, so callers can pass the result
    // straight on for optional parts.
    SpriteFrame* frame = nullptr;
    return info.property(key).toSpriteFrame(frame) ? Sprite::createWithSpriteFrame(frame) : nullptr;
}

// A control handler that passes only the sender on.
void addValueChanged(Control* control, SceneHandler handler) {
    // The handler is moved into the lambda because it must outlive this call; the event code is
    // dropped.
    control->addHandlerForControlEvents([h = std::move(handler)](Ref* sender, ControlEvent) { h(sender); },
                                        kControlEventValueChanged);
}

// "normal", "highlighted", "disabled", "selected".
bool stateNamed(const std::string& name, ControlState& out) {
    // These spellings are the keys forEachState accepts in a scene entry. out stays unset for an
    // unknown name.
    static const std::pair<const char*, ControlState> kStates[] = {
        {"normal", ControlState::Normal},
        {"highlighted", ControlState::Highlighted},
        {"disabled", ControlState::Disabled},
        {"selected", ControlState::Selected},
    };
    for (const auto& [n, s] : kStates) {
        if (name == n) {
            out = s;
            return true;
        }
    }
    return false;
}

// Calls fn(state, value) for each member of {"normal": …, "highlighted": …}; false when a key is not a
// state or fn refuses its value.
template <class Fn>
bool forEachState(const SceneValue& v, Fn fn) {
    if (!v.isObject()) return false;
    // A bad member does not stop the loop. As titles, {"normal": "Play", "oops": "x", "disabled":
    // "Locked"} sets the texts for normal and disabled and still returns false. An empty object
    // counts as success.
    bool ok = true;
    for (rapidjson::SizeType i = 0; i < v.raw()->MemberCount(); ++i) {
        const auto& member = v.raw()->MemberBegin()[i];
        ControlState state;
        // stateNamed goes first, so fn is not called with an unset state.
        if (!stateNamed(member.name.GetString(), state) || !fn(state, SceneValue(&member.value))) ok = false;
    }
    return ok;
}

}  // namespace

// Scale9Sprite

Scale9SpriteLoader* Scale9SpriteLoader::loader() {
    return makeNodeLoader<Scale9SpriteLoader>();
}

Node* Scale9SpriteLoader::createNode(const SceneNodeInfo& info) {
    SpriteFrame* frame = nullptr;
    Rect insets;
    // The result of the read is ignored, since insets are optional. Without a frame they are not
    // used here, and applyProperty has its own case for them.
    info.property("capInsets").toRect(insets);
    if (info.property("spriteFrame").toSpriteFrame(frame))
        return Scale9Sprite::createWithSpriteFrame(frame, insets);
    // The node is created even without a usable frame, so the other properties still have a
    // target. A frame value that cannot be read is answered with Invalid in applyProperty.
    return Scale9Sprite::create();
}

PropertyResult Scale9SpriteLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                                 const SceneNodeInfo& info) {
    // A node of another class gets the general node properties alone; the loaders below make the
    // same kind of test before they touch a widget's setters.
    auto* s9 = dynamic_cast<Scale9Sprite*>(node);
    if (!s9) return NodeLoader::applyProperty(node, name, value, info);
    float f = 0;
    Rect r;
    Size size;
    if (name == "spriteFrame") {
        SpriteFrame* frame = nullptr;
        if (!value.toSpriteFrame(frame)) return PropertyResult::Invalid;
        // Set at creation already; setting it again would undo an earlier preferred size.
        if (s9->getSpriteFrame() != frame) s9->setSpriteFrame(frame);
        return PropertyResult::Applied;
    }
    if (name == "capInsets") return result(value.toRect(r) && (s9->setCapInsets(r), true));
    if (name == "insetLeft") return result(value.toFloat(f) && (s9->setInsetLeft(f), true));
    if (name == "insetTop") return result(value.toFloat(f) && (s9->setInsetTop(f), true));
    if (name == "insetRight") return result(value.toFloat(f) && (s9->setInsetRight(f), true));
    if (name == "insetBottom") return result(value.toFloat(f) && (s9->setInsetBottom(f), true));
    if (name == "preferredSize") return result(value.toSize(size) && (s9->setPreferredSize(size), true));
    return NodeLoader::applyProperty(node, name, value, info);
}

// ClippingNode

ClippingNodeLoader* ClippingNodeLoader::loader() {
    return makeNodeLoader<ClippingNodeLoader>();
}

Node* ClippingNodeLoader::createNode(const SceneNodeInfo&) {
    return ClippingNode::create();
}

PropertyResult ClippingNodeLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                                 const SceneNodeInfo& info) {
    auto* clip = dynamic_cast<ClippingNode*>(node);
    if (!clip) return NodeLoader::applyProperty(node, name, value, info);
    float f = 0;
    bool b = false;
    if (name == "stencil") {
        // The value is a whole node entry, not a name, and is built on the spot. If that yields
        // null, the clipping node keeps its current stencil.
        Node* stencil = info.buildNode(value);
        if (!stencil) return PropertyResult::Invalid;
        clip->setStencil(stencil);
        return PropertyResult::Applied;
    }
    if (name == "alphaThreshold") {
        // Both ends of the range count as valid. NaN fails the comparisons, so it is refused as
        // well.
        return result(value.toFloat(f) && f >= 0 && f <= 1 && (clip->setAlphaThreshold(f), true));
    }
    if (name == "inverted") return result(value.toBool(b) && (clip->setInverted(b), true));
    return NodeLoader::applyProperty(node, name, value, info);
}

// ParticleSystem

ParticleSystemLoader* ParticleSystemLoader::loader() {
    return makeNodeLoader<ParticleSystemLoader>();
}

Node* ParticleSystemLoader::createNode(const SceneNodeInfo& info) {
    std::string file;
    // A missing, empty or unloadable descriptor falls through to the warning, so the caller gets
    // an effect with default settings instead of none.
    if (info.property("descriptor").toString(file) && !file.empty()) {
        if (ParticleSystem* p = ParticleSystem::create(file)) return p;
    }
    ENGINE_LOGW("SceneReader: %s: no usable \"descriptor\"; the effect uses the default one",
                info.where().c_str());
    return ParticleSystem::createWithDescriptor(ParticleDescriptor{});
}

PropertyResult ParticleSystemLoader::applyProperty(Node* node, const std::string& name,
                                                   const SceneValue& value, const SceneNodeInfo& info) {
    auto* ps = dynamic_cast<ParticleSystem*>(node);
    if (!ps) return NodeLoader::applyProperty(node, name, value, info);
    bool b = false;
    int i = 0;
    float f = 0;
    std::string s;
    // Checks that the value reads as a text and no more: a descriptor that could not be used was
    // already logged in createNode, and the node runs on the default one.
    if (name == "descriptor") return result(value.toString(s));  // used at creation
    if (name == "texture") return result(value.toString(s) && (ps->setTextureName(s), true));
    if (name == "autoRemoveOnFinish") return result(value.toBool(b) && (ps->setAutoRemoveOnFinish(b), true));
    // A negative seed is refused because the cast would wrap it: -1 would become 4294967295.
    if (name == "seed")
        return result(value.toInt(i) && i >= 0 && (ps->setSeed(static_cast<uint32_t>(i)), true));
    if (name == "duration") return result(value.toFloat(f) && (ps->setDuration(f), true));
    if (name == "active") {
        if (!value.toBool(b)) return PropertyResult::Invalid;
        // False stops the system; true is accepted but changes nothing, so it does not restart a
        // stopped one.
        if (!b) ps->stopSystem();
        return PropertyResult::Applied;
    }
    return NodeLoader::applyProperty(node, name, value, info);
}

// Menu

MenuLoader* MenuLoader::loader() {
    return makeNodeLoader<MenuLoader>();
}

Node* MenuLoader::createNode(const SceneNodeInfo&) {
    return Menu::create();
}

PropertyResult MenuLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                         const SceneNodeInfo& info) {
    auto* menu = dynamic_cast<Menu*>(node);
    bool b = false;
    // One condition covers both a wrong node class and a foreign name. Both go on to LayerLoader
    // rather than NodeLoader, so a menu entry may also use layer properties.
    if (menu && name == "enabled") return result(value.toBool(b) && (menu->setEnabled(b), true));
    return LayerLoader::applyProperty(node, name, value, info);
}

// MenuItemSprite and MenuItemImage

MenuItemSpriteLoader* MenuItemSpriteLoader::loader() {
    return makeNodeLoader<MenuItemSpriteLoader>();
}

Node* MenuItemSpriteLoader::createNode(const SceneNodeInfo& info) {
    // The images are complete node entries, built like other nodes. has is asked first, so an
    // absent image becomes null without an attempt to build it.
    auto image = [&](const char* key) {
        return info.has(key) ? info.buildNode(info.property(key)) : nullptr;
    };
    return MenuItemSprite::create(image("normalImage"), image("selectedImage"), image("disabledImage"));
}

PropertyResult MenuItemSpriteLoader::applyProperty(Node* node, const std::string& name,
                                                   const SceneValue& value, const SceneNodeInfo& info) {
    // The cast asks for MenuItem rather than MenuItemSprite; MenuItemImageLoader also passes its
    // remaining properties here.
    auto* item = dynamic_cast<MenuItem*>(node);
    if (!item) return NodeLoader::applyProperty(node, name, value, info);
    bool b = false;
    // Built at creation.
    if (name == "normalImage" || name == "selectedImage" || name == "disabledImage")
        return PropertyResult::Applied;
    if (name == "enabled") return result(value.toBool(b) && (item->setEnabled(b), true));
    return NodeLoader::applyProperty(node, name, value, info);
}

bool MenuItemSpriteLoader::attachHandler(Node* node, SceneHandler handler) {
    auto* item = dynamic_cast<MenuItem*>(node);
    // False tells the caller that the handler was not attached; it is then discarded with the
    // parameter.
    if (!item) return false;
    item->setCallback(std::move(handler));
    return true;
}

MenuItemImageLoader* MenuItemImageLoader::loader() {
    return makeNodeLoader<MenuItemImageLoader>();
}

Node* MenuItemImageLoader::createNode(const SceneNodeInfo& info) {
    // Frame names are passed on as texts, where MenuItemSpriteLoader builds nodes. The results of
    // the reads are ignored, so a missing name does not stop the creation.
    std::string normal, selected, disabled;
    info.property("normalSpriteFrame").toString(normal);
    info.property("selectedSpriteFrame").toString(selected);
    info.property("disabledSpriteFrame").toString(disabled);
    return MenuItemImage::create(normal, selected, disabled);
}

PropertyResult MenuItemImageLoader::applyProperty(Node* node, const std::string& name,
                                                  const SceneValue& value, const SceneNodeInfo& info) {
    if (name == "normalSpriteFrame" || name == "selectedSpriteFrame" || name == "disabledSpriteFrame") {
        // Tests the type alone; whether a frame of that name exists is not checked at this point.
        return result(value.isString());  // used at creation
    }
    return MenuItemSpriteLoader::applyProperty(node, name, value, info);
}

// Controls

PropertyResult ControlLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                            const SceneNodeInfo& info) {
    // The common part of the control loaders below: they look at their own names first and come
    // here for the rest, and names unknown here go on to NodeLoader. A name handled in one of
    // those loaders therefore hides the same name here.
    auto* control = dynamic_cast<Control*>(node);
    if (!control) return NodeLoader::applyProperty(node, name, value, info);
    bool b = false;
    int i = 0;
    if (name == "enabled") return result(value.toBool(b) && (control->setEnabled(b), true));
    if (name == "selected") return result(value.toBool(b) && (control->setSelected(b), true));
    if (name == "touchEnabled") return result(value.toBool(b) && (control->setTouchEnabled(b), true));
    if (name == "touchPriority") return result(value.toInt(i) && (control->setTouchPriority(i), true));
    return NodeLoader::applyProperty(node, name, value, info);
}

ControlButtonLoader* ControlButtonLoader::loader() {
    return makeNodeLoader<ControlButtonLoader>();
}

Node* ControlButtonLoader::createNode(const SceneNodeInfo&) {
    return ControlButton::create();
}

PropertyResult ControlButtonLoader::applyProperty(Node* node, const std::string& name,
                                                  const SceneValue& value, const SceneNodeInfo& info) {
    auto* button = dynamic_cast<ControlButton*>(node);
    if (!button) return ControlLoader::applyProperty(node, name, value, info);
    std::string s;
    float f = 0;
    bool b = false;
    Size size;
    // The three lambdas read a value and set it for one state. The singular names (title,
    // titleColor, background) use them for the normal state and the plural ones run them through
    // forEachState, so both forms read values alike: title "Play" does the same as titles
    // {"normal": "Play"}.
    auto setTitle = [button](ControlState st, const SceneValue& v) {
        std::string t;
        return v.toString(t) && (button->setTitleForState(t, st), true);
    };
    auto setColor = [button](ControlState st, const SceneValue& v) {
        Color3B col;
        return v.toColor3(col) && (button->setTitleColorForState(col, st), true);
    };
    auto setBackground = [button](ControlState st, const SceneValue& v) {
        SpriteFrame* frame = nullptr;
        return v.toSpriteFrame(frame) && (button->setBackgroundSpriteFrameForState(frame, st), true);
    };
    if (name == "title") return result(setTitle(ControlState::Normal, value));
    // States absent from the object are not touched, so texts set earlier for them stay.
    if (name == "titles") return result(forEachState(value, setTitle));
    if (name == "titleColor") return result(setColor(ControlState::Normal, value));
    if (name == "titleColors") return result(forEachState(value, setColor));
    if (name == "background") return result(setBackground(ControlState::Normal, value));
    if (name == "backgrounds") return result(forEachState(value, setBackground));
    if (name == "fontName") return result(value.toString(s) && (button->setTitleFontName(s), true));
    // A size of zero or less is refused, and the button keeps its former font size.
    if (name == "fontSize") return result(value.toFloat(f) && f > 0 && (button->setTitleFontSize(f), true));
    if (name == "preferredSize") return result(value.toSize(size) && (button->setPreferredSize(size), true));
    if (name == "margins") {
        Vec2 m;
        // Both parts must be zero or more; for (8, -2) neither margin changes.
        return result(value.toVec2(m) && m.x >= 0 && m.y >= 0 && (button->setMargins(m.x, m.y), true));
    }
    if (name == "zoomOnTouchDown") return result(value.toBool(b) && (button->setZoomOnTouchDown(b), true));
    return ControlLoader::applyProperty(node, name, value, info);
}

bool ControlButtonLoader::attachHandler(Node* node, SceneHandler handler) {
    auto* button = dynamic_cast<ControlButton*>(node);
    if (!button) return false;
    // A button subscribes to touch-up-inside, whereas the switch and slider loaders subscribe to
    // value changes.
    button->addHandlerForControlEvents([h = std::move(handler)](Ref* sender, ControlEvent) { h(sender); },
                                       kControlEventTouchUpInside);
    return true;
}

// ControlSwitch

ControlSwitchLoader* ControlSwitchLoader::loader() {
    return makeNodeLoader<ControlSwitchLoader>();
}

Node* ControlSwitchLoader::createNode(const SceneNodeInfo& info) {
    // The return type is spelled out because the branches return nullptr and Label*, which do not
    // deduce to one type. A missing key gives null silently; an entry that fails to build, or
    // builds something other than a Label, gives null with a warning.
    auto label = [&](const char* key) -> Label* {
        if (!info.has(key)) return nullptr;
        auto* l = dynamic_cast<Label*>(info.buildNode(info.property(key)));
        if (!l)
            ENGINE_LOGW("SceneReader: %s: \"%s\" must be a Label entry; ignored", info.where().c_str(), key);
        return l;
    };
    // The sprites come from spriteNamed, so a missing one reaches create as null without a message
    // from this loader.
    return ControlSwitch::create(spriteNamed(info, "maskSprite"), spriteNamed(info, "onSprite"),
                                 spriteNamed(info, "offSprite"), spriteNamed(info, "thumbSprite"),
                                 label("onLabel"), label("offLabel"));
}

PropertyResult ControlSwitchLoader::applyProperty(Node* node, const std::string& name,
                                                  const SceneValue& value, const SceneNodeInfo& info) {
    auto* sw = dynamic_cast<ControlSwitch*>(node);
    if (!sw) return ControlLoader::applyProperty(node, name, value, info);
    bool b = false;
    if (name == "maskSprite" || name == "onSprite" || name == "offSprite" || name == "thumbSprite" ||
        name == "onLabel" || name == "offLabel") {
        // Answered as Applied without looking at the value. Handling the names here keeps them
        // from ControlLoader, which has no case for them.
        return PropertyResult::Applied;  // used at creation
    }
    if (name == "on") return result(value.toBool(b) && (sw->setOn(b), true));
    return ControlLoader::applyProperty(node, name, value, info);
}

bool ControlSwitchLoader::attachHandler(Node* node, SceneHandler handler) {
    auto* sw = dynamic_cast<ControlSwitch*>(node);
    if (!sw) return false;
    addValueChanged(sw, std::move(handler));
    return true;
}

// ControlSlider

ControlSliderLoader* ControlSliderLoader::loader() {
    return makeNodeLoader<ControlSliderLoader>();
}

Node* ControlSliderLoader::createNode(const SceneNodeInfo& info) {
    // The slider takes its sprites by name, unlike the switch, which is given finished sprites.
    // The reads are not checked here; applyProperty refuses values that are not strings.
    std::string track, progress, thumb;
    info.property("trackSprite").toString(track);
    info.property("progressSprite").toString(progress);
    info.property("thumbSprite").toString(thumb);
    return ControlSlider::create(track, progress, thumb);
}

PropertyResult ControlSliderLoader::applyProperty(Node* node, const std::string& name,
                                                  const SceneValue& value, const SceneNodeInfo& info) {
    auto* slider = dynamic_cast<ControlSlider*>(node);
    if (!slider) return ControlLoader::applyProperty(node, name, value, info);
    float f = 0;
    if (name == "trackSprite" || name == "progressSprite" || name == "thumbSprite") {
        return result(value.isString());  // used at creation
    }
    // The limits and the value are set one at a time, as their properties arrive; nothing here
    // compares them with one another.
    if (name == "minimumValue") return result(value.toFloat(f) && (slider->setMinimumValue(f), true));
    if (name == "maximumValue") return result(value.toFloat(f) && (slider->setMaximumValue(f), true));
    if (name == "minimumAllowedValue")
        return result(value.toFloat(f) && (slider->setMinimumAllowedValue(f), true));
    if (name == "maximumAllowedValue")
        return result(value.toFloat(f) && (slider->setMaximumAllowedValue(f), true));
    if (name == "value") return result(value.toFloat(f) && (slider->setValue(f), true));
    return ControlLoader::applyProperty(node, name, value, info);
}

bool ControlSliderLoader::attachHandler(Node* node, SceneHandler handler) {
    auto* slider = dynamic_cast<ControlSlider*>(node);
    if (!slider) return false;
    // The handler gets the sender alone, so it has to read the new value from the slider itself.
    addValueChanged(slider, std::move(handler));
    return true;
}

// EditBox

EditBoxLoader* EditBoxLoader::loader() {
    return makeNodeLoader<EditBoxLoader>();
}

Node* EditBoxLoader::createNode(const SceneNodeInfo& info) {
    // Starts from the default, which toSize overwrites if the entry has a usable size.
    Size size = kDefaultEditBoxSize;
    info.property("preferredSize").toSize(size);
    SpriteFrame* frame = nullptr;
    // A missing or unknown background does not stop the creation: the box is made with null in its
    // place.
    Scale9Sprite* background = info.property("background").toSpriteFrame(frame)
                                   ? Scale9Sprite::createWithSpriteFrame(frame)
                                   : nullptr;
    return EditBox::create(size, background);
}

PropertyResult EditBoxLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                            const SceneNodeInfo& info) {
    auto* box = dynamic_cast<EditBox*>(node);
    if (!box) return ControlLoader::applyProperty(node, name, value, info);
    // The texts in these tables are the spellings used in scene entries, so renaming one breaks
    // the entries that use it. The tables are static and built once, on the first call that gets
    // this far.
    static const std::pair<const char*, EditBoxInputMode> kModes[] = {
        {"any", EditBoxInputMode::Any},
        {"emailAddress", EditBoxInputMode::EmailAddress},
        {"numeric", EditBoxInputMode::Numeric},
        {"phoneNumber", EditBoxInputMode::PhoneNumber},
        {"url", EditBoxInputMode::Url},
        {"decimal", EditBoxInputMode::Decimal},
        {"singleLine", EditBoxInputMode::SingleLine},
    };
    static const std::pair<const char*, EditBoxInputFlag> kFlags[] = {
        {"none", EditBoxInputFlag::None},
        {"password", EditBoxInputFlag::Password},
        {"sensitive", EditBoxInputFlag::Sensitive},
        {"initialCapsWord", EditBoxInputFlag::InitialCapsWord},
        {"initialCapsSentence", EditBoxInputFlag::InitialCapsSentence},
        {"initialCapsAll", EditBoxInputFlag::InitialCapsAll},
    };
    static const std::pair<const char*, KeyboardReturnType> kReturns[] = {
        {"default", KeyboardReturnType::Default}, {"done", KeyboardReturnType::Done},
        {"send", KeyboardReturnType::Send},       {"search", KeyboardReturnType::Search},
        {"go", KeyboardReturnType::Go},
    };
    std::string s;
    float f = 0;
    int i = 0;
    Size size;
    Color3B c;
    // Accepts a string whether or not a frame was found for it at creation, and does not replace
    // the background of an existing box.
    if (name == "background") return result(value.isString());  // used at creation
    if (name == "preferredSize") return result(value.toSize(size) && (box->setPreferredSize(size), true));
    if (name == "text") return result(value.toString(s) && (box->setText(s), true));
    if (name == "fontName") return result(value.toString(s) && (box->setFontName(s), true));
    if (name == "fontSize") return result(value.toFloat(f) && f > 0 && (box->setFontSize(f), true));
    if (name == "fontColor") return result(value.toColor3(c) && (box->setFontColor(c), true));
    if (name == "placeHolder") return result(value.toString(s) && (box->setPlaceHolder(s), true));
    if (name == "placeholderFontName")
        return result(value.toString(s) && (box->setPlaceholderFontName(s), true));
    if (name == "placeholderFontSize") {
        return result(value.toFloat(f) && f > 0 && (box->setPlaceholderFontSize(f), true));
    }
    if (name == "placeholderFontColor")
        return result(value.toColor3(c) && (box->setPlaceholderFontColor(c), true));
    if (name == "maxLength") return result(value.toInt(i) && (box->setMaxLength(i), true));
    if (name == "inputMode") {
        // The text "numeric" selects Numeric; "Numeric" with a capital matches nothing, so the
        // answer is Invalid and the box keeps its mode.
        EditBoxInputMode m;
        return result(enumNamed(value, kModes, m) && (box->setInputMode(m), true));
    }
    if (name == "inputFlag") {
        EditBoxInputFlag fl;
        return result(enumNamed(value, kFlags, fl) && (box->setInputFlag(fl), true));
    }
    if (name == "returnType") {
        KeyboardReturnType r;
        return result(enumNamed(value, kReturns, r) && (box->setReturnType(r), true));
    }
    return ControlLoader::applyProperty(node, name, value, info);
}

// ScrollView and TableView

ScrollViewLoader* ScrollViewLoader::loader() {
    return makeNodeLoader<ScrollViewLoader>();
}

Node* ScrollViewLoader::createNode(const SceneNodeInfo& info) {
    // create needs a size, so the default stands in when the entry has none. applyProperty also
    // handles viewSize and sets it on the finished view.
    Size size = kDefaultScrollViewSize;
    info.property("viewSize").toSize(size);
    return ScrollView::create(size);
}

PropertyResult ScrollViewLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                               const SceneNodeInfo& info) {
    auto* view = dynamic_cast<ScrollView*>(node);
    // Scroll views hand over to NodeLoader, not to ControlLoader, which is why touchEnabled has
    // its own case below.
    if (!view) return NodeLoader::applyProperty(node, name, value, info);
    static const std::pair<const char*, ScrollViewDirection> kDirections[] = {
        {"none", ScrollViewDirection::None},
        {"horizontal", ScrollViewDirection::Horizontal},
        {"vertical", ScrollViewDirection::Vertical},
        {"both", ScrollViewDirection::Both},
    };
    Size size;
    Vec2 p;
    bool b = false;
    if (name == "viewSize") return result(value.toSize(size) && (view->setViewSize(size), true));
    if (name == "containerSize") return result(value.toSize(size) && (view->setContainerSize(size), true));
    // The offset goes to the view as it is; no case here compares it with the view size or the
    // container size.
    if (name == "contentOffset") return result(value.toVec2(p) && (view->setContentOffset(p), true));
    if (name == "touchEnabled") return result(value.toBool(b) && (view->setTouchEnabled(b), true));
    if (name == "direction") {
        ScrollViewDirection d;
        return result(enumNamed(value, kDirections, d) && (view->setDirection(d), true));
    }
    return NodeLoader::applyProperty(node, name, value, info);
}

void ScrollViewLoader::addChild(Node* parent, Node* child) {
    // Children listed under a scroll view go into its container rather than the view itself, so
    // they belong to the scrolled content. A parent that is no scroll view, or one without a
    // container, gets the child directly.
    auto* view = dynamic_cast<ScrollView*>(parent);
    Node* container = view ? view->getContainer() : nullptr;
    (container ? container : parent)->addChild(child);
}

TableViewLoader* TableViewLoader::loader() {
    return makeNodeLoader<TableViewLoader>();
}

Node* TableViewLoader::createNode(const SceneNodeInfo& info) {
    Size size = kDefaultScrollViewSize;
    info.property("viewSize").toSize(size);
    // No property of the entry supplies the first argument, so it is passed as null; the size is
    // all that is read here.
    return TableView::create(nullptr, size);
}

PropertyResult TableViewLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                              const SceneNodeInfo& info) {
    auto* table = dynamic_cast<TableView*>(node);
    // A table has one property of its own here. Others, such as viewSize and direction, go through
    // ScrollViewLoader, which makes its own cast before using them.
    if (table && name == "fillOrder") {
        static const std::pair<const char*, TableViewFillOrder> kOrders[] = {
            {"topDown", TableViewFillOrder::TopDown},
            {"bottomUp", TableViewFillOrder::BottomUp},
        };
        TableViewFillOrder o;
        return result(enumNamed(value, kOrders, o) && (table->setVerticalFillOrder(o), true));
    }
    return ScrollViewLoader::applyProperty(node, name, value, info);
}

// LabelBMFont

LabelBMFontLoader* LabelBMFontLoader::loader() {
    return makeNodeLoader<LabelBMFontLoader>();
}

Node* LabelBMFontLoader::createNode(const SceneNodeInfo&) {
    // Created without arguments; the text, font file, width and alignment follow through
    // applyProperty.
    return LabelBMFont::create();
}

PropertyResult LabelBMFontLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                                const SceneNodeInfo& info) {
    auto* label = dynamic_cast<LabelBMFont*>(node);
    if (!label) return NodeLoader::applyProperty(node, name, value, info);
    static const std::pair<const char*, TextHAlignment> kAlignments[] = {
        {"left", TextHAlignment::Left},
        {"center", TextHAlignment::Center},
        {"right", TextHAlignment::Right},
    };
    std::string s;
    float f = 0;
    if (name == "text") return result(value.toString(s) && (label->setString(s), true));
    // setFntFile reports success itself, so its answer is used directly: a font file it rejects
    // makes the property Invalid, where the other setters are followed by a plain true.
    if (name == "fntFile") return result(value.toString(s) && label->setFntFile(s));
    if (name == "width") return result(value.toFloat(f) && f >= 0 && (label->setWidth(f), true));
    if (name == "alignment") {
        TextHAlignment a;
        return result(enumNamed(value, kAlignments, a) && (label->setAlignment(a), true));
    }
    return NodeLoader::applyProperty(node, name, value, info);
}

// The text is the name under which the library keeps the loader, so it has to match the type name
// used in scene entries. A loader added to this file needs a line here to be found by name.
// ControlLoader has none: it serves as the shared fallback of the control loaders.
void registerWidgetLoaders(NodeLoaderLibrary* library) {
    library->registerNodeLoader("LabelBMFont", LabelBMFontLoader::loader());
    library->registerNodeLoader("Scale9Sprite", Scale9SpriteLoader::loader());
    library->registerNodeLoader("ClippingNode", ClippingNodeLoader::loader());
    library->registerNodeLoader("ParticleSystem", ParticleSystemLoader::loader());
    library->registerNodeLoader("Menu", MenuLoader::loader());
    library->registerNodeLoader("MenuItemSprite", MenuItemSpriteLoader::loader());
    library->registerNodeLoader("MenuItemImage", MenuItemImageLoader::loader());
    library->registerNodeLoader("ControlButton", ControlButtonLoader::loader());
    library->registerNodeLoader("ControlSwitch", ControlSwitchLoader::loader());
    library->registerNodeLoader("ControlSlider", ControlSliderLoader::loader());
    library->registerNodeLoader("EditBox", EditBoxLoader::loader());
    library->registerNodeLoader("ScrollView", ScrollViewLoader::loader());
    library->registerNodeLoader("TableView", TableViewLoader::loader());
}

}  // namespace engine
