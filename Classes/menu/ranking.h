// ranking.h — the menu's ranking as data: the rows read from the users search and the count query of
// the player's position (the photos' queries are shell/profile_photos.h). Total over any answer: what
// is not as expected is skipped or counts 0, never a crash.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

// The ranking shows this many players, those with most experience.
constexpr int kJugadoresRanking = 100;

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
