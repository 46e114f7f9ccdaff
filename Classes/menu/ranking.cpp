/*
 * Turns the answer of a users search into ranking rows, and the player's record into a count
 * query. Both accept imperfect JSON: an unusable user is skipped, a missing text becomes empty and
 * an unusable number becomes "0".
 */
#include "menu/ranking.h"

#include <cctype>

#include "qjson/json.h"

namespace {

// A number member as decimal text; anything else counts 0.
std::string numberText(const rapidjson::Value& profile, const char* key) {
    auto it = profile.FindMember(key);
    if (it == profile.MemberEnd() || !it->value.IsNumber()) return "0";
    return qjson::lenientText(it->value).value_or("0");
}

bool isInteger(const std::string& text) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    // Refuses an empty text and a lone "-", which leave no digit to check.
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

bool readFilasRanking(const rapidjson::Value& users, std::vector<FilaRanking>* rows) {
    if (!users.IsArray()) return false;
    // Cleared only once the answer is known to be an array.
    rows->clear();
    for (const rapidjson::Value& user : users.GetArray()) {
        if (!user.IsObject()) continue;
        auto profile = user.FindMember("profile");
        if (profile == user.MemberEnd() || !profile->value.IsObject()) continue;
        const rapidjson::Value& p = profile->value;
        FilaRanking fila;
        fila.uid = qjson::lenientText(user, "_id").value_or("");
        fila.nickname = qjson::lenientText(p, "nickname").value_or("");
        fila.location = qjson::lenientText(p, "location").value_or("");
        fila.xp = numberText(p, "xp");
        fila.wins = numberText(p, "wins");
        rows->push_back(std::move(fila));
    }
    return true;
}

std::string positionCountQuery(const rapidjson::Value* me) {
    std::optional<std::string> xp = me ? qjson::lenientText(*me, "xp") : std::nullopt;
    // The text enters the query unquoted, so only digits with an optional minus may pass; "12.5"
    // becomes "0".
    if (!xp || !isInteger(*xp)) xp = "0";
    return "{profile.xp:{$gt:" + *xp + "}}";
}
