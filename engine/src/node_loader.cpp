/*
 * Turns JSON scene values into nodes and their properties. SceneValue wraps a JSON value that may
 * be absent; its conversions return false on a wrong type or range and write the output only on
 * success, so a caller can pass in a default. SceneNodeInfo gives a loader the node's JSON object
 * and context, since some nodes need values at creation. A loader makes its node and then takes
 * properties by name: its own first, the rest through NodeLoader's setter table, answering
 * Applied, Invalid or Unknown. NodeLoaderLibrary finds the loader for a class name.
 */
#include "engine/node_loader.h"

#include <rapidjson/document.h>

#include <cmath>
#include <functional>

#include "engine/director.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/progress_timer.h"
#include "engine/sprite.h"

namespace engine {

namespace {

// Labels without a font in the file use these.
const char* const kDefaultLabelFont = "Arial";
constexpr float kDefaultLabelFontSize = 12;
// Largest font size a file may ask for, in points; text is rasterised at this size times the scale.
constexpr float kMaxFontSize = 512;

// Doesn't check the index, so callers test the array's size first. Taking SizeType also keeps a
// literal 0 from being ambiguous between rapidjson's index and member-name operators.
bool numberAt(const rapidjson::Value& a, rapidjson::SizeType i, float& out) {
    return SceneValue(&a[i]).toFloat(out);
}

bool floatPair(const rapidjson::Value* v, float& x, float& y) {
    if (!v || !v->IsArray() || v->Size() != 2) return false;
    // Both numbers are read before either is written, so a pair with a bad second entry leaves x
    // and y as they were.
    float a = 0, b = 0;
    if (!numberAt(*v, 0, a) || !numberAt(*v, 1, b)) return false;
    x = a;
    y = b;
    return true;
}

}  // namespace

// SceneValue

bool SceneValue::isString() const {
    return v_ && v_->IsString();
}
bool SceneValue::isArray() const {
    return v_ && v_->IsArray();
}
bool SceneValue::isObject() const {
    return v_ && v_->IsObject();
}

bool SceneValue::toFloat(float& out) const {
    if (!v_ || !v_->IsNumber()) return false;
    const double d = v_->GetDouble();
    // The limit is tested on the double, before narrowing to float, and infinities and NaN are
    // refused as well.
    if (!std::isfinite(d) || std::fabs(d) > kMaxSceneNumber) return false;
    out = static_cast<float>(d);
    return true;
}

bool SceneValue::toInt(int& out) const {
    // rapidjson's IsInt is false for a number written with a decimal point, so 5.0 is refused, as
    // is a number outside the 32-bit range.
    if (!v_ || !v_->IsInt()) return false;
    out = v_->GetInt();
    return true;
}

bool SceneValue::toBool(bool& out) const {
    if (!v_ || !v_->IsBool()) return false;
    out = v_->GetBool();
    return true;
}

bool SceneValue::toString(std::string& out) const {
    if (!v_ || !v_->IsString()) return false;
    // The length is passed along so that a string with an embedded zero character is not cut
    // short.
    out.assign(v_->GetString(), v_->GetStringLength());
    return true;
}

bool SceneValue::toByte(uint8_t& out) const {
    if (!v_ || !v_->IsNumber()) return false;
    const double d = v_->GetDouble();
    // Written as a negated range so that NaN, which fails both comparisons, is refused. The test
    // comes before rounding: 254.6 becomes 255, but 255.2 is invalid.
    if (!(d >= 0 && d <= 255)) return false;
    out = static_cast<uint8_t>(std::lround(d));
    return true;
}

bool SceneValue::toVec2(Vec2& out) const {
    return floatPair(v_, out.x, out.y);
}

bool SceneValue::toSize(Size& out) const {
    // Read into a local because the sign test comes after the pair has been written; out must stay
    // unchanged if it fails. Zero sizes pass.
    Size s;
    if (!floatPair(v_, s.width, s.height) || s.width < 0 || s.height < 0) return false;
    out = s;
    return true;
}

bool SceneValue::toRect(Rect& out) const {
    if (!v_ || !v_->IsArray() || v_->Size() != 4) return false;
    float r[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        if (!numberAt(*v_, i, r[i])) return false;
    }
    // Only width and height must not be negative; x and y may be.
    if (r[2] < 0 || r[3] < 0) return false;
    out = Rect(r[0], r[1], r[2], r[3]);
    return true;
}

// A single number scales both axes, so 2 gives (2, 2), while [1, 2] fails toFloat and is read by
// toVec2.
bool SceneValue::toScale(Vec2& out) const {
    float s = 0;
    if (toFloat(s)) {
        out = Vec2(s, s);
        return true;
    }
    return toVec2(out);
}

// Needs exactly three channels. A colour with a fourth one is refused rather than cut, and a
// single bad channel refuses the whole colour.
bool SceneValue::toColor3(Color3B& out) const {
    if (!v_ || !v_->IsArray() || v_->Size() != 3) return false;
    uint8_t c[3];
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        if (!SceneValue(&(*v_)[i]).toByte(c[i])) return false;
    }
    out = {c[0], c[1], c[2]};
    return true;
}

