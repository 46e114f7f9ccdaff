// Fuzzes the bitmap-font descriptor reader: any bytes give a descriptor or a reason, never a crash.
// The input is a descriptor, then optionally a NUL byte and a text; every accepted descriptor lays
// that text out in a label, whose quads must be finite and one at most per code point.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/director.h"
#include "engine/label_bmfont.h"
#include "engine/loaders.h"

namespace {

// Longest text laid out per input; the layout is not what a huge text would test.
constexpr size_t kMaxTextBytes = 512;
// Wrap width in points for the second layout, narrow enough to break most texts.
constexpr float kWrapWidth = 40;

bool finite(const engine::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

void check(engine::LabelBMFont* label, std::string_view text) {
    if (label->getGlyphQuads().size() > engine::countCodePoints(text)) std::abort();
    for (const auto& q : label->getGlyphQuads()) {
        if (!finite(q.rect) || !finite(q.uv) || q.uv.getMinX() < 0 || q.uv.getMaxX() > 1.0001f) std::abort();
    }
    const engine::Size s = label->getContentSize();
    if (!std::isfinite(s.width) || !std::isfinite(s.height) || s.width < 0 || s.height < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view descriptorText = input.substr(0, split);
    const std::string text(split == std::string_view::npos ? std::string_view("Turno 12\n¡Año!")
                                                           : input.substr(split + 1, kMaxTextBytes));
    std::string error;
    auto d = engine::parseBMFontDescriptor(descriptorText, &error);
    if (!d) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (d->atlas.empty() || !(d->scale > 0) || d->lineHeight < 1) std::abort();
    // An atlas just big enough for every glyph; its pixels are not needed to lay text out.
    int w = 1, h = 1;
    for (const auto& [id, g] : d->glyphs) {
        w = std::max(w, g.x + g.w);
        h = std::max(h, g.y + g.h);
    }
    engine::Director::getInstance();
    engine::Texture2D* atlas = engine::Texture2D::create("fuzz-atlas", w, h);
    engine::BitmapFont* font = engine::BitmapFont::create(std::move(*d), atlas, "fuzz", &error);
    if (!font) std::abort();
    engine::LabelBMFont* label = engine::LabelBMFont::create();
    label->setFont(font);
    label->setString(text);
    check(label, text);
    label->setWidth(kWrapWidth);
    label->setAlignment(engine::TextHAlignment::Center);
    check(label, text);
    engine::PoolManager::instance().drain();
    engine::Director::reset();
    return 0;
}
