// What one player or one client could do to the others, over real HTTP on both engines: read hidden
// members through $regex, fill the store with pictures, slow every search, hold every connection or
// keep one open with a trickle of header lines; and what a failing store must not hide.
#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/server_fixture.h"

namespace nimbotest {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

class Hardening : public ServerTest {
protected:
    int64_t countOf(const Answer& a) {
        auto d = parse(a.body);
        return d.IsObject() && d.HasMember("count") ? d["count"].GetInt64() : -1;
    }
};

TEST_F(Hardening, regex_reads_no_hidden_member_and_no_whole_object_on_either_engine) {
    Player ana = emailPlayer("victima@example.org", "secreto1", "ana");
    Player eve = guest("eve");
    // A $regex on the whole profile would be matched against its JSON text, e-mail included.
    for (std::string query : {"{profile:{$regex:'\"email\":\"v'}}", "{'profile.email':{$regex:'^v'}}",
                              "{'profile':{$exists:true}}"}) {
        Answer a = api().get("/account/search", NimboTestClient::searchText(query), eve.token);
        EXPECT_EQ(a.status, 400) << query << ": " << a.body;
    }
    // Elsewhere a $regex on a member holding an object matches nothing, as on PostgreSQL.
    std::string game = createMatch(ana, {{"red", &ana}, {"green", &eve}});
    ASSERT_FALSE(game.empty());
    Answer whole = api().get("/data/Partidas/count", "query={red:{$regex:'uid'}}", ana.token);
    EXPECT_EQ(countOf(whole), 0) << whole.body;
    Answer text = api().get("/data/Partidas/count", "query={'red.nickname':{$regex:'^an'}}", ana.token);
    EXPECT_EQ(countOf(text), 1) << text.body;
}

TEST_F(Hardening, a_player_keeps_one_avatar_and_long_texts_are_not_searched) {
    Player ana = guest("ana");
    Player eve = guest("eve");
    std::string last;
    for (int i = 0; i < 4; ++i) {
        Answer a = api().post("/data/Avatars/create",
                              R"({"image":")" + std::string(5000, 'A') + R"(","timestamp":)" +
                                  std::to_string(i) + R"(,"uid":")" + ana.uid + "\"}",
                              ana.token);
        ASSERT_EQ(a.status, 200) << a.body;
        last = parse(a.body)["_id"].GetString();
    }
    Answer mine = api().get("/data/Avatars/search", NimboTestClient::searchText("{'uid':'" + ana.uid + "'}"),
                            eve.token);
    EXPECT_EQ(idsOf(mine), std::vector<std::string>{last}) << "the newest stays, the older are gone";
    // A $regex over the pictures would cost every other request its time: long texts never match.
    EXPECT_EQ(countOf(api().get("/data/Avatars/count", "query={image:{$regex:'A+B'}}", eve.token)), 0);
    EXPECT_EQ(countOf(api().get("/data/Avatars/count", "query={image:{$regex:'A'}}", eve.token)), 0);
    EXPECT_EQ(countOf(api().get("/data/Avatars/count", "query={uid:{$regex:'^" + ana.uid.substr(0, 6) + "'}}",
                                eve.token)),
              1);
}

