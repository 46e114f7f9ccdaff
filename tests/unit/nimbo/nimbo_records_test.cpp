// The client's records as JSON: credentials, new accounts, user profiles and device profiles.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "engine/ref.h"
#include "nimbo_sdk_data.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_user.h"

#include <filesystem>

#include "engine/file_utils.h"
#include "engine/user_default.h"

namespace {

// Compact output keeps member order, so comparing strings also checks the order in which members
// were added.
std::string json(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// Device profiles read the device id file and the preference store: both in a fresh folder.
class NimboRecords : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbo-records-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        engine::FileUtils::getInstance()->setWritablePath(dir_);
        engine::UserDefault::reset();
    }
    void TearDown() override {
        engine::PoolManager::instance().drain();
        engine::UserDefault::reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

// The type array exists from the start, even when empty. The two Facebook setters together yield
// one "facebook" entry, and email with password yields one "mail".
TEST_F(NimboRecords, credentials_add_members_and_kinds_in_call_order) {
    TCredentials c;
    EXPECT_EQ(json(c.getValue()), "{\"type\":[]}");
    c.setOpen_udid("dev");
    c.setFb_uid("42");
    c.setFb_access_token("fbtok");
    c.setEmail("a@b.c");
    c.setPassword("pw");
    EXPECT_EQ(json(c.getValue()),
              "{\"type\":[\"silent\",\"facebook\",\"mail\"],\"open_udid\":\"dev\",\"fb_uid\":\"42\","
              "\"fb_access_token\":\"fbtok\",\"email\":\"a@b.c\",\"password\":\"pw\"}");
    EXPECT_EQ(c.getEmail(), "a@b.c");
    EXPECT_EQ(c.getPassword(), "pw");
    // The copy needs its own document: if both shared one, the later setEmail on c would show up
    // in copy.
    TCredentials copy = c;
    c.setEmail("x@y.z");
    EXPECT_EQ(copy.getEmail(), "a@b.c");
}

TEST_F(NimboRecords, a_new_account_writes_profile_then_id_once_then_credentials) {
    TNBUser user;
    // The quotes inside the nickname check that the text is escaped on output.
    user.getProfile().AddMember("nickname", "Ana \"la\" grande", user.getAllocator());
    EXPECT_STREQ(user.toJson(),
                 "{\"profile\":{\"nickname\":\"Ana \\\"la\\\" grande\"},\"credentials\":{\"type\":[]}}");
    // An empty id is left out of the text, so an account without an id yet does not send a blank
    // one.
    user.getDocument().AddMember("_id", "", user.getAllocator());
    EXPECT_STREQ(user.toJson(),
                 "{\"profile\":{\"nickname\":\"Ana \\\"la\\\" grande\"},\"credentials\":{\"type\":[]}}");
    // Assigns to the existing member instead of adding it again, since AddMember does not look for
    // duplicates and would leave two "_id" members.
    user.getDocument()["_id"] = "u1";
    EXPECT_STREQ(user.toJson(),
                 "{\"profile\":{\"nickname\":\"Ana \\\"la\\\" "
                 "grande\"},\"_id\":\"u1\",\"credentials\":{\"type\":[]}}");
}

TEST_F(NimboRecords, a_profile_keeps_its_document_when_the_text_is_not_a_json_object) {
    engine::RefPtr<TNBUserProfile> profile(TNBUserProfile::create());
    EXPECT_EQ(profile->toJson(), "{\"profile\":{}}");
    EXPECT_EQ(profile->get_Id(), "");
    // Covers empty text, a truncated object, valid JSON that is not an object, and a trailing
    // comma. Each must return false and leave the previous document untouched.
    for (const char* bad : {"", "{", "[1]", "42", "{\"_id\":1,}"}) {
        EXPECT_FALSE(profile->fromJson(std::string(bad))) << bad;
        EXPECT_EQ(profile->toJson(), "{\"profile\":{}}");
    }
    ASSERT_TRUE(profile->fromJson(std::string("{\"_id\":\"u7\",\"profile\":{\"xp\":3},\"extra\":true}")));
    EXPECT_EQ(profile->get_Id(), "u7");
    EXPECT_EQ(profile->toJson(), "{\"_id\":\"u7\",\"profile\":{\"xp\":3},\"extra\":true}");
    // A numeric id is still a valid object, so the document is replaced, but get_Id answers only
    // with strings and gives "".
    ASSERT_TRUE(profile->fromJson(std::string("{\"_id\":7}")));
    EXPECT_EQ(profile->get_Id(), "");
    engine::PoolManager::instance().drain();
}

TEST_F(NimboRecords, a_device_profile_writes_its_members_in_order_and_leaves_empty_ones_out) {
    engine::RefPtr<TNBDeviceProfile> device(TNBDeviceProfile::create());
    device->setDeviceId("d1");
    device->setDeviceToken("");
    device->setUid("");
    device->setLanguage("");
    device->setCountry("es");
    // The timezone is set, yet the expected text has no member for it; deviceType appears although
    // nothing here sets it.
    device->setTimezone(2);
    EXPECT_EQ(device->toJson(), "{\"deviceId\":\"d1\",\"deviceType\":\"android\",\"country\":\"es\"}");
    // The uid is set before the token, but the output still puts deviceToken first: the order is
    // fixed by the writer, not by the calls.
    device->setUid("u1");
    device->setDeviceToken("t1");
    device->setLanguage("es");
    EXPECT_EQ(
        device->toJson(),
        "{\"deviceId\":\"d1\",\"deviceToken\":\"t1\",\"uid\":\"u1\",\"deviceType\":\"android\",\"language\":"
        "\"es\",\"country\":\"es\"}");
    engine::PoolManager::instance().drain();
}

TEST_F(NimboRecords, search_queries_append_limit_sort_and_skip_only_when_given) {
    struct Case {
        int limit;
        const char* sort;
        int skip;
        const char* text;
    };
    // Limit and skip are appended only when positive, so -1 and -5 act like 0, and sort only when
    // not empty. The order is limit, sort, skip, and the sort text goes in as given, without
    // percent-encoding.
    const Case cases[] = {
        {0, "", 0, "query=Q"},
        {20, "", 40, "query=Q&limit=20&skip=40"},
        {0, "{'state':1}", 0, "query=Q&sort={'state':1}"},
        {-1, "", -5, "query=Q"},
        {3, "{'d':1}", 9, "query=Q&limit=3&sort={'d':1}&skip=9"},
    };
    for (const auto& c : cases) EXPECT_EQ(nimboSearchQuery("Q", c.limit, c.sort, c.skip), c.text);
}

}  // namespace
