/*
 * Writes the Spanish alerts for turns, match ends, new matches, reminders and chat, and hands them
 * to the notifier. The builders only make Notice values from the seats and touch no store.
 * sendNotices then loads each receiver's profile, drops what their switches turn off and passes
 * the payload on within the caller's transaction.
 */
#include "game/notifications.h"

#include <algorithm>

#include "game/profiles.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

// The switch has no default, so a compiler can warn about a kind left out; the empty string serves
// values outside the enum.
const char* typeName(NoticeKind kind) {
    switch (kind) {
        case NoticeKind::NewTurn:
            return "newTurn";
        case NoticeKind::OtherTurn:
            return "otherTurn";
        case NoticeKind::NewMatch:
            return "newMatch";
        case NoticeKind::NewChatMessage:
            return "newChatMessage";
        case NoticeKind::EndMatch:
            return "endMatch";
        case NoticeKind::TurnReminder:
            return "turnReminder";
    }
    return "";
}

rapidjson::Document payloadDocument(const Notice& n) {
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("type", rapidjson::StringRef(typeName(n.kind)), a);
    d.AddMember("gameId", textValue(n.gameId, a), a);
    d.AddMember("alert", textValue(n.alert, a), a);
    // Chat alone carries who wrote and where in the alert the message itself starts.
    if (n.kind == NoticeKind::NewChatMessage) {
        d.AddMember("player", textValue(n.player, a), a);
        d.AddMember("text", rapidjson::Value(n.textOffset), a);
    }
    return d;
}

// A new account's switches.
constexpr bool kDefaultChat = true;
constexpr bool kDefaultMyTurn = true;
constexpr bool kDefaultOtherTurn = false;

// A switch that is missing from the object, or is not a boolean, counts as off; the fallback
// serves only when there is no object at all.
bool switchOn(const rapidjson::Value* switches, const char* name, bool fallback) {
    if (switches == nullptr || !switches->IsObject()) return fallback;
    const auto* v = findMember(*switches, name);
    return v != nullptr && v->IsBool() && v->GetBool();
}

// "ana", "ana y ben", "ana, ben y eva".
std::string listNames(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first: of three names, the second gets ", "
        // and the last " y ".
        if (i > 0) out += i + 1 == names.size() ? " y " : ", ";
        out += names[i];
    }
    return out;
}

Notice notice(const std::string& uid, NoticeKind kind, const std::string& gameId, std::string alert) {
    Notice n;
    n.userId = uid;
    n.kind = kind;
    n.gameId = gameId;
    n.alert = std::move(alert);
    return n;
}

}  // namespace

// Gives as text the same payload that sendNotices passes on as a document.
std::string payloadOf(const Notice& notice) {
    return toJson(payloadDocument(notice));
}

bool allows(const rapidjson::Value& profile, NoticeKind kind) {
    const rapidjson::Value* s = findMember(profile, "notifications");
    // Anything but an object counts as no switches and takes the defaults, while an empty object
    // turns all three off.
    if (s != nullptr && !s->IsObject()) s = nullptr;
    bool present = s != nullptr;
    bool myTurn = present ? switchOn(s, "myTurn", false) : kDefaultMyTurn;
    bool otherTurn = present ? switchOn(s, "otherTurn", false) : kDefaultOtherTurn;
    bool chat = present ? switchOn(s, "chat", false) : kDefaultChat;
    switch (kind) {
        case NoticeKind::NewTurn:
        case NoticeKind::TurnReminder:
            return myTurn;
        case NoticeKind::OtherTurn:
            return otherTurn;
        case NoticeKind::NewChatMessage:
            return chat;
        // These kinds have no switch of their own, so either turn switch lets them through: with
        // only "otherTurn" on, a new match is announced though NewTurn is not.
        case NoticeKind::NewMatch:
        case NoticeKind::EndMatch:
            return myTurn || otherTurn;
    }
    return false;
}

bool sendNotices(GameContext& ctx, StoreTx& tx, const std::vector<Notice>& notices) {
    // Without a notifier this counts as success, before any profile is loaded.
    if (ctx.notifier == nullptr) return true;
    for (const auto& n : notices) {
        auto user = loadUser(tx, n.userId);
        // A user who cannot be loaded is skipped like one who switched the kind off; only a
        // failure of the notifier stops the loop.
        if (!user || !allows((*user)["profile"], n.kind)) continue;
        if (!ctx.notifier->notifyUser(tx, n.userId, payloadDocument(n))) return false;
    }
    return true;
}

