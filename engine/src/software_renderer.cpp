#include "engine/software_renderer.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/sprite.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace engine {
namespace {

// Largest image side we draw; a bigger request is a mistake, not a screenshot.
constexpr int kMaxSide = 8192;

// Texel positions step along a span in 32.32 fixed point: over the widest span the drift stays under
// a millionth of a texel.
constexpr int kStepBits = 32;
constexpr double kStepOne = 4294967296.0;
// Bits of each axis' bilinear weight: a 4096th of a texel, well under a unit of color at a hard edge.
constexpr int kWeightBits = 12;
constexpr uint32_t kWeightOne = 1u << kWeightBits;
// A sample's alpha is kept in 0..kAlphaOne and its premultiplied color in 256ths of a unit, so
// rounding them costs far less than the one unit the blend may differ by.
constexpr int kAlphaBits = 16;
constexpr uint32_t kAlphaOne = 1u << kAlphaBits;
constexpr int kColorFractionBits = 8;
// Shifts of the per-triangle multipliers that turn a raw bilinear sum into alpha and color; each
// keeps the product within 64 bits (see Tint).
constexpr int kAlphaMulShift = 40;
constexpr int kColorMulShift = 46;
// Opaque texels: a bilinear color sum (at most 255 * 2^24) times a tint of at most 2^16.
constexpr int kOpaqueMulShift = 2 * kWeightBits + 16;

// A quantity linear across the triangle's plane, in pixel space: at(px, py) = base + dx px + dy py.
struct Plane {
    double base = 0, dx = 0, dy = 0;
    double at(double px, double py) const { return base + dx * px + dy * py; }
};

// The plane through three values at the triangle's corners.
Plane planeOf(const Vec2& a, const Vec2& b, const Vec2& c, double area, double fa, double fb, double fc) {
    Plane p;
    const double abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
    p.dx = ((fb - fa) * acy - (fc - fa) * aby) / area;
    p.dy = ((fc - fa) * abx - (fb - fa) * acx) / area;
    p.base = fa - p.dx * a.x - p.dy * a.y;
    return p;
}

// What a vertex color does to a sample: multipliers for its raw alpha and color sums.
struct Tint {
    uint64_t alphaMul = 0;
    uint64_t colorMul[3] = {0, 0, 0};
};

// Channels as 0..255 reals. A raw alpha sum is at most 255 * 2^24 and a raw color sum at most
// 65025 * 2^24; the multipliers stay near 2^24 and 2^22, so every product fits in 64 bits.
Tint tintOf(double r, double g, double b, double a) {
    Tint t;
    // alpha = rawAlpha * a / (65025 * 2^8) in kAlphaOne units.
    t.alphaMul = static_cast<uint64_t>(std::llround(a * std::ldexp(1.0, kAlphaMulShift) / (65025.0 * 256.0)));
    // color = rawColor * c * a / (65025 * 255 * 2^16) in 256ths of a unit.
    const double scale = a * std::ldexp(1.0, kColorMulShift) / (65025.0 * 255.0 * 65536.0);
    t.colorMul[0] = static_cast<uint64_t>(std::llround(r * scale));
    t.colorMul[1] = static_cast<uint64_t>(std::llround(g * scale));
    t.colorMul[2] = static_cast<uint64_t>(std::llround(b * scale));
    return t;
}

// A source pixel ready to blend: alpha in kAlphaOne units, premultiplied color in 256ths of a unit.
struct Source {
    uint32_t alpha;
    uint32_t color[3];
};

// The flat color of an untextured triangle.
Source flatSource(double r, double g, double b, double a) {
    auto premul = [&](double c) { return static_cast<uint32_t>(std::llround(c * a * 256.0 / 255.0)); };
    return {static_cast<uint32_t>(std::llround(a * kAlphaOne / 255.0)), {premul(r), premul(g), premul(b)}};
}

// A texture's pixels, and the largest texel position along each axis in 32.32 fixed point.
struct Texels {
    const uint8_t* pixels;
    int width, height;
    int64_t maxX, maxY;
};

// The two texels a position falls between along one axis, and the far one's weight.
struct Between {
    int near, far;
    uint32_t weight;
};

inline Between betweenAt(int64_t pos, int64_t maxPos, int size) {
    const int64_t c = std::clamp<int64_t>(pos, 0, maxPos);
    const int near = static_cast<int>(c >> kStepBits);
    const uint32_t weight = static_cast<uint32_t>(c >> (kStepBits - kWeightBits)) & (kWeightOne - 1);
    // A far texel of no weight is the near one, so only texels that count are looked at.
    return {near, near + (weight != 0 && near < size - 1 ? 1 : 0), weight};
}

// One texel row's part of a bilinear sample, weighted across: alpha (at most 255 * 2^12) and
// alpha-weighted color (at most 65025 * 2^12).
struct RowSum {
    uint32_t alpha;
    uint32_t color[3];
};

inline RowSum rowSum(const uint8_t* row, const Between& x) {
    const uint8_t* p0 = row + x.near * 4;
    const uint8_t* p1 = row + x.far * 4;
    const uint32_t w0 = p0[3] * (kWeightOne - x.weight), w1 = p1[3] * x.weight;
    return {w0 + w1, {p0[0] * w0 + p1[0] * w1, p0[1] * w0 + p1[1] * w1, p0[2] * w0 + p1[2] * w1}};
}

// Bilinear sums of two rows weighted down: alpha at most 255 * 2^24, color at most 65025 * 2^24.
// False when every texel is clear.
inline bool columnSum(const RowSum& top, const RowSum& bottom, uint32_t fy, uint32_t& rawAlpha,
                      uint64_t rawColor[3]) {
    rawAlpha = top.alpha * (kWeightOne - fy) + bottom.alpha * fy;
    if (rawAlpha == 0) return false;
    for (int ch = 0; ch < 3; ++ch) {
        rawColor[ch] = static_cast<uint64_t>(top.color[ch]) * (kWeightOne - fy) +
                       static_cast<uint64_t>(bottom.color[ch]) * fy;
    }
    return true;
}

// Bilinear sample at a texel position in 32.32 fixed point (texel centres on whole numbers), color
// weighted by alpha so transparent texels do not darken edges.
inline bool sampleRaw(const Texels& t, int64_t posX, int64_t posY, uint32_t& rawAlpha, uint64_t rawColor[3]) {
    const Between x = betweenAt(posX, t.maxX, t.width), y = betweenAt(posY, t.maxY, t.height);
    const size_t stride = static_cast<size_t>(t.width) * 4;
    return columnSum(rowSum(t.pixels + y.near * stride, x), rowSum(t.pixels + y.far * stride, x), y.weight,
                     rawAlpha, rawColor);
}

inline Source tinted(const Tint& tint, uint32_t rawAlpha, const uint64_t rawColor[3]) {
    Source s;
    s.alpha =
        static_cast<uint32_t>((rawAlpha * tint.alphaMul + (1ull << (kAlphaMulShift - 1))) >> kAlphaMulShift);
    for (int ch = 0; ch < 3; ++ch) {
        s.color[ch] = static_cast<uint32_t>(
            (rawColor[ch] * tint.colorMul[ch] + (1ull << (kColorMulShift - 1))) >> kColorMulShift);
    }
    return s;
}

// Where a span's pixels go: the image, or the mask being built.
struct Target {
    uint8_t* pixels;  // RGBA rows of the image
    int width;
    const uint8_t* const* masks;  // drawing shows only where every one of them is set
    size_t maskCount;
    uint8_t* building;  // the mask being built, or null
    float threshold;    // alpha (0..255) a pixel must exceed to count in that mask
    uint8_t buildValue;
    int clipX0, clipX1;  // the columns drawn now (the region being redrawn)
    int holeX0, holeX1;  // columns of this row a later opaque draw covers anyway (none when x0 > x1)
    bool vectorSpans;    // runs of opaque texels may be drawn several pixels at a time
};

// What a span samples and how it is tinted; the texel position of its first pixel and the step.
struct SpanShader {
    const Texels* texels = nullptr;
    Tint tint;
    Source flat{};
    const Plane* tintPlanes = nullptr;       // corners of different colors: the planes of r, g, b, a
    float flatTint[4] = {1, 1, 1, 1};        // otherwise their color, 0..1
    bool opaqueTint = false;                 // one tint of alpha 255: opaque texels replace what is below
    bool whiteTint = false;                  // and that tint is white
    uint32_t opaqueTexelAlpha = 0;           // the tinted alpha of opaque texels
    uint64_t opaqueTexelMul[3] = {0, 0, 0};  // their color sums (at most 255 * 2^24) to premultiplied color
    uint64_t opaqueMul[3] = {0, 0, 0};       // bilinear color (at most 255 * 2^24) to a byte, tinted
    int64_t startX = 0, startY = 0, stepX = 0, stepY = 0;
    float py = 0;
};

inline bool visibleThrough(const Target& t, size_t index) {
    for (size_t i = 0; i < t.maskCount; ++i) {
        if (!t.masks[i][index]) return false;
    }
    return true;
}

// "Over" on an opaque destination (every screen's background is): stays opaque, integer arithmetic.
inline void blendOpaque(uint8_t* p, const Source& s) {
    const uint32_t keep = kAlphaOne - std::min(s.alpha, kAlphaOne);
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t v =
            ((s.color[ch] << (kAlphaBits - kColorFractionBits)) + p[ch] * keep + (1u << (kAlphaBits - 1))) >>
            kAlphaBits;
        p[ch] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
    }
}

