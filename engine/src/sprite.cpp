// sprite.cpp — textures, sprite frames, their caches and the sprite node.
#include "engine/sprite.h"

#include "engine/renderer.h"

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/loaders.h"
#include "engine/log.h"

namespace engine {
namespace {

constexpr size_t kBytesPerPixel = 4;

// A factor of zero or less, or NaN, becomes 1, so callers can divide by the result without a
// check.
float contentScale() {
    float s = Director::getInstance()->getContentScaleFactor();
    return s > 0 ? s : 1.0f;
}

// Node-style factory: init, then autorelease; a failed init destroys the object.
template <class T, class InitFn>
T* createInitialised(T* obj, InitFn init) {
    // Until autorelease() runs the object is in no pool, so a plain delete after a failed init
    // cannot free it twice.
    if (!init(obj)) {
        delete obj;
        return nullptr;
    }
    obj->autorelease();
    return obj;
}

// Reads the size before SpriteFrame::create() does its null check, so the callers test the texture
// first.
SpriteFrame* wholeTexture(Texture2D* texture) {
    return SpriteFrame::create(texture, Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                                             static_cast<float>(texture->getPixelsHigh())));
}

}  // namespace

// Texture2D

Texture2D* Texture2D::create(const std::string& key, int pixelsWide, int pixelsHigh) {
    // Negative sizes become 0, which draw() skips. No pixels are read here; getPixels() decodes
    // them from the key when first asked.
    auto* t = new Texture2D();
    t->key_ = key;
    t->pixelsWide_ = pixelsWide > 0 ? pixelsWide : 0;
    t->pixelsHigh_ = pixelsHigh > 0 ? pixelsHigh : 0;
    t->autorelease();
    return t;
}

Texture2D* Texture2D::createWithPixels(const std::string& key, int pixelsWide, int pixelsHigh,
                                       std::vector<uint8_t> rgba) {
    if (pixelsWide < 0 || pixelsHigh < 0) return nullptr;
    // The buffer must fit exactly: 2x3 pixels need 24 bytes. Each factor is widened first, since
    // 50000x50000 already overflows a 32-bit int.
    if (rgba.size() != size_t(pixelsWide) * size_t(pixelsHigh) * kBytesPerPixel) return nullptr;
    Texture2D* t = create(key, pixelsWide, pixelsHigh);
    t->pixels_ = std::move(rgba);
    // Stops getPixels() from trying to decode the key, which need not be a file.
    t->pixelsLoaded_ = true;
    return t;
}

// Size in points: 200 pixels at a content scale of 2 give 100.
Size Texture2D::getContentSize() const {
    float s = contentScale();
    return {static_cast<float>(pixelsWide_) / s, static_cast<float>(pixelsHigh_) / s};
}

const std::vector<uint8_t>& Texture2D::getPixels() {
    if (pixelsLoaded_) return pixels_;
    // Set before decoding, so a failed or mismatched file is tried only once; later calls return
    // the same empty vector without another read.
    pixelsLoaded_ = true;
    ImageData image = getImageLoader().decode(key_);
    if (!image.ok()) {
        ENGINE_LOGD("Texture2D: no pixels for %s (%s)", key_.c_str(), loadErrorText(image.error));
        return pixels_;
    }
    // The file may have changed since its size was read; pixels must match the size we report.
    if (image.width != pixelsWide_ || image.height != pixelsHigh_) {
        ENGINE_LOGW("Texture2D: %s is now %dx%d, was %dx%d; not using its pixels", key_.c_str(), image.width,
                    image.height, pixelsWide_, pixelsHigh_);
        return pixels_;
    }
    pixels_ = std::move(image.rgba);
    return pixels_;
}

// TextureCache

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

// Textures are stored under the resolved path, so different names that lead to one path share a
// texture. Only the image size is read now, and a failure is not remembered: the next call tries
// again.
Texture2D* TextureCache::addImage(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty()) {
        ENGINE_LOGW("TextureCache: image \"%s\" not found in the search paths", file.c_str());
        return nullptr;
    }
    if (auto it = textures_.find(path); it != textures_.end()) return it->second.get();
    ImageSizeResult size = getImageLoader().imageSize(path);
    if (!size.ok()) {
        ENGINE_LOGW("TextureCache: image %s is %s", path.c_str(), loadErrorText(size.error));
        return nullptr;
    }
    Texture2D* texture = Texture2D::create(path, size.width, size.height);
    textures_[path] = texture;
    return texture;
}

