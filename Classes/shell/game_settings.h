// game_settings.h — the game's deployment settings: where the backend is and with what keys, the
// Facebook application id, and the addresses the screens open. None of them is written in the code.
//
// The file is a JSON object; unknown members are ignored, so the game can read the settings file
// quindal-server writes for it (server.json in the user's data folder). Without a usable file the
// backend is not available and the game still starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/limits.h"

namespace velmorix {

// The backend's API version when the file names none.
constexpr const char* kDefaultApiVersion = "v1";

struct GameSettings {
    // The backend (all three needed for it to be available).
    std::string apiServerUrl;
    std::string apiKey;
    std::string apiSecret;
    std::string apiVersion = kDefaultApiVersion;
    // Facebook application id; empty: Facebook is not offered.
    std::string facebookAppId;
    std::string analyticsKey;
    // Addresses the screens open.
    std::string webPageUrl;
    std::string sharePictureUrl;
    std::string supportMail;
    std::string ratePageUrl;
    std::string developerPageAndroid;
    std::string developerPageIos;
    // A fixed answer for location lookups on this computer; empty: lookups fail.
    std::string location;
    // The picture "take a photo" uses on a computer without a file chooser; empty: none.
    std::string photoPath;
    // The file they came from ("" when none was read).
    std::string source;

    bool backendAvailable() const { return !apiServerUrl.empty() && !apiKey.empty() && !apiSecret.empty(); }
};

struct GameSettingsResult {
    bool ok = false;
    GameSettings settings;
    // Why the text or file was refused, for the log; never holds a key or secret.
    std::string error;
};

// Total: any bytes give a result, never a crash. A member of the wrong type, an API server address
// that is not http(s), or an API version that is not one path segment refuses the whole text.
GameSettingsResult parseGameSettings(std::string_view text);
GameSettingsResult loadGameSettingsFile(const std::string& path);

// Where the settings are looked for when none is given, in order: server.json in the writable folder,
// server.json in the user's data folder (the one quindal-server writes when the writable folder was
// moved with --data-dir), then quindal.json in the user's configuration folder.
std::vector<std::string> defaultGameSettingsPaths();

// The first readable file of the candidates; a file that exists but is refused is reported and ends
// the search (a broken file should be fixed, not silently passed over). ok false when none was used.
GameSettingsResult findGameSettings(const std::vector<std::string>& candidates);

}  // namespace velmorix
