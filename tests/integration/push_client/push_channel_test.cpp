// The desktop push channel: it opens the server's push socket with the device's id and token, hands
// each notification to the main thread as a dictionary of texts, acknowledges it, and comes back
// after the server went away. The frame reader is total.
#include <chrono>
#include <optional>

#include "engine/main_queue.h"
#include "nimbo_push_channel.h"
#include "nimbo_sdk_push.h"
#include "support/server_fixture.h"

namespace nimbotest {
namespace {

// Records what the push SDK delivers. There is no lock: the test reads these members on its own
// thread, so delivery has to happen on that same thread, which is what onMainThread checks.
class Listener : public NimboSDKPushListener {
public:
    void didReceiveRemoteNotification(const NimboPushDictionary& dictionary) override {
        onMainThread = engine::isMainThread();
        received.push_back(dictionary);
    }
    std::vector<NimboPushDictionary> received;
    // Overwritten by each delivery, so it tells about the latest one.
    bool onMainThread = false;
};

class PushChannel : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The base SetUp can skip or fail without leaving this method, and the lines below need a
        // running server.
        if (IsSkipped() || HasFatalFailure()) return;
        // The test's own thread plays the main thread, so notifications run when the test drains
        // the queue.
        engine::markMainThread();
        NimboSDKPush::setDidReceiveRemoteNotificationCallback(&listener_);
        ana_ = guest("ana");
        std::string body = R"({"deviceId":"ana-desktop","deviceToken":"tok-1","uid":")" + ana_.uid + "\"}";
        // Ties this device id and token to ana's account. startChannel has to present the same
        // pair, "ana-desktop" and "tok-1".
        ASSERT_EQ(api().post("/device/register", body, ana_.token).status, 200);
        url_ = "http://127.0.0.1:" + std::to_string(app_->port());
    }

    void TearDown() override {
        // The order matters: stop the channel so nothing new is queued, take away the pointer to
        // listener_ before the fixture goes, then run what is left in the queue so that it does
        // not spill into the next test.
        NimboPushChannel::shared().stop();
        NimboSDKPush::setDidReceiveRemoteNotificationCallback(nullptr);
        engine::drainMainThreadQueue();
        ServerTest::TearDown();
    }

    void startChannel() {
        auto endpoint = NimboPushChannel::endpointFor(url_, "v1", kApiKey, "ana-desktop", "tok-1");
        // A failed check leaves this helper but not the test, which then fails in waitFor because
        // nothing arrives.
        ASSERT_TRUE(endpoint);
        NimboPushChannel::shared().start(*endpoint);
    }

    // Sends from the server's side, inside the test process: the notification is written in a
    // store transaction and counts as sent once that commits. No open channel is needed.
    void notify(const std::string& gameId) {
        rapidjson::Document p(rapidjson::kObjectType);
        auto& a = p.GetAllocator();
        p.AddMember("type", "newChatMessage", a);
        p.AddMember("gameId", rapidjson::Value(gameId.c_str(), a), a);
        p.AddMember("alert", "ana: hola", a);
        p.AddMember("player", "red", a);
        // A number on purpose, to see it arrive as the text "5".
        p.AddMember("text", 5, a);
        auto& ctx = app_->service().context();
        auto outcome =
            ctx.store.write([&](qserver::StoreTx& tx) { return ctx.notifier->notifyUser(tx, ana_.uid, p); });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    }

    // Runs main-thread frames until `count` notifications arrived or a few seconds passed.
    bool waitFor(size_t count) {
        // The limit is 10 seconds; the loop ends as soon as enough has arrived.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (listener_.received.size() < count && std::chrono::steady_clock::now() < deadline) {
            // Deliveries wait in the queue until this thread runs them, so sleeping alone would
            // never let the count grow.
            engine::drainMainThreadQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return listener_.received.size() >= count;
    }

    Listener listener_;
    Player ana_;
    std::string url_;
};

