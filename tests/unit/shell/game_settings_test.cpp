/*
 * Checks how the client's settings are read from JSON, first from texts in memory and then from
 * files. A text goes through parseGameSettings, whose result carries either the settings or an
 * error message, with ok telling which. The file tests write their candidates into the fixture's
 * folder before the search runs, then look at which one was taken or what the error says.
 */
#include "shell/game_settings.h"

#include <fstream>

#include "shell_fixture.h"

namespace shelltest {
namespace {

using velmorix::parseGameSettings;

// The stream is a temporary, closed at the end of the statement, so the file is complete when the
// caller goes on to read it. Binary mode keeps line ends as given.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Members such as port and initialCoins are numbers here, yet the text is accepted: a member the
// client does not know is not held to the rule that its own must be texts.
TEST(GameSettingsTest, reads_the_servers_file_and_ignores_the_servers_own_members) {
    // As quindal-server writes it.
    const char* text = R"({"listen": "127.0.0.1", "port": 8642, "apiServerUrl": "http://127.0.0.1:8642",
        "apiKey": "0b8c5bde-3f7c-4c1e-9a55-7d1f0e2c4a10", "apiSecret": "5fe74601d7c2f14b",
        "apiVersion": "v1", "database": "/tmp/x.sqlite3", "initialCoins": 100})";
    velmorix::GameSettingsResult r = parseGameSettings(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.apiServerUrl, "http://127.0.0.1:8642");
    EXPECT_EQ(r.settings.apiKey, "0b8c5bde-3f7c-4c1e-9a55-7d1f0e2c4a10");
    EXPECT_EQ(r.settings.apiSecret, "5fe74601d7c2f14b");
    EXPECT_TRUE(r.settings.backendAvailable());
}

TEST(GameSettingsTest, every_address_is_a_setting) {
    const char* text = R"({"facebookAppId": "123456789012345", "webPageUrl": "https://quindal.example/",
        "sharePictureUrl": "https://quindal.example/share.png", "supportMail": "mailto:ayuda@quindal.example",
        "ratePageUrl": "https://store.example/quindal", "developerPageAndroid": "https://store.example/dev",
        "developerPageIos": "https://apps.example/dev", "location": "Sevilla, España", "analyticsKey": "K"})";
    velmorix::GameSettingsResult r = parseGameSettings(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.facebookAppId, "123456789012345");
    EXPECT_EQ(r.settings.webPageUrl, "https://quindal.example/");
    EXPECT_EQ(r.settings.sharePictureUrl, "https://quindal.example/share.png");
    EXPECT_EQ(r.settings.supportMail, "mailto:ayuda@quindal.example");
    EXPECT_EQ(r.settings.ratePageUrl, "https://store.example/quindal");
    EXPECT_EQ(r.settings.developerPageAndroid, "https://store.example/dev");
    EXPECT_EQ(r.settings.developerPageIos, "https://apps.example/dev");
    EXPECT_EQ(r.settings.location, "Sevilla, España");
    EXPECT_EQ(r.settings.apiVersion, "v1") << "the default version";
    // None of the API address, key and secret is given here. The settings are still valid, only
    // without a backend.
    EXPECT_FALSE(r.settings.backendAvailable());
}

TEST(GameSettingsTest, refuses_what_would_mislead_the_client) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"apiKey": 42})", "\"apiKey\" must be a text"},
        {R"({"apiServerUrl": "file:///etc/passwd"})", "http:// or https://"},
        {R"({"apiVersion": "v1/../admin"})", "single path segment"},
        {R"({"apiVersion": ""})", "single path segment"},
        {R"({"facebookAppId": "12ab"})", "decimal digits"},
        {"{\"webPageUrl\": \"https://a\\u0000b\"}", "control characters"},
        {"{\"apiKey\": \"k\"} trailing", "not JSON"},
    };
    for (const Case& c : cases) {
        velmorix::GameSettingsResult r = parseGameSettings(c.text);
        if (*c.error == '\0') {
            EXPECT_TRUE(r.ok) << c.text << ": " << r.error;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " gave " << r.error;
    }
    EXPECT_FALSE(parseGameSettings(std::string(velmorix::kMaxGameSettingsBytes + 1, ' ')).ok);
    // Slashes at the end are removed and not refused, and both of them go, not just the last.
    EXPECT_TRUE(parseGameSettings(R"({"apiServerUrl": "https://api.example//"})").ok);
    EXPECT_EQ(parseGameSettings(R"({"apiServerUrl": "https://api.example//"})").settings.apiServerUrl,
              "https://api.example")
        << "a trailing slash would double the path's";
}

using GameSettingsFileTest = ShellTest;

TEST_F(GameSettingsFileTest, the_first_existing_candidate_is_used_and_a_broken_one_is_reported) {
    // The names are appended directly, so dir has to end with a separator. The missing file is
    // never written.
    const std::string missing = dir + "missing.json", broken = dir + "broken.json", good = dir + "good.json";
    writeFile(broken, "{\"apiKey\": ");
    writeFile(good, R"({"apiServerUrl": "http://127.0.0.1:8642", "apiKey": "k", "apiSecret": "s"})");

    // The search ends at good, so the broken file behind it does no harm.
    velmorix::GameSettingsResult r = velmorix::findGameSettings({missing, good, broken});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.source, good);

    // With the broken file ahead of good, the search stops there and fails, where falling through
    // would hide the mistake behind other settings. The message must name the broken path.
    r = velmorix::findGameSettings({missing, broken, good});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(broken), std::string::npos);

    r = velmorix::findGameSettings({missing});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no settings file"), std::string::npos);

    // The folder does exist, so this is a different failure from a missing file.
    EXPECT_FALSE(velmorix::loadGameSettingsFile(dir).ok) << "a folder is not a settings file";
}

TEST_F(GameSettingsFileTest, the_servers_file_in_the_writable_folder_comes_first) {
    std::vector<std::string> paths = velmorix::defaultGameSettingsPaths();
    // Must stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), dir + "server.json");
}

}  // namespace
}  // namespace shelltest
