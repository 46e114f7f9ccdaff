// nb.h — the session cache: the logged-in player's record, friends and matches, for this run only.
//
// The cache owns every record: records handed in are copied, getters hand out views that stay valid
// until the record is removed or the list replaced. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "engine/ref.h"

namespace velmorix {

class nb : public engine::Ref {
public:
    static nb* sharedInstance();
    // Drops the instance (tests).
    static void reset();

    // The me record, or null.
    const rapidjson::Value* getMe() const { return me_ ? me_.get() : nullptr; }

    bool getAvailable() const { return available_; }
    void setAvailable(bool v) { available_ = v; }
    bool getReload() const { return reload_; }
    void setReload(bool v) { reload_ = v; }
    bool getReloadPartidas() const { return reloadPartidas_; }
    void setReloadPartidas(bool v) { reloadPartidas_ = v; }

    std::vector<const rapidjson::Value*> getFriends() const;
    void setFriends(const std::vector<const rapidjson::Value*>& records);
    std::vector<const rapidjson::Value*> getPartidas() const;
    void setPartidas(const std::vector<const rapidjson::Value*>& records);

    // The flat user record of a user document ({"_id", "profile"}), as JSON text.
    std::string user2data(const rapidjson::Value& userDocument);
    // Replaces the me record from a user document given as JSON text.
    void buildMe(const std::string& userJson);

    void addFriend(const rapidjson::Value& record);
    const rapidjson::Value* getFriend(const std::optional<std::string>& uid) const;
    void removeFriend(const std::optional<std::string>& uid);
    void removeAllFriends();
    void addPartida(const rapidjson::Value& match);
    void removeAllPartidas();
    void removeMe();
    // The me record's "coins", as a number (a creation or a purchase changed them).
    void setMeCoins(long long coins);

    // A finished match whose players asked for a rematch on its end panel; the lobby creates it once
    // its lists are loaded and takes it out.
    void setRevancha(const rapidjson::Value& match);
    std::unique_ptr<rapidjson::Document> takeRevancha() { return std::move(revancha_); }

    // The matches awaiting the player's move, by "_id": what the lobby found, then what pushes told.
    void setEsperando(const std::set<std::string>& ids) { esperando_ = ids; }
    void addEsperando(const std::string& id) { esperando_.insert(id); }
    void removeEsperando(const std::string& id) { esperando_.erase(id); }
    int esperandoCount() const { return static_cast<int>(esperando_.size()); }

    // Notices that came while the lobby was not showing, to be shown when it opens.
    struct AvisoPendiente {
        std::string tipo;
        std::string gameId;
        std::string texto;
    };
    void addAvisoPendiente(AvisoPendiente a) { avisosPendientes_.push_back(std::move(a)); }
    std::vector<AvisoPendiente> takeAvisosPendientes() { return std::move(avisosPendientes_); }
    // A match the player asked to open (a notice's tap), for the lobby to open once it can.
    void setPartidaPedida(const std::string& id) { partidaPedida_ = id; }
    std::string takePartidaPedida() { return std::exchange(partidaPedida_, std::string()); }

    // The records themselves, for the screens that keep them up to date from match documents.
    std::vector<rapidjson::Document*> getMutableFriends();
    // Sets an integer member of the me record (its counters after a turn); nothing without one.
    void setMeInt(const char* key, long long value);
    // Sets a member of the me record to a copy of the value (the lobby's profile edits, the coins
    // script's text); nothing without one.
    void setMeMember(const char* key, const rapidjson::Value& value);

private:
    nb() = default;
    void rebuildFriendsOfMe();
    using Record = std::unique_ptr<rapidjson::Document>;
    static Record copy(const rapidjson::Value& v);

    Record me_;
    bool available_ = false;
    bool reload_ = false;
    bool reloadPartidas_ = false;
    std::vector<Record> friends_;
    std::vector<Record> partidas_;
    std::unique_ptr<rapidjson::Document> revancha_;
    std::set<std::string> esperando_;
    std::vector<AvisoPendiente> avisosPendientes_;
    std::string partidaPedida_;
};

}  // namespace velmorix
