// Push delivery against a real server: devices open the push socket with their registered id and
// token; a notification for a player reaches every device of that player, a device that was away gets
// what it missed, acknowledged notifications are not sent again, wrong credentials are refused; with
// two servers on one PostgreSQL a notification raised on one reaches a device held by the other; on
// SIGTERM the sockets are closed cleanly.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "support/push_test_client.h"
#include "support/server_fixture.h"
#include "support/server_process.h"

namespace nimbotest {
namespace {

// Drives push delivery from both ends: notifications are raised directly through the service
// context of the server inside the test program, and devices receive them over real sockets with
// PushTestClient. A typical test makes a player, registers a device, calls notify, opens a socket
// and compares the frames by gameId, which serves as a label for each notification. Frames stay
// queued until acknowledged, so several tests open a second socket to see what is left. Tests that
// need SIGTERM or a second server start a child process with settings from writeConfig.
std::string deviceBody(const std::string& id, const std::string& token, const std::string& uid) {
    std::string body = R"({"deviceId":")" + id + R"(","deviceType":"android")";
    // An empty token or uid leaves the member out instead of sending an empty text; the unbound
    // device below is registered that way. Values are inserted without escaping, so they must not
    // contain quotes or backslashes.
    if (!token.empty()) body += R"(,"deviceToken":")" + token + "\"";
    if (!uid.empty()) body += R"(,"uid":")" + uid + "\"";
    return body + "}";
}

class Push : public ServerTest {
protected:
    // Makes a guest, logs it in and registers one device for it, through any server.
    static Player guestWithDevice(NimboTestClient& client, const std::string& nickname,
                                  const std::string& device, const std::string& token) {
        std::string udid = "udid-" + nickname;
        client.post("/account/create", ServerTest::guestBody(udid, nickname));
        std::string b64 = base64("silent|" + udid);
        Answer a = client.post("/account/login", R"({"Authorization":")" + b64 + R"("})", "", b64);
        Player p;
        auto d = parse(a.body);
        if (d.IsObject() && d.HasMember("_id")) {
            p.uid = d["_id"].GetString();
            p.token = d["session_token"].GetString();
        }
        EXPECT_EQ(client.post("/device/register", deviceBody(device, token, p.uid), p.token).status, 200);
        return p;
    }

    void registerDevice(const Player& p, const std::string& device, const std::string& token) {
        EXPECT_EQ(api().post("/device/register", deviceBody(device, token, p.uid), p.token).status, 200);
    }

    // Raised the way the game rules raise them: inside a write, through the context's notifier.
    void notify(const std::string& uid, const std::string& type, const std::string& gameId) {
        rapidjson::Document payload(rapidjson::kObjectType);
        auto& a = payload.GetAllocator();
        payload.AddMember("type", rapidjson::Value(type.c_str(), a), a);
        payload.AddMember("gameId", rapidjson::Value(gameId.c_str(), a), a);
        payload.AddMember("alert", rapidjson::Value("Te toca mover", a), a);
        auto& ctx = app_->service().context();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on and fails again at its next frame.
        ASSERT_NE(ctx.notifier, nullptr);
        // The write has finished when this returns, so two calls in a row from one thread raise
        // their notifications in that order. The result of notifyUser is handed back to the store,
        // and anything but Committed fails the test.
        auto outcome =
            ctx.store.write([&](qserver::StoreTx& tx) { return ctx.notifier->notifyUser(tx, uid, payload); });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    }

    int open(PushTestClient& c, const std::string& device, const std::string& token) {
        return c.connect(app_->port(), kApiKey, device, token);
    }