// The corners' colors interpolated at a pixel centre, as 0..255 reals.
inline void tintAt(const SpanShader& s, int x, double out[4]) {
    for (int ch = 0; ch < 4; ++ch) out[ch] = std::clamp(s.tintPlanes[ch].at(x + 0.5, s.py), 0.0, 255.0);
}

// Float bilinear sample at a texel position (centres on whole numbers), color weighted by alpha.
struct FloatSample {
    float r, g, b, a;
};

FloatSample sampleFloat(const Texels& t, float texelX, float texelY) {
    const float x = std::clamp(texelX, 0.0f, static_cast<float>(t.width - 1));
    const float y = std::clamp(texelY, 0.0f, static_cast<float>(t.height - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, t.width - 1), y1 = std::min(y0 + 1, t.height - 1);
    const float fx = x - x0, fy = y - y0;
    const uint8_t* p[4] = {t.pixels + (static_cast<size_t>(y0) * t.width + x0) * 4,
                           t.pixels + (static_cast<size_t>(y0) * t.width + x1) * 4,
                           t.pixels + (static_cast<size_t>(y1) * t.width + x0) * 4,
                           t.pixels + (static_cast<size_t>(y1) * t.width + x1) * 4};
    const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    float alpha = 0, color[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const float aw = p[i][3] * w[i];
        alpha += aw;
        for (int ch = 0; ch < 3; ++ch) color[ch] += p[i][ch] * aw;
    }
    if (alpha <= 0) return {0, 0, 0, 0};
    return {color[0] / alpha / 255.0f, color[1] / alpha / 255.0f, color[2] / alpha / 255.0f, alpha / 255.0f};
}

// The float arithmetic pixel for pixel, where rounding must not move a result across a step: a mask
// being built (a threshold on alpha), and a destination that is not opaque, where even a faint
// source's straight color shows whole.
void exactPixel(const Target& t, const SpanShader& s, int x, size_t index, int64_t tx, int64_t ty) {
    float c[4] = {s.flatTint[0], s.flatTint[1], s.flatTint[2], s.flatTint[3]};
    if (s.tintPlanes) {
        double d[4];
        tintAt(s, x, d);
        for (int ch = 0; ch < 4; ++ch) c[ch] = static_cast<float>(d[ch] / 255.0);
    }
    if (s.texels) {
        const FloatSample smp =
            sampleFloat(*s.texels, static_cast<float>(tx / kStepOne), static_cast<float>(ty / kStepOne));
        c[0] *= smp.r;
        c[1] *= smp.g;
        c[2] *= smp.b;
        c[3] *= smp.a;
    }
    const float a = c[3];
    if (t.building) {
        if (a * 255.0f > t.threshold) t.building[index] = t.buildValue;
        return;
    }
    if (a <= 0) return;
    uint8_t* p = t.pixels + index * 4;
    const float da = p[3] / 255.0f;
    const float oa = a + da * (1 - a);
    if (oa <= 0) return;
    for (int ch = 0; ch < 3; ++ch) {
        const float v = (c[ch] * a + (p[ch] / 255.0f) * da * (1 - a)) / oa;
        p[ch] = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    p[3] = static_cast<uint8_t>(std::clamp(oa, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// An RGBA pixel as one word, red in the low byte, and back.
inline uint32_t loadPixel(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    } else {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
}

inline void storePixel(uint8_t* p, uint32_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &w, 4);
    } else {
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        p[2] = static_cast<uint8_t>(w >> 16);
        p[3] = static_cast<uint8_t>(w >> 24);
    }
}

inline uint32_t channel(uint32_t pixel, int ch) {
    return (pixel >> (8 * ch)) & 0xff;
}

// Bilinear color of opaque texels under an opaque white tint, all four channels at once: each row
// weighted across (the weights sum to 2^12), cut to 15 bits, then weighted down. SSE2 where there is
// one (every x86-64); the same arithmetic channel by channel elsewhere.
constexpr int kAcrossDrop = 5;
constexpr int kDownShift = 2 * kWeightBits - kAcrossDrop;
constexpr int kOneRowShift = kWeightBits - kAcrossDrop;

inline uint32_t opaqueBilinear(uint32_t q00, uint32_t q10, uint32_t q01, uint32_t q11, uint32_t fx,
                               uint32_t fy) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i across = _mm_set1_epi32(static_cast<int>((fx << 16) | (kWeightOne - fx)));
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(q00)), _mm_cvtsi32_si128(static_cast<int>(q10))),
        zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(q01)), _mm_cvtsi32_si128(static_cast<int>(q11))),
        zero);
    const __m128i rows = _mm_packs_epi32(_mm_srli_epi32(_mm_madd_epi16(top, across), kAcrossDrop),
                                         _mm_srli_epi32(_mm_madd_epi16(bottom, across), kAcrossDrop));
    const __m128i pairs = _mm_unpacklo_epi16(rows, _mm_srli_si128(rows, 8));
    const __m128i down = _mm_set1_epi32(static_cast<int>((fy << 16) | (kWeightOne - fy)));
    __m128i v = _mm_add_epi32(_mm_madd_epi16(pairs, down), _mm_set1_epi32(1 << (kDownShift - 1)));
    v = _mm_srli_epi32(v, kDownShift);
    v = _mm_packs_epi32(v, v);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
#else
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t top = (channel(q00, ch) * (kWeightOne - fx) + channel(q10, ch) * fx) >> kAcrossDrop;
        const uint32_t bottom = (channel(q01, ch) * (kWeightOne - fx) + channel(q11, ch) * fx) >> kAcrossDrop;
        out |= ((top * (kWeightOne - fy) + bottom * fy + (1u << (kDownShift - 1))) >> kDownShift) << (8 * ch);
    }
    return out;
#endif
}

// The same along a texel row: the row below has no weight.
inline uint32_t opaqueLinear(uint32_t q00, uint32_t q10, uint32_t fx) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i across = _mm_set1_epi32(static_cast<int>((fx << 16) | (kWeightOne - fx)));
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(q00)), _mm_cvtsi32_si128(static_cast<int>(q10))),
        zero);
    __m128i v = _mm_srli_epi32(_mm_madd_epi16(top, across), kAcrossDrop);
    v = _mm_srli_epi32(_mm_add_epi32(v, _mm_set1_epi32(1 << (kOneRowShift - 1))), kOneRowShift);
    v = _mm_packs_epi32(v, v);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
#else
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t top = (channel(q00, ch) * (kWeightOne - fx) + channel(q10, ch) * fx) >> kAcrossDrop;
        out |= ((top + (1u << (kOneRowShift - 1))) >> kOneRowShift) << (8 * ch);
    }
    return out;
#endif
}

// Runs of a span four pixels at a time with AVX2 where the CPU has it (chosen when first drawn), for
// the three flat tints of shadeRowSpan: opaque white (the arithmetic of opaqueBilinear and
// opaqueLinear), another opaque tint, and a translucent one over opaque pixels (the integer sums and
// blend of the one-by-one loop). Two pixels go to a register; each pixel's texel pair sits side by
// side (the span's interior), so one load fetches both. A pixel whose texels are all opaque is drawn
// here, as is one whose texels are all clear over an opaque pixel (it leaves it as it is); any other
// pixel (a soft edge, a translucent pixel below) goes to the span's onePixel as the run goes on.
enum class WideTint : uint8_t { white, opaque, translucent };

struct WideSpan {
    const uint8_t* top;
    const uint8_t* bottom;
    const uint8_t* end;  // past the texture's last texel
    uint32_t fy;
    int64_t step;
    uint32_t mul[3];  // opaque: SpanShader::opaqueMul; translucent: opaqueTexelMul
    uint32_t keep;    // translucent: the weight of the pixel below, in kAlphaOne units
    // Draws the run's pixel `at` one by one (a pixel the run leaves).
    void (*onePixel)(void* context, int at);
    void* context;
};

// Returns the pixels drawn, a multiple of four; the caller draws the rest of the span.
using WideRun = int (*)(const WideSpan& span, uint8_t* out, int n, int64_t tx);

#if defined(__x86_64__) && defined(__GNUC__)
#define QUINDAL_WIDE_SPANS 1

