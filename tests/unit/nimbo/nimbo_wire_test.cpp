// The backend client against a loopback HTTP server: what goes over the wire and what comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <regex>

#include "engine/log.h"
#include "engine/user_default.h"
#include "nimbo_callback.h"
#include "nimbo_fixture.h"
#include "nimbo_request.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_script.h"
#include "nimbo_sdk_user.h"
#include "nimbo_secret_box.h"
#include "nimbo_util.h"
#include "qjson/json.h"

namespace nimbo_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the client's HTTP traffic in both directions: the method, path, query, headers and
// signature it sends, and how status and body become one answer to the caller. Most tests log in
// first, since the session token is kept by the client and added to later requests, then make one
// call, read it back with onlyRequest() and wait for the probe. Signatures are recomputed with the
// fixture's own HMAC from the recorded request. The header list below narrows a request to the
// lines the client sets itself, so their order and absence can be compared without other HTTP
// headers.
const std::vector<std::string> kOurHeaders = {"X-Nimbo-ApiKey", "Content-Type",  "X-Nimbo-Signature",
                                              "Date",           "Authorization", "X-Nimbo-SessionToken"};
// Shared by the tests that log in. logIn() puts it on the forbidden list, so it may travel in a
// header but not show up in the log.
const std::string kToken = "tok-5e2b9c4f7a1d";

class NimboWire : public NimboWireTest {
protected:
    void SetUp() override {
        NimboWireTest::SetUp();
        probe_ = Probe::make();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp ended early, in which case probe_ is still
        // null.
        if (probe_) probe_->release();
        NimboWireTest::TearDown();
    }

    // Logs in by e-mail against a scripted answer carrying token.
    void logIn(const std::string& token) {
        server_.answer("/v1/account/login", 200, "{\"session_token\":\"" + token + "\"}");
        Probe* login = Probe::make();
        NimboSDKUser::loginUserWithEmail("ana@example.org", "pw-secret-1", login,
                                         NIMBO_BOOL_HANDLER(Probe::onBool));
        ASSERT_TRUE(waitForAnswers(login, 1));
        // Later checks expect the session header, so a login that was answered but refused has to
        // stop here.
        ASSERT_TRUE(login->answers[0].success);
        login->release();
        forbidInLog(token);
        // Drops the login request from the record; otherwise onlyRequest() would find two requests
        // after the first real call.
        server_.clear();
    }

    // Waits for the request and its completion, then insists on exactly one. It uses EXPECT
    // because ASSERT cannot return from a function with a result; with nothing recorded it hands
    // back an empty record, so the caller's comparisons fail instead of indexing an empty vector.
    // Loops must clear the server before each call.
    RecordedRequest onlyRequest() {
        EXPECT_TRUE(waitForRequests(1));
        auto requests = server_.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests[0];
    }

    Probe* probe_ = nullptr;
};

// Checks the form only: regex_match has to cover the whole text, but "2024-99-99 00:00:00" would
// pass.
bool isRequestTime(const std::string& text) {
    return std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"));
}

// ---- The request core: GET, POST, PUT, DELETE ----

TEST_F(NimboWire, get_with_query_and_token_sends_headers_in_order_and_signs_without_the_query) {
    logIn(kToken);
    // The empty sort is left out, while limit 20 and skip 40 both appear in the query.
    NimboSDKUser::search("{\"a\":1}", 20, "", 40, probe_, NIMBO_DATA_HANDLER(Probe::onData));
    const RecordedRequest r = onlyRequest();

    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/v1/account/search");
    EXPECT_EQ(r.query, "query=%7B%22a%22%3A1%7D&limit=20&skip=40");
    // The time is read back from the request, because the signature covers the exact text that was
    // sent and a clock read here could differ by a second.
    const std::string date = r.header("Date");
    EXPECT_TRUE(isRequestTime(date)) << date;
    // ElementsAre fixes order and completeness: a GET carries no Content-Type, and its signature
    // comes last, after the date and token. The signed text is the method, the date and the path,
    // joined by line feeds.
    EXPECT_THAT(
        r.linesNamed(kOurHeaders),
        ElementsAre("X-Nimbo-ApiKey:" + kApiKey, "Date:" + date, "X-Nimbo-SessionToken:" + kToken,
                    "X-Nimbo-Signature:" + hmacSha1Hex(kSecret, "GET\n" + date + "\n/v1/account/search")));
    EXPECT_TRUE(r.body.empty());
    // The call line shows the query as the caller wrote it and the URL line shows it encoded, so
    // the two texts differ for the same request.
    EXPECT_TRUE(logContains("[Api Call] - /account/search?query={\"a\":1}&limit=20&skip=40"));
    EXPECT_TRUE(logContains("URL: " + server_.baseUrl() +
                            "/v1/account/search?query=%7B%22a%22%3A1%7D&limit=20&skip=40"));
}

