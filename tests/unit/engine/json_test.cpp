// The tolerant JSON dictionary reader: every read of every kind of member (the odd inputs answer as the
// JSON helper's table says, narrowed to the type read), arrays past their end, nested dictionaries that
// outlive their parent, and texts that are not JSON objects.
#include "engine/json.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using engine::JsonDictionary;

// The tests parse literal texts into JsonDictionary and check what each typed getter answers. One
// shared object holds a member of every kind, including numbers at and past the limits of their
// types and texts that only look like numbers. A getter that cannot convert a member returns the
// caller's default, or zero, false or an empty text when none is given, so the expected tables
// pick defaults that cannot be mistaken for a real value. Later tests cover arrays, nested
// objects, refused texts and writing back.
constexpr const char* kMixed = R"({
  "int": 42, "neg": -7, "big": 3000000000, "huge": 18446744073709551615,
  "dbl": 2.9, "ndbl": -2.9, "bigdbl": 1e300, "nbigdbl": -1e300, "whole": 15.0, "negzero": -0.0, "half": 0.5123,
  "text": "15", "spaced": "  -12abc", "plus": "+8", "word": "abc", "empty": "",
  "overflow": "99999999999999999999", "noverflow": "-99999999999999999999",
  "ftext": " 2.5e1", "t": true, "f": false, "null": null, "obj": {"a": 1}, "arr": [1]
})";

class JsonMixedTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so every one starts from a freshly parsed
    // dictionary.
    JsonDictionary d = JsonDictionary::parse(kMixed);
};

TEST_F(JsonMixedTest, integer_reads) {
    // No member holds -99, so seeing it proves the default was used and not a converted value.
    constexpr int kDef = -99;
    struct Case {
        const char* key;
        int asInt;
        long long asInt64;
    };
    // "huge" is 2^64 - 1, past long long as well, so both reads fall back. A text counts only if
    // the whole of it is a plain integer: "15" converts, while leading spaces, a plus sign,
    // trailing letters or an out-of-range value give the default. Booleans are not read as 0 or 1.
    const std::vector<Case> cases = {
        {"int", 42, 42},
        {"neg", -7, -7},
        {"big", kDef, 3000000000LL},  // past the int range: the default, not a clamped value
        {"huge", kDef, kDef},
        {"dbl", 2, 2},  // truncated toward zero
        {"ndbl", -2, -2},
        {"whole", 15, 15},
        {"bigdbl", kDef, kDef},
        {"nbigdbl", kDef, kDef},
        {"text", 15, 15},
        {"spaced", kDef, kDef},
        {"plus", kDef, kDef},
        {"word", kDef, kDef},
        {"empty", kDef, kDef},
        {"overflow", kDef, kDef},
        {"noverflow", kDef, kDef},
        {"t", kDef, kDef},
        {"f", kDef, kDef},
        {"null", kDef, kDef},
        {"obj", kDef, kDef},
        {"arr", kDef, kDef},
        {"missing", kDef, kDef},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.getIntValue(c.key, kDef), c.asInt) << c.key;
        EXPECT_EQ(d.getInt64Value(c.key, kDef), c.asInt64) << c.key;
    }
    EXPECT_EQ(d.getIntValue("missing"), 0);
    // A null key is accepted and answers like a missing member.
    EXPECT_EQ(d.getIntValue(nullptr), 0);
}

TEST_F(JsonMixedTest, text_reads) {
    const std::string kDef = "<def>";
    // Numbers are turned into text in short form: 15.0 becomes "15" and -0.0 becomes "0". Texts
    // come back untouched, spaces included, and an empty text is a real value, so it does not give
    // way to the default.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"int", "42"},          {"neg", "-7"},       {"huge", "18446744073709551615"},
        {"dbl", "2.9"},         {"whole", "15"},     {"negzero", "0"},
        {"half", "0.5123"},     {"bigdbl", "1e300"}, {"text", "15"},
        {"spaced", "  -12abc"}, {"empty", ""},       {"t", kDef},
        {"null", kDef},         {"obj", kDef},       {"arr", kDef},
        {"missing", kDef},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(d.getStringValue(key, kDef), expected) << key;
    EXPECT_EQ(d.getStringValue("missing"), "");
}