bool SceneValue::toColor4(Color4B& out) const {
    if (!v_ || !v_->IsArray() || v_->Size() != 4) return false;
    uint8_t c[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        if (!SceneValue(&(*v_)[i]).toByte(c[i])) return false;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

// A name for which the cache gives no frame is a failed conversion, just like a wrong type. The
// frame is handed out without a retain here.
bool SceneValue::toSpriteFrame(SpriteFrame*& out) const {
    std::string name;
    if (!toString(name) || name.empty()) return false;
    SpriteFrame* frame = SpriteFrameCache::instance().spriteFrameByName(name);
    if (!frame) return false;
    out = frame;
    return true;
}

// A bad index or a non-array gives an empty value, whose own lookups and conversions fail in turn,
// so calls can be chained without checks in between.
SceneValue SceneValue::at(size_t index) const {
    if (!v_ || !v_->IsArray() || index >= v_->Size()) return {};
    return SceneValue(&(*v_)[static_cast<rapidjson::SizeType>(index)]);
}

size_t SceneValue::size() const {
    if (v_ && v_->IsArray()) return v_->Size();
    if (v_ && v_->IsObject()) return v_->MemberCount();
    return 0;
}

SceneValue SceneValue::member(const char* name) const {
    if (!v_ || !v_->IsObject()) return {};
    // rapidjson's operator[] requires the member to exist, so HasMember is asked first.
    return v_->HasMember(name) ? SceneValue(&(*v_)[name]) : SceneValue();
}

// SceneNodeInfo

SceneValue SceneNodeInfo::property(const char* name) const {
    return SceneValue(object_).member(name);
}

// Gives text such as menu.json: Sprite "logo". The name is read from the JSON object, so this
// works before the node has been created or named.
std::string SceneNodeInfo::where() const {
    std::string s = file_ + ": " + className_;
    std::string name;
    if (property("name").toString(name)) s += " \"" + name + "\"";
    return s;
}

// Builds a nested entry through the callback held here; without a callback the result is null.
Node* SceneNodeInfo::buildNode(const SceneValue& entry) const {
    return builder_ ? builder_(entry) : nullptr;
}

// NodeLoader

NodeLoader* NodeLoader::loader() {
    return makeNodeLoader<NodeLoader>();
}

Node* NodeLoader::createNode(const SceneNodeInfo&) {
    return Node::create();
}

bool NodeLoader::attachHandler(Node*, SceneHandler) {
    return false;
}

void NodeLoader::addChild(Node* parent, Node* child) {
    // The one-argument overload uses the z-order and tag stored in the child, so values set from
    // the scene data survive being added.
    parent->addChild(child);
}

namespace {

using NodeSetter = std::function<bool(Node*, const SceneValue&, const SceneNodeInfo&)>;

// Built on the first call and kept from then on. Each setter converts into a local and returns
// before touching the node if that fails, so an invalid value leaves the old one in place.
const std::map<std::string, NodeSetter>& nodeSetters() {
    static const std::map<std::string, NodeSetter> setters = {
        {"name",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             std::string s;
             if (!v.toString(s)) return false;
             n->setName(s);
             return true;
         }},
        {"tag",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             int t = 0;
             if (!v.toInt(t)) return false;
             n->setTag(t);
             return true;
         }},
        {"position",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             Vec2 p;
             if (!v.toVec2(p)) return false;
             n->setPosition(p);
             return true;
         }},
        {"positionPercent",
         [](Node* n, const SceneValue& v, const SceneNodeInfo& info) {
             Vec2 p;
             if (!v.toVec2(p)) return false;
             // The pair holds fractions of the parent's size: [0.5, 1] in 320 by 480 gives (160,
             // 480). The result is stored as a plain position, so it doesn't follow later changes
             // to the parent's size.
             n->setPosition(p.x * info.parentSize().width, p.y * info.parentSize().height);
             return true;
         }},
        {"anchorPoint",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             Vec2 p;
             if (!v.toVec2(p)) return false;
             n->setAnchorPoint(p);
             return true;
         }},
        {"contentSize",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             Size s;
             if (!v.toSize(s)) return false;
             n->setContentSize(s);
             return true;
         }},
        {"contentSizePercent",
         [](Node* n, const SceneValue& v, const SceneNodeInfo& info) {
             Size s;
             if (!v.toSize(s)) return false;
             // Uses fractions too, so [1, 0.5] in 320 by 480 gives 320 by 240. This and
             // contentSize set the same size, and the one applied last holds.
             n->setContentSize({s.width * info.parentSize().width, s.height * info.parentSize().height});
             return true;
         }},
        {"scale",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             Vec2 s;
             if (!v.toScale(s)) return false;
             // Set per axis because the value may hold two different factors. A scaleX or scaleY
             // applied later replaces just its own axis.
             n->setScaleX(s.x);
             n->setScaleY(s.y);
             return true;
         }},
        {"scaleX",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             float s = 0;
             if (!v.toFloat(s)) return false;
             n->setScaleX(s);
             return true;
         }},
        {"scaleY",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             float s = 0;
             if (!v.toFloat(s)) return false;
             n->setScaleY(s);
             return true;
         }},
        {"rotation",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             float r = 0;
             if (!v.toFloat(r)) return false;
             n->setRotation(r);
             return true;
         }},
        {"visible",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             bool b = true;
             if (!v.toBool(b)) return false;
             n->setVisible(b);
             return true;
         }},
        {"opacity",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             uint8_t o = 0;
             // Opacity counts from 0 to 255 and is not a fraction: 0.5 rounds to 1, which is
             // almost transparent.
             if (!v.toByte(o)) return false;
             n->setOpacity(o);
             return true;
         }},
        {"color",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             Color3B c;
             if (!v.toColor3(c)) return false;
             n->setColor(c);
             return true;
         }},
        {"zOrder",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             int z = 0;
             if (!v.toInt(z)) return false;
             // Works with or without a parent, since setZOrder either stores the number or has the
             // parent move the node in its sorted list.
             n->setZOrder(z);
             return true;
         }},
        {"ignoreAnchorPointForPosition",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             bool b = false;
             if (!v.toBool(b)) return false;
             n->setIgnoreAnchorPointForPosition(b);
             return true;
         }},
        {"cascadeOpacity",
         [](Node* n, const SceneValue& v, const SceneNodeInfo&) {
             bool b = false;
             if (!v.toBool(b)) return false;
             n->setCascadeOpacityEnabled(b);
             return true;
         }},
    };
    return setters;
}