TEST_F(NimboWire, reserved_characters_in_a_query_value_are_encoded_so_the_value_stays_one_parameter) {
    logIn(kToken);
    // What a player could type into a search: a value that looks like more parameters.
    NimboSDKUser::search("{n:'a&limit=5&skip=2=%?'}", 0, "{'x':1}", 0, probe_,
                         NIMBO_DATA_HANDLER(Probe::onData));
    const RecordedRequest r = onlyRequest();
    // Inside the value & becomes %26, = becomes %3D, % becomes %25 and ? becomes %3F; only the &
    // before sort and the = after each name stay plain. The zeros for limit and skip add no
    // parameters, so limit=5 exists only as text inside query.
    EXPECT_EQ(r.query, "query=%7Bn%3A%27a%26limit%3D5%26skip%3D2%3D%25%3F%27%7D&sort=%7B%27x%27%3A1%7D");
    // Still signed over the method, the date and the path alone: the query is not part of it.
    EXPECT_EQ(r.header("X-Nimbo-Signature"), expectedSignature(r, "GET"));
    // The search is still on record, and onlyRequest() below accepts a single request.
    server_.clear();
    NimboSDKData::count("Avatars", "{u:'&='}", probe_, NIMBO_LONG_HANDLER(Probe::onLong));
    EXPECT_EQ(onlyRequest().query, "query=%7Bu%3A%27%26%3D%27%7D");
}

TEST_F(NimboWire, get_without_query_has_no_question_mark_and_logs_the_path_alone) {
    logIn(kToken);
    server_.answer("/v1/data/Partidas/get/m1", 200, "{\"_id\":\"m1\",\"turn\":2}");
    NimboSDKData::get("Partidas", "m1", probe_, NIMBO_DATA_HANDLER(Probe::onData));
    const RecordedRequest r = onlyRequest();

    EXPECT_EQ(r.target, "/v1/data/Partidas/get/m1");
    // Compared apart from the target, so even a bare question mark with nothing behind it would
    // count as a query.
    EXPECT_FALSE(r.hasQuery);
    EXPECT_EQ(r.header("X-Nimbo-Signature"), expectedSignature(r, "GET"));
    EXPECT_TRUE(logContains("[Api Call] - /data/Partidas/get/m1"));
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    EXPECT_TRUE(probe_->answers[0].success);
    EXPECT_EQ(probe_->answers[0].text, "{\"_id\":\"m1\",\"turn\":2}");
}

TEST_F(NimboWire, post_with_body_signs_md5_content_type_date_and_path) {
    logIn(kToken);
    rapidjson::Document doc;
    // Written with spaces between the members on purpose: the body check expects them gone, while
    // the spaces inside "r 1 2" stay and the members keep their order.
    qjson::parse("{\"game\": \"m1\", \"data\": \"r 1 2\", \"xp\": 12}", &doc);
    server_.answer("/v1/data/Turnos/create", 200, "{\"_id\":\"t9\"}");
    NimboSDKData::create("Turnos", &doc, probe_, NIMBO_DATA_HANDLER(Probe::onData));
    const RecordedRequest r = onlyRequest();

    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/data/Turnos/create");
    EXPECT_EQ(r.body, "{\"game\":\"m1\",\"data\":\"r 1 2\",\"xp\":12}");
    const std::string date = r.header("Date");
    // Five parts joined by line feeds: method, MD5 of the body, content type, date and path. The
    // hash is taken over the body as received, so any change between signing and sending would
    // show up as a different signature.
    const std::string sts =
        "POST\n" + md5Hex(r.body) + "\napplication/json\n" + date + "\n/v1/data/Turnos/create";
    // With a body the signature stands before the date; in a GET it is the last line.
    EXPECT_THAT(r.linesNamed(kOurHeaders),
                ElementsAre("X-Nimbo-ApiKey:" + kApiKey, "Content-Type:application/json",
                            "X-Nimbo-Signature:" + hmacSha1Hex(kSecret, sts), "Date:" + date,
                            "X-Nimbo-SessionToken:" + kToken));
    EXPECT_TRUE(
        logContains("[Api Call] - /data/Turnos/create {\"game\":\"m1\",\"data\":\"r 1 2\",\"xp\":12}"));
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    EXPECT_EQ(probe_->answers[0].text, "{\"_id\":\"t9\"}");
}

