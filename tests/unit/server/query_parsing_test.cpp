// The relaxed JSON reader, the query and sort readers, and the query-part splitter.
#include <gtest/gtest.h>

#include "http/query_params.h"
#include "qjson/json.h"
#include "query/query.h"
#include "query/relaxed_json.h"

using namespace qjson;

namespace qserver {
namespace {

// These tests hand request texts to the readers and compare the resulting document, query tree,
// sort keys or parameter pairs. The JSON, query and sort readers return a bool and fill output
// parameters, with a reason in error on refusal; the parameter splitter and percentDecode return
// an empty result instead.
TEST(RelaxedJson, reads_single_quotes_bare_keys_and_escapes) {
    struct Case {
        const char* text;
        const char* json;
    };
    // C++ halves the backslashes first: '\\\\(x' reaches the reader as an escaped backslash and
    // '\\(x' as the unknown escape \(, and both end as the same value.
    const Case cases[] = {
        {"{'state':1}", R"({"state":1})"},
        {"{profile.xp:-1}", R"({"profile.xp":-1})"},
        {"{$and:[{'game':'42'},{'player':{$ne:'red'}}]}",
         R"({"$and":[{"game":"42"},{"player":{"$ne":"red"}}]})"},
        {"{ a : 'it\\'s' , \"b\" : \"q\\\"\" }", R"({"a":"it's","b":"q\""})"},
        {"{a:'\\\\(x'}", R"({"a":"\\(x"})"},
        {"{a:'\\(x'}", R"({"a":"\\(x"})"},  // an unknown escape keeps its backslash
        {"{a:'\\u00e1'}", "{\"a\":\"\xc3\xa1\"}"},
        {"{a:1.5e2,b:true,c:null,d:[]}", R"({"a":150.0,"b":true,"c":null,"d":[]})"},
        {"{a:12345678901234}", R"({"a":12345678901234})"},
    };
    for (const auto& c : cases) {
        rapidjson::Document d;
        std::string error;
        ASSERT_TRUE(parseRelaxedJson(c.text, &d, &error)) << c.text << ": " << error;
        // Comparing the written form also checks number types: 1.5e2 stays a real, 150.0, and
        // 12345678901234 stays an integer though it exceeds 32 bits.
        EXPECT_EQ(toJson(d), c.json) << c.text;
    }
}

TEST(RelaxedJson, refuses_malformed_texts_with_a_reason) {
    std::string deep(40, '[');
    // Only quoting is relaxed. Trailing commas, leading zeros, repeated keys, raw control
    // characters, lone surrogates, invalid UTF-8 and an escaped NUL are still errors.
    const std::string cases[] = {"",          "{",          "{a}",          "{a:}",
                                 "{'a':1,}",  "{a:1 b:2}",  "{a:'x}",       "{a:01}",
                                 "{a:1.}",    "{a:-}",      "{a:tru}",      "{a:1}x",
                                 "{a:1,a:2}", "{a:'\x01'}", "{a:'\\u12'}",  "{a:'\\ud800'}",
                                 "\xff",      deep,         "{a:'\\u0000'}"};
    for (const auto& text : cases) {
        rapidjson::Document d;
        std::string error;
        EXPECT_FALSE(parseRelaxedJson(text, &d, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Query, reads_the_operators_into_a_tree) {
    QueryNode q;
    std::string error;
    ASSERT_TRUE(parseQuery(
        "{'version':{$gte:7,$lt:9},_id:{$nin:[{$oid:'abc'}]},n:{$regex:'a.b',$options:'i'}}", &q, &error))
        << error;
    // Each field becomes a child of the root, and its operators become children of that field, so
    // version holds two conditions, Gte 7 and Lt 9.
    ASSERT_EQ(q.children.size(), 3u);
    const auto& range = q.children[0];
    ASSERT_EQ(range.children.size(), 2u);
    EXPECT_EQ(range.children[0].condition.op, QueryOp::Gte);
    EXPECT_EQ(range.children[1].condition.value.integer, 9);
    const auto& nin = q.children[1].children[0].condition;
    EXPECT_TRUE(nin.path.isId());
    EXPECT_EQ(nin.op, QueryOp::Nin);
    // The $oid wrapper is removed and only its text is kept.
    EXPECT_EQ(nin.values[0].text, "abc");
    // $options has no condition of its own; "i" becomes the (?i) prefix of the pattern.
    EXPECT_EQ(q.children[2].children[0].condition.pattern, "(?i)a.b");
}

TEST(Query, refuses_what_it_does_not_speak) {
    // A pattern that does not compile, such as '[', is refused while parsing, before any query
    // could run with it.
    const char* cases[] = {"{$where:'x'}",       "{a:{$foo:1}}",     "{a:{$in:'x'}}",     "{a:{$regex:'['}}",
                           "{a:{$options:'i'}}", "{a:{b:1}}",        "{a:[1]}",           "{$and:{}}",
                           "{$or:[1]}",          "{'a.':1}",         "{'a b':1}",         "{a:{$oid:1}}",
                           "{a:{$gt:null}}",     "{a:{$in:[true]}}", "{a:{$exists:'y'}}", "[]"};
    for (const char* text : cases) {
        QueryNode q;
        std::string error;
        EXPECT_FALSE(parseQuery(text, &q, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Query, reads_sort_texts) {
    std::vector<SortKey> sort;
    std::string error;
    ASSERT_TRUE(parseSort("{'state':1,profile.xp:-1}", &sort, &error)) << error;
    ASSERT_EQ(sort.size(), 2u);
    EXPECT_EQ(sort[1].path.dotted(), "profile.xp");
    EXPECT_FALSE(sort[1].ascending);
    // Directions other than 1 and -1, five keys at once and a list in place of an object are
    // refused.
    for (const char* bad : {"{'state':0}", "{'state':'asc'}", "{a:1,b:1,c:1,d:1,e:1}", "['state']"})
        EXPECT_FALSE(parseSort(bad, &sort, &error)) << bad;
}

TEST(QueryParams, decodes_pairs_and_keeps_unencoded_ampersands_inside_values) {
    auto p =
        parseQueryParams("query=%7B'n'%3A'a&b=c'%7D&limit=20&skip=40", {"query", "limit", "sort", "skip"});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->size(), 3u);
    // An ampersand starts a new pair only when a listed name follows. "b" is not listed, so "&b=c"
    // stays inside the query value.
    EXPECT_EQ((*p)[0].second, "{'n':'a&b=c'}");
    EXPECT_EQ((*p)[1], (std::pair<std::string, std::string>{"limit", "20"}));
    EXPECT_EQ((*p)[2].second, "40");
    // A plus sign stays a plus, unlike in form encoding; a space has to come as %20.
    EXPECT_EQ(percentDecode("a+b%20c%2B"), "a+b c+");
    EXPECT_FALSE(percentDecode("%4"));
    EXPECT_FALSE(percentDecode("%zz"));
}

}  // namespace
}  // namespace qserver