    // kWriters threads, each raising kEach notifications for `uid` one write after another, their
    // "gameId" "<thread>:<n>".
    static constexpr int kWriters = 4;
    static constexpr int kEach = 20;  // all of them within the queue's bound
    static_assert(kWriters * kEach <= qserver::kMaxQueuedNotifications);
    void raiseSideBySide(const std::string& uid) {
        auto& ctx = app_->service().context();
        std::atomic<int> failed{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                for (int i = 0; i < kEach; ++i) {
                    rapidjson::Document payload(rapidjson::kObjectType);
                    auto& a = payload.GetAllocator();
                    std::string game = std::to_string(w) + ":" + std::to_string(i);
                    payload.AddMember("type", "newTurn", a);
                    payload.AddMember("gameId", rapidjson::Value(game.c_str(), a), a);
                    if (ctx.store.write([&](qserver::StoreTx& tx) {
                            return ctx.notifier->notifyUser(tx, uid, payload);
                        }) != qserver::WriteOutcome::Committed)
                        ++failed;
                }
            });
        for (auto& t : writers) t.join();
        EXPECT_EQ(failed.load(), 0);
    }
    // What the device gets of them: every one, each id above the one before, and those of one thread
    // in the order it raised them; then nothing more.
    static void expectSideBySide(PushTestClient& c) {
        int64_t last = 0;
        std::vector<int> next(kWriters, 0);
        for (int n = 0; n < kWriters * kEach; ++n) {
            auto frame = c.next();
            ASSERT_TRUE(frame) << "only " << n << " of " << kWriters * kEach << " arrived";
            EXPECT_GT(frame->id, last) << "frame " << n << " (" << frame->gameId << ")";
            last = frame->id;
            size_t colon = frame->gameId.find(':');
            ASSERT_NE(colon, std::string::npos);
            int w = std::stoi(frame->gameId.substr(0, colon));
            ASSERT_TRUE(w >= 0 && w < kWriters);
            EXPECT_EQ(std::stoi(frame->gameId.substr(colon + 1)), next[static_cast<size_t>(w)]++)
                << frame->gameId;
            EXPECT_TRUE(c.ack(frame->id));
        }
        EXPECT_FALSE(c.next(std::chrono::milliseconds(200))) << "more than was raised";
    }

    // The match of the first notification a device gets on a new socket ("" when none comes).
    std::string firstGameOn(const std::string& device, const std::string& token) {
        PushTestClient c;
        // A refused socket also gives "", so a mismatch in the caller can mean a failed connection
        // as well as a missing frame.
        if (open(c, device, token) != 101) return "";
        auto first = c.next();
        return first ? first->gameId : "";
    }
};

TEST_F(Push, a_notification_for_a_player_reaches_every_device_of_that_player) {
    Player ana = guest("ana"), ben = guest("ben");
    registerDevice(ana, "ana-phone", "tok-ana-phone");
    registerDevice(ana, "ana-tablet", "tok-ana-tablet");
    registerDevice(ben, "ben-phone", "tok-ben-phone");
    PushTestClient phone, tablet, other;
    ASSERT_EQ(open(phone, "ana-phone", "tok-ana-phone"), 101);
    ASSERT_EQ(open(tablet, "ana-tablet", "tok-ana-tablet"), 101);
    ASSERT_EQ(open(other, "ben-phone", "tok-ben-phone"), 101);

    notify(ana.uid, "newTurn", "match-1");
    for (PushTestClient* c : {&phone, &tablet}) {
        auto f = c->next();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->type, "newTurn");
        EXPECT_EQ(f->gameId, "match-1");
        EXPECT_EQ(f->alert, "Te toca mover");
    }
    // Ben's device got nothing of Ana's: its first frame is its own.
    notify(ben.uid, "otherTurn", "match-2");
    auto f = other.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->gameId, "match-2");
}

TEST_F(Push, a_device_that_was_away_gets_what_it_missed_and_acknowledged_ones_never_again) {
    Player ana = guest("ana");
    registerDevice(ana, "ana-phone", "tok");
    notify(ana.uid, "newMatch", "m1");
    notify(ana.uid, "newTurn", "m2");
    {
        PushTestClient c;
        ASSERT_EQ(open(c, "ana-phone", "tok"), 101);
        auto first = c.next(), second = c.next();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->gameId, "m1");
        EXPECT_EQ(second->gameId, "m2");
        EXPECT_TRUE(c.ack(first->id));
        // The acknowledgement is stored before the next frame is read.
        notify(ana.uid, "newTurn", "m3");
        // m3 is read but left unacknowledged, so it has to come again on the next socket.
        ASSERT_TRUE(c.next());
        c.close();
    }
    PushTestClient again;
    ASSERT_EQ(open(again, "ana-phone", "tok"), 101);
    auto f = again.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->gameId, "m2");  // m1 was acknowledged; m2 and m3 were not
    auto g = again.next();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->gameId, "m3");
    // m2 was received here but never acknowledged by its own id. The next frame must still be m4,
    // so a frame already sent on this socket is not repeated on it.
    EXPECT_TRUE(again.ack(g->id));
    notify(ana.uid, "endMatch", "m4");
    auto h = again.next();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->gameId, "m4");
}

