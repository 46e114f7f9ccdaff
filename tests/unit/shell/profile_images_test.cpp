/*
 * Follows a profile photo through its stages: its paths and time are stored per user, queries ask
 * for newer avatars, the answers are filtered, and the stored resized file becomes an upload
 * document. The stages meet in local storage, where setProfileImage writes the paths and the time,
 * and avatarDocument finds the file to send. Ids and times end up inside query text, so several
 * cases feed in odd ones and check that they are dropped or replaced.
 */
#include <gmock/gmock.h>

#include <ctime>
#include <fstream>

#include "nimbo_crypto.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/profile_photos.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

using ProfileImagesTest = ShellTest;

TEST_F(ProfileImagesTest, the_three_paths_and_the_time_are_kept_under_the_users_keys_across_a_restart) {
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    EXPECT_EQ(q->getProfileThumbnailImage("42"), std::nullopt);
    // The clock is read before and after the call, so the stored second can be checked as a range
    // even if it changes in between.
    const long before = static_cast<long>(std::time(nullptr));
    q->setProfileImage("42", "a", "b", "c");
    const long after = static_cast<long>(std::time(nullptr));

    sys::LocalStorage::reset();  // as after a restart
    // Fetched after the reset, so the reads below come from what was saved and not from the
    // earlier instance.
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    EXPECT_EQ(store->getItem("image_42_original"), "a");
    EXPECT_EQ(store->getItem("image_42_resized"), "b");
    EXPECT_EQ(store->getItem("image_42_thumbnail"), "c");
    std::optional<std::string> ts = store->getItem("image_42_ts");
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->find_first_not_of("0123456789"), std::string::npos) << *ts;
    EXPECT_GE(std::stol(*ts), before);
    EXPECT_LE(std::stol(*ts), after);

    EXPECT_EQ(q->getProfileOriginalImage("42"), "a");
    EXPECT_EQ(q->getProfileResizedImage("42"), "b");
    EXPECT_EQ(q->getProfileThumbnailImage("42"), "c");
    EXPECT_EQ(q->getProfileTimestamp("42"), ts);
    // "4" is a prefix of "42", so this catches keys that are matched by their beginning.
    EXPECT_EQ(q->getProfileThumbnailImage("4"), std::nullopt) << "another user's keys";
}

TEST_F(ProfileImagesTest, avatar_queries_ask_for_photos_newer_than_the_stored_time_and_keep_odd_values_out) {
    // One usable time and two that are not plain digits; d4, asked for below, has none at all.
    const std::map<std::string, std::string> times = {{"a1", "1700000000"}, {"b2", "17e9"}, {"c3", "1'}"}};
    auto stored = [&](const std::string& uid) -> std::optional<std::string> {
        auto it = times.find(uid);
        return it == times.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // The ids "x'y", "" and "../z" are left out; a quote, for one, would end the quoted text of
    // the query. Times go in without quotes, so "17e9", "1'}" and a missing one become 0, which
    // asks for a photo of any age.
    EXPECT_THAT(velmorix::avatarQueries({"a1", "x'y", "", "../z", "b2", "c3", "d4"}, stored),
                ::testing::ElementsAre("{$or:[{$and:[{'uid':'a1'},{'timestamp':{'$gt':1700000000}}]},"
                                       "{$and:[{'uid':'b2'},{'timestamp':{'$gt':0}}]},"
                                       "{$and:[{'uid':'c3'},{'timestamp':{'$gt':0}}]},"
                                       "{$and:[{'uid':'d4'},{'timestamp':{'$gt':0}}]}]}"));
    std::vector<std::string> many;
    // The <= makes one id more than a query holds, so the list has to be split in two.
    for (size_t i = 0; i <= velmorix::kFotosPorConsulta; ++i) many.push_back("u" + std::to_string(i));
    EXPECT_EQ(velmorix::avatarQueries(many, stored).size(), 2u);
    EXPECT_THAT(velmorix::avatarQueries({}, stored), ::testing::IsEmpty());
    EXPECT_EQ(velmorix::avatarOwnerQuery("a1"), "{'uid':'a1'}");
    EXPECT_EQ(velmorix::avatarOwnerQuery("a'}"), std::nullopt);
}

TEST_F(ProfileImagesTest, only_avatars_with_an_id_a_timestamp_and_an_image_text_are_decoded) {
    rapidjson::Document answer;
    // The first and last entries pass: a timestamp may be text, and an image may be empty as long
    // as it is text. The others have an unusable uid, no timestamp, a numeric image, no uid, or
    // are not objects.
    qjson::parse(R"([
        {"uid":"a1","timestamp":5,"image":"QUJD"},
        {"uid":"../b","timestamp":5,"image":"QUJD"},
        {"uid":"c3","image":"QUJD"},
        {"uid":"d4","timestamp":5,"image":7},
        {"timestamp":5,"image":"QUJD"},
        "a1",
        {"uid":42,"timestamp":"6","image":""}
    ])",
                 &answer);
    std::vector<std::string> uids;
    for (const velmorix::AvatarPicture& p : velmorix::avatarPictures(answer)) uids.push_back(p.uid);
    EXPECT_THAT(uids, ::testing::ElementsAre("a1", "42")) << "a numeric uid reads as its digits";
    qjson::parse(R"({"uid":"a1","timestamp":5,"image":"QUJD"})", &answer);
    EXPECT_THAT(velmorix::avatarPictures(answer), ::testing::IsEmpty()) << "not an array";
}

