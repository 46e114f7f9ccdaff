#include "desktop_photos.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine_sdl/sdl_loaders.h"
#include "nimbo_crypto.h"
#include "shell/profile_photos.h"

namespace desktop {
namespace {

// Every user id whose photos the game keeps names its files whole.
static_assert(kMaxPhotoStem >= velmorix::kMaxPhotoUid);

// Base64 text long enough for kMaxPictureBytes, not counting line breaks.
constexpr size_t kMaxPictureBase64 = (kMaxPictureBytes + 2) / 3 * 4;

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct PictureHeader {
    // The decoder of the format the header names: SDL_image's generic loader would pick one by what
    // the bytes look like (an SVG parser for any text holding "<svg"), whatever the header said.
    SDL_Surface* (*decode)(SDL_RWops*);
    long long width;
    long long height;
};

PhotoResult refuse(std::string error) {
    PhotoResult r;
    r.error = std::move(error);
    return r;
}

uint32_t be32(std::string_view b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

uint32_t be16(std::string_view b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 8) | uint32_t(uint8_t(b[at + 1]));
}

std::optional<PictureHeader> pngHeader(std::string_view b) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (b.size() < 24 || b.substr(0, 8) != std::string_view(kSignature, 8) || b.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    return PictureHeader{IMG_LoadPNG_RW, be32(b, 16), be32(b, 20)};
}

bool isStartOfFrame(uint8_t marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic tables) share the range but are not frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments up to the first frame header; every step moves forward, so it always ends.
std::optional<PictureHeader> jpegHeader(std::string_view b) {
    if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) return std::nullopt;
    size_t i = 2;
    while (i + 1 < b.size()) {
        if (uint8_t(b[i]) != 0xFF) return std::nullopt;
        const uint8_t marker = uint8_t(b[i + 1]);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // image data before a frame
        if (i + 2 > b.size()) return std::nullopt;
        const size_t length = be16(b, i);
        if (length < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            if (i + 7 > b.size()) return std::nullopt;
            return PictureHeader{IMG_LoadJPG_RW, be16(b, i + 5), be16(b, i + 3)};
        }
        i += length;
    }
    return std::nullopt;
}

// The decoder would allocate whatever the header claims, so the claim is checked first.
std::optional<std::string> checkHeader(std::string_view b, PictureHeader* out) {
    std::optional<PictureHeader> h = pngHeader(b);
    if (!h) h = jpegHeader(b);
    if (!h) return "not a PNG or JPEG picture";
    if (h->width <= 0 || h->height <= 0 || h->width > kMaxPictureSide || h->height > kMaxPictureSide ||
        h->width * h->height > kMaxPicturePixels) {
        return "picture of " + std::to_string(h->width) + " x " + std::to_string(h->height) +
               " pixels refused";
    }
    *out = *h;
    return std::nullopt;
}

bool toSide(float v, int* out) {
    if (!std::isfinite(v)) return false;
    const long r = std::lround(v);
    if (r < 1 || r > kMaxPhotoSide) return false;
    *out = static_cast<int>(r);
    return true;
}

// Source pixels that cover one output pixel along one axis, with their share of it.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> axisSpans(int outSize, double offset, double extent, int srcSize) {
    std::vector<Span> spans(static_cast<size_t>(outSize));
    const double step = extent / outSize;
    for (int o = 0; o < outSize; ++o) {
        const double a = offset + o * step, b = a + step;
        int first = std::clamp(static_cast<int>(std::floor(a)), 0, srcSize - 1);
        int last = std::clamp(static_cast<int>(std::ceil(b)) - 1, first, srcSize - 1);
        Span& s = spans[static_cast<size_t>(o)];
        s.first = first;
        for (int p = first; p <= last; ++p) {
            const double w = std::min(b, p + 1.0) - std::max(a, double(p));
            s.weights.push_back(w > 0 ? w : 0);
        }
        if (s.weights.empty() ||
            std::all_of(s.weights.begin(), s.weights.end(), [](double w) { return w == 0; })) {
            s.weights.assign(1, 1.0);
        }
    }
    return spans;
}

// Scales an RGBA32 surface to cover width × height and cuts the overflow evenly (an area average, so a
// large photo shrinks without the sparkle of nearest-pixel picking).
std::vector<uint8_t> coverScaled(const SDL_Surface* src, int width, int height) {
    const double scale = std::max(double(width) / src->w, double(height) / src->h);
    const double cropW = width / scale, cropH = height / scale;
    const auto xs = axisSpans(width, (src->w - cropW) / 2, cropW, src->w);
    const auto ys = axisSpans(height, (src->h - cropH) / 2, cropH, src->h);
    const auto* pixels = static_cast<const uint8_t*>(src->pixels);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const Span& sy = ys[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const Span& sx = xs[static_cast<size_t>(x)];
            // Color weighted by alpha, so transparent pixels do not darken the edges.
            double c[3] = {0, 0, 0}, alpha = 0, total = 0;
            for (size_t j = 0; j < sy.weights.size(); ++j) {
                const uint8_t* row = pixels + static_cast<size_t>(sy.first + int(j)) * src->pitch;
                for (size_t i = 0; i < sx.weights.size(); ++i) {
                    const double w = sy.weights[j] * sx.weights[i];
                    const uint8_t* p = row + static_cast<size_t>(sx.first + int(i)) * 4;
                    const double a = w * p[3];
                    c[0] += a * p[0];
                    c[1] += a * p[1];
                    c[2] += a * p[2];
                    alpha += a;
                    total += w;
                }
            }
            uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * 4];
            for (int k = 0; k < 3; ++k) o[k] = alpha > 0 ? uint8_t(std::lround(c[k] / alpha)) : 0;
            o[3] = total > 0 ? uint8_t(std::lround(alpha / total)) : 0;
        }
    }
    return out;
}