TEST_F(PushChannel, a_notification_arrives_on_the_main_thread_as_a_dictionary_of_texts) {
    notify("m1");  // queued before the channel opens: delivered on connect
    startChannel();
    ASSERT_TRUE(waitFor(1));
    EXPECT_TRUE(listener_.onMainThread);
    // The reference stays good because the loop below does not drain the queue, so the vector does
    // not grow.
    const auto& d = listener_.received[0];
    EXPECT_EQ(d.at("type"), "newChatMessage");
    EXPECT_EQ(d.at("gameId"), "m1");
    EXPECT_EQ(d.at("alert"), "ana: hola");
    EXPECT_EQ(d.at("player"), "red");
    EXPECT_EQ(d.at("text"), "5");
    // Acknowledged: nothing stays queued for the device.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Starts at -1 so the loop reads the store at least once, and a count that was never read
    // cannot pass for an empty queue.
    int64_t queued = -1;
    // The acknowledgement reaches the server some time after the listener was called, hence the
    // polling.
    while (queued != 0 && std::chrono::steady_clock::now() < deadline) {
        app_->store().read([&](qserver::StoreTx& tx) { queued = tx.queuedNotificationCount(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(queued, 0);
}

TEST_F(PushChannel, the_channel_comes_back_after_the_server_went_away) {
    startChannel();
    notify("before");
    // Proves the channel was connected before the server goes; otherwise its first connection
    // might be to the second server.
    ASSERT_TRUE(waitFor(1));
    // The same server again on the same port and database, as after a restart.
    qserver::Settings settings = app_->settings();
    // The running channel keeps the endpoint it was started with, so the new server must listen on
    // the port really in use.
    settings.port = app_->port();
    // The old server has to be gone first, to free the port for the new one.
    app_.reset();
    app_ = std::make_unique<qserver::ServerApp>(settings);
    std::string error;
    ASSERT_TRUE(app_->open(&error)) << error;
    app_->start();
    // Sent without waiting for the channel to reconnect, so it may have to stay queued until then.
    notify("after");
    ASSERT_TRUE(waitFor(2));
    // Position 1 directly follows "before", so a second delivery of "before" would fail here.
    EXPECT_EQ(listener_.received[1].at("gameId"), "after");
}

TEST(PushChannelFrames, only_well_formed_frames_are_read) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"id":3,"notification":{"type":"newTurn","gameId":"g"}})", true},
        {R"({"id":3,"notification":{"type":"newTurn","nested":{"a":1}}})",
         true},  // the nested member is skipped
        {R"({"id":0,"notification":{}})", false},
        {R"({"id":"3","notification":{}})", false},
        {R"({"id":3,"notification":[]})", false},
        {R"({"id":3})", false},
        {R"([1,2])", false},
        {"{\"id\":3,\"notification\":{\"a\":\"\xff\"}}", false},  // not UTF-8
        {"", false},
        {"{\"id\":", false},
    };
    for (const auto& c : cases) {
        std::string error;
        // The text is printed on failure, as the cases have no names.
        EXPECT_EQ(NimboPushChannel::parseFrame(c.text, &error).has_value(), c.ok) << c.text;
    }
    std::string error;
    auto f = NimboPushChannel::parseFrame(
        R"({"id":3,"notification":{"type":"newTurn","text":12,"nested":{"a":1}}})", &error);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, 3);
    // Three members give two pairs, in the order they were written: the nested object is dropped
    // and 12 becomes "12".
    ASSERT_EQ(f->pairs.size(), 2u);
    EXPECT_EQ(f->pairs[1], (std::pair<std::string, std::string>("text", "12")));

    // A number past any integer is kept in its short form, never cast into one.
    f = NimboPushChannel::parseFrame(R"({"id":4,"notification":{"text":5.9e106,"half":2.5}})", &error);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->pairs.size(), 2u);
    EXPECT_EQ(f->pairs[0], (std::pair<std::string, std::string>("text", "5.9e+106")));
    // 2.5 loses its fraction. This value does not tell cutting off from rounding to even, since
    // both give 2.
    EXPECT_EQ(f->pairs[1], (std::pair<std::string, std::string>("half", "2")));
}

TEST(PushChannelFrames, only_plain_http_addresses_give_an_endpoint) {
    auto e = NimboPushChannel::endpointFor("http://127.0.0.1:8642", "v1", "k", "d", "t");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->host, "127.0.0.1");
    EXPECT_EQ(e->port, "8642");
    EXPECT_EQ(e->target, "/v1/push");
    // Without a port in the address the default is "80", and a path after the host is accepted.
    EXPECT_EQ(NimboPushChannel::endpointFor("http://example.org/api", "v1", "k", "d", "t")->port, "80");
    EXPECT_FALSE(NimboPushChannel::endpointFor("https://example.org", "v1", "k", "d", "t"));
    // An empty host is refused, and so is a port with anything but digits, such as "8x" below.
    EXPECT_FALSE(NimboPushChannel::endpointFor("http://:80", "v1", "k", "d", "t"));
    EXPECT_FALSE(NimboPushChannel::endpointFor("http://h:8x", "v1", "k", "d", "t"));
}

}  // namespace
}  // namespace nimbotest