TEST_F(ProfileImagesTest,
       the_upload_carries_the_stored_resized_file_as_base64_and_refuses_what_it_cannot_send) {
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    // A byte above 127 and both line-end characters, so a text-mode read or a base64 slip would
    // show in the comparison. The file is written in binary mode for the same reason.
    const std::string bytes("\x89PNG\r\n\x1a\n and the rest", 20);
    std::ofstream(dir + "photo_42_resized.png", std::ios::binary) << bytes;
    // Stored by an install with another folder: the file name is what counts.
    q->setProfileImage("42", "/elsewhere/photo_42_original.png", "/elsewhere/photo_42_resized.png",
                       "/elsewhere/photo_42_thumbnail.png");
    std::optional<rapidjson::Document> doc = velmorix::avatarDocument("42", 1700000123, "abc");
    ASSERT_TRUE(doc);
    EXPECT_STREQ((*doc)["_id"].GetString(), "abc");
    EXPECT_STREQ((*doc)["uid"].GetString(), "42");
    EXPECT_EQ((*doc)["timestamp"].GetInt64(), 1700000123);
    std::string decoded;
    // Decoded and compared with the file's bytes, so the check does not depend on a base64
    // literal.
    ASSERT_TRUE(NimboCrypto::base64Decode((*doc)["image"].GetString(), &decoded));
    EXPECT_EQ(decoded, bytes);
    doc = velmorix::avatarDocument("42", 1, std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->HasMember("_id")) << "a new avatar";

    EXPECT_FALSE(velmorix::avatarDocument("7", 1, std::nullopt)) << "no photo stored";
    q->setProfileImage("8", "o", dir + "missing.png", "t");
    EXPECT_FALSE(velmorix::avatarDocument("8", 1, std::nullopt)) << "the file is gone";
    // One byte over the limit, the smallest file that must be refused.
    std::ofstream(dir + "big.png", std::ios::binary) << std::string(velmorix::kMaxAvatarFileBytes + 1, 'x');
    q->setProfileImage("9", "o", dir + "big.png", "t");
    EXPECT_FALSE(velmorix::avatarDocument("9", 1, std::nullopt)) << "larger than the backend keeps";

    // A missing path or a missing user refuses the whole photo. The read after these two calls
    // shows that the paths which were given have not been stored either.
    EXPECT_FALSE(velmorix::storeProfilePhoto("10", "a", std::nullopt, "c"));
    EXPECT_FALSE(velmorix::storeProfilePhoto(std::nullopt, "a", "b", "c"));
    EXPECT_EQ(q->getProfileThumbnailImage("10"), std::nullopt);
    EXPECT_TRUE(velmorix::storeProfilePhoto("10", "a", "b", "c"));
    EXPECT_EQ(q->getProfileThumbnailImage("10"), "c");
}

}  // namespace
}  // namespace shelltest
