/*
 * Keeps the session's me record, friends and matches as separate JSON documents behind one lazily
 * made instance. buildMe flattens a user document through user2data, then adds the friend ids and
 * notification flags before putting the result in place. addFriend and removeFriend rewrite the me
 * record's "friends" from the friend list. addPartida reads the me record's uid to order the
 * matches, so the me record has to be built before matches are added.
 */
#include "shell/nb.h"

#include "engine/log.h"
#include "qjson/json.h"

namespace velmorix {
namespace {

// Null until the first sharedInstance call and again after reset, so a later call starts with an
// empty cache.
nb* gCache = nullptr;

// The state of a finished match.
constexpr long long kEstadoTerminada = 32;

}  // namespace

nb* nb::sharedInstance() {
    if (!gCache) gCache = new nb();
    return gCache;
}

void nb::reset() {
    if (gCache) gCache->release();
    gCache = nullptr;
}

nb::Record nb::copy(const rapidjson::Value& v) {
    // Each record gets its own document and allocator, so it can be edited or freed without
    // touching the others.
    auto d = std::make_unique<rapidjson::Document>();
    d->CopyFrom(v, d->GetAllocator());
    return d;
}

std::vector<const rapidjson::Value*> nb::getFriends() const {
    std::vector<const rapidjson::Value*> out;
    for (const auto& f : friends_) out.push_back(f.get());
    return out;
}

void nb::setFriends(const std::vector<const rapidjson::Value*>& records) {
    // The new list is built aside because the given pointers may be views from getFriends: the old
    // records must live until they are copied. The final move destroys them and ends those views.
    // Null entries are skipped.
    std::vector<Record> fresh;
    for (const auto* r : records) {
        if (r) fresh.push_back(copy(*r));
    }
    friends_ = std::move(fresh);
}

std::vector<const rapidjson::Value*> nb::getPartidas() const {
    std::vector<const rapidjson::Value*> out;
    for (const auto& p : partidas_) out.push_back(p.get());
    return out;
}

void nb::setPartidas(const std::vector<const rapidjson::Value*>& records) {
    // Built aside for the same reason as in setFriends: the input may point into the list being
    // replaced.
    std::vector<Record> fresh;
    for (const auto* r : records) {
        if (r) fresh.push_back(copy(*r));
    }
    partidas_ = std::move(fresh);
}

// "uid" is written even when "_id" is missing, as empty text. With a profile object, unreadable
// texts are left out, while coins, xp and wins fall back to 0. For example, _id "u1" with a
// profile of nickname "nick" and coins 50 gives uid "u1", nickname "nick", coins 50, xp 0, wins 0,
// guest false.
std::string nb::user2data(const rapidjson::Value& doc) {
    rapidjson::Document out(rapidjson::kObjectType);
    auto& a = out.GetAllocator();
    auto putText = [&](const char* key, const std::string& value) {
        out.AddMember(rapidjson::Value(key, a),
                      rapidjson::Value(value.c_str(), static_cast<rapidjson::SizeType>(value.size()), a), a);
    };
    putText("uid", qjson::lenientText(doc, "_id").value_or(""));
    auto profileIt = doc.IsObject() ? doc.FindMember("profile") : doc.MemberEnd();
    if (doc.IsObject() && profileIt != doc.MemberEnd() && profileIt->value.IsObject()) {
        const rapidjson::Value& p = profileIt->value;
        for (const char* key : {"nickname", "email", "language", "app", "location", "accountType"}) {
            if (auto t = qjson::lenientText(p, key)) putText(key, *t);
        }
        for (const char* key : {"coins", "xp", "wins"}) {
            out.AddMember(rapidjson::Value(key, a),
                          rapidjson::Value(static_cast<int64_t>(qjson::lenientInt(p, key).value_or(0))), a);
        }
        // Only a JSON true makes a guest; a missing member, 1 or "true" gives false.
        auto g = p.FindMember("guest");
        bool guest = g != p.MemberEnd() && g->value.IsBool() && g->value.GetBool();
        out.AddMember("guest", guest, a);
        // The chosen face and the record the service keeps, when the profile has them.
        if (p.HasMember("avatar"))
            out.AddMember("avatar",
                          rapidjson::Value(static_cast<int64_t>(qjson::lenientInt(p, "avatar").value_or(0))),
                          a);
        auto stats = p.FindMember("stats");
        if (stats != p.MemberEnd() && stats->value.IsObject())
            out.AddMember("stats", rapidjson::Value(stats->value, a), a);
    }
    std::string text = qjson::toJson(out);
    ENGINE_LOG("User2data: %s", text.c_str());
    return text;
}

void nb::buildMe(const std::string& userJson) {
    ENGINE_LOG("Building me with data: %s", userJson.c_str());
    rapidjson::Document doc;
    if (!qjson::parse(userJson, &doc) || !doc.IsObject()) {
        ENGINE_LOGW("nb::buildMe: the user document is not a JSON object; the me record is cleared");
        me_.reset();
        return;
    }
    // The record is assembled aside and replaces me_ only at the end, which invalidates earlier
    // getMe views.
    auto me = std::make_unique<rapidjson::Document>();
    me->Parse(user2data(doc).c_str());
    auto& a = me->GetAllocator();
    auto profileIt = doc.FindMember("profile");
    if (profileIt != doc.MemberEnd() && profileIt->value.IsObject()) {
        const rapidjson::Value& p = profileIt->value;
        auto friends = p.FindMember("friends");
        // An absent or empty list adds no "friends" member at all, so readers must allow for its
        // absence. Entries that are not strings are dropped.
        if (friends != p.MemberEnd() && friends->value.IsArray() && !friends->value.Empty()) {
            rapidjson::Value list(rapidjson::kArrayType);
            for (const auto& f : friends->value.GetArray()) {
                if (f.IsString()) list.PushBack(rapidjson::Value(f.GetString(), f.GetStringLength(), a), a);
            }
            me->AddMember("friends", list, a);
        }
        auto n = p.FindMember("notifications");
        if (n != p.MemberEnd()) {
            // A missing or non-boolean flag reads as false, and so do all three when
            // "notifications" is not an object.
            auto flag = [&](const char* key) {
                if (!n->value.IsObject()) return false;
                auto it = n->value.FindMember(key);
                return it != n->value.MemberEnd() && it->value.IsBool() && it->value.GetBool();
            };
            // The names change on the way: the profile's "myTurn" becomes "miTurno" and
            // "otherTurn" becomes "otroTurno".
            rapidjson::Value notes(rapidjson::kObjectType);
            notes.AddMember("chat", flag("chat"), a);
            notes.AddMember("miTurno", flag("myTurn"), a);
            notes.AddMember("otroTurno", flag("otherTurn"), a);
            me->AddMember("notificaciones", notes, a);
        }
    }
    me_ = std::move(me);
}

// Rewrites the whole array from friends_ in list order, so friends "a" and "b" give ["a","b"]. A
// friend without a readable uid still takes a place, as empty text.
void nb::rebuildFriendsOfMe() {
    if (!me_) return;
    auto& a = me_->GetAllocator();
    // AddMember does not look for an existing name, so the old array has to go first or the record
    // would hold two.
    me_->RemoveMember("friends");
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& f : friends_) {
        std::string uid = qjson::lenientText(*f, "uid").value_or("");
        list.PushBack(rapidjson::Value(uid.c_str(), static_cast<rapidjson::SizeType>(uid.size()), a), a);
    }
    me_->AddMember("friends", list, a);
}

