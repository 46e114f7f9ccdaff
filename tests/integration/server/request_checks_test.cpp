// API key, signature and session checks, malformed bodies and queries, scripts, devices, operations.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "common/crypto.h"
#include "support/server_fixture.h"

namespace nimbotest {
namespace {

using RequestChecks = ServerTest;

// Overwrites the value of each header with exactly this name, case included, and adds nothing when
// there is none. A case that counts on a changed header therefore needs the client to have set it
// already.
void setHeader(Wire& w, const std::string& name, const std::string& value) {
    for (auto& [k, v] : w.headers)
        if (k == name) v = value;
}

// Takes out every header with exactly this name. The signature is not computed again, so the rest
// of the request still says what was signed.
void dropHeader(Wire& w, const std::string& name) {
    std::erase_if(w.headers, [&](const auto& h) { return h.first == name; });
}

// Builds a properly signed request, alters it after signing and compares the status. The expected
// answers map what the signature covers: the key, the date and the path count, while a changed
// query still gets 200.
TEST_F(RequestChecks, signatures_and_keys_are_checked_on_every_signed_request) {
    Player p = guest("lola");
    struct Case {
        const char* what;
        std::function<void(Wire&)> tamper;
        int status;
    };
    // Shares the port and the API key with the ordinary client, so its signatures differ by the
    // secret and the server cannot refuse them for an unknown key.
    NimboTestClient wrongSecret(app_->port(), kApiKey, "ffffffffffffffffffffffffffffffff");
    std::vector<Case> cases = {
        {"untouched", [](Wire&) {}, 200},
        {"query changed (not signed)", [](Wire& w) { w.target += "&limit=5"; }, 200},
        {"unknown API key",
         [](Wire& w) { setHeader(w, "X-Nimbo-ApiKey", "00000000-0000-0000-0000-000000000000"); }, 401},
        {"no API key", [](Wire& w) { dropHeader(w, "X-Nimbo-ApiKey"); }, 401},
        {"no signature", [](Wire& w) { dropHeader(w, "X-Nimbo-Signature"); }, 401},
        {"no date", [](Wire& w) { dropHeader(w, "Date"); }, 401},
        // A browser may not set Date: the web game sends the same text under X-Nimbo-Date.
        {"date under X-Nimbo-Date",
         [](Wire& w) {
             // Renames the header in place and keeps its value, so the signature made over that
             // date text still matches.
             for (auto& [k, v] : w.headers)
                 if (k == "Date") k = "X-Nimbo-Date";
         },
         200},
        {"X-Nimbo-Date of another second",
         [](Wire& w) {
             // The signed Date goes first, leaving the altered X-Nimbo-Date as the one date the
             // server can check against the signature.
             dropHeader(w, "Date");
             w.headers.emplace_back("X-Nimbo-Date", "2001-01-01 00:00:00");
         },
         401},
        {"date of another second", [](Wire& w) { setHeader(w, "Date", "2001-01-01 00:00:00"); }, 401},
        {"date not a date", [](Wire& w) { setHeader(w, "Date", "yesterday"); }, 401},
        {"other path", [](Wire& w) { w.target.replace(0, w.target.find('?'), "/v1/account/count"); }, 401},
        {"signature of another secret",
         [&](Wire& w) {
             // Takes the last header as the signature, so the case means what it says only while
             // buildGet appends X-Nimbo-Signature last. Any other value put there would be refused
             // with 401 too.
             setHeader(w, "X-Nimbo-Signature",
                       wrongSecret.buildGet("/account/search", "", "").headers.back().second);
         },
         401},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that no change leaks into the next one and the date is
        // current. Tampering has to come after this call, or the client would sign the altered
        // request.
        Wire w = api().buildGet("/account/search", NimboTestClient::searchText("{}"), p.token);
        c.tamper(w);
        EXPECT_EQ(api().send(w).status, c.status) << c.what;
    }
}

// Signs one POST and sends copies that each differ from it in a single part, so every 401 points
// at that part.
TEST_F(RequestChecks, body_signatures_cover_method_body_and_content_type) {
    Player p = guest("mia");
    std::string body = R"({"_id":")" + p.uid + R"("})";
    Wire good = api().buildBody("POST", "/account/retrieve", body, "", p.token);
    // The unaltered request has to pass first; otherwise the refusals below would prove nothing
    // about the changes.
    EXPECT_EQ(api().send(good).status, 200);

    // The copy keeps the old signature. Its new body is still valid JSON with an id of the usual
    // 24 characters, so the 401 cannot come from a malformed body.
    Wire tampered = good;
    tampered.body = R"({"_id":"000000000000000000000000"})";
    EXPECT_EQ(api().send(tampered).status, 401);
    Wire asPut = good;
    asPut.method = "PUT";
    EXPECT_EQ(api().send(asPut).status, 401);
    Wire plainText = good;
    // Works only because buildBody has set a Content-Type: setHeader would leave a request without
    // one unchanged, and it would answer 200.
    setHeader(plainText, "Content-Type", "text/plain");
    EXPECT_EQ(api().send(plainText).status, 401);
    // An empty POST carries no signature, as the client sends it, and is refused for want of a body.
    EXPECT_EQ(api().post("/account/retrieve", "", p.token).status, 400);
}

// The client signs these calls as usual, so the 401 is about the session alone. The routes cover
// reading, creating, deleting and running a script.
TEST_F(RequestChecks, session_tokens_are_required_and_checked) {
    for (const char* token :
         {"", "not-a-session", "0000000000000000000000000000000000000000000000000000000000000000"}) {
        EXPECT_EQ(api().get("/account/me", "", token).status, 401) << token;
        EXPECT_EQ(api().get("/data/Partidas/search", "query={}", token).status, 401) << token;
        EXPECT_EQ(api().post("/data/Chats/create", "{}", token).status, 401) << token;
        // No avatar with this id was created here, yet the answer is 401 and not 404: the session
        // is judged before the object is looked for.
        EXPECT_EQ(api().del("/data/Avatars/delete/000000000000000000000000", token).status, 401) << token;
        EXPECT_EQ(api().post("/run/coins", "{}", token).status, 401) << token;
    }
}

TEST_F(RequestChecks, malformed_bodies_and_queries_answer_400) {
    Player p = guest("nora");
    // A hundred arrays opened and none closed, so the text is both deeply nested and incomplete.
    std::string deep(100, '[');
    // Two of these, the array and the quoted text, are valid JSON but not objects. The others are
    // cut short, repeat a key, hold a byte that is not UTF-8 or go on after the closing brace.
    const char* badBodies[] = {"{",        "[1]",          "nul",        "{\"a\":1,\"a\":2}",
                               "\"text\"", "{\"a\":\xff}", "{\"a\":1} x"};
    for (const char* body : badBodies)
        EXPECT_EQ(api().post("/data/Avatars/create", body, p.token).status, 400) << body;
    EXPECT_EQ(api().post("/data/Avatars/create", deep, p.token).status, 400);
    // Sent without a token and still answered 400 rather than 401: an empty object is refused for
    // its content, not for want of a session.
    EXPECT_EQ(api().post("/account/create", "{}").status, 400);

    // Filters may leave their keys unquoted, so the faults lie elsewhere: broken syntax, unknown
    // operators, operands of the wrong type ($in without an array, $gt with a boolean), a pattern
    // that does not compile, an unsupported option, nested values, an empty $or, an empty step in
    // a dotted name and a filter that is no object.
    const char* badQueries[] = {
        "{a:",
        "{a:1}}",
        "{$where:'1'}",
        "{a:{$in:1}}",
        "{a:{$regex:'('}}",
        "{a:{$regex:'x',$options:'g'}}",
        "{a:{$foo:1}}",
        "{a:{b:1}}",
        "{a:[1]}",
        "{$or:[]}",
        "{'a..b':1}",
        "{a:{$gt:true}}",
        "[1]",
        "{a:'unterminated}",
    };
    for (const char* q : badQueries) {
        EXPECT_EQ(api().get("/data/Partidas/search", NimboTestClient::searchText(q), p.token).status, 400)
            << q;
        // The same text goes to an account route, placed after "query=" by hand instead of through
        // searchText, so both kinds of route must refuse it.
        EXPECT_EQ(api().get("/account/count", std::string("query=") + q, p.token).status, 400) << q;
    }
    // A direction of 2, a field without a direction, and a field name with a semicolon in it.
    for (const char* sort : {"{'state':2}", "{state}", "{'a;drop':1}"})
        EXPECT_EQ(
            api().get("/data/Turnos/search", NimboTestClient::searchText("{}", 0, sort), p.token).status, 400)
            << sort;
    EXPECT_EQ(api().get("/data/Turnos/search", "query={}&limit=-1", p.token).status, 400);
    // Z is no hexadecimal digit, so this fails as a percent escape before there is any filter to
    // parse.
    EXPECT_EQ(api().get("/data/Turnos/search", "query=%ZZ", p.token).status, 400);
}

TEST_F(RequestChecks, oversized_requests_are_refused) {
    Player p = guest("olga");
    // 5 MiB, or 5,242,880 letters. Wrapped as below it is well-formed JSON, so the 413 is about
    // size alone.
    std::string huge(5 * 1024 * 1024, 'a');
    Answer a = api().post("/data/Avatars/create", "{\"image\":\"" + huge + "\"}", p.token);
    EXPECT_EQ(a.status, 413);
    Wire w = api().buildGet("/account/me", "", p.token);
    // This GET has no body, so its 20,000 extra bytes test the limit on headers, which answers 431
    // instead of 413.
    w.headers.emplace_back("X-Padding", std::string(20000, 'x'));
    EXPECT_EQ(api().send(w).status, 431);
}

TEST_F(RequestChecks, scripts_answer_version_and_a_daily_coin_grant) {
    Player p = guest("pau");
    EXPECT_EQ(api().post("/run/version", "{}", p.token).body, R"({"version":"1.2"})");
    EXPECT_EQ(api().post("/run/coins", "{}", p.token).body, R"({"coins":120})");
    // The script answers with the balance, not with the amount just granted: a second grant would
    // show as a larger number, while a refused one leaves 120.
    EXPECT_EQ(api().post("/run/coins", "{}", p.token).body, R"({"coins":120})") << "once a day";
    EXPECT_EQ(parse(api().get("/account/me", "", p.token).body)["profile"]["coins"].GetInt(), 120);
    EXPECT_EQ(api().post("/run/nothing", "{}", p.token).status, 404);
}

TEST_F(RequestChecks, devices_are_bound_only_with_their_players_session) {
    Player p = guest("quique");
    Player q = guest("rosa");
    // Reads the record straight from the store, where devices are filed under the SHA-256 of their
    // id. The result is empty when there is no such device.
    auto device = [&](const std::string& id) {
        std::optional<qserver::Device> d;
        app_->store().read([&](qserver::StoreTx& tx) { d = tx.getDevice(qserver::sha256Hex(id)); });
        return d;
    };
    // Without a session the uid is not bound.
    EXPECT_EQ(
        api()
            .post("/device/register", R"({"deviceId":"d1","uid":")" + p.uid + R"(","deviceType":"android"})")
            .status,
        200);
    // Stops the test here if nothing was stored, because the next line dereferences the optional.
    ASSERT_TRUE(device("d1"));
    EXPECT_EQ(device("d1")->userId, "");
    // With the player's own session it is.
    EXPECT_EQ(api()
                  .post("/device/register", R"({"deviceId":"d1","deviceToken":"t1","uid":")" + p.uid + "\"}",
                        p.token)
                  .status,
              200);
    EXPECT_EQ(device("d1")->userId, p.uid);
    EXPECT_EQ(device("d1")->token, qserver::sha256Hex("t1")) << "the push credential is kept hashed";
    // Someone else's session cannot take it, and a request without one leaves it alone.
    EXPECT_EQ(api().post("/device/register", R"({"deviceId":"d1","uid":")" + q.uid + "\"}", p.token).status,
              403);
    // The answer is 200 even though nothing changes, so the status alone does not tell; the stored
    // owner and token are compared next.
    EXPECT_EQ(api().post("/device/register", R"({"deviceId":"d1","deviceToken":"evil"})").status, 200);
    EXPECT_EQ(device("d1")->userId, p.uid);
    EXPECT_EQ(device("d1")->token, qserver::sha256Hex("t1"));
    // Another player who knows the device id cannot bind it to himself and silence its owner's
    // notifications: with his own session but without the device's token the device stays.
    EXPECT_EQ(api()
                  .post("/device/register", R"({"deviceId":"d1","deviceToken":"t2","uid":")" + q.uid + "\"}",
                        q.token)
                  .status,
              403);
    EXPECT_EQ(api().post("/device/register", R"({"deviceId":"d1","uid":")" + q.uid + "\"}", q.token).status,
              403);
    // Checked after both refusals, so a request that wrote its token or owner before being turned
    // down would show here.
    EXPECT_EQ(device("d1")->userId, p.uid);
    EXPECT_EQ(device("d1")->token, qserver::sha256Hex("t1"));
    // Its owner may give it a fresh token; another player logging in on that very device (its token)
    // takes it over.
    EXPECT_EQ(api()
                  .post("/device/register", R"({"deviceId":"d1","deviceToken":"t3","uid":")" + p.uid + "\"}",
                        p.token)
                  .status,
              200);
    EXPECT_EQ(api()
                  .post("/device/register", R"({"deviceId":"d1","deviceToken":"t3","uid":")" + q.uid + "\"}",
                        q.token)
                  .status,
              200);
    // The token went from t1 to t3 by the owner's own request, and the second player then
    // presented t3, which is what let the ownership pass.
    EXPECT_EQ(device("d1")->userId, q.uid);
    EXPECT_EQ(api().post("/device/register", R"({"uid":"x"})").status, 400);
}