// False stands for a known name with a bad value; a name without a setter is Unknown and doesn't
// come through here.
PropertyResult result(bool ok) {
    return ok ? PropertyResult::Applied : PropertyResult::Invalid;
}

}  // namespace

PropertyResult NodeLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                         const SceneNodeInfo& info) {
    const auto& setters = nodeSetters();
    auto it = setters.find(name);
    // The loaders below pass on names they don't handle, so for them this is the end of the chain.
    if (it == setters.end()) return PropertyResult::Unknown;
    return result(it->second(node, value, info));
}

// Layer

LayerLoader* LayerLoader::loader() {
    return makeNodeLoader<LayerLoader>();
}

Node* LayerLoader::createNode(const SceneNodeInfo&) {
    return Layer::create();
}

PropertyResult LayerLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                          const SceneNodeInfo& info) {
    auto* layer = dynamic_cast<Layer*>(node);
    // A node that isn't a Layer still gets the base properties. The layer names then come back as
    // Unknown, since the base table lacks them.
    if (!layer) return NodeLoader::applyProperty(node, name, value, info);
    bool b = false;
    int i = 0;
    // The comma expression makes the setter call count as true, and && runs it only after a good
    // conversion, so result() sees a single bool. The loaders below use the same form.
    if (name == "touchEnabled") return result(value.toBool(b) && (layer->setTouchEnabled(b), true));
    if (name == "swallowsTouches") return result(value.toBool(b) && (layer->setSwallowsTouches(b), true));
    if (name == "backKeyEnabled") return result(value.toBool(b) && (layer->setBackKeyEnabled(b), true));
    if (name == "touchPriority") return result(value.toInt(i) && (layer->setTouchPriority(i), true));
    if (name == "touchMode") {
        std::string mode;
        if (!value.toString(mode)) return PropertyResult::Invalid;
        // The words are matched exactly, including case. A wrong word is Invalid rather than
        // Unknown, because the property itself exists, and it leaves the mode alone.
        if (mode == "allAtOnce")
            layer->setTouchMode(TouchMode::AllAtOnce);
        else if (mode == "oneByOne")
            layer->setTouchMode(TouchMode::OneByOne);
        else
            return PropertyResult::Invalid;
        return PropertyResult::Applied;
    }
    return NodeLoader::applyProperty(node, name, value, info);
}