// There is no duplicate check: a uid added twice is held twice, and getFriend finds the first.
void nb::addFriend(const rapidjson::Value& record) {
    friends_.push_back(copy(record));
    rebuildFriendsOfMe();
    ENGINE_LOG("Adding new friend. Total: %lu", static_cast<unsigned long>(friends_.size()));
}

const rapidjson::Value* nb::getFriend(const std::optional<std::string>& uid) const {
    // Without this return, an absent uid would compare equal to the absent uid of a record that
    // has none.
    if (!uid) return nullptr;
    for (const auto& f : friends_) {
        if (qjson::lenientText(*f, "uid") == uid) return f.get();
    }
    return nullptr;
}

void nb::removeFriend(const std::optional<std::string>& uid) {
    if (uid) {
        for (auto it = friends_.begin(); it != friends_.end(); ++it) {
            if (qjson::lenientText(**it, "uid") == uid) {
                // Erasing invalidates the iterator, so the loop must end here; only the first
                // match is removed.
                friends_.erase(it);
                break;
            }
        }
    }
    rebuildFriendsOfMe();
}

void nb::removeAllFriends() {
    friends_.clear();
    ENGINE_LOG("Removed all friends. Total: %lu", static_cast<unsigned long>(friends_.size()));
}

// Puts a match awaiting this player's move at the front and others at the end. "turn" names the
// member that holds the player to move: with turn "p1", p1's uid "u1" and the me uid "u1", the
// match goes first, unless its state is 32.
void nb::addPartida(const rapidjson::Value& match) {
    Record m = copy(match);
    ENGINE_LOG("Partida is: %s", qjson::toJson(*m).c_str());
    bool mine = false;
    if (auto turn = qjson::lenientText(*m, "turn")) {
        auto entry = m->IsObject() ? m->FindMember(turn->c_str()) : m->MemberEnd();
        if (m->IsObject() && entry != m->MemberEnd()) {
            std::string meUid = me_ ? qjson::lenientText(*me_, "uid").value_or("0") : "0";
            // A match with no readable state counts as 0, and so as unfinished.
            mine = qjson::lenientText(entry->value, "uid") == meUid &&
                   qjson::lenientInt(*m, "state").value_or(0) != kEstadoTerminada;
        }
    }
    if (mine) {
        partidas_.insert(partidas_.begin(), std::move(m));
    } else {
        partidas_.push_back(std::move(m));
    }
    ENGINE_LOG("Adding new partida. Total: %lu", static_cast<unsigned long>(partidas_.size()));
}

