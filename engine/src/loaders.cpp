// loaders.cpp — the loader registry and the core's library-free defaults.
#include "engine/loaders.h"

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

namespace engine {
namespace {

// The eight bytes every PNG file starts with.
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The header chunk's data is always 13 bytes: width, height, depth, color type, three methods.
constexpr uint32_t kIhdrLength = 13;
// Signature, chunk length, chunk type, width and height: all the size reader needs.
constexpr size_t kPngSizePrefix = 24;
// The format's own limit on a side (a four-byte value with the top bit clear).
constexpr uint32_t kPngMaxSide = 0x7fffffffu;

// Fraction of the pixel size one character advances; near the average of Liberation Sans text.
constexpr float kEstimatedAdvance = 0.55f;
// Fraction of the pixel size that one line is high; Liberation Sans' ascent plus descent.
constexpr float kEstimatedLineHeight = 1.15f;

uint32_t readBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

std::unique_ptr<ImageLoader>& imageLoaderSlot() {
    static std::unique_ptr<ImageLoader> loader = std::make_unique<PngHeaderImageLoader>();
    return loader;
}

std::unique_ptr<FontLoader>& fontLoaderSlot() {
    static std::unique_ptr<FontLoader> loader = std::make_unique<FixedAdvanceFontLoader>();
    return loader;
}

}  // namespace

const char* loadErrorText(LoadError error) {
    switch (error) {
        case LoadError::None:
            return "";
        case LoadError::NotFound:
            return "not found";
        case LoadError::Unreadable:
            return "unreadable";
        case LoadError::Unsupported:
            return "unsupported";
    }
    return "";
}

ImageData FontLoader::render(const std::string&, int, std::string_view) {
    ImageData out;
    out.error = LoadError::Unsupported;
    return out;
}

void setImageLoader(std::unique_ptr<ImageLoader> loader) {
    imageLoaderSlot() = loader ? std::move(loader) : std::make_unique<PngHeaderImageLoader>();
}

ImageLoader& getImageLoader() {
    return *imageLoaderSlot();
}

void setFontLoader(std::unique_ptr<FontLoader> loader) {
    fontLoaderSlot() = loader ? std::move(loader) : std::make_unique<FixedAdvanceFontLoader>();
}

FontLoader& getFontLoader() {
    return *fontLoaderSlot();
}

ImageSizeResult readPngSize(const uint8_t* data, size_t size) {
    ImageSizeResult result;
    result.error = LoadError::Unreadable;
    if (data == nullptr || size < kPngSizePrefix) return result;
    if (std::memcmp(data, kPngSignature.data(), kPngSignature.size()) != 0) return result;
    if (readBigEndian32(data + 8) != kIhdrLength) return result;
    if (std::memcmp(data + 12, "IHDR", 4) != 0) return result;
    uint32_t width = readBigEndian32(data + 16);
    uint32_t height = readBigEndian32(data + 20);
    if (width == 0 || height == 0 || width > kPngMaxSide || height > kPngMaxSide) return result;
    result.error = LoadError::None;
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    return result;
}

ImageSizeResult PngHeaderImageLoader::imageSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ImageSizeResult missing;
        missing.error = LoadError::NotFound;
        return missing;
    }
    std::array<uint8_t, kPngSizePrefix> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    return readPngSize(head.data(), static_cast<size_t>(in.gcount()));
}

ImageData PngHeaderImageLoader::decode(const std::string&) {
    ImageData out;
    out.error = LoadError::Unsupported;
    return out;
}

TextMetrics FixedAdvanceFontLoader::measure(const std::string&, int pixelSize, std::string_view utf8) {
    TextMetrics m;
    float px = static_cast<float>(pixelSize > 0 ? pixelSize : 0);
    m.width = std::round(static_cast<float>(countCodePoints(utf8)) * kEstimatedAdvance * px);
    m.height = std::round(kEstimatedLineHeight * px);
    m.lineHeight = m.height;
    return m;
}

size_t nextCodePoint(std::string_view utf8, size_t i) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    size_t expected = 0;
    if ((lead & 0xe0) == 0xc0)
        expected = 1;
    else if ((lead & 0xf0) == 0xe0)
        expected = 2;
    else if ((lead & 0xf8) == 0xf0)
        expected = 3;
    size_t j = i + 1;
    // Take only the continuation bytes that are really there.
    while (expected > 0 && j < utf8.size() && (static_cast<uint8_t>(utf8[j]) & 0xc0) == 0x80) {
        ++j;
        --expected;
    }
    return j;
}

size_t countCodePoints(std::string_view utf8) {
    size_t count = 0;
    for (size_t i = 0; i < utf8.size(); i = nextCodePoint(utf8, i)) ++count;
    return count;
}

}  // namespace engine
