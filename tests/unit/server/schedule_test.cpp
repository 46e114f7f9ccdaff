// The scheduler's stored actions: what a server writes it reads back, and the actions earlier servers
// stored (under the seat's old key) still fire.
#include <gtest/gtest.h>

#include "game/schedule.h"

namespace qserver::game {
namespace {

TEST(ScheduleActions, written_actions_read_back_and_old_documents_still_name_their_seat) {
    DueAction a;
    a.id = "m1:turn";
    a.step = DueStep::Remind;
    a.due = 1700000000;
    a.version = 7;
    a.color = 2;
    a.deadline = 1700000600;
    a.missed[1] = 1;
    DueAction back;
    ASSERT_TRUE(readDueAction(dueActionJson(a), &back));
    EXPECT_EQ(back.id, a.id);
    EXPECT_EQ(back.step, a.step);
    EXPECT_EQ(back.due, a.due);
    EXPECT_EQ(back.version, a.version);
    EXPECT_EQ(back.color, a.color);
    EXPECT_EQ(back.deadline, a.deadline);
    EXPECT_EQ(back.missed[1], 1);

    struct Case {
        const char* json;
        bool read;
        int color;
    } cases[] = {
        {R"({"_id":"m1:turn","step":"remind","due":5,"color":"yellow"})", true, 2},
        {R"({"_id":"m1:turn","step":"remind","due":5,"colour":"blue"})", true, 3},
        {R"({"_id":"m1:turn","step":"remind","due":5})", false, -1},
        {R"({"_id":"m1:turn","step":"remind","due":5,"color":"purple"})", false, -1},
    };
    for (const Case& c : cases) {
        DueAction out;
        EXPECT_EQ(readDueAction(c.json, &out), c.read) << c.json;
        if (c.read) {
            EXPECT_EQ(out.color, c.color) << c.json;
        }
    }
}

}  // namespace
}  // namespace qserver::game