TEST_F(JsonMixedTest, float_and_bool_reads) {
    // " 2.5e1" would be 25 but for its leading space, which makes the read fall back to -1.
    const std::vector<std::pair<const char*, double>> floats = {
        {"int", 42.0}, {"dbl", 2.9},   {"text", 15.0}, {"ftext", -1.0},   {"word", -1.0},
        {"t", -1.0},   {"null", -1.0}, {"obj", -1.0},  {"missing", -1.0},
    };
    for (const auto& [key, expected] : floats) EXPECT_DOUBLE_EQ(d.getFloatValue(key, -1.0), expected) << key;
    EXPECT_DOUBLE_EQ(d.getFloatValue("missing"), 0.0);

    const std::vector<std::pair<const char*, bool>> bools = {
        {"t", true}, {"f", false}, {"int", true}, {"negzero", false}, {"text", true},
    };
    // The default passed is the opposite of the expected answer, so a read that merely fell back
    // would fail.
    for (const auto& [key, expected] : bools) EXPECT_EQ(d.getBoolValue(key, !expected), expected) << key;
    // Trying both defaults shows that the answer comes from the default and not from the member.
    for (const char* key : {"null", "word", "empty", "obj"}) {
        EXPECT_TRUE(d.getBoolValue(key, true)) << key;
        EXPECT_FALSE(d.getBoolValue(key, false)) << key;
    }
    EXPECT_FALSE(d.getBoolValue("missing"));
}

TEST_F(JsonMixedTest, type_questions_and_keys) {
    // A member whose value is null still exists, though every typed read of it gives the default.
    EXPECT_TRUE(d.hasKey("null"));
    EXPECT_FALSE(d.hasKey("missing"));
    EXPECT_TRUE(d.isNumber("dbl"));
    EXPECT_FALSE(d.isNumber("text"));
    EXPECT_TRUE(d.isString("text"));
    EXPECT_TRUE(d.isArray("arr"));
    EXPECT_TRUE(d.isObject("obj"));
    EXPECT_FALSE(d.isObject("missing"));
    const auto keys = d.getKeys();
    // Keys keep the order of the text, so a member added to the shared object changes this count,
    // and one added at either end changes the checks below.
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys.front(), "int");
    EXPECT_EQ(keys.back(), "arr");
}

TEST(JsonTest, state_text_reads_with_missing_members_as_zero) {
    const auto d = JsonDictionary::parse(
        R"({ "estado" : 8, "turno" : "blue", "blue" : [109,110,111,112], "blue.c" : [0,0,0,0], )"
        R"("red" : [97,98,99,100], "red.c" : [30,75], "extra" : {"ignored": true}})");
    ASSERT_TRUE(d.isValid()) << d.getParseError();
    EXPECT_EQ(d.getIntValue("estado"), 8);
    EXPECT_EQ(d.getStringValue("turno"), "blue");
    EXPECT_FALSE(d.hasKey("yellow"));
    EXPECT_EQ(d.getArrayCount("blue"), 4);
    EXPECT_EQ(d.getArrayCount("yellow"), 0);
    // Reads outside an array answer 0, for a negative index as well as for one past the end, and
    // so do a missing array and a member that is not an array, such as "estado". "red.c" has two
    // elements, so indexes 2 and 3 are past its end.
    const std::vector<std::tuple<const char*, int, int>> elements = {
        {"blue", 0, 109}, {"blue", 3, 112}, {"blue", 4, 0},  {"blue", -1, 0},  {"red.c", 0, 30},
        {"red.c", 1, 75}, {"red.c", 2, 0},  {"red.c", 3, 0}, {"yellow", 0, 0}, {"estado", 0, 0},
    };
    for (const auto& [key, index, expected] : elements) {
        EXPECT_EQ(d.getIntAt(key, index), expected) << key << "[" << index << "]";
    }
    // A dot is an ordinary character in a key, as in "blue.c", so this does not look up "estado"
    // inside another member.
    EXPECT_EQ(d.getIntValue("missing.estado"), 0);

    const auto position = JsonDictionary::parse(R"({"red.x" : [0.512300,0.25,0.5,0.75], "red.y" : [0.1]})");
    EXPECT_DOUBLE_EQ(position.getFloatAt("red.x", 0), 0.5123);
    EXPECT_DOUBLE_EQ(position.getFloatAt("red.y", 1), 0.0);
    EXPECT_DOUBLE_EQ(position.getFloatAt("blue.x", 0), 0.0);
    EXPECT_DOUBLE_EQ(position.getFloatAt("red.y", 9, -1.0), -1.0);
}