// Two pixels' texel pairs (8 bytes each, from memory) in the low and high halves, 16 bits a channel,
// the two texels' channels interleaved as the weights pair them.
__attribute__((target("avx2"))) inline __m256i texelPairs(const uint8_t* p, const uint8_t* q,
                                                          __m256i interleave) {
    const __m256i both =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), 1);
    return _mm256_unpacklo_epi8(_mm256_shuffle_epi8(both, interleave), _mm256_setzero_si256());
}

// The same for two pixels whose texel pairs start at p and `next` (0 or 1) texels after it, from one
// 16-byte load: both halves hold those four texels and one byte shuffle spreads each pixel's pair.
__attribute__((target("avx2"))) inline __m256i nearPairs(const uint8_t* p, int64_t next) {
    constexpr char z = -128;  // a zero byte
    alignas(32) static const char kSpread[2][32] = {
        {0, z, 4, z, 1, z, 5, z, 2, z, 6, z, 3, z, 7, z, 0, z, 4, z, 1, z, 5, z, 2, z, 6, z, 3, z, 7, z},
        {0, z, 4, z, 1, z, 5, z, 2, z, 6, z, 3, z, 7, z, 4, z, 8, z, 5, z, 9, z, 6, z, 10, z, 7, z, 11, z}};
    const __m256i texels = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_shuffle_epi8(texels, _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread[next])));
}

// Of a movemask over texelPairs' 16-bit lanes: bit 0 when the low pixel's four alpha bytes are all
// set, bit 1 for the high pixel's.
inline unsigned pixelsOfPair(int mask) {
    const auto m = static_cast<unsigned>(mask);
    return ((m & 0xf000u) == 0xf000u ? 1u : 0u) | ((m & 0xf0000000u) == 0xf0000000u ? 2u : 0u);
}

// Color sums of two pixels (32-bit lanes r g b a, each at most 255 * 2^24) times a multiplier of
// each color channel, rounded and shifted in 64 bits as the one-by-one loop does; alpha comes out 0.
template <int kShift>
__attribute__((target("avx2"))) inline __m256i scaledColor(__m256i sums, __m256i evenMul, __m256i oddMul) {
    const __m256i round = _mm256_set1_epi64x(int64_t{1} << (kShift - 1));
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(sums, evenMul), round), kShift);
    const __m256i odd = _mm256_srli_epi64(
        _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(sums, 32), oddMul), round), kShift);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

template <WideTint kTint, bool kOneRow>
__attribute__((target("avx2"))) int wideRun(const WideSpan& span, uint8_t* out, int n, int64_t tx) {
    // Byte order within a pixel's 8 bytes (near then far texel): the two texels' channels interleaved.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1,
                                                5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    // Locals, since the pixels stored could alias the span's fields as far as the compiler knows.
    const uint8_t* const top = span.top;
    const std::ptrdiff_t rowGap = span.bottom - span.top;  // from a texel to the one under it
    const uint32_t fy = span.fy;
    const int64_t step = span.step;
    const __m256i down = _mm256_set1_epi32(static_cast<int>((fy << 16) | (kWeightOne - fy)));
    const __m256i roundDown = _mm256_set1_epi32(1 << (kDownShift - 1));
    const __m256i roundOne = _mm256_set1_epi32(1 << (kOneRowShift - 1));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i lowPair = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i highPair = _mm256_setr_epi32(4, 4, 4, 4, 6, 6, 6, 6);
    const __m256i weightMask = _mm256_set1_epi64x(kWeightOne - 1);
    const __m256i one = _mm256_set1_epi64x(kWeightOne);
    const __m256i steps = _mm256_setr_epi64x(0, step, 2 * step, 3 * step);
    const __m256i opaqueAlpha = _mm256_set1_epi16(255);
    const __m256i topWeight = _mm256_set1_epi32(static_cast<int>(kWeightOne - fy));
    const __m256i bottomWeight = _mm256_set1_epi32(static_cast<int>(fy));
    const auto m = [&](int ch) { return static_cast<int>(span.mul[ch]); };
    const __m256i evenMul = _mm256_setr_epi32(m(0), 0, m(2), 0, m(0), 0, m(2), 0);
    const __m256i oddMul = _mm256_setr_epi32(m(1), 0, 0, 0, m(1), 0, 0, 0);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(span.keep));
    const __m256i roundBlend = _mm256_set1_epi32(1 << (kAlphaBits - 1));
    const __m256i alphaChannel = _mm256_setr_epi32(0, 0, 0, 255, 0, 0, 0, 255);
    const __m128i pixelBits = _mm_setr_epi32(1, 2, 4, 8);
    // Steps of at most a texel (a picture drawn at its size or larger): a pixel's pair starts at the
    // texel of the one before it or at the next one.
    const bool near = step >= 0 && step <= int64_t{1} << kStepBits;
    // The last texel a 16-byte load may start at, in either row.
    const std::ptrdiff_t room = span.end - span.bottom - 16;
    const int64_t lastLoad = room < 0 ? -1 : room / 4;
    int done = 0;
    for (; done + 4 <= n; done += 4, tx += 4 * step) {
        const int64_t n0 = tx >> kStepBits, n1 = (tx + step) >> kStepBits, n2 = (tx + 2 * step) >> kStepBits,
                      n3 = (tx + 3 * step) >> kStepBits;
        const uint8_t* t0 = top + n0 * 4;
        const uint8_t* t2 = top + n2 * 4;
        __m256i up01, up23, lo01, lo23;
        if (near && n2 <= lastLoad) {
            up01 = nearPairs(t0, n1 - n0);
            up23 = nearPairs(t2, n3 - n2);
            lo01 = kOneRow ? up01 : nearPairs(t0 + rowGap, n1 - n0);
            lo23 = kOneRow ? up23 : nearPairs(t2 + rowGap, n3 - n2);
        } else {
            const uint8_t* t1 = top + n1 * 4;
            const uint8_t* t3 = top + n3 * 4;
            up01 = texelPairs(t0, t1, interleave);
            up23 = texelPairs(t2, t3, interleave);
            lo01 = up01;
            lo23 = up23;
            if constexpr (!kOneRow) {
                lo01 = texelPairs(t0 + rowGap, t1 + rowGap, interleave);
                lo23 = texelPairs(t2 + rowGap, t3 + rowGap, interleave);
            }
        }
        uint8_t* dst = out + done * 4;
        // Which pixels are drawn here: all four when every texel is opaque (most fours), unless a
        // translucent tint meets a pixel below that is not opaque.
        const __m256i and01 = _mm256_and_si256(up01, lo01), and23 = _mm256_and_si256(up23, lo23);
        constexpr int kAlphaLanes = static_cast<int>(0xf000f000u);  // the texels' alphas, 16 bits each
        const bool allOpaque =
            (_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(and01, and23), opaqueAlpha)) &
             kAlphaLanes) == kAlphaLanes;
        unsigned draw = 0xf, left = 0;
        __m128i below = _mm_setzero_si128();
        if (kTint == WideTint::translucent || !allOpaque) {
            below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
            const auto b = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(below, _mm_set1_epi8(-1))));
            const unsigned belowOpaque = ((b >> 3) & 1) | ((b >> 6) & 2) | ((b >> 9) & 4) | ((b >> 12) & 8);
            unsigned opaque = 0xf, clear = 0;
            if (!allOpaque) {
                opaque = pixelsOfPair(_mm256_movemask_epi8(_mm256_cmpeq_epi16(and01, opaqueAlpha))) |
                         pixelsOfPair(_mm256_movemask_epi8(_mm256_cmpeq_epi16(and23, opaqueAlpha))) << 2;
                const __m256i zero = _mm256_setzero_si256();
                clear =
                    pixelsOfPair(
                        _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_or_si256(up01, lo01), zero))) |
                    pixelsOfPair(_mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_or_si256(up23, lo23), zero)))
                        << 2;
            }
            draw = kTint == WideTint::translucent ? opaque & belowOpaque : opaque;
            left = 0xf & ~draw & ~(clear & belowOpaque);
            if (draw == 0) {
                for (int k = 0; left; ++k, left >>= 1) {
                    if (left & 1) span.onePixel(span.context, done + k);
                }
                continue;
            }
        }
        // Weights of the four pixels: (2^12 - fx, fx) to pair with (near, far).
        const __m256i pos = _mm256_add_epi64(_mm256_set1_epi64x(tx), steps);
        const __m256i fx = _mm256_and_si256(_mm256_srli_epi64(pos, kStepBits - kWeightBits), weightMask);
        const __m256i w = _mm256_or_si256(_mm256_slli_epi64(fx, 16), _mm256_sub_epi64(one, fx));
        const __m256i w01 = _mm256_permutevar8x32_epi32(w, lowPair);
        const __m256i w23 = _mm256_permutevar8x32_epi32(w, highPair);
        __m256i v[2];
        if constexpr (kTint == WideTint::white) {
            const __m256i upper[2] = {_mm256_srli_epi32(_mm256_madd_epi16(up01, w01), kAcrossDrop),
                                      _mm256_srli_epi32(_mm256_madd_epi16(up23, w23), kAcrossDrop)};
            if constexpr (kOneRow) {
                for (int half = 0; half < 2; ++half)
                    v[half] = _mm256_srli_epi32(_mm256_add_epi32(upper[half], roundOne), kOneRowShift);
            } else {
                const __m256i lower[2] = {_mm256_srli_epi32(_mm256_madd_epi16(lo01, w01), kAcrossDrop),
                                          _mm256_srli_epi32(_mm256_madd_epi16(lo23, w23), kAcrossDrop)};
                for (int half = 0; half < 2; ++half) {
                    // Each channel's (upper, lower), both under 2^15, as the 16-bit pair the weights meet.
                    const __m256i pairs = _mm256_or_si256(upper[half], _mm256_slli_epi32(lower[half], 16));
                    v[half] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, down), roundDown),
                                                kDownShift);
                }
            }
        } else {
            // Full color sums, c = upper * (2^12 - fy) + lower * fy, at most 255 * 2^24: unsigned 32 bits.
            const __m256i ups[2] = {up01, up23}, los[2] = {lo01, lo23}, ws[2] = {w01, w23};
            const __m256i belowPixels[2] = {_mm256_cvtepu8_epi32(below),
                                            _mm256_cvtepu8_epi32(_mm_srli_si128(below, 8))};
            for (int half = 0; half < 2; ++half) {
                const __m256i upper = _mm256_madd_epi16(ups[half], ws[half]);
                __m256i sums;
                if constexpr (kOneRow) {
                    sums = _mm256_slli_epi32(upper, kWeightBits);
                } else {
                    sums = _mm256_add_epi32(
                        _mm256_mullo_epi32(upper, topWeight),
                        _mm256_mullo_epi32(_mm256_madd_epi16(los[half], ws[half]), bottomWeight));
                }
                if constexpr (kTint == WideTint::opaque) {
                    v[half] =
                        _mm256_or_si256(scaledColor<kOpaqueMulShift>(sums, evenMul, oddMul), alphaChannel);
                } else {
                    // blendOpaque: the premultiplied color over the pixel below, which stays opaque.
                    const __m256i color = scaledColor<kColorMulShift>(sums, evenMul, oddMul);
                    const __m256i blended = _mm256_add_epi32(
                        _mm256_add_epi32(_mm256_slli_epi32(color, kAlphaBits - kColorFractionBits),
                                         _mm256_mullo_epi32(belowPixels[half], keep)),
                        roundBlend);
                    v[half] = _mm256_or_si256(_mm256_srli_epi32(blended, kAlphaBits), alphaChannel);
                }
            }
        }
        // Halves hold pixels (0, 1) and (2, 3): packed, they come out 0 2 . . | 1 3 . . and are put in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_setzero_si256());
        __m128i pixels = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, order));
        if (draw != 0xf) {
            const __m128i chosen =
                _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(draw)), pixelBits), pixelBits);
            pixels = _mm_blendv_epi8(below, pixels, chosen);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), pixels);
        for (int k = 0; left; ++k, left >>= 1) {
            if (left & 1) span.onePixel(span.context, done + k);
        }
    }
    return done;
}

