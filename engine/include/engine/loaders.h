// loaders.h — where image sizes, pixels and text metrics come from.
//
// The core links no image or font library, so programs that draw nothing (server, simulator) stay free
// of SDL. Its defaults are good enough for layout without a display: the image loader reads a PNG's
// size from its header and cannot decode pixels; the font loader estimates text from a fixed advance
// per character. The SDL back end (engine_sdl, engine::sdl::installLoaders) replaces both with
// SDL2_image and SDL2_ttf, which give real pixels and the real metrics of the font. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LoadError { None, NotFound, Unreadable, Unsupported };
// "not found", "unreadable", "unsupported" (or "" for None), for log lines.
const char* loadErrorText(LoadError error);

struct ImageSizeResult {
    LoadError error = LoadError::None;
    int width = 0, height = 0;  // pixels
    bool ok() const { return error == LoadError::None; }
};

// RGBA8, four bytes a pixel, rows from the top, no padding between rows.
struct ImageData {
    LoadError error = LoadError::None;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool ok() const { return error == LoadError::None; }
};

class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    // The pixel size of the image in the file at this full path.
    virtual ImageSizeResult imageSize(const std::string& path) = 0;
    virtual ImageData decode(const std::string& path) = 0;
};

// Metrics of one line of text, in pixels. height is the font's height (ascent plus descent);
// lineHeight the distance from one baseline to the next.
struct TextMetrics {
    LoadError error = LoadError::None;
    float width = 0, height = 0, lineHeight = 0;
    bool ok() const { return error == LoadError::None; }
};

class FontLoader {
public:
    virtual ~FontLoader() = default;
    // One line of UTF-8 text (no line feeds) in the font file at this full path and pixel size.
    virtual TextMetrics measure(const std::string& fontFile, int pixelSize, std::string_view utf8) = 0;
    // The line drawn in white on transparent, alpha carrying the glyphs' coverage, so a renderer can
    // tint it. Loaders that cannot draw text answer Unsupported.
    virtual ImageData render(const std::string& fontFile, int pixelSize, std::string_view utf8);
};

// The current loaders; the core defaults until a back end installs its own. Passing null restores the
// default.
void setImageLoader(std::unique_ptr<ImageLoader> loader);
ImageLoader& getImageLoader();
void setFontLoader(std::unique_ptr<FontLoader> loader);
FontLoader& getFontLoader();

// The core default: the size from the PNG header; other formats, and pixels, are unsupported.
class PngHeaderImageLoader : public ImageLoader {
public:
    ImageSizeResult imageSize(const std::string& path) override;
    ImageData decode(const std::string& path) override;
};

// The size in a PNG file's first bytes (signature and IHDR chunk). Total: anything that is not a
// well-formed start of a PNG, short input included, gives Unreadable.
ImageSizeResult readPngSize(const uint8_t* data, size_t size);

// The core default: every character advances a fixed fraction of the pixel size, whatever the font;
// the file is not opened. Only an estimate, so headless programs without SDL still lay text out.
class FixedAdvanceFontLoader : public FontLoader {
public:
    TextMetrics measure(const std::string& fontFile, int pixelSize, std::string_view utf8) override;
};

// The number of UTF-8 code points; stray continuation bytes and truncated sequences count as one each.
size_t countCodePoints(std::string_view utf8);
// The index just past the code point that starts at i (i < text size); never past the end.
size_t nextCodePoint(std::string_view utf8, size_t i);

}  // namespace engine