TEST_F(Push, the_queue_of_a_device_is_bounded_keeping_the_newest) {
    Player ana = guest("ana");
    registerDevice(ana, "ana-phone", "tok");
    // Raises five more than the bound. If the bound were 100, m0 to m104 would be raised and m0 to
    // m4 dropped, leaving m5 as the oldest.
    for (int64_t i = 0; i < qserver::kMaxQueuedNotifications + 5; ++i)
        notify(ana.uid, "newTurn", "m" + std::to_string(i));
    EXPECT_EQ(firstGameOn("ana-phone", "tok"), "m5");
}

TEST_F(Push, notifications_too_old_to_deliver_are_pruned_and_the_newer_ones_delivered) {
    Player ana = guest("ana");
    registerDevice(ana, "ana-phone", "tok");
    auto& ctx = app_->service().context();
    const int64_t now = ctx.now();
    // Puts the service clock 60 seconds beyond the maximum age. With a maximum of 3600 seconds,
    // "old" would be stamped now - 3660. The lambda holds its own copy of now, so it does not
    // depend on the local variable.
    ctx.clock = [now] { return now - qserver::kNotificationMaxAgeSeconds - 60; };
    notify(ana.uid, "newTurn", "old");
    // The clock goes back to the fixed now, not to running time, so a slow test cannot age the
    // second notification.
    ctx.clock = [now] { return now; };
    notify(ana.uid, "newTurn", "new");
    auto queued = [&] {
        int64_t n = -1;
        app_->store().read([&](qserver::StoreTx& tx) { n = tx.queuedNotificationCount(); });
        return n;
    };
    // Both are still counted: raising the newer one did not remove the expired one, so the drop to
    // 1 below comes from pruneExpired.
    EXPECT_EQ(queued(), 2);
    ASSERT_TRUE(app_->push().pruneExpired());
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(firstGameOn("ana-phone", "tok"), "new");
}

TEST_F(Push, a_notification_committed_after_a_newer_one_was_taken_is_still_delivered) {
    // With a single writer, the notify below would wait for the slow write, which itself waits for
    // the newer frame to be taken, and neither would finish.
    if (!usePostgres()) GTEST_SKIP() << "one writer: ids become visible in their order";
    Player ana = guest("ana");
    registerDevice(ana, "ana-phone", "tok");
    PushTestClient c;
    ASSERT_EQ(open(c, "ana-phone", "tok"), 101);
    // The slow write takes its id first and commits last.
    std::promise<void> queued, newerTaken;
    std::thread slow([&] {
        rapidjson::Document payload(rapidjson::kObjectType);
        auto& a = payload.GetAllocator();
        payload.AddMember("type", "newTurn", a);
        payload.AddMember("gameId", "slow", a);
        auto& ctx = app_->service().context();
        ctx.store.write([&](qserver::StoreTx& tx) {
            bool ok = ctx.notifier->notifyUser(tx, ana.uid, payload);
            // Signalled once the notification is written but before the commit, so the main thread
            // raises "fast" while this transaction is still open.
            queued.set_value();
            newerTaken.get_future().wait();
            return ok;
        });
    });
    queued.get_future().wait();
    notify(ana.uid, "newTurn", "fast");
    auto fast = c.next();
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->gameId, "fast");
    EXPECT_TRUE(c.ack(fast->id));
    // And one more sent after it, still before the slow one commits.
    notify(ana.uid, "otherTurn", "marker");
    auto marker = c.next();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->gameId, "marker");
    newerTaken.set_value();
    // The join makes sure the slow write has ended before its frame is awaited.
    slow.join();
    // If the ids were 1 for slow, 2 for fast and 3 for marker, the device would see 2, 3 and then
    // 1. A server that remembered only the highest id sent would look above 3 and lose the slow
    // one.
    auto late = c.next();
    ASSERT_TRUE(late) << "the older id, committed last, was skipped";
    EXPECT_EQ(late->gameId, "slow");
}

// Writes on several threads raise notifications for one device at once (on PostgreSQL each on its own
// pooled connection, finishing in any order): the device gets every one, each id above the one before,
// and those of one thread in the order it raised them.
TEST_F(Push, a_device_gets_notifications_raised_side_by_side_in_the_order_they_committed) {
    Player ana = guest("ana");
    registerDevice(ana, "ana-phone", "tok");
    PushTestClient c;
    ASSERT_EQ(open(c, "ana-phone", "tok"), 101);
    std::thread writers([&] { raiseSideBySide(ana.uid); });
    expectSideBySide(c);
    writers.join();
}

