// The real program killed (kill -9) while turns are being applied: after a restart every match is as
// it was before a turn or after it, never between: its version counts the stored turns, its state is
// the last turn's, and the experience credited is that of the stored turns.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "game/rules_gate.h"
#include "qjson/json.h"
#include "support/server_fixture.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/turn_builder.h"

using namespace qjson;

namespace nimbotest {
namespace {

// Both members stay empty when the login fails, so callers test `token` before using the account.
struct Account {
    std::string uid, token;
};

// Turns text into a quoted, escaped JSON string, so that the state text can be put into a body
// built by hand. The value only points at `s`, which is fine because it is serialised before
// returning.
std::string jsonText(const std::string& s) {
    rapidjson::Value v(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
    return qjson::toJson(v);
}

// Creates a silent account and logs in with the same id. The answer to the creation is not looked
// at, since a failure shows up as a login without a session token.
Account account(NimboTestClient& api, const std::string& udid) {
    api.post("/account/create", R"({"profile":{"nickname":")" + udid +
                                    R"("},"credentials":{"type":["silent"],"open_udid":")" + udid + "\"}}");
    std::string cred = base64("silent|" + udid);
    auto d = parse(api.post("/account/login", R"({"Authorization":")" + cred + "\"}", "", cred).body);
    if (!d.IsObject() || !d.HasMember("session_token")) return {};
    return {d["_id"].GetString(), d["session_token"].GetString()};
}

class GameProcess : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<qtest::TempDir>("game-process");
        dir_ = temp_->path();
        config_ = (dir_ / "server.json").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a server is started on it. The low argon2 cost keeps the logins quick.
        std::ofstream(config_)
            << R"({"listen":"127.0.0.1","database":"db.sqlite3","apiKey":")" << kApiKey
            << R"(","apiSecret":")" << kSecret
            << R"(","requiredVersion":"1.2","logLevel":"error","threads":4,"argon2Ops":1,"argon2MemoryKiB":8})";
    }
    void TearDown() override { temp_.reset(); }

    std::unique_ptr<qtest::TempDir> temp_;
    std::filesystem::path dir_;
    std::string config_;
};

TEST_F(GameProcess, a_kill_while_turns_are_applied_leaves_each_match_before_or_after_a_turn) {
    Child first = startServer(config_);
    ASSERT_GT(first.port, 0);
    NimboTestClient api(first.port, kApiKey, kSecret);
    Account red = account(api, "crash-red"), yellow = account(api, "crash-yellow");
    ASSERT_FALSE(red.token.empty());
    // Colors 0 and 2 are red and yellow. Only the data is taken from here; the state and the turn
    // are written into the body.
    std::string data = qserver::game::initialState({0, 2}).data;
    std::string body =
        R"({"version":0,"type":"turn-based","players":2,"preferences":{"dices":1,"reward":0},"state":8,"data":)" +
        jsonText(data) + R"(,"turn":"red","creator":{"uid":")" + red.uid +
        R"(","color":"red","nickname":"r"},"red":{"uid":")" + red.uid +
        R"(","nickname":"r","status":0},"yellow":{"uid":")" + yellow.uid + R"(","nickname":"y","status":0}})";
    Answer created = api.post("/data/Partidas/create", body, red.token);
    ASSERT_EQ(created.status, 200) << created.body;
    std::string game = parse(created.body)["_id"].GetString();

    // The players take turns as fast as the server answers until it is killed under them.
    std::atomic<int> applied{0};
    // Plays both sides, choosing the token by whose turn it is. When the server dies, a request
    // gives no match or no 200 and the thread returns, which is what lets the join below finish.
    std::thread player([&] {
        TurnBuilder builder(11);
        for (int i = 0; i < 100000; ++i) {
            auto m = parse(api.get("/data/Partidas/get/" + game, "", red.token).body);
            if (!m.IsObject() || !m.HasMember("turn")) return;
            std::string turn = m["turn"].GetString();
            if (m["state"].GetInt() == 32) return;
            const std::string& token = turn == "red" ? red.token : yellow.token;
            BuiltTurn t = builder.play(game, m["data"].GetString(), m["version"].GetInt64(), turn,
                                       serverRolls(api, token, game));
            if (api.post("/data/Turnos/create", t.body, token).status != 200) return;
            // Counts only answered turns. One that was stored but whose answer was lost in the
            // kill is missing here, so the final version may be higher than this count.
            ++applied;
        }
    });
    while (applied.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // SIGKILL cannot be caught, so the server has no chance to finish or undo a turn it is working
    // on.
    kill(first.pid, SIGKILL);
    // Waits until the process is really gone, so that the next one does not open the database
    // beside it.
    waitpid(first.pid, nullptr, 0);
    player.join();

    // The same configuration leads to the same database. The port is read anew, while the tokens
    // from before the kill go on being used.
    Child second = startServer(config_);
    ASSERT_GT(second.port, 0);
    NimboTestClient again(second.port, kApiKey, kSecret);
    auto m = parse(again.get("/data/Partidas/get/" + game, "", red.token).body);
    ASSERT_TRUE(m.IsObject());
    int64_t version = m["version"].GetInt64();
    auto turns =
        parse(again
                  .get("/data/Turnos/search",
                       NimboTestClient::searchText("{'game':'" + game + "'}", 0, "{'version':1}"), red.token)
                  .body);
    ASSERT_TRUE(turns.IsArray());
    EXPECT_GE(version, 20);
    // A match starts at version 0 and each turn adds one: after 20 turns the stored ones are 0 to
    // 19 and the match is at 20. A turn stored without its match update, or the reverse, breaks
    // the equality.
    EXPECT_EQ(static_cast<int64_t>(turns.Size()), version);
    int64_t xp[2] = {0, 0};
    for (rapidjson::SizeType i = 0; i < turns.Size(); ++i) {
        // The search sorts by version, so the index has to equal it; a gap or a duplicate fails
        // here.
        EXPECT_EQ(turns[i]["version"].GetInt64(), static_cast<int64_t>(i));
        xp[std::string(turns[i]["player"].GetString()) == "red" ? 0 : 1] += turns[i]["xp"].GetInt64();
    }
    if (turns.Size() > 0) {
        EXPECT_STREQ(m["data"].GetString(), turns[turns.Size() - 1]["data"].GetString());
    }
    // A profile without "xp" reads as 0. The accounts are new and played only this match, so the
    // sum over the stored turns has to be the whole amount.
    auto profileXp = [&](const Account& a) {
        auto d = parse(again.get("/account/me", "", a.token).body);
        return qjson::lenientInt(d["profile"], "xp").value_or(0);
    };
    EXPECT_EQ(profileXp(red), xp[0]);
    EXPECT_EQ(profileXp(yellow), xp[1]);

    // The second server is ended with SIGTERM and waited for, so it is gone before the temporary
    // directory is released.
    kill(second.pid, SIGTERM);
    waitpid(second.pid, nullptr, 0);
}

}  // namespace
}  // namespace nimbotest