LayerColorLoader* LayerColorLoader::loader() {
    return makeNodeLoader<LayerColorLoader>();
}

Node* LayerColorLoader::createNode(const SceneNodeInfo&) {
    // Opaque black is the starting colour, which holds until a property changes it.
    return LayerColor::create(Color4B{0, 0, 0, 255});
}

SceneLoader* SceneLoader::loader() {
    return makeNodeLoader<SceneLoader>();
}

Node* SceneLoader::createNode(const SceneNodeInfo&) {
    return Scene::create();
}

// Sprite

SpriteLoader* SpriteLoader::loader() {
    return makeNodeLoader<SpriteLoader>();
}

Node* SpriteLoader::createNode(const SceneNodeInfo&) {
    // Starts without a frame, which comes later through the spriteFrame property, so a bad frame
    // name doesn't stop the node from being made.
    return Sprite::create();
}

PropertyResult SpriteLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                           const SceneNodeInfo& info) {
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) return NodeLoader::applyProperty(node, name, value, info);
    bool b = false;
    if (name == "spriteFrame") {
        SpriteFrame* frame = nullptr;
        // Returns before the sprite is touched, so a bad name keeps the earlier frame.
        if (!value.toSpriteFrame(frame)) return PropertyResult::Invalid;
        sprite->setSpriteFrame(frame);
        return PropertyResult::Applied;
    }
    if (name == "flipX") return result(value.toBool(b) && (sprite->setFlipX(b), true));
    if (name == "flipY") return result(value.toBool(b) && (sprite->setFlipY(b), true));
    return NodeLoader::applyProperty(node, name, value, info);
}

// Label

LabelLoader* LabelLoader::loader() {
    return makeNodeLoader<LabelLoader>();
}

namespace {

// Takes sizes above 0, up to and including 512. Creation and applyProperty both go through it, so
// they refuse the same sizes.
bool fontSizeOf(const SceneValue& v, float& out) {
    float s = 0;
    if (!v.toFloat(s) || s <= 0 || s > kMaxFontSize) return false;
    out = s;
    return true;
}

}  // namespace

Node* LabelLoader::createNode(const SceneNodeInfo& info) {
    std::string text, font = kDefaultLabelFont;
    float size = kDefaultLabelFontSize;
    // Label::create takes all three values at once, so they are read ahead of applyProperty. A
    // failed conversion leaves the default in place: a fontSize of 600 gives 12 here and Invalid
    // in applyProperty.
    info.property("text").toString(text);
    info.property("fontName").toString(font);
    fontSizeOf(info.property("fontSize"), size);
    return Label::create(text, font, size);
}

PropertyResult LabelLoader::applyProperty(Node* node, const std::string& name, const SceneValue& value,
                                          const SceneNodeInfo& info) {
    auto* label = dynamic_cast<Label*>(node);
    if (!label) return NodeLoader::applyProperty(node, name, value, info);
    std::string s;
    if (name == "text") return result(value.toString(s) && (label->setString(s), true));
    if (name == "fontName") return result(value.toString(s) && (label->setFontName(s), true));
    if (name == "fontSize") {
        float size = 0;
        return result(fontSizeOf(value, size) && (label->setFontSize(size), true));
    }
    if (name == "dimensions") {
        Size d;
        // Zero is accepted for either side, since toSize refuses only negative sizes.
        return result(value.toSize(d) && (label->setDimensions(d), true));
    }
    if (name == "hAlignment") {
        // As with touchMode, a non-string or a word outside the list is Invalid and leaves the
        // alignment unchanged.
        if (!value.toString(s)) return PropertyResult::Invalid;
        if (s == "left")
            label->setHorizontalAlignment(TextHAlignment::Left);
        else if (s == "center")
            label->setHorizontalAlignment(TextHAlignment::Center);
        else if (s == "right")
            label->setHorizontalAlignment(TextHAlignment::Right);
        else
            return PropertyResult::Invalid;
        return PropertyResult::Applied;
    }
    if (name == "vAlignment") {
        if (!value.toString(s)) return PropertyResult::Invalid;
        if (s == "top")
            label->setVerticalAlignment(TextVAlignment::Top);
        else if (s == "center")
            label->setVerticalAlignment(TextVAlignment::Center);
        else if (s == "bottom")
            label->setVerticalAlignment(TextVAlignment::Bottom);
        else
            return PropertyResult::Invalid;
        return PropertyResult::Applied;
    }
    return NodeLoader::applyProperty(node, name, value, info);
}