TEST_F(Hardening, a_write_that_throws_fails_alone_and_health_reports_failing_writes) {
    NimboTestClient plain(app_->port(), "", "");
    EXPECT_EQ(plain.send(Wire{"GET", "/healthz", {}, ""}).status, 200);
    // The housekeeper's first pass at start-up commits writes of its own; taken after the failing one
    // they would rightly make the store healthy again, so they go first.
    for (int i = 0; i < 500 && !app_->housekeptOnce(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(app_->housekeptOnce()) << "the housekeeper never wrote";
    auto outcome =
        app_->store().write([](qserver::StoreTx&) -> bool { throw std::runtime_error("disk gone"); });
    EXPECT_EQ(outcome, qserver::WriteOutcome::Failed);
    Answer sick = plain.send(Wire{"GET", "/healthz", {}, ""});
    EXPECT_EQ(sick.status, 503) << "writes are failing: " << sick.body;
    // The writer lives on: the next write commits and the store is healthy again.
    Player ana = guest("ana");
    EXPECT_FALSE(ana.token.empty());
    EXPECT_EQ(plain.send(Wire{"GET", "/healthz", {}, ""}).status, 200);
}

TEST_F(Hardening, the_sqlite_database_is_readable_by_its_owner_only) {
    if (usePostgres()) GTEST_SKIP() << "a SQLite file";
    for (const char* name : {"db.sqlite3", "db.sqlite3-wal"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir_ / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

// A server with room for a few connections per address and a short header time-out.
class ConnectionLimits : public ServerTest {
protected:
    static constexpr int kPerAddress = 4;
    void adjust(qserver::Settings& s) override {
        s.maxConnections = 16;
        s.maxConnectionsPerAddress = kPerAddress;
        s.headerTimeoutSeconds = 1;
    }

    // An idle TCP connection from `from` (a loopback address).
    std::unique_ptr<tcp::socket> connectFrom(const std::string& from) {
        auto s = std::make_unique<tcp::socket>(io_);
        s->open(tcp::v4());
        s->bind(tcp::endpoint(net::ip::make_address(from), 0));
        s->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), app_->port()));
        return s;
    }

    // Whether the server closed the socket within `wait` (a read ends), rather than keeping it open.
    static bool closedWithin(tcp::socket& s, std::chrono::milliseconds wait) {
        s.non_blocking(true);
        auto until = std::chrono::steady_clock::now() + wait;
        char byte;
        while (std::chrono::steady_clock::now() < until) {
            boost::system::error_code ec;
            size_t n = s.read_some(net::buffer(&byte, 1), ec);
            if (ec == net::error::would_block) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (ec || n == 0) return true;
        }
        return false;
    }

    // A whole request from `from` answers 200.
    bool served(const std::string& from) {
        auto s = connectFrom(from);
        std::string req = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        boost::system::error_code ec;
        net::write(*s, net::buffer(req), ec);
        std::string answer(64, '\0');
        size_t n = net::read(*s, net::buffer(answer), ec);
        return n >= 12 && answer.compare(0, 12, "HTTP/1.1 200") == 0;
    }

    net::io_context io_;
};

TEST_F(ConnectionLimits, one_address_cannot_hold_every_connection) {
    std::vector<std::unique_ptr<tcp::socket>> held;
    for (int i = 0; i < kPerAddress; ++i) held.push_back(connectFrom("127.0.0.1"));
    auto oneTooMany = connectFrom("127.0.0.1");
    EXPECT_TRUE(closedWithin(*oneTooMany, std::chrono::milliseconds(2000))) << "past the address's share";
    EXPECT_TRUE(served("127.0.0.2")) << "another address keeps its room";
    for (auto& s : held)
        EXPECT_FALSE(closedWithin(*s, std::chrono::milliseconds(50))) << "idle ones may wait";
    held.clear();
    bool back = false;
    for (int i = 0; i < 100 && !back; ++i) {
        back = served("127.0.0.1");
        if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(back) << "closed connections give their places back";
}

// Every slot held by silent sockets of several addresses, each within its share: a new client still
// gets in, in place of the socket that has been idle longest.
TEST_F(ConnectionLimits, idle_sockets_of_many_addresses_make_room_for_a_new_client) {
    std::vector<std::unique_ptr<tcp::socket>> first, later;
    for (int i = 0; i < kPerAddress; ++i) first.push_back(connectFrom("127.0.0.2"));
    // Long enough for the server to take them in before the others come.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < kPerAddress; ++i) later.push_back(connectFrom(from));
    EXPECT_TRUE(served("127.0.0.6")) << "all 16 slots were idle";
    int closed = 0;
    for (auto& s : first) closed += closedWithin(*s, std::chrono::milliseconds(100));
    EXPECT_GE(closed, 1) << "the longest idle made room";
    for (auto& s : later)
        EXPECT_FALSE(closedWithin(*s, std::chrono::milliseconds(20))) << "newer idle ones stay";
}

TEST_F(ConnectionLimits, a_trickle_of_header_lines_does_not_keep_a_slot) {
    auto s = connectFrom("127.0.0.1");
    boost::system::error_code ec;
    net::write(*s, net::buffer(std::string("GET /healthz HTTP/1.1\r\n")), ec);
    auto start = std::chrono::steady_clock::now();
    bool cut = false;
    for (int i = 0; i < 30 && !cut; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        net::write(*s, net::buffer(std::string("X-Slow: 1\r\n")), ec);
        cut = ec || closedWithin(*s, std::chrono::milliseconds(1));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(cut) << "still open after " << seconds << " s";
    EXPECT_LT(seconds, 4.0) << "the header time-out is 1 s here";
}

}  // namespace
}  // namespace nimbotest
