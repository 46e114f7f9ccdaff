// ranking.h — the menu's ranking as data: the rows read from the users search, the count query of
// the player's position and the "Avatars" queries for the ranked players' photos. Total over any
// answer: what is not as expected is skipped or counts 0, never a crash.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

// The ranking shows this many players, those with most experience.
constexpr int kJugadoresRanking = 100;
// Photos of the ranking are asked for this many players per request, so the query stays well within
// what a request line may carry.
constexpr size_t kFotosPorConsulta = 25;

constexpr const char* kRankingQuery = "{_id:{$ne:'0'}}";
constexpr const char* kRankingSort = "{profile.xp:-1}";

// One ranked player, as the ranking table shows it.
struct FilaRanking {
    std::string uid;
    std::string nickname;
    std::string location;
    std::string xp;
    std::string wins;
};

// The rows of a users search answer, in its order; users without a "profile" object are skipped,
// "xp" and "wins" count only when stored as numbers. False (rows untouched) when it is not an array.
bool readFilasRanking(const rapidjson::Value& users, std::vector<FilaRanking>* rows);

// The count of players with more experience than the player's record: a missing or non-numeric "xp"
// counts 0, so the query is always well formed.
std::string positionCountQuery(const rapidjson::Value* me);

// The "Avatars" queries for photos newer than the stored ones, kFotosPorConsulta players each. Ids
// and times that are not made of what such values are made of stay out of the query text.
std::vector<std::string> avatarQueries(
    const std::vector<std::string>& uids,
    const std::function<std::optional<std::string>(const std::string&)>& storedTime);
