#include <ctime>

#include "rules/quindal.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

using ProfileImagesTest = ShellTest;

TEST_F(ProfileImagesTest, the_three_paths_and_the_time_are_kept_under_the_users_keys_across_a_restart) {
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    EXPECT_EQ(q->getProfileThumbnailImage("42"), std::nullopt);
    const long before = static_cast<long>(std::time(nullptr));
    q->setProfileImage("42", "a", "b", "c");
    const long after = static_cast<long>(std::time(nullptr));

    sys::LocalStorage::reset();  // as after a restart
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
    EXPECT_EQ(q->getProfileThumbnailImage("4"), std::nullopt) << "another user's keys";
}

}  // namespace
}  // namespace shelltest
