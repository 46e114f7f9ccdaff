// sprite.h — textures (image sizes), sprite frames, the texture cache and sprites.
//
// Headless first: a texture knows its pixel size (from the image loader) and, when a renderer needs
// them, its pixels. Sizes in points are pixel sizes divided by the content scale factor.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"

namespace engine {

class Texture2D : public Ref {
public:
    static Texture2D* create(const std::string& key, int pixelsWide, int pixelsHigh);
    // A texture whose pixels are already known (text drawn by the font loader, say); RGBA8, rows from
    // the top. Null when the buffer does not hold pixelsWide x pixelsHigh pixels.
    static Texture2D* createWithPixels(const std::string& key, int pixelsWide, int pixelsHigh,
                                       std::vector<uint8_t> rgba);
    const std::string& getKey() const { return key_; }
    int getPixelsWide() const { return pixelsWide_; }
    int getPixelsHigh() const { return pixelsHigh_; }
    // Size in points at the current content scale factor.
    Size getContentSize() const;

    // RGBA pixels, decoded from the file named by the key on first use by whoever draws; empty when
    // none could be loaded (the core's image loader decodes nothing).
    const std::vector<uint8_t>& getPixels();

private:
    Texture2D() = default;
    std::string key_;
    int pixelsWide_ = 0, pixelsHigh_ = 0;
    std::vector<uint8_t> pixels_;
    bool pixelsLoaded_ = false;
};

// Textures by full path (or any key); a texture stays cached until removed.
class TextureCache {
public:
    static TextureCache& instance();
    // Looks the file up through FileUtils; null (with a warning) when it cannot be found or read.
    Texture2D* addImage(const std::string& file);
    // The key is a full path, or a name that FileUtils turns into one.
    Texture2D* textureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    size_t size() const { return textures_.size(); }
    void removeAllTextures();

private:
    std::map<std::string, RefPtr<Texture2D>> textures_;
};

// A rectangle of a texture, in pixels.
class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(Texture2D* texture, const Rect& rectInPixels);
    Texture2D* getTexture() const { return texture_.get(); }
    const Rect& getRectInPixels() const { return rect_; }
    Size getOriginalSize() const;  // in points

private:
    SpriteFrame() = default;
    RefPtr<Texture2D> texture_;
    Rect rect_;
};

// Sprite frames by picture name. A name that was never added is looked for as a file of that name.
class SpriteFrameCache {
public:
    static SpriteFrameCache& instance();
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    SpriteFrame* spriteFrameByName(const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeAll();

private:
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
};

// A picture node: its content size is its frame's size in points; anchored at its centre.
class Sprite : public Node {
public:
    static Sprite* create();
    // Null (with a warning) when the file cannot be found or read.
    static Sprite* create(const std::string& file);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Null (with a warning) when no frame of that name exists and no file of that name either.
    static Sprite* createWithSpriteFrameName(const std::string& name);
    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithSpriteFrame(SpriteFrame* frame);

    // Takes the frame's size as the content size.
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture2D* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }
    void setFlipX(bool f) { flipX_ = f; }
    void setFlipY(bool f) { flipY_ = f; }
    bool isFlipX() const { return flipX_; }
    bool isFlipY() const { return flipY_; }

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

protected:
    Sprite() = default;

private:
    RefPtr<SpriteFrame> frame_;
    bool flipX_ = false, flipY_ = false;
};

}  // namespace engine
