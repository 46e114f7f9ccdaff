// The server's answers the menu and the account screens read: a users search for the ranking, the
// player's record for the position query and the "version" script's answer. Any bytes give rows, a
// well-formed query and a verdict, never a crash or a hang.
#include <cctype>
#include <cstddef>
#include <cstdint>

#include <rapidjson/document.h>

#include "engine/log.h"
#include "menu/ranking.h"
#include "qjson/json.h"
#include "shell/online_session.h"
#include "shell/profile_photos.h"

namespace {

bool wellFormedCount(const std::string& q) {
    const std::string head = "{profile.xp:{$gt:";
    if (q.rfind(head, 0) != 0 || q.size() < head.size() + 3 || q.compare(q.size() - 2, 2, "}}") != 0)
        return false;
    const std::string xp = q.substr(head.size(), q.size() - head.size() - 2);
    for (size_t i = xp[0] == '-' ? 1 : 0; i < xp.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(xp[i]))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The readers log every odd answer; millions of inputs would fill the disk with it.
    engine::setLogLevel(engine::LogLevel::None);
    rapidjson::Document doc;
    qjson::parse(std::string_view(reinterpret_cast<const char*>(data), size), &doc);  // null when refused

    std::vector<FilaRanking> rows;
    if (readFilasRanking(doc, &rows) != doc.IsArray()) __builtin_trap();
    if (rows.size() > (doc.IsArray() ? doc.Size() : 0)) __builtin_trap();

    if (!wellFormedCount(positionCountQuery(&doc))) __builtin_trap();

    std::vector<std::string> uids;
    for (const FilaRanking& f : rows) uids.push_back(f.uid);
    for (const std::string& q : velmorix::avatarQueries(uids, [&](const std::string&) {
             return std::optional<std::string>(rows.empty() ? "" : rows[0].nickname);
         })) {
        // Nothing from the answer can close a quote or a bracket of the query.
        if (q.rfind("{$or:[", 0) != 0 || q.find("'}") == std::string::npos) __builtin_trap();
        for (char c : q)
            if (c == '"' || c == '\\') __builtin_trap();
    }

    velmorix::versionCheckPasses(true, &doc);
    return 0;
}
