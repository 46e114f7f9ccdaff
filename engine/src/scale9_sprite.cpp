// scale9_sprite.cpp — nine quads over one picture.
#include "engine/scale9_sprite.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/renderer.h"

namespace engine {
namespace {

// Shared tail of the create functions: takes a fresh object, runs its init, and either deletes it
// and returns null or hands it over autoreleased.
template <class InitFn>
Scale9Sprite* createWith(Scale9Sprite* s, InitFn init) {
    if (!init(s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// Makes a frame that covers the whole picture, or returns null when the picture gives no texture.
SpriteFrame* frameForFile(const std::string& file) {
    Texture2D* texture = TextureCache::instance().addImage(file);
    if (!texture) return nullptr;
    return SpriteFrame::create(texture, Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                                             static_cast<float>(texture->getPixelsHigh())));
}

}  // namespace

Scale9Sprite* Scale9Sprite::create() {
    return createWith(new Scale9Sprite(), [](Scale9Sprite* s) { return s->init(); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    return create(file, Rect());
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    SpriteFrame* frame = frameForFile(file);
    if (!frame) {
        ENGINE_LOGW("Scale9Sprite: cannot create a nine-slice from \"%s\"", file.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame, capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return createWithSpriteFrame(frame, Rect());
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    return createWith(new Scale9Sprite(),
                      [&](Scale9Sprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::instance().spriteFrameByName(name);
    if (!frame) {
        ENGINE_LOGW("Scale9Sprite: no sprite frame or picture named \"%s\"", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

bool Scale9Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) {
        ENGINE_LOGW("Scale9Sprite: no sprite frame");
        return false;
    }
    if (!init()) return false;
    capInsets_ = capInsets;
    setSpriteFrame(frame);
    return true;
}

// Also resets the content size to the frame's own, so a stretched sprite must be sized again after
// a frame change. The cap insets stay and are measured against the new frame.
void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
    frame_ = frame;
    setContentSize(getOriginalSize());
}

Size Scale9Sprite::getOriginalSize() const {
    return frame_ ? frame_->getOriginalSize() : Size();
}

Scale9Sprite::Insets Scale9Sprite::effectiveInsets() const {
    const Size o = getOriginalSize();
    // An all-zero rect stands for "not set" and cuts the frame into thirds: a 30 x 30 frame gets
    // insets of 10. A rect with a non-zero origin counts as set even when its size is zero.
    if (capInsets_.size.width <= 0 && capInsets_.size.height <= 0 && capInsets_.origin == Vec2()) {
        return {o.width / 3, o.height / 3, o.width / 3, o.height / 3};
    }
    Insets in;
    // The rect marks the stretchable centre, with y measured from the top. In a 100 x 50 frame,
    // (20, 10, 60, 30) gives left 20, top 10, right 20 and bottom 10. Right and bottom are limited
    // to what left and top leave over, so opposite insets cannot overlap.
    in.left = std::clamp(capInsets_.getMinX(), 0.0f, o.width);
    in.top = std::clamp(capInsets_.getMinY(), 0.0f, o.height);
    in.right = std::clamp(o.width - capInsets_.getMaxX(), 0.0f, o.width - in.left);
    in.bottom = std::clamp(o.height - capInsets_.getMaxY(), 0.0f, o.height - in.top);
    return in;
}

// The inverse of effectiveInsets: stores four insets as the centre rect. When they overlap, left
// and top win: left 70 and right 50 in a width of 100 store a zero-wide centre at 70, and the
// right inset reads back as 30.
void Scale9Sprite::setInsets(const Insets& in) {
    const Size o = getOriginalSize();
    capInsets_ = Rect(in.left, in.top, std::max(0.0f, o.width - in.left - in.right),
                      std::max(0.0f, o.height - in.top - in.bottom));
}

// Works on the effective insets, so the first call on an unset rect turns the other three thirds
// into fixed values. The three setters below do the same.
void Scale9Sprite::setInsetLeft(float v) {
    Insets in = effectiveInsets();
    in.left = v;
    setInsets(in);
}

void Scale9Sprite::setInsetTop(float v) {
    Insets in = effectiveInsets();
    in.top = v;
    setInsets(in);
}

void Scale9Sprite::setInsetRight(float v) {
    Insets in = effectiveInsets();
    in.right = v;
    setInsets(in);
}

void Scale9Sprite::setInsetBottom(float v) {
    Insets in = effectiveInsets();
    in.bottom = v;
    setInsets(in);
}

float Scale9Sprite::getInsetLeft() const {
    return effectiveInsets().left;
}
float Scale9Sprite::getInsetTop() const {
    return effectiveInsets().top;
}
float Scale9Sprite::getInsetRight() const {
    return effectiveInsets().right;
}
float Scale9Sprite::getInsetBottom() const {
    return effectiveInsets().bottom;
}

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
    if (!renderer || !frame_ || opacity == 0) return;
    Texture2D* texture = frame_->getTexture();
    if (!texture || texture->getPixelsWide() == 0 || texture->getPixelsHigh() == 0) return;
    const Size o = getOriginalSize();
    // The pixel ratios below divide by these sizes.
    if (o.width <= 0 || o.height <= 0) return;
    const Insets in = effectiveInsets();
    const Size s = getContentSize();

    // Corners shrink together when the size cannot hold two of them.
    float fx = (in.left + in.right > s.width && in.left + in.right > 0) ? s.width / (in.left + in.right) : 1;
    float fy =
        (in.top + in.bottom > s.height && in.top + in.bottom > 0) ? s.height / (in.top + in.bottom) : 1;
    const float xs[4] = {0, in.left * fx, s.width - in.right * fx, s.width};
    // Node space runs up: the bottom row first.
    const float ys[4] = {0, in.bottom * fy, s.height - in.top * fy, s.height};

    // Texture space: u across the frame, v down from its top.
    const Rect& fr = frame_->getRectInPixels();
    const float tw = static_cast<float>(texture->getPixelsWide()),
                th = static_cast<float>(texture->getPixelsHigh());
    // Insets are in points but the frame's rect is in pixels: a frame 200 pixels wide and 100
    // points wide has px = 2, so an inset of 10 covers 20 pixels.
    const float px = fr.size.width / o.width, py = fr.size.height / o.height;  // pixels per point
    const float us[4] = {fr.getMinX(), fr.getMinX() + in.left * px, fr.getMaxX() - in.right * px,
                         fr.getMaxX()};
    // Listed from bottom to top to match ys, so the values fall as the row number rises.
    const float vs[4] = {fr.getMaxY(), fr.getMaxY() - in.bottom * py, fr.getMinY() + in.top * py,
                         fr.getMinY()};

    const Color3B& c = getColor();
    const Color4B color{c.r, c.g, c.b, opacity};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Rect dst(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]);
            // Skips cells without area, such as the middle ones once the corners have used up the
            // size.
            if (dst.size.width <= 0 || dst.size.height <= 0) continue;
            // vs[row + 1] is the upper and smaller edge of the cell, which keeps the height
            // positive as drawQuad's top-to-bottom v expects.
            Rect uv(us[col] / tw, vs[row + 1] / th, (us[col + 1] - us[col]) / tw,
                    (vs[row] - vs[row + 1]) / th);
            renderer->drawQuad(texture, nodeToWorld, dst, uv, color);
        }
    }
}

}  // namespace engine