void ensureImageLoaders() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

SurfacePtr decodeRgba(std::string_view bytes, const PictureHeader& header) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SurfacePtr decoded(header.decode(rw));
    SDL_RWclose(rw);
    if (!decoded) return nullptr;
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    // The decoder must have made what the header announced, or the limits above meant nothing.
    if (!rgba || rgba->w != header.width || rgba->h != header.height) return nullptr;
    return rgba;
}

bool savePng(SDL_Surface* surface, const std::string& path) {
    return IMG_SavePNG(surface, path.c_str()) == 0;
}

bool saveRgbaPng(std::vector<uint8_t>& rgba, int width, int height, const std::string& path) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4,
                                                    SDL_PIXELFORMAT_RGBA32));
    return s && savePng(s.get(), path);
}

// One picture at a time: the decoded pixels are the largest thing the game ever holds.
std::mutex& workMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string photoStem(std::string_view tag) {
    std::string stem;
    for (char c : tag) {
        if (stem.size() >= kMaxPhotoStem) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-') {
            stem += c;
        }
    }
    return stem.empty() ? "photo" : stem;
}

PhotoResult makePhotoFiles(std::string_view encoded, const PhotoSizes& sizes, const std::string& folder,
                           std::string_view tag) {
    int thumbW = 0, thumbH = 0, resizedW = 0, resizedH = 0;
    if (!toSide(sizes.firstWidth, &thumbW) || !toSide(sizes.firstHeight, &thumbH) ||
        !toSide(sizes.secondWidth, &resizedW) || !toSide(sizes.secondHeight, &resizedH)) {
        return refuse("sizes out of range");
    }
    if (encoded.size() > kMaxPictureBytes) return refuse("picture larger than the limit");
    PictureHeader header{};
    if (auto error = checkHeader(encoded, &header)) return refuse(*error);

    std::lock_guard<std::mutex> lock(workMutex());
    // SDL is held only while it works: the main thread loads its own pictures meanwhile.
    std::unique_lock<std::mutex> sdl(engine::sdl::libraryMutex());
    ensureImageLoaders();
    SurfacePtr rgba = decodeRgba(encoded, header);
    if (!rgba) return refuse(std::string("picture cannot be decoded: ") + IMG_GetError());
    sdl.unlock();
    // An RGBA32 surface needs no locking to read its pixels.
    std::vector<uint8_t> resized = coverScaled(rgba.get(), resizedW, resizedH);
    std::vector<uint8_t> thumbnail = coverScaled(rgba.get(), thumbW, thumbH);

    const std::string base = folder + "photo_" + photoStem(tag);
    PhotoResult result;
    result.files = {base + "_original.png", base + "_resized.png", base + "_thumbnail.png"};
    const std::string paths[] = {result.files.original, result.files.resized, result.files.thumbnail};
    // All three are written aside first and then moved in, so a failure leaves the old set whole.
    sdl.lock();
    const bool written = savePng(rgba.get(), paths[0] + ".tmp") &&
                         saveRgbaPng(resized, resizedW, resizedH, paths[1] + ".tmp") &&
                         saveRgbaPng(thumbnail, thumbW, thumbH, paths[2] + ".tmp");
    rgba.reset();
    sdl.unlock();
    bool moved = written;
    for (const std::string& p : paths) {
        if (moved) moved = std::rename((p + ".tmp").c_str(), p.c_str()) == 0;
        std::remove((p + ".tmp").c_str());
    }
    if (!moved) return refuse("cannot write the picture files in " + folder);
    result.ok = true;
    return result;
}

PhotoResult makePhotoFilesFromPath(const std::string& path, const PhotoSizes& sizes,
                                   const std::string& folder, std::string_view tag) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return refuse("not a file: " + path);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxPictureBytes) return refuse("picture file too large or unreadable: " + path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return refuse("cannot read " + path);
    return makePhotoFiles(bytes, sizes, folder, tag);
}

PhotoResult makePhotoFilesFromBase64(std::string_view base64, const PhotoSizes& sizes,
                                     const std::string& folder, std::string_view tag) {
    std::string compact;
    compact.reserve(std::min(base64.size(), kMaxPictureBase64));
    for (char c : base64) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        if (compact.size() >= kMaxPictureBase64) return refuse("picture larger than the limit");
        compact += c;
    }
    std::string bytes;
    if (compact.empty() || !NimboCrypto::base64Decode(compact, &bytes)) return refuse("not Base64 text");
    return makePhotoFiles(bytes, sizes, folder, tag);
}

}  // namespace desktop
