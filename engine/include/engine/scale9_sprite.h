// scale9_sprite.h — the nine-slice sprite: a picture stretched to any size with unscaled corners.
//
// The picture is cut by its cap insets into a 3 x 3 grid: the corners keep their size, the edges
// stretch along one axis and the centre along both. The content size is the preferred size; it
// starts as the picture's size. When the size is smaller than two corners, the corners shrink in
// proportion so nothing overlaps.
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/sprite.h"

namespace engine {

class Scale9Sprite : public Node {
public:
    // An empty nine-slice (draws nothing until it gets a frame).
    static Scale9Sprite* create();
    // Null (with a warning) when the picture cannot be found or read.
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);
    bool init() override;
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);

    // The picture; the preferred size becomes its size.
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    // The picture's size in points.
    Size getOriginalSize() const;

    // The centre (stretched) rectangle of the picture, in its points, origin at its top-left corner.
    // A zero rectangle means the middle third each way.
    void setCapInsets(const Rect& capInsets) { capInsets_ = capInsets; }
    const Rect& getCapInsets() const { return capInsets_; }
    // The same insets as four distances from the picture's edges (points).
    void setInsetLeft(float v);
    void setInsetTop(float v);
    void setInsetRight(float v);
    void setInsetBottom(float v);
    float getInsetLeft() const;
    float getInsetTop() const;
    float getInsetRight() const;
    float getInsetBottom() const;

    // The size it is drawn at; the same as the content size.
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

protected:
    Scale9Sprite() = default;

private:
    // Left, top, right, bottom in points; the default thirds when no insets were set.
    struct Insets {
        float left = 0, top = 0, right = 0, bottom = 0;
    };
    Insets effectiveInsets() const;
    void setInsets(const Insets& insets);

    RefPtr<SpriteFrame> frame_;
    Rect capInsets_;
};

}  // namespace engine