TEST_F(NimboWire, post_with_empty_body_carries_neither_signature_nor_date) {
    // Goes to the request core directly, with a callbacks object that turns the finished request
    // into the probe's bool answer.
    auto* callbacks = NimboSDKUserRequestCallbacks::create(probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
    NimboRequest::post("/account/anything", "", "QXV0aA==", kToken, callbacks,
                       NIMBO_HTTP_HANDLER(NimboSDKUserRequestCallbacks::onStatusEnded));
    const RecordedRequest r = onlyRequest();
    // The authorization value goes out unchanged, and both it and the session token are sent
    // although the request is unsigned.
    EXPECT_THAT(r.linesNamed(kOurHeaders),
                ElementsAre("X-Nimbo-ApiKey:" + kApiKey, "Content-Type:application/json",
                            "Authorization:QXV0aA==", "X-Nimbo-SessionToken:" + kToken));
    EXPECT_TRUE(r.body.empty());
}

// For users, overwrite sends PUT and merge sends POST; for data it is the other way round. The
// flag shows in the method alone, since path and body are the same for both values, so sharing one
// mapping between the two classes would swap the meaning of one of them.
TEST_F(NimboWire, update_chooses_the_method_by_the_overwrite_flag_which_runs_opposite_ways) {
    logIn(kToken);
    rapidjson::Document doc;
    qjson::parse("{\"_id\":\"a1\",\"nickname\":\"Ana\"}", &doc);
    struct Case {
        const char* name;
        // The lambdas capture by reference, so doc must stay alive and unchanged until the loop
        // has run them all.
        std::function<void()> call;
        const char* method;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"users, overwrite",
         [&] { NimboSDKUser::updateUser(&doc, true, probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile)); },
         "PUT", "/v1/account/update"},
        {"users, merge",
         [&] { NimboSDKUser::updateUser(&doc, false, probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile)); },
         "POST", "/v1/account/update"},
        {"data, overwrite",
         [&] { NimboSDKData::update("Avatars", &doc, true, probe_, NIMBO_DATA_HANDLER(Probe::onData)); },
         "POST", "/v1/data/Avatars/update"},
        {"data, merge",
         [&] { NimboSDKData::update("Avatars", &doc, false, probe_, NIMBO_DATA_HANDLER(Probe::onData)); },
         "PUT", "/v1/data/Avatars/update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clear();
        c.call();
        const RecordedRequest r = onlyRequest();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.body, "{\"_id\":\"a1\",\"nickname\":\"Ana\"}");
        // The method is part of the signed text, so the same body signed for POST would not pass
        // as PUT.
        EXPECT_EQ(r.header("X-Nimbo-Signature"), expectedSignature(r, c.method));
        EXPECT_EQ(r.header("X-Nimbo-SessionToken"), kToken);
    }
}

TEST_F(NimboWire, delete_is_unsigned_and_bodiless) {
    logIn(kToken);
    NimboSDKData::remove("Partidas", "m7", probe_, NIMBO_BOOL_HANDLER(Probe::onBool));
    const RecordedRequest r = onlyRequest();
    EXPECT_EQ(r.method, "DELETE");
    EXPECT_EQ(r.target, "/v1/data/Partidas/delete/m7");
    const std::string date = r.header("Date");
    EXPECT_TRUE(isRequestTime(date));
    // The date is sent although nothing is signed with it; the missing Content-Type goes with the
    // missing body.
    EXPECT_THAT(r.linesNamed(kOurHeaders),
                ElementsAre("X-Nimbo-ApiKey:" + kApiKey, "Date:" + date, "X-Nimbo-SessionToken:" + kToken));
    EXPECT_TRUE(r.body.empty());
    EXPECT_TRUE(logContains("[Api Call] - /data/Partidas/delete/m7"));
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    // No answer is scripted for this path, so the test counts on the server's default being a
    // success.
    EXPECT_TRUE(probe_->answers[0].success);
}