void nb::removeAllPartidas() {
    partidas_.clear();
    ENGINE_LOG("Removed all partidas. Total: %lu", static_cast<unsigned long>(partidas_.size()));
}

void nb::setMeCoins(long long coins) {
    if (!me_ || !me_->IsObject()) return;
    me_->RemoveMember("coins");
    me_->AddMember("coins", static_cast<int64_t>(coins), me_->GetAllocator());
}

// Clears the me record, both lists and the two reload flags; the availability flag, rematch,
// waiting ids and notices are not touched.
void nb::removeMe() {
    me_.reset();
    friends_.clear();
    partidas_.clear();
    reload_ = false;
    reloadPartidas_ = false;
}

// Edits made through these pointers reach the friend records only; the me record's "friends" is
// rewritten at the next addFriend or removeFriend.
std::vector<rapidjson::Document*> nb::getMutableFriends() {
    std::vector<rapidjson::Document*> out;
    for (auto& f : friends_) out.push_back(f.get());
    return out;
}

void nb::setMeInt(const char* key, long long value) {
    setMeMember(key, rapidjson::Value(static_cast<int64_t>(value)));
}

void nb::setMeMember(const char* key, const rapidjson::Value& value) {
    if (!me_ || !me_->IsObject()) return;
    auto& a = me_->GetAllocator();
    // Removed first so that the name stays unique, since a lookup would otherwise keep finding the
    // older value.
    me_->RemoveMember(key);
    // The key is copied too, so the caller's text need not outlive the record.
    me_->AddMember(rapidjson::Value(key, a), rapidjson::Value(value, a), a);
}

// Only one rematch is held: a later call replaces it, and takeRevancha leaves none.
void nb::setRevancha(const rapidjson::Value& match) {
    revancha_ = copy(match);
}

}  // namespace velmorix