TEST_F(Push, wrong_credentials_are_refused) {
    Player ana = guest("ana");
    registerDevice(ana, "ana-phone", "right-token");
    // Registered without a session: stored, but bound to nobody.
    EXPECT_EQ(api().post("/device/register", deviceBody("stray", "stray-token", "")).status, 200);
    struct Case {
        const char* name;
        const char* apiKey;
        const char* device;
        const char* token;
        int want;
    };
    const Case cases[] = {
        {"right", kApiKey, "ana-phone", "right-token", 101},
        {"wrong token", kApiKey, "ana-phone", "right-tokeN", 401},
        {"empty token", kApiKey, "ana-phone", "", 401},
        {"unknown device", kApiKey, "nobody", "right-token", 401},
        {"unbound device", kApiKey, "stray", "stray-token", 401},
        {"wrong API key", "00000000-0000-0000-0000-000000000000", "ana-phone", "right-token", 401},
    };
    for (const auto& c : cases) {
        PushTestClient client;
        EXPECT_EQ(client.connect(app_->port(), c.apiKey, c.device, c.token), c.want) << c.name;
        // A browser's socket names the same credentials in its query; they are checked alike.
        PushTestClient browser;
        EXPECT_EQ(browser.connect(app_->port(), c.apiKey, c.device, c.token, true), c.want)
            << c.name << " (query)";
    }
}

TEST_F(Push, a_device_bound_to_another_player_stops_getting_the_first_players_notifications) {
    Player ana = guest("ana"), ben = guest("ben");
    registerDevice(ana, "shared", "tok");
    notify(ana.uid, "newTurn", "for-ana");
    // The same id and token now belong to the second player. The earlier notification was never
    // delivered, so it would be the first frame if it had stayed with the device.
    registerDevice(ben, "shared", "tok");
    notify(ben.uid, "newTurn", "for-ben");
    EXPECT_EQ(firstGameOn("shared", "tok"), "for-ben");
}

TEST_F(Push, a_bad_frame_closes_the_socket_and_metrics_count_sockets_and_queue) {
    Player ana = guest("ana");
    registerDevice(ana, "ana-phone", "tok");
    notify(ana.uid, "newTurn", "m1");
    PushTestClient c;
    ASSERT_EQ(open(c, "ana-phone", "tok"), 101);
    ASSERT_TRUE(c.next());
    // Key and secret can be empty because the Wire is built by hand: no build method runs, so no
    // key, signature or version prefix is added.
    NimboTestClient plain(app_->port(), "", "");
    Answer m = plain.send(Wire{"GET", "/metrics", {}, ""});
    // The line break belongs to the match: without it, a value of 10 or 15 would pass as 1. The
    // frame was read but not acknowledged, so the queue count is still 1 too.
    EXPECT_NE(m.body.find("quindal_push_open_sockets 1\n"), std::string::npos) << m.body;
    EXPECT_NE(m.body.find("quindal_push_queued_notifications 1\n"), std::string::npos) << m.body;
    // The id is sent as a text instead of a number, which makes the frame invalid.
    EXPECT_TRUE(c.send("{\"ack\":\"1\"}"));
    EXPECT_FALSE(c.next());
    EXPECT_TRUE(c.closedNormally());
    EXPECT_EQ(c.closeCode(), 1008);  // policy error

    // A frame above 1 KiB closes with 1009 (message too big), as the protocol says.
    PushTestClient big;
    ASSERT_EQ(open(big, "ana-phone", "tok"), 101);
    // m1 is still unacknowledged, so the new socket gets it again; reading it first leaves only
    // the close to wait for.
    ASSERT_TRUE(big.next());
    // 9 + 2048 + 1 = 2058 bytes, above the limit of 1024. The comma also makes it invalid JSON, so
    // 1009 instead of 1008 shows that the size is judged first.
    EXPECT_TRUE(big.send("{\"ack\":1," + std::string(2048, ' ') + "}"));
    EXPECT_FALSE(big.next());
    EXPECT_EQ(big.closeCode(), 1009);
}

// --- Processes --------------------------------------------------------------------------------

std::string writeConfig(const std::filesystem::path& dir, const std::string& storeMembers) {
    std::string path = (dir / "child.json").string();
    // storeMembers goes in just before the closing brace, so it must be empty or begin with a
    // comma. The temporary stream is closed at the end of this statement, so the file is complete
    // before a child reads it.
    std::ofstream(path)
        << R"({"listen":"127.0.0.1","database":"child.sqlite3","apiKey":")" << kApiKey << R"(","apiSecret":")"
        << kSecret
        << R"(","requiredVersion":"1.2","logLevel":"error","threads":2,"argon2Ops":1,"argon2MemoryKiB":8)"
        << storeMembers << "}";
    return path;
}