// No login comes first. The header has to be absent altogether, not present with an empty value.
TEST_F(NimboWire, no_session_token_means_no_session_token_line) {
    NimboSDKData::search("Partidas", "{}", probe_, NIMBO_DATA_HANDLER(Probe::onData));
    const RecordedRequest r = onlyRequest();
    EXPECT_FALSE(r.hasHeader("X-Nimbo-SessionToken"));
}

// ---- Queries of search and count ----

TEST_F(NimboWire, search_and_count_queries_are_encoded_except_pair_separators) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* path;
        const char* query;
    };
    const std::vector<Case> cases = {
        {"sort only",
         [&] {
             // The limit of 0 is dropped, so sort follows query directly; this overload takes no
             // skip.
             NimboSDKData::search("Partidas", "{\"state\":0}", 0, "{'state':1}", probe_,
                                  NIMBO_DATA_HANDLER(Probe::onData));
         },
         "/v1/data/Partidas/search", "query=%7B%22state%22%3A0%7D&sort=%7B%27state%27%3A1%7D"},
        {"all options",
         [&] {
             // Fixes the full order: query, limit, sort, skip. The space in "m 1" becomes %20 and
             // not a plus sign.
             NimboSDKData::search("Chats", "{\"game\":\"m 1\"}", 5, "{'date':1}", 10, probe_,
                                  NIMBO_DATA_HANDLER(Probe::onData));
         },
         "/v1/data/Chats/search",
         "query=%7B%22game%22%3A%22m%201%22%7D&limit=5&sort=%7B%27date%27%3A1%7D&skip=10"},
        {"users, query only",
         [&] {
             // The encoder goes further than separators: $ becomes %24 and even the dot becomes
             // %2E.
             NimboSDKUser::search("{\"nickname\":{\"$regex\":\"an.\"}}", 0, probe_,
                                  NIMBO_DATA_HANDLER(Probe::onData));
         },
         "/v1/account/search", "query=%7B%22nickname%22%3A%7B%22%24regex%22%3A%22an%2E%22%7D%7D"},
        {"data count",
         [&] { NimboSDKData::count("Partidas", "{\"a\":1}", probe_, NIMBO_LONG_HANDLER(Probe::onLong)); },
         "/v1/data/Partidas/count", "query=%7B%22a%22%3A1%7D"},
        {"users count",
         [&] { NimboSDKUser::count("{\"xp\":{\"$gte\":5}}", probe_, NIMBO_LONG_HANDLER(Probe::onLong)); },
         "/v1/account/count", "query=%7B%22xp%22%3A%7B%22%24gte%22%3A5%7D%7D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clear();
        c.call();
        const RecordedRequest r = onlyRequest();
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.query, c.query);
        EXPECT_EQ(r.header("X-Nimbo-Signature"), expectedSignature(r, "GET"));
    }
}

