// A server with players who have devices, so that the notifications raised for them can be read back
// from the push queue, and helpers to create matches as the lobby does and to look at them.
#pragma once

#include "common/crypto.h"
#include "game/dice.h"
#include "game/rules_gate.h"
#include "game/state_text.h"
#include "qjson/json.h"
#include "service/users.h"
#include "support/server_fixture.h"
#include "support/turn_builder.h"

namespace nimbotest {

struct Payload {
    std::string type, gameId, alert, player;
    int64_t text = -1;
    bool wellTyped = true;  // every key of the push payload has its type
};

class GameTest : public ServerTest {
protected:
    Player player(const std::string& nickname) {
        Player p = guest(nickname);
        std::string body = R"({"deviceId":"dev-)" + nickname + R"(","deviceToken":"tok-)" + nickname +
                           R"(","uid":")" + p.uid + R"(","deviceType":"android"})";
        EXPECT_EQ(api().post("/device/register", body, p.token).status, 200);
        return p;
    }

    // The notifications waiting for the player's device, oldest first.
    std::vector<Payload> inbox(const Player& p) {
        std::vector<qserver::QueuedNotification> queued;
        app_->store().read([&](qserver::StoreTx& tx) {
            queued = tx.pendingNotifications(qserver::sha256Hex("dev-" + p.nickname), 0, 0, 100);
        });
        std::vector<Payload> out;
        for (const auto& q : queued) {
            auto d = parse(q.payload);
            Payload n;
            auto text = [&](const char* k, std::string* to) {
                if (!d.HasMember(k)) return;
                if (!d[k].IsString())
                    n.wellTyped = false;
                else
                    *to = d[k].GetString();
            };
            text("type", &n.type);
            text("gameId", &n.gameId);
            text("alert", &n.alert);
            text("player", &n.player);
            if (d.HasMember("text")) {
                if (d["text"].IsInt64())
                    n.text = d["text"].GetInt64();
                else
                    n.wellTyped = false;
            }
            out.push_back(n);
        }
        return out;
    }

    void clearInbox(const Player& p) {
        std::string device = qserver::sha256Hex("dev-" + p.nickname);
        app_->store().write([&](qserver::StoreTx& tx) {
            std::vector<int64_t> ids;
            for (const auto& n : tx.pendingNotifications(device, 0, 0, qserver::kMaxQueuedNotifications))
                ids.push_back(n.id);
            return tx.acknowledgeNotifications(device, ids) == qserver::StoreCode::Ok;
        });
    }

    // A profile member as a number (coins, xp, wins), read by the service's own rule.
    int64_t profileNumber(const Player& p, const char* member) {
        auto d = parse(api().get("/account/me", "", p.token).body);
        if (!d.IsObject() || !d.HasMember("profile")) return -1;
        return qjson::lenientInt(d["profile"], member).value_or(0);
    }

    void setCoins(const Player& p, int64_t coins) {
        app_->store().write([&](qserver::StoreTx& tx) {
            auto user = qserver::loadUser(tx, p.uid);
            if (!user) return false;
            qjson::setMember((*user)["profile"], "coins", rapidjson::Value(coins), user->GetAllocator());
            return qserver::saveUser(tx, p.uid, *user) == qserver::StoreCode::Ok;
        });
    }

    void setSwitches(const Player& p, bool chat, bool myTurn, bool otherTurn) {
        auto b = [](bool v) { return v ? "true" : "false"; };
        std::string body = std::string(R"({"profile":{"notifications":{"chat":)") + b(chat) +
                           R"(,"myTurn":)" + b(myTurn) + R"(,"otherTurn":)" + b(otherTurn) + "}}}";
        EXPECT_EQ(api().post("/account/update", body, p.token).status, 200);
    }

    // A match as the lobby writes it: `seats` pairs color indices with players, the first the creator;
    // "data", "turn" and "state" from a freshly initialised game.
    static std::string lobbyMatch(const std::vector<std::pair<int, const Player*>>& seats, int64_t stake,
                                  const std::string& turnOverride = "", int dice = 1) {
        std::vector<int> colors;
        for (const auto& s : seats) colors.push_back(s.first);
        qserver::game::InitialState init = qserver::game::initialState(colors);
        std::string turn = turnOverride.empty() ? init.turn : turnOverride;
        std::string doc = R"({"version":0,"type":"turn-based","players":)" + std::to_string(seats.size()) +
                          R"(,"creation_date":"2024-01-01 10:00:00","preferences":{"dices":)" +
                          std::to_string(dice) + R"(,"reward":)" +
                          std::to_string(stake * static_cast<int64_t>(seats.size())) +
                          R"(,"unblock":true,"seis":true},"state":)" + std::to_string(init.state) +
                          R"(,"data":)" + quotedText(init.data) + R"(,"turn":")" + turn + "\"";
        for (int c = 0; c < 4; ++c) {
            for (size_t i = 0; i < seats.size(); ++i) {
                if (seats[i].first != c) continue;
                const Player& p = *seats[i].second;
                std::string color = quindal::kColorNames[c];
                if (i == 0)
                    doc += R"(,"creator":{"uid":")" + p.uid + R"(","color":")" + color + R"(","nickname":")" +
                           p.nickname + "\"}";
                doc += ",\"" + color + R"(":{"uid":")" + p.uid + R"(","nickname":")" + p.nickname +
                       R"(","coins":10,"xp":0,"wins":0,"status":0})";
            }
        }
        return doc + "}";
    }

    std::string newMatch(const std::vector<std::pair<int, const Player*>>& seats, int64_t stake = 0,
                         const std::string& turnOverride = "", int dice = 1) {
        Answer a = api().post("/data/Partidas/create", lobbyMatch(seats, stake, turnOverride, dice),
                              seats[0].second->token);
        EXPECT_EQ(a.status, 200) << a.body;
        auto d = parse(a.body);
        return d.IsObject() && d.HasMember("_id") ? d["_id"].GetString() : "";
    }

    // The match document as stored (read through the store: the raw text, for before/after comparisons).
    std::string storedMatch(const std::string& id) {
        std::string json;
        app_->store().read([&](qserver::StoreTx& tx) {
            if (auto d = tx.getDocument("Partidas", id)) json = d->json;
        });
        return json;
    }

    int64_t turnsStored(const std::string& game, const Player& reader) {
        auto d = parse(api().get("/data/Turnos/count", "query={'game':'" + game + "'}", reader.token).body);
        return d.IsObject() && d.HasMember("count") ? d["count"].GetInt64() : -1;
    }

    static std::string quotedText(const std::string& s) {
        rapidjson::Value v(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
        return qjson::toJson(v);
    }

    // The server dealing `p` each roll of the current turn of a match as the turn reaches it.
    RollSource dealt(const Player& p, const std::string& game) { return serverRolls(api(), p.token, game); }
    // Roll 0 of the current turn, dealt to `p` (the others need the position before them).
    std::vector<std::vector<int>> firstRoll(const Player& p, const std::string& game) {
        return dealtRolls(api(), p.token, game, 1);
    }
    // Whether a roll is played again after (a six, or doubles).
    static bool repeats(const std::vector<int>& roll) {
        return roll.size() == 1 ? roll[0] == 6 : roll.size() == 2 && roll[0] == roll[1];
    }

    // One honest turn of the player to move, with the dice dealt; the answer of sending it.
    Answer playTurn(TurnBuilder& builder, const std::string& game, const Player& p, int dice = 1,
                    BuiltTurn* built = nullptr) {
        Now n = now(game);
        BuiltTurn t = builder.play(game, n.data, n.version, n.turn, dealt(p, game), dice);
        if (built) *built = t;
        return api().post("/data/Turnos/create", t.body, p.token);
    }

    // The current "data", "turn" and "version" of a match.
    struct Now {
        std::string data, turn;
        int64_t version = 0, state = 0;
    };
    Now now(const std::string& id) {
        auto d = parse(storedMatch(id));
        Now n;
        if (!d.IsObject()) return n;
        n.data = qjson::stringMember(d, "data").value_or("");
        n.turn = qjson::stringMember(d, "turn").value_or("");
        n.version = qjson::lenientInt(d, "version").value_or(-1);
        n.state = qjson::lenientInt(d, "state").value_or(-1);
        return n;
    }
};

}  // namespace nimbotest
