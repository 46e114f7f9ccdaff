// The server's settings file: what a file leaves out.
#include <gtest/gtest.h>

#include <fstream>

#include "config/settings.h"
#include "support/temp_dir.h"

namespace {

// Writes the text to the file and loads it straight away, so each case reads as one line of JSON.
// The folder is created first because an output stream opens files but does not make directories.
bool loadFrom(const std::filesystem::path& file, const std::string& text, qserver::Settings* out,
              std::string* error) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before loadSettings opens it. Opening truncates, so a name can be reused from case to case.
    std::ofstream(file) << text;
    return qserver::loadSettings(file.string(), out, error);
}

TEST(ServerSettings, a_file_without_version_or_outbox_answers_this_build_and_keeps_mails_beside_itself) {
    qtest::TempDir dir("settings");
    const std::string minimal =
        R"({"store":"postgres","postgres":"dbname=q","apiKey":"k","apiSecret":"0123456789abcdef0123456789abcdef"})";
    qserver::Settings s;
    std::string error;
    ASSERT_TRUE(loadFrom(dir.path() / "etc" / "server.json", minimal, &s, &error)) << error;
    // Compared with the default rather than a literal, so a new version number needs no change
    // here.
    EXPECT_EQ(s.requiredVersion, qserver::defaultSettings(dir.path().string()).requiredVersion);
    EXPECT_FALSE(s.requiredVersion.empty());
    EXPECT_EQ(std::filesystem::path(s.mailOutbox), dir.path() / "etc" / "outbox");

    // Given, they are kept (a relative outbox is relative to the file).
    qserver::Settings given;
    std::string named = minimal;
    // The last character of the minimal text is its closing brace. Inserting just before it puts
    // the new members inside the object, and their leading comma continues the list.
    named.insert(named.size() - 1, R"(,"requiredVersion":"9.9","mailOutbox":"mails")");
    ASSERT_TRUE(loadFrom(dir.path() / "etc" / "named.json", named, &given, &error)) << error;
    EXPECT_EQ(given.requiredVersion, "9.9");
    EXPECT_EQ(std::filesystem::path(given.mailOutbox), dir.path() / "etc" / "mails");
}

TEST(ServerSettings, quotas_are_settings_with_their_bounds) {
    qtest::TempDir dir("settings");
    // Left without its closing brace: each case appends its own members and then closes the
    // object.
    const std::string base =
        R"({"database":"db","apiKey":"k","apiSecret":"0123456789abcdef0123456789abcdef")";
    qserver::Settings s;
    std::string error;
    ASSERT_TRUE(loadFrom(dir.path() / "a.json",
                         base + R"(,"chatsPerMatchPerMinute":5,"randomRequestsPerPlayer":2})", &s, &error))
        << error;
    EXPECT_EQ(s.chatsPerMatchPerMinute, 5);
    EXPECT_EQ(s.randomRequestsPerPlayer, 2);
    // A quota the file leaves out keeps the value of a default-constructed Settings.
    EXPECT_EQ(s.accountsPerAddressPerDay, qserver::Settings().accountsPerAddressPerDay);
    EXPECT_FALSE(loadFrom(dir.path() / "b.json", base + R"(,"invitationsPerPlayer":-1})", &s, &error));
    // The message must name the offending key, so that whoever edits the file can find it.
    EXPECT_NE(error.find("invitationsPerPlayer"), std::string::npos) << error;
}

// Declared indexes are kept in order; one whose collection or member could not be written into SQL as
// it is, or too many of them, refuse the file.
TEST(ServerSettings, declared_indexes_name_a_collection_and_a_member_path) {
    qtest::TempDir dir("settings");
    const std::string base =
        R"({"database":"db","apiKey":"k","apiSecret":"0123456789abcdef0123456789abcdef","indexes":)";
    qserver::Settings s;
    std::string error;
    ASSERT_TRUE(loadFrom(
        dir.path() / "a.json",
        base + R"([{"collection":"Partidas","member":"state"},{"collection":"Chats","member":"a.b-c"}]})", &s,
        &error))
        << error;
    // Asserted, not just expected, because the next lines read element 1.
    ASSERT_EQ(s.indexes.size(), 2u);
    EXPECT_EQ(s.indexes[1].collection, "Chats");
    EXPECT_EQ(s.indexes[1].member, "a.b-c");
    std::string many = "[";
    // The comma goes before each entry but the first, i = 0, which gives 33 well-formed entries.
    for (int i = 0; i < 33; ++i) many += std::string(i ? "," : "") + R"({"collection":"C","member":"m"})";
    // In order: a quote in the collection, an empty step between two dots, the member "_id", no
    // member, and a string in place of an object.
    const std::string refused[] = {
        R"({"collection":"Part'idas","member":"state"})",
        R"({"collection":"Partidas","member":"a..b"})",
        R"({"collection":"Partidas","member":"_id"})",
        R"({"collection":"Partidas"})",
        R"("Partidas.state")",
    };
    for (const auto& entry : refused) {
        EXPECT_FALSE(loadFrom(dir.path() / "b.json", base + "[" + entry + "]}", &s, &error)) << entry;
        EXPECT_NE(error.find("indexes"), std::string::npos) << error;
    }
    EXPECT_FALSE(loadFrom(dir.path() / "c.json", base + many + "]}", &s, &error));
}

}  // namespace