TEST(JsonTest, array_elements_of_every_kind) {
    const auto d = JsonDictionary::parse(R"({"arr": [97, "98", 2.5, null, {"x": 1}, true, "txt"]})");
    EXPECT_EQ(d.getArrayCount("arr"), 7);
    // Elements convert by the same rules as members: the text "98" reads as 98 and 2.5 is cut to
    // 2. Null, an object, true and the index past the end give the defaults.
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {0, 97, "97"}, {1, 98, "98"}, {2, 2, "2.5"}, {3, 0, ""},
        {4, 0, ""},    {5, 0, ""},    {6, 0, "txt"}, {7, 0, ""},
    };
    for (const auto& [index, asInt, asText] : cases) {
        EXPECT_EQ(d.getIntAt("arr", index), asInt) << index;
        EXPECT_EQ(d.getStringAt("arr", index), asText) << index;
    }
    EXPECT_DOUBLE_EQ(d.getFloatAt("arr", 1), 98.0);
    EXPECT_EQ(d.getStringAt("arr", 3, "none"), "none");
    EXPECT_EQ(d.getDictionaryAt("arr", 4).getIntValue("x"), 1);
    EXPECT_FALSE(d.getDictionaryAt("arr", 0).isValid());
    EXPECT_FALSE(d.getDictionaryAt("arr", 99).isValid());
    EXPECT_FALSE(d.getDictionaryAt("missing", 0).isValid());
}

TEST(JsonTest, nested_dictionaries_outlive_their_parent_and_copies_share_it) {
    JsonDictionary inner;
    // Both are declared outside the block so that they are read after the parent dictionary has
    // been destroyed.
    JsonDictionary fromArray;
    {
        const auto outer =
            JsonDictionary::parse(R"({"profile": {"coins": "15", "deep": {"xp": 7}}, "list": [{"uid": 3}]})");
        inner = outer.getSubDictionary("profile");
        fromArray = outer.getDictionaryAt("list", 0);
        EXPECT_FALSE(outer.getSubDictionary("missing").isValid());
        // The member exists but is an array, and only an object can become a sub-dictionary.
        EXPECT_FALSE(outer.getSubDictionary("list").isValid());
    }
    ASSERT_TRUE(inner.isValid());
    EXPECT_EQ(inner.getIntValue("coins"), 15);
    EXPECT_EQ(inner.getSubDictionary("deep").getIntValue("xp"), 7);
    // Reading coins as an integer did not change it: it is written back as the quoted text it was.
    EXPECT_EQ(inner.toString(), R"({"coins":"15","deep":{"xp":7}})");
    EXPECT_EQ(fromArray.getStringValue("uid"), "3");

    // The copy is taken before the move, so it shows that emptying the source leaves other holders
    // of the data untouched.
    JsonDictionary copy = inner;
    JsonDictionary moved = std::move(inner);
    EXPECT_EQ(copy.getIntValue("coins"), 15);
    EXPECT_EQ(moved.getIntValue("coins"), 15);
    EXPECT_FALSE(inner.isValid());  // NOLINT(bugprone-use-after-move): a moved-from dictionary is empty
    EXPECT_EQ(inner.getIntValue("coins"), 0);
}