Texture2D* TextureCache::textureForKey(const std::string& key) const {
    // The key is tried as given first, which serves full paths, then as a file name to resolve. A
    // miss returns null and loads nothing.
    if (auto it = textures_.find(key); it != textures_.end()) return it->second.get();
    std::string path = FileUtils::getInstance()->fullPathForFilename(key);
    if (path.empty()) return nullptr;
    auto it = textures_.find(path);
    return it != textures_.end() ? it->second.get() : nullptr;
}

// Drops this cache's entry only. A frame that SpriteFrameCache holds under a name stays there and
// is still returned with its old texture until it is removed from that cache as well.
void TextureCache::removeTextureForKey(const std::string& key) {
    if (textures_.erase(key) > 0) return;
    std::string path = FileUtils::getInstance()->fullPathForFilename(key);
    if (!path.empty()) textures_.erase(path);
}

void TextureCache::removeAllTextures() {
    textures_.clear();
}

// SpriteFrame

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rectInPixels) {
    if (texture == nullptr) return nullptr;
    auto* f = new SpriteFrame();
    f->texture_ = texture;
    // Kept in texture pixels and not clamped to the texture; draw() needs pixels for its texture
    // coordinates, while getOriginalSize() converts to points.
    f->rect_ = rectInPixels;
    f->autorelease();
    return f;
}

Size SpriteFrame::getOriginalSize() const {
    float s = contentScale();
    return {rect_.size.width / s, rect_.size.height / s};
}

// SpriteFrameCache

SpriteFrameCache& SpriteFrameCache::instance() {
    static SpriteFrameCache cache;
    return cache;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame == nullptr) return;
    frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) {
    if (auto it = frames_.find(name); it != frames_.end()) return it->second.get();
    // Pictures are single files here, so a frame name is also a file name: the whole texture.
    Texture2D* texture = TextureCache::instance().addImage(name);
    if (texture == nullptr) return nullptr;
    SpriteFrame* frame = wholeTexture(texture);
    // Stored under the name as given, not the resolved path, so two spellings of one file get two
    // frames on one texture. A failed lookup stores nothing.
    frames_[name] = frame;
    return frame;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    frames_.erase(name);
}

void SpriteFrameCache::removeAll() {
    frames_.clear();
}

// Sprite

Sprite* Sprite::create() {
    return createInitialised(new Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& file) {
    return createInitialised(new Sprite(), [&](Sprite* s) { return s->initWithFile(file); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (texture == nullptr) {
        ENGINE_LOGW("Sprite::createWithTexture: no texture");
        return nullptr;
    }
    SpriteFrame* frame = wholeTexture(texture);
    return createWithSpriteFrame(frame);
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return createInitialised(new Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::instance().spriteFrameByName(name);
    if (frame == nullptr) {
        ENGINE_LOGW("Sprite: no sprite frame or picture named \"%s\"", name.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    Texture2D* texture = TextureCache::instance().addImage(file);
    if (texture == nullptr) {
        ENGINE_LOGW("Sprite: cannot create a sprite from \"%s\"", file.c_str());
        return false;
    }
    // Each sprite made from a file gets a frame of its own; only the texture is shared, and
    // SpriteFrameCache is not filled.
    SpriteFrame* frame = wholeTexture(texture);
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (frame == nullptr) {
        ENGINE_LOGW("Sprite: no sprite frame");
        return false;
    }
    if (!init()) return false;
    setSpriteFrame(frame);
    return true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    frame_ = frame;
    // The content size follows the frame, replacing any size set earlier; a null frame resets it
    // to Size().
    setContentSize(frame ? frame->getOriginalSize() : Size());
}

void Sprite::draw(Renderer* renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
    if (!renderer || !frame_) return;
    Texture2D* texture = frame_->getTexture();
    if (!texture || texture->getPixelsWide() == 0 || texture->getPixelsHigh() == 0) return;
    const Rect& r = frame_->getRectInPixels();
    const float tw = static_cast<float>(texture->getPixelsWide());
    const float th = static_cast<float>(texture->getPixelsHigh());
    // Texture coordinates are fractions of the texture: a frame at x 64, 32 wide, in a 256-pixel
    // texture starts at 0.25 and spans 0.125.
    Rect uv(r.getMinX() / tw, r.getMinY() / th, r.size.width / tw, r.size.height / th);
    const Color3B& c = getColor();
    const Size& size = getContentSize();
    // The quad takes the node's content size, not the frame's, so a size set after the frame
    // stretches the picture. Flipping is left to the renderer; uv is not mirrored.
    renderer->drawQuad(texture, nodeToWorld, Rect(0, 0, size.width, size.height), uv,
                       Color4B{c.r, c.g, c.b, opacity}, flipX_, flipY_);
}

}  // namespace engine
