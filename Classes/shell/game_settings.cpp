/*
 * Finds, reads and checks the JSON settings file. findGameSettings takes the first candidate path
 * that exists and hands it to loadGameSettingsFile, which reads a bounded amount and passes the
 * text to parseGameSettings. That one copies the members listed in kTextMembers into a
 * GameSettings and lets validate judge the whole. Failures at any stage come back through refuse
 * as a result with ok false and a message, to which the file loader adds the path.
 */
#include "shell/game_settings.h"

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <rapidjson/document.h>

#include "engine/file_utils.h"
#include "qjson/json.h"

namespace velmorix {
namespace {

// Ties a JSON member name to the field that receives it. A new text setting needs a field in
// GameSettings and a row in the table below; the parsing loop then handles it unchanged.
struct TextMember {
    const char* name;
    std::string GameSettings::*field;
};

// Every text member the game reads; anything else in the file (the server's own settings) is ignored.
constexpr TextMember kTextMembers[] = {
    {"apiServerUrl", &GameSettings::apiServerUrl},
    {"apiKey", &GameSettings::apiKey},
    {"apiSecret", &GameSettings::apiSecret},
    {"apiVersion", &GameSettings::apiVersion},
    {"facebookAppId", &GameSettings::facebookAppId},
    {"analyticsKey", &GameSettings::analyticsKey},
    {"webPageUrl", &GameSettings::webPageUrl},
    {"sharePictureUrl", &GameSettings::sharePictureUrl},
    {"supportMail", &GameSettings::supportMail},
    {"ratePageUrl", &GameSettings::ratePageUrl},
    {"developerPageAndroid", &GameSettings::developerPageAndroid},
    {"developerPageIos", &GameSettings::developerPageIos},
    {"location", &GameSettings::location},
    {"photoPath", &GameSettings::photoPath},
};

// The result keeps ok false and default settings, so members read before the failure never reach
// the caller.
GameSettingsResult refuse(std::string error) {
    GameSettingsResult r;
    r.error = std::move(error);
    return r;
}

bool startsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 tests only the start of the text. The comparison is
    // case-sensitive.
    return s.rfind(prefix, 0) == 0;
}

// True for an empty text too, which validate relies on to accept a missing facebookAppId.
bool allDigits(const std::string& s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Control characters have no place in a key or an address, and a NUL would cut it short.
bool hasControlCharacter(const std::string& s) {
    // The bytes are taken as unsigned because, where char is signed, the bytes of accented UTF-8
    // letters would be negative and count as below 0x20.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// Returns the first problem found, or an empty text when there is none. An empty server address
// passes, since the game can run without a backend, but an apiVersion written as "" is refused.
std::string validate(const GameSettings& s) {
    if (!s.apiServerUrl.empty() && !startsWith(s.apiServerUrl, "http://") &&
        !startsWith(s.apiServerUrl, "https://"))
        return "\"apiServerUrl\" must start with http:// or https://";
    if (s.apiVersion.empty() || s.apiVersion.find('/') != std::string::npos)
        return "\"apiVersion\" must be a single path segment such as v1";
    if (!allDigits(s.facebookAppId)) return "\"facebookAppId\" must be decimal digits";
    return "";
}

// A variable that is set but empty counts as unset.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string withSlash(std::string dir) {
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string userDataFolder() {
    // This variable names the folder itself, so "quindal/" is not appended, and unlike the XDG
    // value it may be relative.
    if (std::string d = envOr("QUINDAL_DATA_DIR"); !d.empty()) return withSlash(d);
    // Relative XDG values are invalid by the XDG rules and are skipped, as the writable folder does.
    if (std::string x = envOr("XDG_DATA_HOME"); !x.empty() && x[0] == '/') return withSlash(x) + "quindal/";
    std::string home = envOr("HOME");
    return withSlash(home.empty() ? "." : home) + ".local/share/quindal/";
}

std::string userConfigFolder() {
    if (std::string x = envOr("XDG_CONFIG_HOME"); !x.empty() && x[0] == '/') return withSlash(x) + "quindal/";
    std::string home = envOr("HOME");
    return withSlash(home.empty() ? "." : home) + ".config/quindal/";
}

}  // namespace

GameSettingsResult parseGameSettings(std::string_view text) {
    if (text.size() > kMaxGameSettingsBytes) return refuse("too large for a settings file");
    rapidjson::Document doc;
    std::string error;
    if (!qjson::parse(text, &doc, &error)) return refuse(error);
    if (!doc.IsObject()) return refuse("not a JSON object");
    GameSettingsResult r;
    for (const TextMember& m : kTextMembers) {
        auto it = doc.FindMember(m.name);
        // A missing or null member keeps its default, such as "v1" for apiVersion.
        if (it == doc.MemberEnd() || it->value.IsNull()) continue;
        if (!it->value.IsString()) return refuse(std::string("\"") + m.name + "\" must be a text");
        // The length is passed explicitly so that a NUL inside the text survives the copy and the
        // next check can see it.
        std::string value(it->value.GetString(), it->value.GetStringLength());
        if (hasControlCharacter(value))
            return refuse(std::string("\"") + m.name + "\" holds control characters");
        r.settings.*m.field = std::move(value);
    }
    // A server address with a trailing slash would double the one that starts every path.
    while (!r.settings.apiServerUrl.empty() && r.settings.apiServerUrl.back() == '/')
        r.settings.apiServerUrl.pop_back();
    if (std::string error = validate(r.settings); !error.empty()) return refuse(error);
    r.ok = true;
    return r;
}

GameSettingsResult loadGameSettingsFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuse(path + ": no such file");
    // Checked before opening, because opening a named pipe would wait for a writer.
    if (!S_ISREG(st.st_mode)) return refuse(path + ": not a regular file");
    if (static_cast<size_t>(st.st_size) > kMaxGameSettingsBytes)
        return refuse(path + ": too large for a settings file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(path + ": cannot be read");
    std::string text;
    // One byte past the limit is enough to tell a file that grew meanwhile.
    text.resize(kMaxGameSettingsBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer leaves the stream in a failed state, so the number of bytes
    // read is what counts here, not the state.
    text.resize(static_cast<size_t>(in.gcount()));
    GameSettingsResult r = parseGameSettings(text);
    if (!r.ok) {
        r.error = path + ": " + r.error;
        return r;
    }
    r.settings.source = path;
    return r;
}

std::vector<std::string> defaultGameSettingsPaths() {
    std::vector<std::string> out;
    auto add = [&](const std::string& p) {
        // The writable folder and the data folder can be the same; a repeated path keeps only its
        // first, higher-priority place.
        for (const auto& q : out) {
            if (q == p) return;
        }
        out.push_back(p);
    };
    add(engine::FileUtils::getInstance()->getWritablePath() + "server.json");
    add(userDataFolder() + "server.json");
    add(userConfigFolder() + "quindal.json");
    return out;
}

GameSettingsResult findGameSettings(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        // The first path that exists decides the outcome, even if it turns out to be a folder or a
        // broken file.
        return loadGameSettingsFile(path);
    }
    std::string tried;
    for (const auto& path : candidates) tried += (tried.empty() ? "" : ", ") + path;
    return refuse("no settings file (looked for " + tried + ")");
}

}  // namespace velmorix
