// The descriptor reader: what it accepts, and a clear reason for everything it refuses.
#include <gtest/gtest.h>

#include <string>

#include "engine/label_bmfont.h"

using namespace engine;

namespace {

// A descriptor with one glyph; the parts are replaced by the cases below.
std::string descriptor(const std::string& head, const std::string& glyph, const std::string& tail = "") {
    // Only the comma after the head is added here. A tail must therefore bring its own leading
    // comma, and several glyphs need commas between them. An empty glyph gives an empty array.
    return "{" + head + ", \"glyphs\": [" + glyph + "]" + tail + "}";
}

// Holds just the required fields, so a case can append "scale" or "format" without giving a key
// twice.
const std::string kHead = R"("atlas": "f.png", "lineHeight": 12, "base": 9)";
// Code point 65 is "A". The offsets are left out on purpose, to show their defaults.
const std::string kGlyph = R"({"id": 65, "x": 1, "y": 2, "w": 3, "h": 4, "xadvance": 5})";

}  // namespace

TEST(BMFontDescriptor, reads_every_field_with_defaults) {
    std::string error;
    // The unknown "note" key must be accepted and ignored. The second glyph carries negative
    // offsets and a zero advance, both of which are valid.
    auto d = parseBMFontDescriptor(
        descriptor(
            kHead + R"(, "scale": 2, "format": 1, "note": "for the artist")",
            kGlyph +
                R"(, {"id": 241, "x": 0, "y": 0, "w": 2, "h": 2, "xoffset": -1, "yoffset": -3, "xadvance": 0})",
            R"(, "kerning": [{"first": 65, "second": 241, "amount": -2}])"),
        &error);
    // Asserted before d is dereferenced, with the parser's reason as the failure text.
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->atlas, "f.png");
    EXPECT_EQ(d->scale, 2);
    EXPECT_EQ(d->lineHeight, 12);
    EXPECT_EQ(d->base, 9);
    ASSERT_NE(d->glyph(65), nullptr);
    const BMFontGlyph& a = *d->glyph(65);
    // The two zeros are the defaults for the offsets the first glyph leaves out.
    EXPECT_EQ((std::array<int, 7>{a.x, a.y, a.w, a.h, a.xoffset, a.yoffset, a.xadvance}),
              (std::array<int, 7>{1, 2, 3, 4, 0, 0, 5}));
    EXPECT_EQ(d->glyph(241)->yoffset, -3);
    EXPECT_EQ(d->glyph(66), nullptr);
    // Kerning depends on order: the pair 65, 241 gives -2, while the reverse was never listed and
    // gives 0.
    EXPECT_EQ(d->kerningBetween(65, 241), -2);
    EXPECT_EQ(d->kerningBetween(241, 65), 0);

    // An empty glyph array is valid, unlike a missing one, which the cases below refuse. Without
    // "scale" the value is 1.
    auto plain = parseBMFontDescriptor(descriptor(kHead, ""), &error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->scale, 1);
    EXPECT_TRUE(plain->glyphs.empty());
}