std::vector<Notice> turnNotices(const std::string& gameId, const Seats& seats, int sender, int moverBefore,
                                int moverAfter, bool resigned) {
    std::vector<Notice> out;
    const std::string who = seats.name(sender);
    const std::string done = resigned ? who + " ha abandonado la partida." : who + " ha jugado su turno.";
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (!seats.has(c) || c == sender || seats[c].status == rulesFacts().jugadorRetirado) continue;
        if (c == moverAfter) {
            // The turn may stay where it was: if red resigns while blue is to move and remains so,
            // blue gets no notice and green an OtherTurn. The continue keeps the mover from
            // getting the text meant for the others.
            if (moverAfter != moverBefore)
                out.push_back(notice(seats[c].uid, NoticeKind::NewTurn, gameId, done + " ¡Te toca tirar!"));
            continue;
        }
        out.push_back(notice(seats[c].uid, NoticeKind::OtherTurn, gameId,
                             done + " Ahora le toca a " + seats.name(moverAfter) + "."));
    }
    return out;
}

std::vector<Notice> endNotices(const std::string& gameId, const Seats& seats, int sender, int winner,
                               bool resigned) {
    std::vector<Notice> out;
    for (int c = 0; c < quindal::kColorCount; ++c) {
        // Retired players are not filtered out here, unlike in turnNotices, so they learn the
        // result too.
        if (!seats.has(c) || c == sender) continue;
        std::string alert =
            c == winner ? "¡Has ganado la partida!" : seats.name(winner) + " ha ganado la partida.";
        if (c == winner && resigned) alert.append(" ").append(seats.name(sender)).append(" ha abandonado.");
        out.push_back(notice(seats[c].uid, NoticeKind::EndMatch, gameId, alert));
    }
    return out;
}

std::vector<Notice> newMatchNotices(const std::string& gameId, const Seats& seats,
                                    const std::string& exceptUid, bool random) {
    std::vector<Notice> out;
    // Used only for an invitation, whose text names the creator; exceptUid must then hold a seat.
    int creator = seats.colorOf(exceptUid);
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (!seats.has(c) || seats[c].uid == exceptUid) continue;
        std::string alert;
        if (random) {
            std::vector<std::string> others;
            for (int o = 0; o < quindal::kColorCount; ++o)
                if (seats.has(o) && o != c) others.push_back(seats.name(o));
            alert = "¡Partida encontrada! Juegas contra " + listNames(others) + ".";
        } else {
            alert = seats.name(creator) + " te ha invitado a una partida.";
        }
        out.push_back(notice(seats[c].uid, NoticeKind::NewMatch, gameId, alert));
    }
    return out;
}

Notice reminderNotice(const std::string& gameId, const Seats& seats, int mover, int64_t secondsLeft) {
    constexpr int64_t kHour = 3600;
    constexpr int64_t kMinute = 60;
    auto amount = [](int64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string left;
    // Whole units, rounded down: 7300 seconds read "2 horas" and 3599 read "59 minutos". Zero or
    // less becomes "1 segundo", so a late reminder shows no negative time.
    if (secondsLeft >= kHour)
        left = amount(secondsLeft / kHour, "hora", "horas");
    else if (secondsLeft >= kMinute)
        left = amount(secondsLeft / kMinute, "minuto", "minutos");
    else
        left = amount(std::max<int64_t>(secondsLeft, 1), "segundo", "segundos");
    std::vector<std::string> others;
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (seats.has(c) && c != mover && seats[c].status != rulesFacts().jugadorRetirado)
            others.push_back(seats.name(c));
    return notice(seats[mover].uid, NoticeKind::TurnReminder, gameId,
                  "Te quedan " + left + " para tirar en tu partida con " + listNames(others) + ".");
}

std::vector<Notice> chatNotices(const std::string& gameId, const Seats& seats, int sender,
                                const std::string& text) {
    std::vector<Notice> out;
    const std::string prefix = seats.name(sender) + ": ";
    for (int c = 0; c < quindal::kColorCount; ++c) {
        if (!seats.has(c) || c == sender) continue;
        Notice n = notice(seats[c].uid, NoticeKind::NewChatMessage, gameId, prefix + text);
        n.player = quindal::kColorNames[sender];
        // The offset counts bytes, not letters: the prefix "ana: " gives 5, while "José: " in
        // UTF-8 gives 7. It must change along with the prefix, or readers of the payload would cut
        // the message in the wrong place.
        n.textOffset = static_cast<int64_t>(prefix.size());
        out.push_back(n);
    }
    return out;
}

}  // namespace qserver::game
