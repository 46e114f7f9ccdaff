// sdl_loaders.cpp — the SDL2_image image loader and the SDL2_ttf font loader.
//
// Neither needs SDL_Init: SDL2_image decodes from files and SDL2_ttf renders to memory surfaces.
#include "engine_sdl/sdl_loaders.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/loaders.h"
#include "engine/log.h"

namespace engine::sdl {
namespace {

constexpr size_t kBytesPerPixel = 4;
// Open fonts kept at once; a screen uses a handful of face and size pairs.
constexpr size_t kMaxOpenFonts = 32;

// Lets each early return free its surface; unique_ptr skips the deleter for null, so a failed load
// needs no special case.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Copies a surface as tightly packed RGBA8 rows.
ImageData toRgba(SDL_Surface* source) {
    // The source stays the caller's; only the converted copy is owned and freed here.
    ImageData out;
    // RGBA32 means R, G, B, A in memory order on either endianness, so the rows can be copied
    // bytewise.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        out.error = LoadError::Unreadable;
        return out;
    }
    out.width = rgba->w;
    out.height = rgba->h;
    // A surface's pitch may exceed its visible row. At width 3 a packed row is 12 bytes, and
    // copying row by row leaves any padding behind.
    const size_t rowBytes = size_t(rgba->w) * kBytesPerPixel;
    out.rgba.resize(rowBytes * size_t(rgba->h));
    // Some surfaces, such as RLE ones, have valid pixels only while locked, so the pointer is read
    // after this.
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    const auto* pixels = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(out.rgba.data() + size_t(y) * rowBytes, pixels + size_t(y) * size_t(rgba->pitch),
                    rowBytes);
    }
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    return out;
}

// Both methods hold libraryMutex() for the whole load, and report failure through the result's
// error field.
class SdlImageLoader : public ImageLoader {
public:
    // Decodes the whole image just to learn its size, so it costs about as much as a load.
    ImageSizeResult imageSize(const std::string& path) override {
        std::lock_guard<std::mutex> lock(libraryMutex());
        ImageSizeResult result;
        SurfacePtr surface(IMG_Load(path.c_str()));
        if (!surface) {
            ENGINE_LOGD("SDL image loader: %s: %s", path.c_str(), IMG_GetError());
            result.error = LoadError::Unreadable;
            return result;
        }
        result.width = surface->w;
        result.height = surface->h;
        return result;
    }

    ImageData decode(const std::string& path) override {
        std::lock_guard<std::mutex> lock(libraryMutex());
        SurfacePtr surface(IMG_Load(path.c_str()));
        if (!surface) {
            ENGINE_LOGD("SDL image loader: %s: %s", path.c_str(), IMG_GetError());
            ImageData out;
            out.error = LoadError::Unreadable;
            return out;
        }
        return toRgba(surface.get());
    }
};

// Keeps opened fonts keyed by file and size. The public methods take libraryMutex() and fontFor()
// relies on that, since the mutex is not recursive.
class SdlFontLoader : public FontLoader {
public:
    SdlFontLoader() {
        // If this fails the object still works as a loader: fontFor() then answers Unsupported for
        // each request.
        ready_ = TTF_Init() == 0;
        if (!ready_) ENGINE_LOGE("SDL font loader: TTF_Init failed: %s", TTF_GetError());
    }

    ~SdlFontLoader() override {
        // Fonts must be closed before TTF_Quit, which tears down the library they belong to.
        closeAll();
        if (ready_) TTF_Quit();
    }

    TextMetrics measure(const std::string& fontFile, int pixelSize, std::string_view utf8) override {
        std::lock_guard<std::mutex> lock(libraryMutex());
        TextMetrics m;
        LoadError error = LoadError::None;
        TTF_Font* font = fontFor(fontFile, pixelSize, error);
        if (font == nullptr) {
            m.error = error;
            return m;
        }
        // Both heights come from the font alone, so empty text still reports them, with the width
        // left untouched.
        m.height = static_cast<float>(TTF_FontHeight(font));
        m.lineHeight = static_cast<float>(TTF_FontLineSkip(font));
        if (utf8.empty()) return m;
        int w = 0, h = 0;
        // A string_view need not end in a zero byte, so the text is copied to a string for the C
        // call.
        if (TTF_SizeUTF8(font, std::string(utf8).c_str(), &w, &h) != 0) {
            m.error = LoadError::Unreadable;
            return m;
        }
        m.width = static_cast<float>(w);
        return m;
    }

    ImageData render(const std::string& fontFile, int pixelSize, std::string_view utf8) override {
        std::lock_guard<std::mutex> lock(libraryMutex());
        ImageData out;
        TTF_Font* font = fontFor(fontFile, pixelSize, out.error);
        if (font == nullptr) return out;
        // SDL2_ttf refuses to render zero-width text, so empty text is answered here with a height
        // and no pixels instead of an error.
        if (utf8.empty()) {
            out.height = TTF_FontHeight(font);
            return out;
        }
        // White glyphs carry their coverage in alpha, so multiplying by a vertex colour tints
        // them.
        SurfacePtr surface(
            TTF_RenderUTF8_Blended(font, std::string(utf8).c_str(), SDL_Color{255, 255, 255, 255}));
        if (!surface) {
            out.error = LoadError::Unreadable;
            return out;
        }
        return toRgba(surface.get());
    }

private:
    // An open font, or null with the reason; failures are remembered so a missing file is not retried.
    TTF_Font* fontFor(const std::string& file, int pixelSize, LoadError& error) {
        if (!ready_) {
            error = LoadError::Unsupported;
            return nullptr;
        }
        if (file.empty()) {
            error = LoadError::NotFound;
            return nullptr;
        }
        auto key = std::make_pair(file, pixelSize);
        // A null entry is a remembered failure; it must set the error again because the caller
        // sees only a null pointer.
        if (auto it = fonts_.find(key); it != fonts_.end()) {
            if (it->second == nullptr) error = LoadError::Unreadable;
            return it->second;
        }
        // Remembered failures count towards the limit too. Clearing invalidates earlier font
        // pointers, so a caller must not keep one past its own locked call.
        if (fonts_.size() >= kMaxOpenFonts) closeAll();
        TTF_Font* font = TTF_OpenFont(file.c_str(), pixelSize);
        if (font == nullptr) {
            ENGINE_LOGW("SDL font loader: cannot open %s at %d px: %s", file.c_str(), pixelSize,
                        TTF_GetError());
            error = LoadError::Unreadable;
        }
        fonts_[key] = font;
        return font;
    }

    // Also forgets remembered failures, so those files are tried again on the next request.
    void closeAll() {
        for (auto& [key, font] : fonts_) {
            if (font) TTF_CloseFont(font);
        }
        fonts_.clear();
    }

    bool ready_ = false;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
};

}  // namespace

// Guards both loaders. The local static is initialised once even when several threads arrive
// together.
std::mutex& libraryMutex() {
    // Never destroyed: a thread may still decode while the process exits.
    static std::mutex* m = new std::mutex();
    return *m;
}

void installLoaders() {
    setImageLoader(std::make_unique<SdlImageLoader>());
    setFontLoader(std::make_unique<SdlFontLoader>());
}

}  // namespace engine::sdl
