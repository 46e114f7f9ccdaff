// The JSON helper: the table of odd inputs of its header, read as each lenient reader reads it; the
// parser's limits and refusals; the writer's exact text.
#include "qjson/json.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using qjson::Document;

// A failed parse is recorded but does not stop the test, which goes on with whatever parse left in
// the document; the message therefore carries both the text and the error. The document owns the
// memory of its values, so callers keep it in a variable while they use anything found inside it.
Document parsed(const std::string& text) {
    Document d;
    std::string error;
    EXPECT_TRUE(qjson::parse(text, &d, &error)) << text << ": " << error;
    return d;
}

// The levels count arrays only: nested(2) is [[1]], and the number in the middle adds none. That
// makes nested(kMaxDepth) the deepest text accepted and one more level the first refused.
std::string nested(int levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// One row holds a single JSON value and what each of the four lenient readers must make of it; an
// empty optional means that the reader gives no answer, which is different from 0, false or an
// empty text.
struct OddInput {
    const char* value;  // the member's JSON text; null for a missing member
    std::optional<std::string> text;
    std::optional<int64_t> integer;
    std::optional<double> number;
    std::optional<bool> boolean;
};

// nullopt converts to each of the optional types in OddInput, so one short word serves all four
// columns of the table.
const std::nullopt_t no = std::nullopt;

class LenientReaders : public testing::TestWithParam<OddInput> {};

TEST_P(LenientReaders, GiveTheDocumentedAnswer) {
    const OddInput& c = GetParam();
    // The pieces build {"v":<value>}, while a null pointer gives {}, so the missing member goes
    // through the same four checks as the others.
    const Document d = parsed(c.value ? std::string(R"({"v":)") + c.value + "}" : "{}");
    EXPECT_EQ(qjson::lenientText(d, "v"), c.text);
    EXPECT_EQ(qjson::lenientInt(d, "v"), c.integer);
    EXPECT_EQ(qjson::lenientNumber(d, "v"), c.number);
    EXPECT_EQ(qjson::lenientBool(d, "v"), c.boolean);
    // The value forms answer as the member forms.
    if (c.value) {
        // Indexing a rapidjson object with a name it lacks is an assertion failure, so the row
        // without a member must stay out of this branch.
        EXPECT_EQ(qjson::lenientText(d["v"]), c.text);
        EXPECT_EQ(qjson::lenientInt(d["v"]), c.integer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OddInputs, LenientReaders,
    testing::Values(
        OddInput{R"("abc")", "abc", no, no, no},  //
        OddInput{R"("12")", "12", 12, 12.0, true}, OddInput{R"("-12")", "-12", -12, -12.0, true},
        OddInput{R"("12abc")", "12abc", no, no, no},                                       //
        OddInput{R"(" 12")", " 12", no, no, no}, OddInput{R"("12 ")", "12 ", no, no, no},  //
        OddInput{R"("+12")", "+12", no, no, no}, OddInput{R"("007")", "007", no, no, no},  //
        OddInput{R"("")", "", no, no, no}, OddInput{R"("0x1A")", "0x1A", no, no, no},
        OddInput{R"("12\u0000")", std::string("12\0", 3), no, no, no},
        OddInput{R"("2.7")", "2.7", 2, 2.7, true},  //
        OddInput{R"("-2.7")", "-2.7", -2, -2.7, true}, OddInput{R"("1e3")", "1e3", 1000, 1000.0, true},
        OddInput{R"("99999999999999999999")", "99999999999999999999", no, 1e20, true},
        OddInput{R"("true")", "true", no, no, true}, OddInput{R"("false")", "false", no, no, false},
        OddInput{R"("0")", "0", 0, 0.0, false}, OddInput{"12", "12", 12, 12.0, true},
        OddInput{"0", "0", 0, 0.0, false}, OddInput{"-0.0", "0", 0, -0.0, false},
        OddInput{"42.0", "42", 42, 42.0, true}, OddInput{"2.7", "2.7", 2, 2.7, true},
        OddInput{"-2.7", "-2.7", -2, -2.7, true}, OddInput{"0.5123", "0.5123", 0, 0.5123, true},
        OddInput{"1e300", "1e300", no, 1e300, true},
        OddInput{"9223372036854775807", "9223372036854775807", INT64_MAX, 9223372036854775807.0, true},
        OddInput{"-9223372036854775808", "-9223372036854775808", INT64_MIN, -9223372036854775808.0, true},
        OddInput{"9223372036854775808", "9223372036854775808", no, 9223372036854775808.0, true},
        OddInput{"18446744073709551615", "18446744073709551615", no, 18446744073709551615.0, true},
        OddInput{"true", no, no, no, true}, OddInput{"false", no, no, no, false},
        OddInput{"null", no, no, no, no}, OddInput{"[1]", no, no, no, no},
        OddInput{R"({"a":1})", no, no, no, no}, OddInput{nullptr, no, no, no, no}));

TEST(LenientReaders, ReadNothingFromWhatIsNoObject) {
    const Document array = parsed(R"([{"v":1}])");
    // A member reader does not look into the elements of an array; the root has no members, so the
    // answer is the same as for a missing name.
    EXPECT_EQ(qjson::lenientInt(array, "v"), std::nullopt);
    EXPECT_EQ(qjson::findMember(array, "v"), nullptr);
    // The next line dereferences this pointer, hence the ASSERT.
    ASSERT_NE(qjson::findElement(array, 0), nullptr);
    EXPECT_EQ(qjson::lenientInt(*qjson::findElement(array, 0), "v"), 1);
    EXPECT_EQ(qjson::findElement(array, 1), nullptr);
    // An object whose key happens to be "0" is still no array, so an index finds nothing in it.
    EXPECT_EQ(qjson::findElement(parsed(R"({"0":1})"), 0), nullptr);
}

TEST(StrictReaders, TakeOnlyTheirOwnType) {
    const Document d = parsed(R"({"s":"12","i":12,"f":12.0,"big":18446744073709551615,"b":true})");
    EXPECT_EQ(qjson::stringMember(d, "s"), "12");
    EXPECT_EQ(qjson::stringMember(d, "i"), std::nullopt);
    EXPECT_EQ(qjson::intMember(d, "i"), 12);
    // Each of these differs from a plain int64: 12.0 is held as a double although it is whole, and
    // big lies above INT64_MAX. The lenient reader would give 12 for both "s" and "f".
    for (const char* name : {"s", "f", "big", "b", "missing"})
        EXPECT_EQ(qjson::intMember(d, name), std::nullopt) << name;
}

// The text is a std::string because some rows are built at run time, up to a million brackets
// long.
struct Refused {
    std::string text;
    const char* reason;  // a part of the error message
};

class Parse : public testing::TestWithParam<Refused> {};

TEST_P(Parse, RefusesAndLeavesANullDocument) {
    Document d = parsed(R"({"left":"over"})");  // a reused document keeps nothing of its last text
    std::string error;
    EXPECT_FALSE(qjson::parse(GetParam().text, &d, &error));
    // The flag alone is not enough: a caller that ignores it must find null and not half of the
    // refused text.
    EXPECT_TRUE(d.IsNull());
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// The million open brackets are also unfinished JSON, yet the expected reason is the depth, so the
// limit has to act while the text is being read. 1e309 is beyond the largest double, about
// 1.8e308. In the last row another member stands between the two "a", so comparing neighbours
// would not find the repeat, and it sits inside an array and an object, so the check must reach
// every level.
INSTANTIATE_TEST_SUITE_P(Refusals, Parse,
                         testing::Values(Refused{"", "not JSON"}, Refused{"{", "not JSON"},
                                         Refused{"{} {}", "not JSON"}, Refused{"{\"a\":1,}", "not JSON"},
                                         Refused{"[NaN]", "not JSON"}, Refused{"{'a':1}", "not JSON"},
                                         Refused{"\"\xff\"", "not JSON"}, Refused{"\"\xc3\"", "not JSON"},
                                         Refused{R"(["\ude00"])", "surrogate"},
                                         Refused{"[1e309]", "not JSON"},
                                         Refused{"[-92147483648223372036851e300]", "too big"},
                                         Refused{R"({"\ud83d":1})", "surrogate"},
                                         Refused{nested(qjson::kMaxDepth + 1), "nests deeper than 64"},
                                         Refused{std::string(1000000, '['), "nests deeper than 64"},
                                         Refused{R"({"a":1,"a":2})", "repeated"},
                                         Refused{R"([{"x":{"a":1,"b":2,"a":3}}])", "repeated"}));

TEST(Parse, AcceptsWhatIsWithinItsLimits) {
    Document d;
    // The error argument may be left out, as here.
    EXPECT_TRUE(qjson::parse(nested(qjson::kMaxDepth), &d));
    EXPECT_TRUE(qjson::parse("  [1, \"\xc3\xb1\", null]\n", &d));
    EXPECT_TRUE(qjson::parse(R"(["\ud83d\ude00", "\u00f1\uffff"])", &d));  // a whole pair is one character
    EXPECT_EQ(qjson::toJson(d), "[\"\xf0\x9f\x98\x80\",\"\xc3\xb1\xef\xbf\xbf\"]");
    EXPECT_TRUE(qjson::parse(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", &d));  // one name in several objects
    // A large object goes through the set of names, not the pairwise compare.
    std::string wide = "{";
    // The text is left without its closing brace so that it can be finished in two ways: with a
    // brace alone, or with a second k7 first.
    for (int i = 0; i < 40; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    EXPECT_TRUE(qjson::parse(wide + "}", &d));
    EXPECT_FALSE(qjson::parse(wide + ",\"k7\":0}", &d));
}

TEST(Parse, ACallerMayOnlyLowerTheDepthLimit) {
    Document d;
    std::string error;
    EXPECT_TRUE(qjson::parse(nested(32), &d, &error, 32));
    EXPECT_FALSE(qjson::parse(nested(33), &d, &error, 32));
    // The message names the limit that was asked for, 32, and not the built-in one.
    EXPECT_EQ(error, "nested too deeply (nests deeper than 32 levels)");
    // A requested limit of 1000 does not lift the built-in 64, so 65 levels are still refused.
    EXPECT_FALSE(qjson::parse(nested(qjson::kMaxDepth + 1), &d, &error, 1000));
}

TEST(Writer, WritesCompactlyInInsertionOrderAndReadsBackTheSameText) {
    // A stored document's text comes back byte for byte: order, escapes, non-ASCII and fractions.
    const std::string stored =
        R"({"z":1,"a":[0.5123,-2,1e300,18446744073709551615],"s":"\"q\"\\\n\u00f1","n":null,"o":{}})";
    const Document d = parsed(stored);
    EXPECT_EQ(qjson::toJson(d), R"({"z":1,"a":[0.5123,-2,1e300,18446744073709551615],"s":"\"q\"\\\n)"
                                "\xc3\xb1"
                                R"(","n":null,"o":{}})");
    EXPECT_EQ(qjson::toJson(parsed(" { \"a\" : [ 1 , 2 ] } ")), R"({"a":[1,2]})");
    EXPECT_EQ(qjson::textObject({{"uid", "a\"1"}, {"empty", ""}}), R"({"uid":"a\"1","empty":""})");
}

TEST(Writer, AFlatTextObjectReadsBackAsTheSameTexts) {
    // The key/value stores' file: every text survives, whatever it holds.
    const std::map<std::string, std::string> stored = {
        {"b", "two\n\"quoted\""}, {"a", ""}, {"\xc3\xb1", "\\"}, {std::string("nul\0", 4), "x"}};
    const std::string text = qjson::textObject(stored);
    // The map sorts its keys, so "a" leads although "b" is listed first; the 11 characters run
    // just to the end of the second key.
    EXPECT_EQ(text.substr(0, 11), R"({"a":"","b")") << "in key order";
    // Starting from 99 shows that textMembers writes the count itself, even when it is zero.
    size_t skipped = 99;
    EXPECT_EQ(qjson::textMembers(parsed(text), &skipped), stored);
    EXPECT_EQ(skipped, 0u);
    // Members that are no text are left out and counted.
    EXPECT_EQ(qjson::textMembers(parsed(R"({"a":"1","n":1,"o":{},"z":null})"), &skipped),
              (std::map<std::string, std::string>{{"a", "1"}}));
    // The number, the object and the null are the three left out.
    EXPECT_EQ(skipped, 3u);
    EXPECT_TRUE(qjson::textMembers(parsed(R"(["a"])"), &skipped).empty());
    // A root that is no object has no members to skip, and the count falls back from 3 to 0
    // instead of keeping its last value.
    EXPECT_EQ(skipped, 0u);
}

TEST(Writer, SetAndRemoveKeepTheOrderOfTheOtherMembers) {
    Document d = parsed(R"({"a":1,"b":2,"c":3})");
    // The text is built with the document's own allocator so that it lives as long as the
    // document. An existing name keeps its place, here second, while the new "d" goes to the end.
    qjson::setMember(d, "b", qjson::textValue("two", d.GetAllocator()), d.GetAllocator());
    qjson::setMember(d, "d", rapidjson::Value(4), d.GetAllocator());
    EXPECT_EQ(qjson::toJson(d), R"({"a":1,"b":"two","c":3,"d":4})");
    // Order is the point here: rapidjson's RemoveMember moves the last member into the gap, which
    // would give d, b, c, so the members behind the gap have to shift instead.
    qjson::removeMember(d, "a");
    qjson::removeMember(d, "missing");
    EXPECT_EQ(qjson::toJson(d), R"({"b":"two","c":3,"d":4})");
    Document array = parsed("[1]");
    qjson::setMember(array, "x", rapidjson::Value(1), array.GetAllocator());  // no object: left alone
    qjson::removeMember(array, "x");
    EXPECT_EQ(qjson::toJson(array), "[1]");
}

}  // namespace