TEST_F(RequestChecks, health_and_metrics_need_no_key) {
    // Has neither key nor secret, and the requests below are put together by hand, so they go out
    // with no headers of the API.
    NimboTestClient plain(app_->port(), "", "");
    Wire health{"GET", "/healthz", {}, ""};
    Answer h = plain.send(health);
    EXPECT_EQ(h.status, 200);
    EXPECT_NE(h.body.find("\"ok\""), std::string::npos);
    // One account is created so that the counter for that route and status has a known value, 1,
    // in the metrics read next.
    guest("sara");
    Answer m = plain.send(Wire{"GET", "/metrics", {}, ""});
    EXPECT_EQ(m.status, 200);
    EXPECT_NE(m.body.find("quindal_requests_total{route=\"account/create\",status=\"200\"} 1"),
              std::string::npos)
        << m.body;
    // An unknown version prefix answers 404 even without a key, where a keyless request under /v1
    // would get 401.
    EXPECT_EQ(plain.send(Wire{"GET", "/v2/account/me", {}, ""}).status, 404);
}

TEST_F(RequestChecks, garbage_on_the_socket_does_not_bring_the_server_down) {
    namespace net = boost::asio;
    for (const char* junk :
         {"GARBAGE\r\n\r\n", "GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "\x16\x03\x01\x02\x00"}) {
        net::io_context ioc;
        net::ip::tcp::socket s(ioc);
        boost::system::error_code ec;
        // A bare socket is used because the test client could only send well-formed requests.
        s.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), app_->port()), ec);
        ASSERT_FALSE(ec);
        // Errors go to ec and are not checked from here on: the server may close the connection at
        // any moment, and that is an acceptable answer to junk.
        net::write(s, net::buffer(std::string(junk)), ec);
        // Closes the sending side only. The server learns that no more is coming and need not wait
        // for the rest of a request, while its answer can still be read.
        s.shutdown(net::ip::tcp::socket::shutdown_send, ec);
        char buf[512];
        // Waits until the server answers or hangs up, so each piece of junk has been dealt with
        // before the next is sent.
        s.read_some(net::buffer(buf), ec);
    }
    // A full guest login after the junk shows that the server still accepts connections and does
    // real work.
    EXPECT_EQ(guest("tina").uid.size(), 24u);
}

}  // namespace
}  // namespace nimbotest
