// progress_timer.h — a node that shows part of a sprite: a radial sweep or a bar.
//
// The geometry lives here (percentage, type, direction, midpoint); the renderer decides how to draw
// it. Its content size is its sprite's. ProgressTo and ProgressFromTo animate the percentage.
#pragma once

#include "engine/node.h"
#include "engine/sprite.h"

namespace engine {

enum class ProgressTimerType { Radial, Bar };

// The range of the percentage.
constexpr float kProgressMin = 0;
constexpr float kProgressMax = 100;

class ProgressTimer : public Node {
public:
    // A null sprite gives an empty timer that still counts (its actions still run and end).
    static ProgressTimer* create(Sprite* sprite);
    bool initWithSprite(Sprite* sprite);

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return sprite_.get(); }

    void setType(ProgressTimerType type) { type_ = type; }
    ProgressTimerType getType() const { return type_; }

    // Clamped to 0..100.
    void setPercentage(float percentage);
    float getPercentage() const { return percentage_; }

    // Radial: counter-clockwise instead of clockwise. Bar: from the far end.
    void setReverseDirection(bool reverse) { reverse_ = reverse; }
    bool isReverseDirection() const { return reverse_; }

    // Radial: the centre of the sweep. Bar: where the bar grows from. Both in 0..1 of the content size.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return midpoint_; }

    // Bar: how much each axis grows with the percentage, 0..1; (1, 0) is a horizontal bar.
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return barChangeRate_; }

    // Draws the visible part of the sprite.
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

protected:
    ProgressTimer() = default;

private:
    RefPtr<Sprite> sprite_;
    ProgressTimerType type_ = ProgressTimerType::Radial;
    float percentage_ = kProgressMin;
    bool reverse_ = false;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
};

}  // namespace engine