// A count can truly be 0, so failure is told apart by false together with -1. Unlike the document
// calls, a 200 whose body holds no usable count is a failure here.
TEST_F(NimboWire, counts_read_the_count_member_leniently_and_fail_with_minus_one) {
    struct Case {
        int status;
        const char* body;
        bool success;
        long count;
    };
    // The string "7" is read as 7, while "seven" fails. 4294967296 is 2 to the power of 32, so
    // cutting the value to 32 bits anywhere would turn it into 0. The last case has a fine body,
    // but the status wins.
    const Case cases[] = {
        {200, "{\"count\":0}", true, 0},           {200, "{\"count\":4294967296}", true, 4294967296L},
        {200, "{\"count\":\"7\"}", true, 7},       {200, "{\"total\":3}", false, -1},
        {200, "{\"count\":\"seven\"}", false, -1}, {200, "not json", false, -1},
        {500, "{\"count\":3}", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server_.answer("/v1/data/Partidas/count", c.status, c.body);
        // A new probe for each case, so that a size of 1 means one answer to this very call.
        Probe* probe = Probe::make();
        NimboSDKData::count("Partidas", "{}", probe, NIMBO_LONG_HANDLER(Probe::onLong));
        ASSERT_TRUE(waitForAnswers(probe, 1));
        ASSERT_EQ(probe->answers.size(), 1u);
        EXPECT_EQ(probe->answers[0].success, c.success);
        EXPECT_EQ(probe->answers[0].count, c.count);
        probe->release();
    }
}

// ---- Failures: one answer, false, empty payload ----

TEST_F(NimboWire, failures_answer_every_shape_exactly_once_with_false_and_no_payload) {
    logIn(kToken);
    // Several of these bodies would parse well. They are there to show that an error status keeps
    // the payload from the caller.
    server_.answer("/v1/account/me", 500, "{\"_id\":\"u1\"}");
    server_.answer("/v1/data/Partidas/search", 404, "[]");
    server_.answer("/v1/data/Partidas/delete/m1", 401, "");
    server_.answer("/v1/account/count", 503, "{\"count\":1}");
    server_.answer("/v1/run/version", 500, "{\"version\":3}");
    struct Case {
        const char* name;
        std::function<void(Probe*)> call;
        // Counts have no payload to be missing; they show failure as -1, so the check differs.
        bool countShape;
    };
    const std::vector<Case> cases = {
        {"profile", [](Probe* p) { NimboSDKUser::getMe(p, NIMBO_PROFILE_HANDLER(Probe::onProfile)); }, false},
        {"document",
         [](Probe* p) { NimboSDKData::search("Partidas", "{}", p, NIMBO_DATA_HANDLER(Probe::onData)); },
         false},
        {"bool",
         [](Probe* p) { NimboSDKData::remove("Partidas", "m1", p, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         false},
        {"count", [](Probe* p) { NimboSDKUser::count("{}", p, NIMBO_LONG_HANDLER(Probe::onLong)); }, true},
        {"script",
         [](Probe* p) { NimboSDKScript::run("version", nullptr, p, NIMBO_DATA_HANDLER(Probe::onData)); },
         false},
    };
    // The five calls run twice: first against error statuses, then with the client pointed at a
    // port that refuses connections. A failure with no HTTP response must look the same to the
    // caller.
    for (int refused = 0; refused < 2; ++refused) {
        if (refused)
            NimboSDK::initialize(kApiKey, kSecret, "http://127.0.0.1:" + std::to_string(refusedPort()),
                                 kVersion);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (refused ? ", refused" : ", error status"));
            Probe* probe = Probe::make();
            c.call(probe);
            ASSERT_TRUE(waitForAnswers(probe, 1));
            ASSERT_EQ(probe->answers.size(), 1u);
            EXPECT_FALSE(probe->answers[0].success);
            if (c.countShape) {
                EXPECT_EQ(probe->answers[0].count, -1);
            } else {
                EXPECT_FALSE(probe->answers[0].hadPayload);
            }
            probe->release();
        }
    }
    // The overload without arguments returns the remembered profile. The failed fetch must leave
    // it null, even though its body contained an "_id".
    EXPECT_EQ(NimboSDKUser::getMe(), nullptr);
    // Neither the 401 nor the second initialization ends the session; only the calls have failed.
    EXPECT_EQ(NimboSDKUser::getSessionToken(), kToken);
}

// The status decides success here, not the body. A document call then delivers JSON null, and a
// profile call delivers a profile without data, so callers have to look at the content even when
// success is true.
TEST_F(NimboWire, a_200_that_is_not_json_is_a_success_with_an_empty_payload) {
    logIn(kToken);
    server_.answer("/v1/data/Partidas/get/m1", 200, "<html>oops</html>");
    server_.answer("/v1/account/retrieve", 200, "[1,2");
    NimboSDKData::get("Partidas", "m1", probe_, NIMBO_DATA_HANDLER(Probe::onData));
    NimboSDKUser::getUser("u2", probe_, NIMBO_PROFILE_HANDLER(Probe::onProfile));
    ASSERT_TRUE(waitForAnswers(probe_, 2));
    ASSERT_EQ(probe_->answers.size(), 2u);
    for (const auto& a : probe_->answers) {
        EXPECT_TRUE(a.success);
        EXPECT_TRUE(a.hadPayload);
        // Picks out the document answer; the profile answer has other text and makes no claim
        // about a null document.
        if (a.text == "null") {
            EXPECT_TRUE(a.documentIsNull);
        }
    }
    std::vector<std::string> texts = {probe_->answers[0].text, probe_->answers[1].text};
    // The two requests may finish in either order, so the texts are sorted first; 'n' comes before
    // '{' in ASCII, which puts "null" in front.
    std::sort(texts.begin(), texts.end());
    EXPECT_THAT(texts, ElementsAre("null", "{\"profile\":{}}"));
}

TEST_F(NimboWire, data_operations_with_incomplete_arguments_answer_false_before_returning) {
    rapidjson::Document doc;
    qjson::parse("{\"a\":1}", &doc);
    struct Case {
        const char* name;
        std::function<void()> call;
        // An empty text means that the case expects no particular log line. The others must match
        // the client's message letter for letter, its spelling included.
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"remove without id",
         [&] { NimboSDKData::remove("Partidas", "", probe_, NIMBO_BOOL_HANDLER(Probe::onBool)); },
         "Not enought information for removing an entity"},
        {"update without collection",
         [&] { NimboSDKData::update("", &doc, true, probe_, NIMBO_DATA_HANDLER(Probe::onData)); },
         "Not enought information for updating an entity"},
        {"create without document",
         [&] { NimboSDKData::create("Turnos", nullptr, probe_, NIMBO_DATA_HANDLER(Probe::onData)); }, ""},
        {"get without id",
         [&] { NimboSDKData::get("Partidas", "", probe_, NIMBO_DATA_HANDLER(Probe::onData)); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // probe_ is shared by the cases, so earlier answers have to go before the size check.
        probe_->answers.clear();
        c.call();
        ASSERT_EQ(probe_->answers.size(), 1u);  // inside the call
        EXPECT_FALSE(probe_->answers[0].success);
        EXPECT_FALSE(probe_->answers[0].hadPayload);
        if (*c.logged) {
            EXPECT_TRUE(logContains(c.logged));
        }
    }
    // Gives a request that was sent despite the early answer time to reach the server before the
    // count of 0 is checked.
    runFrames(10);
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(NimboWire, a_target_destroyed_before_its_answer_is_never_called) {
    server_.answer("/v1/data/Partidas/search", 200, "[]");
    // The trace outlives the target: a call that kept the target alive would still show up here.
    std::vector<std::string> doomedCalls;
    Probe* doomed = Probe::make();
    // Each probe event is also written to this outside vector, which stays readable after the
    // probe itself is gone.
    doomed->trace = &doomedCalls;
    Probe* survivor = Probe::make();
    NimboSDKData::search("Partidas", "{}", doomed, NIMBO_DATA_HANDLER(Probe::onData));
    NimboSDKData::search("Partidas", "{}", survivor, NIMBO_DATA_HANDLER(Probe::onData));
    doomed->release();  // the screen went away; ASan reports any later call through it
    ASSERT_TRUE(waitForAnswers(survivor, 1));
    // The survivor's answer does not prove that the other request has finished. Two logged 200
    // responses do, and without that wait the empty trace below could simply mean "not yet". The
    // sum restarts at 0 for each frame because the whole log is read again.
    EXPECT_TRUE(runFramesUntil([&] {
        size_t responses = 0;
        for (const auto& line : logLines()) responses += line.rfind("[Api Response] - 200", 0) == 0;
        return responses == 2;
    }));
    EXPECT_EQ(survivor->answers.size(), 1u);
    EXPECT_TRUE(doomedCalls.empty());
    survivor->release();
}

// ---- Scripts ----

TEST_F(NimboWire, running_a_script_with_empty_parameters_posts_an_empty_object) {
    logIn(kToken);
    server_.answer("/v1/run/version", 200, "{\"version\":3}");
    rapidjson::Document params;
    // A new RapidJSON document holds null, so it has to be made an object to stand for empty
    // parameters.
    params.SetObject();
    NimboSDKScript::run("version", &params, probe_, NIMBO_DATA_HANDLER(Probe::onData));
    const RecordedRequest r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/run/version");
    EXPECT_EQ(r.body, "{}");
    // The two characters "{}" are a body like any other, so this request is signed, unlike a POST
    // with an empty string.
    EXPECT_EQ(r.header("X-Nimbo-Signature"), expectedSignature(r, "POST"));
    EXPECT_EQ(r.header("X-Nimbo-SessionToken"), kToken);
    ASSERT_TRUE(waitForAnswers(probe_, 1));
    EXPECT_EQ(probe_->answers[0].text, "{\"version\":3}");
}

}  // namespace
}  // namespace nimbo_test
