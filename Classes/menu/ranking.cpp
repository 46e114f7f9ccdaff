#include "menu/ranking.h"

#include <cctype>

#include "shell/lenient.h"

namespace {

// A number member as decimal text; anything else counts 0.
std::string numberText(const rapidjson::Value& profile, const char* key) {
    auto it = profile.FindMember(key);
    if (it == profile.MemberEnd() || !it->value.IsNumber()) return "0";
    return velmorix::valueText(it->value).value_or("0");
}

bool isInteger(const std::string& text) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool isIdentifier(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

}  // namespace

bool readFilasRanking(const rapidjson::Value& users, std::vector<FilaRanking>* rows) {
    if (!users.IsArray()) return false;
    rows->clear();
    for (const rapidjson::Value& user : users.GetArray()) {
        if (!user.IsObject()) continue;
        auto profile = user.FindMember("profile");
        if (profile == user.MemberEnd() || !profile->value.IsObject()) continue;
        const rapidjson::Value& p = profile->value;
        FilaRanking fila;
        fila.uid = velmorix::memberText(user, "_id").value_or("");
        fila.nickname = velmorix::memberText(p, "nickname").value_or("");
        fila.location = velmorix::memberText(p, "location").value_or("");
        fila.xp = numberText(p, "xp");
        fila.wins = numberText(p, "wins");
        rows->push_back(std::move(fila));
    }
    return true;
}

std::string positionCountQuery(const rapidjson::Value* me) {
    std::optional<std::string> xp = me ? velmorix::memberText(*me, "xp") : std::nullopt;
    if (!xp || !isInteger(*xp)) xp = "0";
    return "{profile.xp:{$gt:" + *xp + "}}";
}

std::vector<std::string> avatarQueries(
    const std::vector<std::string>& uids,
    const std::function<std::optional<std::string>(const std::string&)>& storedTime) {
    std::vector<std::string> condiciones;
    for (const std::string& uid : uids) {
        if (!isIdentifier(uid)) continue;
        std::string ts = storedTime(uid).value_or("0");
        if (!isDigits(ts)) ts = "0";
        condiciones.push_back("{$and:[{'uid':'" + uid + "'},{'timestamp':{'$gt':" + ts + "}}]}");
    }
    std::vector<std::string> queries;
    for (size_t first = 0; first < condiciones.size(); first += kFotosPorConsulta) {
        std::string query = "{$or:[";
        for (size_t i = first; i < condiciones.size() && i < first + kFotosPorConsulta; ++i) {
            if (i > first) query += ",";
            query += condiciones[i];
        }
        queries.push_back(query + "]}");
    }
    return queries;
}