TEST(JsonTest, texts_that_are_not_objects_give_an_empty_invalid_dictionary) {
    // Nesting this deep could exhaust the stack of a recursive parser; the text must come back as
    // an ordinary parse failure.
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Besides broken syntax, the list holds a number too large for a double, a key given twice,
    // text after the closing brace, and a raw NUL byte. That last string is given its length of 9,
    // since otherwise it would end at the NUL.
    const std::vector<std::string> cases = {
        "",
        "not json",
        "[1,2]",
        "\"text\"",
        "42",
        "{\"a\":1",
        "{\"a\":1} trailing",
        "{'a':1}",
        "{a:1}",
        "{\"a\":1e999}",
        "{\"a\":NaN}",
        std::string("{\"a\":\0 1}", 9),
        "{\"a\":1,\"a\":2}",
        deep,
        "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}",  // one level past the limit
    };
    for (const auto& text : cases) {
        const auto d = JsonDictionary::parse(text);
        // The label is cut to 40 characters to keep failure messages readable for the very long
        // texts.
        const std::string label = text.substr(0, 40);
        EXPECT_FALSE(d.isValid()) << label;
        EXPECT_FALSE(d.getParseError().empty()) << label;
        // Several of these texts contain a readable "a", so 0 shows that nothing parsed before the
        // error is kept.
        EXPECT_EQ(d.getIntValue("a"), 0) << label;
        EXPECT_TRUE(d.getKeys().empty()) << label;
        EXPECT_EQ(d.toString(), "{}") << label;
    }
    // A dictionary that never parsed anything is invalid too, but its error is empty, which tells
    // it apart from a failed parse.
    const JsonDictionary none;
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.getParseError(), "");
    EXPECT_EQ(none.toString(), "{}");
}

TEST(JsonTest, nesting_up_to_the_limit_and_brackets_inside_texts_are_fine) {
    // The outer object counts as a level: 1 + 63 arrays make 64, which is accepted, while the 64
    // arrays in the test above make 65 and are refused.
    const auto atLimit = JsonDictionary::parse("{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}");
    EXPECT_TRUE(atLimit.isValid()) << atLimit.getParseError();
    // The 200 brackets exceed the limit but sit inside a text, so they do not count as nesting.
    // The escaped quote after them must not end the text, or the brace behind it would be taken
    // for structure.
    const auto brackets = JsonDictionary::parse("{\"a\":\"" + std::string(200, '[') + "\\\"{\"}");
    ASSERT_TRUE(brackets.isValid()) << brackets.getParseError();
    EXPECT_EQ(brackets.getStringValue("a"), std::string(200, '[') + "\"{");
}

TEST(JsonTest, to_string_writes_compact_json_that_parses_back) {
    const std::string text =
        "{ \"estado\" : 8, \"turno\" : \"red\", \"s\" : \"a\\u0000b\\n\", \"red\" : [97,98,99,100]}";
    const auto d = JsonDictionary::parse(text);
    ASSERT_TRUE(d.isValid());
    // Spaces between tokens go, member order stays, and control characters are written as escapes
    // again.
    EXPECT_EQ(d.toString(), R"({"estado":8,"turno":"red","s":"a\u0000b\n","red":[97,98,99,100]})");
    // The explicit length of 4 keeps the NUL inside the expected text, so the comparison covers
    // the characters after it.
    EXPECT_EQ(JsonDictionary::parse(d.toString()).getStringValue("s"), std::string("a\0b\n", 4));
}

}  // namespace