// ProgressTimer

ProgressTimerLoader* ProgressTimerLoader::loader() {
    return makeNodeLoader<ProgressTimerLoader>();
}

Node* ProgressTimerLoader::createNode(const SceneNodeInfo& info) {
    SpriteFrame* frame = nullptr;
    // The condition runs first and fills frame, so createWithSpriteFrame isn't reached with the
    // initial null. Without a valid frame the timer is created with a null sprite, and the sprite
    // property can supply one later.
    Sprite* sprite =
        info.property("sprite").toSpriteFrame(frame) ? Sprite::createWithSpriteFrame(frame) : nullptr;
    return ProgressTimer::create(sprite);
}

PropertyResult ProgressTimerLoader::applyProperty(Node* node, const std::string& name,
                                                  const SceneValue& value, const SceneNodeInfo& info) {
    auto* timer = dynamic_cast<ProgressTimer*>(node);
    if (!timer) return NodeLoader::applyProperty(node, name, value, info);
    bool b = false;
    float f = 0;
    Vec2 p;
    std::string s;
    if (name == "sprite") {
        SpriteFrame* frame = nullptr;
        if (!value.toSpriteFrame(frame)) return PropertyResult::Invalid;
        // Already made from it at creation.
        if (!timer->getSprite() || timer->getSprite()->getSpriteFrame() != frame) {
            // Reached when the timer has no sprite or shows another frame. Frames are compared by
            // pointer, so applying the name used at creation keeps the existing sprite.
            timer->setSprite(Sprite::createWithSpriteFrame(frame));
        }
        return PropertyResult::Applied;
    }
    if (name == "type") {
        if (!value.toString(s)) return PropertyResult::Invalid;
        if (s == "radial")
            timer->setType(ProgressTimerType::Radial);
        else if (s == "bar")
            timer->setType(ProgressTimerType::Bar);
        else
            return PropertyResult::Invalid;
        return PropertyResult::Applied;
    }
    // The number is passed on as read; the only range check made here is the general limit in
    // toFloat.
    if (name == "percentage") return result(value.toFloat(f) && (timer->setPercentage(f), true));
    if (name == "reverseDirection") return result(value.toBool(b) && (timer->setReverseDirection(b), true));
    if (name == "midpoint") return result(value.toVec2(p) && (timer->setMidpoint(p), true));
    if (name == "barChangeRate") return result(value.toVec2(p) && (timer->setBarChangeRate(p), true));
    return NodeLoader::applyProperty(node, name, value, info);
}

// NodeLoaderLibrary

NodeLoaderLibrary* NodeLoaderLibrary::create() {
    auto* lib = new NodeLoaderLibrary();
    // The autorelease pool takes over the first reference, so a caller that keeps the library past
    // the pool's next drain must retain it.
    lib->autorelease();
    return lib;
}

NodeLoaderLibrary* NodeLoaderLibrary::createDefault() {
    NodeLoaderLibrary* lib = create();
    lib->registerNodeLoader("Node", NodeLoader::loader());
    lib->registerNodeLoader("Layer", LayerLoader::loader());
    lib->registerNodeLoader("LayerColor", LayerColorLoader::loader());
    lib->registerNodeLoader("Scene", SceneLoader::loader());
    lib->registerNodeLoader("Sprite", SpriteLoader::loader());
    lib->registerNodeLoader("Label", LabelLoader::loader());
    lib->registerNodeLoader("ProgressTimer", ProgressTimerLoader::loader());
    // Widget loaders go into the same library. A caller can replace an entry afterwards by
    // registering its name again.
    registerWidgetLoaders(lib);
    return lib;
}

void NodeLoaderLibrary::registerNodeLoader(const std::string& className, NodeLoader* loader) {
    if (!loader) {
        ENGINE_LOGE("NodeLoaderLibrary: no loader given for class \"%s\"; create one before registering it",
                    className.c_str());
        return;
    }
    // The map holds a counted pointer, so a loader stays alive at least as long as its entry.
    // Registering a name twice drops the map's reference to the first loader.
    loaders_[className] = loader;
}

void NodeLoaderLibrary::unregisterNodeLoader(const std::string& className) {
    // Erasing a name that was not registered does nothing.
    loaders_.erase(className);
}

NodeLoader* NodeLoaderLibrary::getNodeLoader(const std::string& className) const {
    // Class names must match exactly, and an unregistered one gives null. The returned pointer is
    // borrowed from the map, so a caller that needs it after the entry is gone must retain it.
    auto it = loaders_.find(className);
    return it == loaders_.end() ? nullptr : it->second.get();
}

}  // namespace engine