WideRun wideRunFor(WideTint tint, bool oneRow) {
    static const bool haveAvx2 = __builtin_cpu_supports("avx2");
    if (!haveAvx2) return nullptr;
    switch (tint) {
        case WideTint::white:
            return oneRow ? wideRun<WideTint::white, true> : wideRun<WideTint::white, false>;
        case WideTint::opaque:
            return oneRow ? wideRun<WideTint::opaque, true> : wideRun<WideTint::opaque, false>;
        case WideTint::translucent:
            return oneRow ? wideRun<WideTint::translucent, true> : wideRun<WideTint::translucent, false>;
    }
    return nullptr;
}
#else
WideRun wideRunFor(WideTint, bool) {
    return nullptr;
}
#endif

// The common case, drawn apart for speed: one tint along one texel row (sprites, labels and nine-slice
// pieces that are not turned), the row's weights worked out once; same results as shadeSpan's.
// kWhite: the tint is opaque white; kOneRow: the span runs along a texel row, the row below has no
// weight; kMasked: clip masks limit the span; kInside: every position has a texel on its right, so
// nothing is clamped. tx is the texel position of pixel x0.
template <bool kWhite, bool kOneRow, bool kMasked, bool kInside>
void shadeRowSpan(const Target& t, const SpanShader& s, int y, int x0, int x1, int64_t tx) {
    const Texels& tex = *s.texels;
    const Between rows = betweenAt(s.startY, tex.maxY, tex.height);
    const size_t stride = static_cast<size_t>(tex.width) * 4;
    const uint8_t* top = tex.pixels + rows.near * stride;
    const uint8_t* bottom = tex.pixels + rows.far * stride;
    const uint32_t wy = kWeightOne - rows.weight;
    const uint64_t mul[3] = {s.opaqueMul[0], s.opaqueMul[1], s.opaqueMul[2]};
    const bool opaqueTint = kWhite || s.opaqueTint;  // a white tint is an opaque one
    size_t index = static_cast<size_t>(y) * t.width + x0;
    auto pixel = [&](int x, size_t index, int64_t tx) {
        if (kMasked && !visibleThrough(t, index)) return;
        uint8_t* p = t.pixels + index * 4;
        Between across;
        if constexpr (kInside) {
            across.near = static_cast<int>(tx >> kStepBits);
            across.far = across.near + 1;
            across.weight = static_cast<uint32_t>(tx >> (kStepBits - kWeightBits)) & (kWeightOne - 1);
        } else {
            across = betweenAt(tx, tex.maxX, tex.width);
        }
        const uint32_t q00 = loadPixel(top + across.near * 4), q10 = loadPixel(top + across.far * 4);
        const uint32_t q01 = kOneRow ? q00 : loadPixel(bottom + across.near * 4);
        const uint32_t q11 = kOneRow ? q10 : loadPixel(bottom + across.far * 4);
        if (opaqueTint && (q00 & q10 & q01 & q11) >> 24 == 0xff) {
            // Opaque texels under an opaque tint (most of every screen): plain bilinear color.
            if constexpr (kWhite) {
                storePixel(p, kOneRow ? opaqueLinear(q00, q10, across.weight)
                                      : opaqueBilinear(q00, q10, q01, q11, across.weight, rows.weight));
                return;
            }
            const uint32_t wx = kWeightOne - across.weight;
            uint32_t out = 0xff000000u;
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t upper =
                    channel(q00, ch) * wx + channel(q10, ch) * across.weight;  // <= 255 * 2^12
                uint64_t v;
                if constexpr (kOneRow) {
                    v = (upper * mul[ch] + (1ull << (kOpaqueMulShift - kWeightBits - 1))) >>
                        (kOpaqueMulShift - kWeightBits);
                } else {
                    const uint32_t c =
                        upper * wy + (channel(q01, ch) * wx + channel(q11, ch) * across.weight) * rows.weight;
                    v = (c * mul[ch] + (1ull << (kOpaqueMulShift - 1))) >> kOpaqueMulShift;
                }
                out |= static_cast<uint32_t>(v) << (8 * ch);
            }
            storePixel(p, out);
            return;
        }
        if (p[3] != 255) {
            exactPixel(t, s, x, index, tx, s.startY);
            return;
        }
        if (!kWhite && (q00 & q10 & q01 & q11) >> 24 == 0xff) {
            // Opaque texels under a translucent tint: the alpha sum is 255 * 2^24, so the sample's
            // alpha is the span's and its color sums need no alpha weights. Same result as below.
            const uint32_t wx = kWeightOne - across.weight;
            Source src;
            src.alpha = s.opaqueTexelAlpha;
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t upper = channel(q00, ch) * wx + channel(q10, ch) * across.weight;
                const uint32_t c =
                    kOneRow ? upper << kWeightBits
                            : upper * wy +
                                  (channel(q01, ch) * wx + channel(q11, ch) * across.weight) * rows.weight;
                src.color[ch] = static_cast<uint32_t>(
                    (c * s.opaqueTexelMul[ch] + (1ull << (kColorMulShift - 1))) >> kColorMulShift);
            }
            if (src.alpha != 0) blendOpaque(p, src);
            return;
        }
        const RowSum upper = rowSum(top, across);
        uint32_t rawAlpha;
        uint64_t rawColor[3];
        if (kOneRow) {
            if (upper.alpha == 0) return;
            rawAlpha = upper.alpha << kWeightBits;
            for (int ch = 0; ch < 3; ++ch)
                rawColor[ch] = static_cast<uint64_t>(upper.color[ch]) << kWeightBits;
        } else if (!columnSum(upper, rowSum(bottom, across), rows.weight, rawAlpha, rawColor)) {
            return;
        }
        const Source src = tinted(s.tint, rawAlpha, rawColor);
        if (src.alpha != 0) blendOpaque(p, src);
    };
    int x = x0;
    if constexpr (kInside && !kMasked) {
        const WideTint tint = kWhite         ? WideTint::white
                              : s.opaqueTint ? WideTint::opaque
                                             : WideTint::translucent;
        if (const WideRun wide = t.vectorSpans && x1 - x0 >= 3 ? wideRunFor(tint, kOneRow) : nullptr) {
            auto one = [&](int at) { pixel(x0 + at, index + at, tx + s.stepX * at); };
            WideSpan span{top,
                          bottom,
                          tex.pixels + stride * tex.height,
                          rows.weight,
                          s.stepX,
                          {},
                          kAlphaOne - std::min(s.opaqueTexelAlpha, kAlphaOne),
                          [](void* context, int at) { (*static_cast<decltype(one)*>(context))(at); },
                          &one};
            for (int ch = 0; ch < 3; ++ch) {
                span.mul[ch] =
                    static_cast<uint32_t>(tint == WideTint::opaque ? s.opaqueMul[ch] : s.opaqueTexelMul[ch]);
            }
            const int done = wide(span, t.pixels + index * 4, x1 - x0 + 1, tx);
            x += done;
            index += done;
            tx += s.stepX * done;
        }
    }
    for (; x <= x1; ++x, ++index, tx += s.stepX) pixel(x, index, tx);
}