TEST(BMFontDescriptor, refuses_bad_descriptors_with_a_reason) {
    struct Case {
        std::string text;
        const char* reason;
    };
    // Each text should fail for its own reason. Glyphs are counted from 0, so the repeated one is
    // glyph 1, and id 1114112 is 0x110000, one past the last code point. The final text is all
    // spaces and would otherwise be "not JSON", so its size has to be checked before parsing.
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"atlas\": \"f.png\",", "not JSON"},
        {"[]", "must be a JSON object"},
        {descriptor(R"("lineHeight": 12, "base": 9)", kGlyph), "\"atlas\" is missing"},
        {descriptor(R"("atlas": "", "lineHeight": 12, "base": 9)", kGlyph), "\"atlas\" is empty"},
        {descriptor(R"("atlas": 7, "lineHeight": 12, "base": 9)", kGlyph), "\"atlas\" must be a text"},
        {descriptor(kHead + R"(, "format": 2)", kGlyph), "\"format\" is out of range"},
        {descriptor(kHead + R"(, "scale": 0)", kGlyph), "\"scale\" must be above 0"},
        {descriptor(kHead + R"(, "scale": 1e300)", kGlyph), "\"scale\" is out of range"},
        {descriptor(R"("atlas": "f.png", "lineHeight": 0, "base": 9)", kGlyph),
         "\"lineHeight\" is out of range"},
        {descriptor(R"("atlas": "f.png", "lineHeight": 12.5, "base": 9)", kGlyph),
         "\"lineHeight\" must be a whole number"},
        {descriptor(R"("atlas": "f.png", "lineHeight": 12)", kGlyph), "\"base\" is missing"},
        {"{" + kHead + "}", "\"glyphs\" is missing"},
        {"{" + kHead + R"(, "glyphs": {"65": {}}})", "\"glyphs\" must be an array"},
        {descriptor(kHead, "65"), "glyph 0: must be an object"},
        {descriptor(kHead, R"({"id": 65, "x": 1, "y": 2, "w": 3, "h": 4})"),
         "glyph 0: \"xadvance\" is missing"},
        {descriptor(kHead, R"({"id": 65, "x": 1, "y": 2, "w": -3, "h": 4, "xadvance": 5})"),
         "glyph 0: \"w\" is out of range"},
        {descriptor(kHead, R"({"id": 65, "x": 1, "y": 99999999999, "w": 3, "h": 4, "xadvance": 5})"),
         "glyph 0: \"y\" is out of range"},
        {descriptor(kHead, R"({"id": 1114112, "x": 1, "y": 2, "w": 3, "h": 4, "xadvance": 5})"),
         "glyph 0: \"id\" is out of range"},
        {descriptor(kHead, kGlyph + ", " + kGlyph), "glyph 1: code point 65 is given twice"},
        {descriptor(kHead, kGlyph, R"(, "kerning": [{"first": 65, "second": 66}])"),
         "kerning pair 0: \"amount\" is missing"},
        {descriptor(kHead, kGlyph, R"(, "kerning": 3)"), "\"kerning\" must be an array"},
        {std::string(kMaxBMFontDescriptorBytes + 1, ' '), "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        // Cut to 120 characters because the last case is over 1 MiB long.
        SCOPED_TRACE(c.text.substr(0, 120));
        std::string error;
        EXPECT_FALSE(parseBMFontDescriptor(c.text, &error));
        // The reason is only a part of the message, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(BMFontDescriptor, decodes_utf8_and_replaces_what_is_malformed) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<char32_t> codePoints;
    };
    // Each malformed sequence gives a single U+FFFD, however many bytes it has, and a valid byte
    // after it is kept: E2 82 followed by "A" gives U+FFFD and then "A". Those literals are split
    // because a hex escape takes every hex digit that follows, so "\x80A" would be read as one
    // escape.
    const Case cases[] = {
        {"ASCII", "Ab", {U'A', U'b'}},
        {"two, three and four bytes", "\xC3\xB1\xE2\x82\xAC\xF0\x9F\x8E\xB2", {U'ñ', U'€', 0x1F3B2}},
        {"a stray continuation byte",
         "\x80"
         "A",
         {0xFFFD, U'A'}},
        {"a truncated sequence",
         "\xE2\x82"
         "A",
         {0xFFFD, U'A'}},
        {"an overlong form", "\xC0\xAF", {0xFFFD}},
        {"a surrogate", "\xED\xA0\x80", {0xFFFD}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char32_t> got;
        // The loop has no step of its own: the decoder writes the index of the next sequence back
        // through &i. It must move on by at least one byte even on bad input, or the loop would
        // not end.
        for (size_t i = 0; i < c.text.size();) got.push_back(decodeCodePoint(c.text, i, &i));
        EXPECT_EQ(got, c.codePoints);
    }
}
