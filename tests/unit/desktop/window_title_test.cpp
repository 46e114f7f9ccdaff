// The count of matches awaiting the player reaches the desktop window's title through the bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmorix.h"
#include "desktop_bridge.h"

namespace {

std::vector<std::string> gTitles;

void recordTitle(const std::string& title) {
    gTitles.push_back(title);
}

TEST(WindowTitle, TheBadgeNumberShowsInTheTitleAndZeroLeavesTheName) {
    gTitles.clear();
    desktop::BridgeSettings s;
    s.title = &recordTitle;
    desktop::installBridge(s);
    velmorix::setBadgeNumber(2);
    velmorix::setBadgeNumber(0);
    velmorix::setBadgeNumber(-3);
    velmorix::clearPlatformMethods();
    EXPECT_EQ(gTitles, (std::vector<std::string>{"Quindál (2)", "Quindál", "Quindál"}));
    EXPECT_EQ(velmorix::badgeNumber(), 0);
}

}  // namespace