// The pixels [first, last] of a span of n whose texel positions (start + i * step) lie in [0, most].
void insideRange(int64_t start, int64_t step, int n, int64_t most, int& first, int& last) {
    first = 0;
    last = n - 1;
    if (most < 0) {
        last = -1;
    } else if (step == 0) {
        if (start < 0 || start > most) last = -1;
    } else if (step > 0) {
        if (start < 0) first = static_cast<int>(std::min<int64_t>(n, (-start + step - 1) / step));
        last = start > most ? -1 : static_cast<int>(std::min<int64_t>(n - 1, (most - start) / step));
    } else {
        if (start > most) first = static_cast<int>(std::min<int64_t>(n, (start - most - step - 1) / -step));
        last = start < 0 ? -1 : static_cast<int>(std::min<int64_t>(n - 1, start / -step));
    }
}

// Calls draw(a, b) for the parts of [from, to] that are drawn now: within the region's columns and
// outside the row's hole.
template <class Draw>
inline void visibleParts(const Target& t, int from, int to, Draw&& draw) {
    const int a = std::max(from, t.clipX0), b = std::min(to, t.clipX1);
    if (a > b) return;
    if (t.holeX0 > t.holeX1 || t.holeX1 < a || t.holeX0 > b) {
        draw(a, b);
        return;
    }
    if (a < t.holeX0) draw(a, t.holeX0 - 1);
    if (t.holeX1 < b) draw(t.holeX1 + 1, b);
}

// Picks the span loop made for this span's case; the part of the span with a texel right of every
// position gets the loop without clamping.
void shadeRowSpanFor(const Target& t, const SpanShader& s, int y, int x0, int x1) {
    const bool oneRow = betweenAt(s.startY, s.texels->maxY, s.texels->height).weight == 0;
    using Loop = void (*)(const Target&, const SpanShader&, int, int, int, int64_t);
    static constexpr Loop kLoops[16] = {
        shadeRowSpan<false, false, false, false>, shadeRowSpan<false, false, false, true>,
        shadeRowSpan<false, false, true, false>,  shadeRowSpan<false, false, true, true>,
        shadeRowSpan<false, true, false, false>,  shadeRowSpan<false, true, false, true>,
        shadeRowSpan<false, true, true, false>,   shadeRowSpan<false, true, true, true>,
        shadeRowSpan<true, false, false, false>,  shadeRowSpan<true, false, false, true>,
        shadeRowSpan<true, false, true, false>,   shadeRowSpan<true, false, true, true>,
        shadeRowSpan<true, true, false, false>,   shadeRowSpan<true, true, false, true>,
        shadeRowSpan<true, true, true, false>,    shadeRowSpan<true, true, true, true>};
    const int loop = (s.whiteTint ? 8 : 0) + (oneRow ? 4 : 0) + (t.maskCount ? 2 : 0);
    // Each piece is cut to the columns drawn now; a pixel keeps the loop and texel position it has
    // in the whole span, so a region redrawn alone matches the whole image.
    auto run = [&](Loop l, int from, int to, int64_t tx) {
        visibleParts(t, from, to, [&](int a, int b) { l(t, s, y, a, b, tx + s.stepX * (a - from)); });
    };
    int first, last;
    insideRange(s.startX, s.stepX, x1 - x0 + 1, s.texels->maxX - (int64_t{1} << kStepBits), first, last);
    if (first > last) {
        run(kLoops[loop], x0, x1, s.startX);
        return;
    }
    if (first > 0) run(kLoops[loop], x0, x0 + first - 1, s.startX);
    run(kLoops[loop + 1], x0 + first, x0 + last, s.startX + s.stepX * first);
    if (x0 + last < x1) run(kLoops[loop], x0 + last + 1, x1, s.startX + s.stepX * (last + 1));
}

// Pixels [from, to] of the span that starts at x0, every case, pixel by pixel.
void shadeRun(const Target& t, const SpanShader& s, int y, int x0, int from, int to) {
    size_t index = static_cast<size_t>(y) * t.width + from;
    int64_t tx = s.startX + s.stepX * (from - x0), ty = s.startY + s.stepY * (from - x0);
    for (int x = from; x <= to; ++x, ++index, tx += s.stepX, ty += s.stepY) {
        if (t.building) {
            exactPixel(t, s, x, index, tx, ty);
            continue;
        }
        if (t.maskCount && !visibleThrough(t, index)) continue;
        uint8_t* p = t.pixels + index * 4;
        if (p[3] != 255) {
            exactPixel(t, s, x, index, tx, ty);
            continue;
        }
        Source src;
        if (s.texels) {
            uint32_t rawAlpha;
            uint64_t rawColor[3];
            if (!sampleRaw(*s.texels, tx, ty, rawAlpha, rawColor)) continue;
            if (s.tintPlanes) {
                double c[4];
                tintAt(s, x, c);
                src = tinted(tintOf(c[0], c[1], c[2], c[3]), rawAlpha, rawColor);
            } else {
                src = tinted(s.tint, rawAlpha, rawColor);
            }
        } else if (s.tintPlanes) {
            double c[4];
            tintAt(s, x, c);
            src = flatSource(c[0], c[1], c[2], c[3]);
        } else {
            src = s.flat;
        }
        if (src.alpha == 0) continue;
        blendOpaque(p, src);
    }
}

void shadeSpan(const Target& t, const SpanShader& s, int y, int x0, int x1) {
    if (s.texels && !s.tintPlanes && s.stepY == 0 && !t.building) {
        shadeRowSpanFor(t, s, y, x0, x1);
        return;
    }
    visibleParts(t, x0, x1, [&](int a, int b) { shadeRun(t, s, y, x0, a, b); });
}

// Of the two directions of an edge, the one that owns the pixel centres lying on it.
bool ownsEdge(const Vec2& from, const Vec2& to) {
    const float dy = to.y - from.y;
    return dy > 0 || (dy == 0 && to.x - from.x > 0);
}

// The coverage rule of a triangle (counter-clockwise in image space): a pixel is in when its centre is
// inside or on an edge the triangle owns. Spans are found from the edges' planes, and their ends
// settled with this exact test, so every triangle covers the same pixels whatever the walk.
struct Coverage {
    Vec2 a, b, c;
    bool ownsBc, ownsCa, ownsAb;
    bool covers(int x, float py) const {
        const float pxf = x + 0.5f;
        const float e0 = (b.x - pxf) * (c.y - py) - (b.y - py) * (c.x - pxf);
        const float e1 = (c.x - pxf) * (a.y - py) - (c.y - py) * (a.x - pxf);
        const float e2 = (a.x - pxf) * (b.y - py) - (a.y - py) * (b.x - pxf);
        if (e0 < 0 || e1 < 0 || e2 < 0) return false;
        return !((e0 == 0 && !ownsBc) || (e1 == 0 && !ownsCa) || (e2 == 0 && !ownsAb));
    }
};

// Narrows [lo, hi] for a row by an edge from p to q: the pixel centres where its edge function is >= 0.
void clipByEdge(const Vec2& p, const Vec2& q, double py, double& lo, double& hi) {
    const double k = static_cast<double>(p.y) - q.y;
    const double c0 = static_cast<double>(p.x) * (q.y - py) - (p.y - py) * static_cast<double>(q.x);
    if (k > 0) {
        lo = std::max(lo, -c0 / k);
    } else if (k < 0) {
        hi = std::min(hi, -c0 / k);
    } else if (c0 < 0) {
        hi = -1e30;
    }
}