TEST_F(Push, sigterm_closes_open_sockets_cleanly_and_the_server_exits_0) {
    Child child = startServer(writeConfig(dir_, ""));
    ASSERT_GT(child.port, 0);
    NimboTestClient client(child.port, kApiKey, kSecret);
    guestWithDevice(client, "ana", "ana-phone", "tok");
    PushTestClient c;
    ASSERT_EQ(c.connect(child.port, kApiKey, "ana-phone", "tok"), 101);
    kill(child.pid, SIGTERM);
    // The long wait leaves time for the shutdown. No frame may arrive, and the checks after it
    // tell a proper close from a mere timeout.
    EXPECT_FALSE(c.next(std::chrono::milliseconds(8000)));
    EXPECT_TRUE(c.closedNormally());
    EXPECT_EQ(c.closeCode(), 1001);  // going away
    EXPECT_EQ(waitExit(child.pid), 0);
}

class TwoServers : public Push {
protected:
    bool usePostgres() const override { return true; }
    // Another server process on the same database.
    Child otherServer() {
        std::string escaped;
        for (char ch : pg_->conninfo()) {
            if (ch == '"' || ch == '\\') escaped += '\\';
            escaped += ch;
        }
        return startServer(
            writeConfig(dir_, R"(,"store":"postgres","storeConnections":2,"postgres":")" + escaped + "\""));
    }
};

TEST_F(TwoServers, a_notification_raised_on_one_server_reaches_a_device_held_by_the_other) {
    Child other = otherServer();
    ASSERT_GT(other.port, 0);
    NimboTestClient client(other.port, kApiKey, kSecret);
    Player ana = guestWithDevice(client, "ana", "ana-phone", "tok");
    {
        // Nothing queued yet: no frame until the other server raises one.
        PushTestClient idle;
        ASSERT_EQ(idle.connect(other.port, kApiKey, "ana-phone", "tok"), 101);
        EXPECT_FALSE(idle.next(std::chrono::milliseconds(200)));
    }
    PushTestClient live;
    ASSERT_EQ(live.connect(other.port, kApiKey, "ana-phone", "tok"), 101);
    notify(ana.uid, "newTurn", "across");
    auto f = live.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->gameId, "across");
    ASSERT_TRUE(live.ack(f->id));
    // Many writes side by side, told to the other server after their commits: none is left unannounced,
    // and the device gets them in their order.
    std::thread writers([&] { raiseSideBySide(ana.uid); });
    expectSideBySide(live);
    writers.join();
    kill(other.pid, SIGTERM);
    EXPECT_EQ(waitExit(other.pid), 0);
}

// A session this server has just seen (and cached) ends here as soon as the other server logs it out,
// or resets the password of its account.
TEST_F(TwoServers, a_logout_on_one_server_ends_the_session_on_the_other_at_once) {
    Child other = otherServer();
    ASSERT_GT(other.port, 0);
    NimboTestClient there(other.port, kApiKey, kSecret);
    Player ana = guestWithDevice(there, "ana", "ana-phone", "tok");
    Player ben = guestWithDevice(there, "ben", "ben-phone", "tok2");
    for (const Player* p : {&ana, &ben}) {
        ASSERT_EQ(api().get("/account/me", "", p->token).status, 200);
        ASSERT_EQ(there.get("/account/me", "", p->token).status, 200);
    }
    auto ended = [](NimboTestClient& server, const Player& p) {
        // Well below the cache's lifetime: the notification, not the expiry, ends it.
        for (int i = 0; i < 100; ++i) {
            if (server.get("/account/me", "", p.token).status == 401) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_EQ(
        there.post("/account/logout", "{\"X-Nimbo-SessionToken\":\"" + ana.token + "\"}", ana.token).status,
        200);
    EXPECT_TRUE(ended(api(), ana));
    EXPECT_EQ(api().get("/account/me", "", ben.token).status, 200) << "another session stays";
    // Every session of a user at once (as a password reset ends them), from this server to the other.
    ASSERT_EQ(app_->store().write([&](qserver::StoreTx& tx) {
        return tx.deleteSessionsOf(ben.uid) == qserver::StoreCode::Ok;
    }),
              qserver::WriteOutcome::Committed);
    EXPECT_TRUE(ended(there, ben));
    kill(other.pid, SIGTERM);
    EXPECT_EQ(waitExit(other.pid), 0);
}

}  // namespace
}  // namespace nimbotest