// Design space (y up) to image pixels (y down).
inline Vec2 toPixels(const Vec2& p, float scale, float designHeight) {
    return Vec2(p.x * scale, (designHeight - p.y) * scale);
}

// The pixels a triangle can reach: its bounding box widened to whole pixels, within the image.
struct PixelBox {
    int x0, y0, x1, y1;
};

PixelBox pixelBoxOf(const Vec2& a, const Vec2& b, const Vec2& c, int width, int height) {
    return {std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x})))),
            std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y})))),
            std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x})))),
            std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))))};
}

inline uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// A quick hash to tell calls apart before comparing them byte for byte.
uint64_t hashBytes(const void* data, size_t size, uint64_t seed) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = seed * 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return mix(h ^ size);
}

}  // namespace

SoftwareRenderer::SoftwareRenderer(float scale) : requestedScale_(scale) {}

void SoftwareRenderer::beginFrame(const Size& designSize) {
    if (deferred_) endFrame();  // a frame left unfinished still shows
    scale_ = requestedScale_ > 0 ? requestedScale_ : Director::getInstance()->getContentScaleFactor();
    if (scale_ <= 0) scale_ = 1;
    width_ = std::clamp(static_cast<int>(std::lround(designSize.width * scale_)), 0, kMaxSide);
    height_ = std::clamp(static_cast<int>(std::lround(designSize.height * scale_)), 0, kMaxSide);
    designHeight_ = designSize.height;
    maskDepth_ = 0;
    frame_.commands.clear();
    frame_.vertices.clear();
    frame_.width = width_;
    frame_.height = height_;
    frame_.scale = scale_;
    frame_.designHeight = designHeight_;
    frame_.clear = clear_;
    frame_.finished = false;
    region_ = Box{0, 0, width_ - 1, height_ - 1};
    const Frame& p = previous_;
    // After a finished frame this one is drawn at endFrame, where every call is known: what it changed,
    // and what later opaque pictures cover.
    deferred_ = p.finished;
    sameImage_ = p.width == width_ && p.height == height_ && p.scale == scale_ &&
                 p.designHeight == designHeight_ && p.clear == clear_;
    recordedMaskDepth_ = 0;
    pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
    if (deferred_) return;
    previous_ = Frame{};
    clearBox(region_, Box{});
}

void SoftwareRenderer::endFrame() {
    if (deferred_) {
        deferred_ = false;
        redrawnPixels_ = 0;
        const std::vector<Box> boxes = changedOnly_ && sameImage_
                                           ? changedBoxes()
                                           : std::vector<Box>{Box{0, 0, width_ - 1, height_ - 1}};
        for (const Box& box : boxes) {
            region_ = box;
            // What a picture covers whatever lies below need not be cleared first: the largest such part.
            Box covered;
            for (const Command& c : frame_.commands) {
                const Box part = meet(c.cover, box);
                if (part.area() > covered.area()) covered = part;
            }
            clearBox(box, covered);
            replay(box);
            redrawnPixels_ += box.area();
        }
        region_ = Box{0, 0, width_ - 1, height_ - 1};
    } else {
        redrawnPixels_ = static_cast<size_t>(width_) * height_;
    }
    frame_.finished = true;
    std::swap(previous_, frame_);
}

void SoftwareRenderer::clearBox(const Box& box, const Box& keep) {
    if (box.empty()) return;
    const uint8_t clear[4] = {clear_.r, clear_.g, clear_.b, clear_.a};
    uint32_t word;
    std::memcpy(&word, clear, 4);
    // One row of the clear color, copied into each row's part outside `keep`.
    const std::vector<uint32_t> row(static_cast<size_t>(box.x1 - box.x0 + 1), word);
    auto fill = [&](int y, int x0, int x1) {
        if (x0 <= x1) {
            std::memcpy(&pixels_[(static_cast<size_t>(y) * width_ + x0) * 4], row.data(),
                        static_cast<size_t>(x1 - x0 + 1) * 4);
        }
    };
    for (int y = box.y0; y <= box.y1; ++y) {
        if (keep.empty() || y < keep.y0 || y > keep.y1) {
            fill(y, box.x0, box.x1);
        } else {
            fill(y, box.x0, std::min(box.x1, keep.x0 - 1));
            fill(y, std::max(box.x0, keep.x1 + 1), box.x1);
        }
    }
}

void SoftwareRenderer::record(Command::Kind kind, Texture2D* texture, const Vertex* v, size_t count,
                              float threshold, bool inverted) {
    Command c;
    c.kind = kind;
    c.texture = texture;
    c.first = frame_.vertices.size();
    c.count = count;
    c.threshold = threshold;
    c.inverted = inverted;
    frame_.vertices.insert(frame_.vertices.end(), v, v + count);
    uint64_t h = hashBytes(v, count * sizeof(Vertex), static_cast<uint64_t>(kind) + 1);
    h = mix(h ^ reinterpret_cast<uintptr_t>(texture));
    uint32_t bits;
    std::memcpy(&bits, &threshold, 4);
    c.hash = mix(h ^ (uint64_t{bits} << 1) ^ (inverted ? 1 : 0));
    for (size_t i = 0; i + 2 < count; i += 3) {
        const Box b = boxOf(v[i], v[i + 1], v[i + 2]);
        if (b.empty()) continue;
        if (c.box.empty()) {
            c.box = b;
        } else {
            c.box = Box{std::min(c.box.x0, b.x0), std::min(c.box.y0, b.y0), std::max(c.box.x1, b.x1),
                        std::max(c.box.y1, b.y1)};
        }
    }
    if (kind == Command::Kind::beginMask) ++recordedMaskDepth_;
    if (kind == Command::Kind::popClip && recordedMaskDepth_ > 0) --recordedMaskDepth_;
    if (kind == Command::Kind::triangles && recordedMaskDepth_ == 0) c.cover = coverOf(texture, v, count);
    frame_.commands.push_back(std::move(c));
}

SoftwareRenderer::Box SoftwareRenderer::coverOf(Texture2D* texture, const Vertex* v, size_t count) {
    // One quad (as drawQuad makes it), opaque tint, not turned: its texels vary across with x alone and
    // down with y alone.
    if (!texture || count != 6) return {};
    for (size_t i = 0; i < 6; ++i) {
        if (!(v[i].color == v[0].color)) return {};
    }
    if (v[0].color.a != 255) return {};
    Vec2 px[6];
    for (size_t i = 0; i < 6; ++i) px[i] = toPixels(v[i].pos, scale_, designHeight_);
    float left = px[0].x, right = px[0].x, top = px[0].y, bottom = px[0].y;
    for (const Vec2& p : px) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
    bool seen[4] = {false, false, false, false};
    auto take = [](bool& seenIt, float& value, float now) {
        if (seenIt && value != now) return false;
        seenIt = true;
        value = now;
        return true;
    };
    for (size_t i = 0; i < 6; ++i) {
        const bool atLeft = px[i].x == left, atTop = px[i].y == top;
        if (!atLeft && px[i].x != right) return {};
        if (!atTop && px[i].y != bottom) return {};
        if (!take(seen[atLeft ? 0 : 1], atLeft ? uLeft : uRight, v[i].uv.x)) return {};
        if (!take(seen[atTop ? 2 : 3], atTop ? vTop : vBottom, v[i].uv.y)) return {};
    }
    if (!(seen[0] && seen[1] && seen[2] && seen[3]) || right - left < 8 || bottom - top < 8) return {};
    const int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    if (w < 2 || h < 2) return {};
    // Texel positions at the quad's edges (centres on whole numbers), and the texels samples can touch.
    const double tl = uLeft * w - 0.5, tr = uRight * w - 0.5, tt = vTop * h - 0.5, tb = vBottom * h - 0.5;
    auto texelRange = [](double a, double b, int size, int& lo, int& hi) {
        lo = std::clamp(static_cast<int>(std::floor(std::min(a, b))), 0, size - 1);
        hi = std::clamp(static_cast<int>(std::floor(std::max(a, b))) + 1, 0, size - 1);
    };
    Box texels;
    texelRange(tl, tr, w, texels.x0, texels.x1);
    texelRange(tt, tb, h, texels.y0, texels.y1);
    const int inset = opaqueInset(texture, texels);
    if (inset < 0) return {};
    // Pixel centres whose samples stay within the opaque texels, one pixel in from each side more for
    // rounding, and within the quad.
    auto pixelRange = [](double from, double to, double tFrom, double tTo, double lo, double hi, int& first,
                         int& last) {
        // t(c) = tFrom + (c - from) * k along the axis; wanted lo <= t(c) and t(c) + 1 <= hi.
        const double k = (tTo - tFrom) / (to - from);
        double a = from, b = to;
        if (k > 0) {
            a = std::max(a, from + (lo - tFrom) / k);
            b = std::min(b, from + (hi - 1 - tFrom) / k);
        } else if (k < 0) {
            a = std::max(a, from + (hi - 1 - tFrom) / k);
            b = std::min(b, from + (lo - tFrom) / k);
        } else if (tFrom < lo || tFrom + 1 > hi) {
            b = a - 1;
        }
        first = static_cast<int>(std::ceil(a - 0.5)) + 1;
        last = static_cast<int>(std::floor(b - 0.5)) - 1;
    };
    Box cover;
    pixelRange(left, right, tl, tr, texels.x0 + inset, texels.x1 - inset, cover.x0, cover.x1);
    pixelRange(top, bottom, tt, tb, texels.y0 + inset, texels.y1 - inset, cover.y0, cover.y1);
    cover = Box{std::max(cover.x0, 0), std::max(cover.y0, 0), std::min(cover.x1, width_ - 1),
                std::min(cover.y1, height_ - 1)};
    return cover.empty() ? Box{} : cover;
}

int SoftwareRenderer::opaqueInset(Texture2D* texture, const Box& texels) {
    const OpaqueKey key{texture, texels.x0, texels.y0, texels.x1, texels.y1};
    if (auto it = opaqueInsets_.find(key); it != opaqueInsets_.end()) return it->second.second;
    const std::vector<uint8_t>& px = texture->getPixels();
    const int w = texture->getPixelsWide();
    int inset = -1;
    if (px.size() >= static_cast<size_t>(w) * texture->getPixelsHigh() * 4) {
        // Rounded corners and soft edges: the least inset inside which every texel is opaque (an inset
        // that is opaque stays so deeper in), up to a quarter of the rectangle.
        auto opaqueWithin = [&](int in) {
            for (int y = texels.y0 + in; y <= texels.y1 - in; ++y) {
                const uint8_t* row = &px[(static_cast<size_t>(y) * w) * 4];
                for (int x = texels.x0 + in; x <= texels.x1 - in; ++x) {
                    if (row[x * 4 + 3] != 255) return false;
                }
            }
            return true;
        };
        int lo = 0, hi = std::min(texels.x1 - texels.x0, texels.y1 - texels.y0) / 4;
        if (hi > 0 && opaqueWithin(hi)) {
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (opaqueWithin(mid)) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            inset = lo;
        }
    }
    if (opaqueInsets_.size() > 4096) opaqueInsets_.clear();
    opaqueInsets_.emplace(key, std::make_pair(RefPtr<Texture2D>(texture), inset));
    return inset;
}

SoftwareRenderer::Box SoftwareRenderer::boxOf(const Vertex& a, const Vertex& b, const Vertex& c) const {
    const PixelBox b2 =
        pixelBoxOf(toPixels(a.pos, scale_, designHeight_), toPixels(b.pos, scale_, designHeight_),
                   toPixels(c.pos, scale_, designHeight_), width_, height_);
    return Box{b2.x0, b2.y0, b2.x1, b2.y1};
}

bool SoftwareRenderer::same(const Command& a, const Frame& fa, const Command& b, const Frame& fb) const {
    return a.hash == b.hash && a.kind == b.kind && a.texture == b.texture && a.count == b.count &&
           a.threshold == b.threshold && a.inverted == b.inverted &&
           std::memcmp(fa.vertices.data() + a.first, fb.vertices.data() + b.first,
                       a.count * sizeof(Vertex)) == 0;
}

std::vector<SoftwareRenderer::Box> SoftwareRenderer::changedBoxes() const {
    const Box whole{0, 0, width_ - 1, height_ - 1};
    const std::vector<Command>& was = previous_.commands;
    const std::vector<Command>& now = frame_.commands;
    std::vector<Box> boxes;
    // Any call without a twin changes the pixels it reaches. A clip that came or went changes what
    // every later draw may reach: everything is drawn again.
    bool everything = false;
    auto unmatched = [&](const Command& c) {
        if (c.kind != Command::Kind::triangles) everything = true;
        if (!c.box.empty()) boxes.push_back(c.box);
    };
    // Twins in order: a call that matches goes on, otherwise the nearest of a few calls ahead on
    // either side that matches marks the ones skipped as changed (a node added or removed), and
    // failing both the pair is a change in place (a piece that moved, a label with a new text).
    constexpr size_t kLookAhead = 24;
    size_t i = 0, j = 0;
    while (i < was.size() && j < now.size() && !everything) {
        if (same(was[i], previous_, now[j], frame_)) {
            ++i;
            ++j;
            continue;
        }
        size_t added = 0, removed = 0;
        for (size_t k = 1; k <= kLookAhead && j + k < now.size() && !added; ++k) {
            if (same(was[i], previous_, now[j + k], frame_)) added = k;
        }
        for (size_t k = 1; k <= kLookAhead && i + k < was.size() && !removed; ++k) {
            if (same(was[i + k], previous_, now[j], frame_)) removed = k;
        }
        if (added && (!removed || added <= removed)) {
            for (size_t k = 0; k < added; ++k) unmatched(now[j + k]);
            j += added;
        } else if (removed) {
            for (size_t k = 0; k < removed; ++k) unmatched(was[i + k]);
            i += removed;
        } else {
            unmatched(was[i++]);
            unmatched(now[j++]);
        }
    }
    for (; i < was.size(); ++i) unmatched(was[i]);
    for (; j < now.size(); ++j) unmatched(now[j]);
    if (everything) return {whole};
    if (boxes.empty()) return {};
    // Few boxes that do not overlap: overlapping or close ones are joined, and past a few dozen the
    // whole lot becomes the box around them. Redrawing most of the image piecewise costs more than
    // redrawing it whole.
    constexpr size_t kMostBoxes = 32;
    constexpr int kNear = 8;
    auto join = [](const Box& a, const Box& b) {
        return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    };
    if (boxes.size() > kMostBoxes) {
        Box all = boxes.front();
        for (const Box& b : boxes) all = join(all, b);
        boxes = {all};
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t a = 0; a < boxes.size() && !joined; ++a) {
            for (size_t b = a + 1; b < boxes.size() && !joined; ++b) {
                const Box& p = boxes[a];
                const Box& q = boxes[b];
                if (p.x0 <= q.x1 + kNear && q.x0 <= p.x1 + kNear && p.y0 <= q.y1 + kNear &&
                    q.y0 <= p.y1 + kNear) {
                    boxes[a] = join(p, q);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(b));
                    joined = true;
                }
            }
        }
    }
    size_t area = 0;
    for (const Box& b : boxes) area += b.area();
    if (area * 10 > whole.area() * 6) return {whole};
    return boxes;
}

void SoftwareRenderer::replay(const Box& region) {
    // The calls that cover part of the region whatever lies below, by position.
    std::vector<std::pair<size_t, Box>> covers;
    for (size_t i = 0; i < frame_.commands.size(); ++i) {
        const Box c = meet(frame_.commands[i].cover, region);
        if (!c.empty()) covers.emplace_back(i, c);
    }
    maskDepth_ = 0;
    for (size_t i = 0; i < frame_.commands.size(); ++i) {
        const Command& c = frame_.commands[i];
        switch (c.kind) {
            case Command::Kind::triangles: {
                const Box reach = meet(c.box, region);
                if (c.box.empty() || reach.empty()) break;
                // What a later opaque picture covers need not be drawn: the largest such part.
                hole_ = Box{};
                for (auto it = std::upper_bound(covers.begin(), covers.end(), i,
                                                [](size_t at, const auto&cover) { return at < cover.first; });
                     it != covers.end(); ++it) {
                    const Box part = meet(it->second, reach);
                    if (part.area() > hole_.area()) hole_ = part;
                }
                drawNow(c.texture.get(), frame_.vertices.data() + c.first, c.count);
                hole_ = Box{};
                break;
            }
            case Command::Kind::beginMask:
                beginMaskNow(c.threshold, c.inverted);
                break;
            case Command::Kind::endMask:
                if (maskDepth_ > 0) masks_[maskDepth_ - 1].building = false;
                break;
            case Command::Kind::popClip:
                if (maskDepth_ > 0) --maskDepth_;
                break;
        }
    }
    maskDepth_ = 0;
}

void SoftwareRenderer::drawTriangles(Texture2D* texture, const Vertex* v, size_t count) {
    record(Command::Kind::triangles, texture, v, count, 0, false);
    if (!deferred_) drawNow(texture, v, count);
}

void SoftwareRenderer::drawNow(Texture2D* texture, const Vertex* v, size_t count) {
    if (width_ == 0 || height_ == 0) return;
    // The masks that limit drawing now (a mask still being built limits nothing yet).
    activeMasks_.clear();
    for (size_t i = 0; i < maskDepth_; ++i) {
        if (!masks_[i].building) activeMasks_.push_back(masks_[i].bits.data());
    }
    for (size_t i = 0; i + 2 < count; i += 3) rasterize(texture, v[i], v[i + 1], v[i + 2]);
}

void SoftwareRenderer::rasterize(Texture2D* texture, const Vertex& va, const Vertex& vb, const Vertex& vc) {
    Texels texels{};
    if (texture) {
        const std::vector<uint8_t>& px = texture->getPixels();
        texels.width = texture->getPixelsWide();
        texels.height = texture->getPixelsHigh();
        if (px.size() < static_cast<size_t>(texels.width) * texels.height * 4 || texels.width == 0 ||
            texels.height == 0) {
            // Known size but no pixels (headless without an image decoder): draw nothing.
            return;
        }
        texels.pixels = px.data();
        texels.maxX = static_cast<int64_t>(texels.width - 1) << kStepBits;
        texels.maxY = static_cast<int64_t>(texels.height - 1) << kStepBits;
    }
    const Vec2 a = toPixels(va.pos, scale_, designHeight_), b = toPixels(vb.pos, scale_, designHeight_),
               c = toPixels(vc.pos, scale_, designHeight_);
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 1e-8f) return;
    // One winding for every triangle, so an edge shared by two is walked in opposite directions.
    if (area < 0) {
        rasterize(texture, va, vc, vb);
        return;
    }
    const Coverage cover{a, b, c, ownsEdge(b, c), ownsEdge(c, a), ownsEdge(a, b)};
    const PixelBox box = pixelBoxOf(a, b, c, width_, height_);
    const int minX = box.x0, maxX = box.x1, minY = box.y0, maxY = box.y1;
    if (minX > maxX || minY > maxY) return;
    // Spans start where the whole triangle's would; only the rows and columns outside the region
    // being drawn are left out.
    if (maxX < region_.x0 || minX > region_.x1) return;
    const int fromY = std::max(minY, region_.y0), toY = std::min(maxY, region_.y1);
    if (fromY > toY) return;

    const bool flatTint = va.color == vb.color && va.color == vc.color;
    Plane tintPlanes[4];
    if (!flatTint) {
        const uint8_t Color4B::*channels[4] = {&Color4B::r, &Color4B::g, &Color4B::b, &Color4B::a};
        for (int ch = 0; ch < 4; ++ch) {
            tintPlanes[ch] = planeOf(a, b, c, area, va.color.*channels[ch], vb.color.*channels[ch],
                                     vc.color.*channels[ch]);
        }
    }
    Plane texX, texY;
    if (texture) {
        // Texel space, centres on whole numbers.
        texX = planeOf(a, b, c, area, va.uv.x * texels.width - 0.5, vb.uv.x * texels.width - 0.5,
                       vc.uv.x * texels.width - 0.5);
        texY = planeOf(a, b, c, area, va.uv.y * texels.height - 0.5, vb.uv.y * texels.height - 0.5,
                       vc.uv.y * texels.height - 0.5);
    }
    Target target{pixels_.data(),
                  width_,
                  activeMasks_.data(),
                  activeMasks_.size(),
                  nullptr,
                  0,
                  0,
                  region_.x0,
                  region_.x1,
                  0,
                  -1,
                  vectorSpans_};
    if (maskDepth_ > 0 && masks_[maskDepth_ - 1].building) {
        Mask& m = masks_[maskDepth_ - 1];
        target.building = m.bits.data();
        target.threshold = m.threshold;
        target.buildValue = m.inverted ? 0 : 1;
    }
    SpanShader shader;
    shader.texels = texture ? &texels : nullptr;
    shader.tint = tintOf(va.color.r, va.color.g, va.color.b, va.color.a);
    shader.flat = flatSource(va.color.r, va.color.g, va.color.b, va.color.a);
    shader.tintPlanes = flatTint ? nullptr : tintPlanes;
    shader.flatTint[0] = va.color.r / 255.0f;
    shader.flatTint[1] = va.color.g / 255.0f;
    shader.flatTint[2] = va.color.b / 255.0f;
    shader.flatTint[3] = va.color.a / 255.0f;
    shader.opaqueTint = flatTint && va.color.a == 255;
    shader.whiteTint = shader.opaqueTint && va.color.r == 255 && va.color.g == 255 && va.color.b == 255;
    // Opaque texels' raw alpha sum is 255 * 2^24 and their raw color sums 255 times the plain ones.
    shader.opaqueTexelAlpha = static_cast<uint32_t>(
        ((uint64_t{255} << (2 * kWeightBits)) * shader.tint.alphaMul + (1ull << (kAlphaMulShift - 1))) >>
        kAlphaMulShift);
    for (int ch = 0; ch < 3; ++ch) shader.opaqueTexelMul[ch] = 255 * shader.tint.colorMul[ch];
    for (int ch = 0; ch < 3; ++ch) {
        const uint8_t c = ch == 0 ? va.color.r : ch == 1 ? va.color.g : va.color.b;
        shader.opaqueMul[ch] = static_cast<uint64_t>(std::llround(c * 65536.0 / 255.0));
    }
    shader.stepX = std::llround(texX.dx * kStepOne);
    shader.stepY = std::llround(texY.dx * kStepOne);

    // A mask being built is not pixels: nothing covers it.
    const Box hole = target.building ? Box{} : hole_;
    for (int y = fromY; y <= toY; ++y) {
        const bool inHole = y >= hole.y0 && y <= hole.y1;
        target.holeX0 = inHole ? hole.x0 : 0;
        target.holeX1 = inHole ? hole.x1 : -1;
        const float py = y + 0.5f;
        double lo = -1e30, hi = 1e30;
        clipByEdge(b, c, py, lo, hi);
        clipByEdge(c, a, py, lo, hi);
        clipByEdge(a, b, py, lo, hi);
        if (hi < lo - 2) continue;
        // Pixel x covers centre x + 0.5; one pixel of slack each side, then the exact test settles it.
        int x0 = std::max(minX, static_cast<int>(std::max(-1e9, std::ceil(lo - 0.5))) - 1);
        int x1 = std::min(maxX, static_cast<int>(std::min(1e9, std::floor(hi - 0.5))) + 1);
        while (x0 <= x1 && !cover.covers(x0, py)) ++x0;
        while (x1 >= x0 && !cover.covers(x1, py)) --x1;
        if (x0 > x1) continue;
        const double cx = x0 + 0.5;
        shader.startX = std::llround(texX.at(cx, py) * kStepOne);
        shader.startY = std::llround(texY.at(cx, py) * kStepOne);
        shader.py = py;
        shadeSpan(target, shader, y, x0, x1);
    }
}

void SoftwareRenderer::beginClipMask(float alphaThreshold, bool inverted) {
    record(Command::Kind::beginMask, nullptr, nullptr, 0, alphaThreshold, inverted);
    if (!deferred_) beginMaskNow(alphaThreshold, inverted);
}

void SoftwareRenderer::beginMaskNow(float alphaThreshold, bool inverted) {
    // Masks keep their storage from frame to frame; only the depth in use changes. Only the region
    // being drawn is read, so only it is reset.
    if (masks_.size() <= maskDepth_) masks_.emplace_back();
    Mask& m = masks_[maskDepth_++];
    const size_t count = static_cast<size_t>(width_) * height_;
    if (m.bits.size() != count) m.bits.assign(count, 0);
    if (!region_.empty()) {
        for (int y = region_.y0; y <= region_.y1; ++y) {
            std::memset(&m.bits[static_cast<size_t>(y) * width_ + region_.x0], inverted ? 1 : 0,
                        static_cast<size_t>(region_.x1 - region_.x0 + 1));
        }
    }
    m.threshold = std::clamp(alphaThreshold, 0.0f, 1.0f) * 255.0f;
    m.inverted = inverted;
    m.building = true;
}

void SoftwareRenderer::endClipMask() {
    record(Command::Kind::endMask, nullptr, nullptr, 0, 0, false);
    if (!deferred_ && maskDepth_ > 0) masks_[maskDepth_ - 1].building = false;
}

void SoftwareRenderer::popClip() {
    record(Command::Kind::popClip, nullptr, nullptr, 0, 0, false);
    if (!deferred_ && maskDepth_ > 0) --maskDepth_;
}

Color4B SoftwareRenderer::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

Color4B SoftwareRenderer::pixelAtPoint(const Vec2& p) const {
    return pixelAt(static_cast<int>(std::floor(p.x * scale_)),
                   static_cast<int>(std::floor((designHeight_ - p.y) * scale_)));
}

bool SoftwareRenderer::writePng(const std::string& path) const {
    return writeRgbaPng(path, width_, height_, pixels_);
}

bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        ENGINE_LOGE("writePng: nothing to write to %s", path.c_str());
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ENGINE_LOGE("writePng: cannot open %s for writing", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        ENGINE_LOGE("writePng: libpng failed on %s", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * width * 4]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace engine
