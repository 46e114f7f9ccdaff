// Play scripts: what the reader accepts and the line it gives for each mistake; and the runner on a
// real director — taps reach buttons, waits see labels and pushes, and a wait that runs out names its
// step and line.
#include <gtest/gtest.h>

#include <string>

#include "engine/control_button.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "script.h"
#include "script_runner.h"
#include "support/director_setup.h"

namespace {

using script::Condition;
using script::Step;
using script::Target;

TEST(ScriptReader, reads_every_step_with_its_line_and_pairs_the_blocks) {
    const script::ParseResult r = script::parse(
        "# a comment\n"
        "wait visible partidasButton within 600\n"
        "tap partidasButton   # trailing comment\n"
        "tap 240 160.5\n"
        "tap text \"Sí\"\n"
        "drag redFoto to redIcon\n"
        "type \"hola \\\"ana\\\"\"\n"
        "\n"
        "back\r\n"
        "frames 30\n"
        "screenshot shots/menu.png\n"
        "repeat until visible finPanel or push endMatch within 90000\n"
        "  if enabled tirarDadoButton\n"
        "    tap tirarDadoButton\n"
        "  end\n"
        "end\n"
        "wait label turnoLabel \"Partida\\nfinalizada\"\n"
        "wait push\n");
    ASSERT_TRUE(r.ok) << r.error;
    const auto& s = r.script.steps;
    // ASSERT rather than EXPECT, because the checks below index up to s[15] and would read past
    // the end of a shorter list.
    ASSERT_EQ(s.size(), 16u);
    EXPECT_EQ(s[0].kind, Step::Kind::Wait);
    EXPECT_EQ(s[0].line, 2);
    EXPECT_EQ(s[0].frames, 600);
    EXPECT_EQ(s[0].when[0].kind, Condition::Kind::Visible);
    EXPECT_EQ(s[0].when[0].target.text, "partidasButton");
    // The source keeps the line as written, trailing comment included, although the comment plays
    // no part in the parsed target.
    EXPECT_EQ(s[1].source, "tap partidasButton   # trailing comment");
    EXPECT_EQ(s[2].target.kind, Target::Kind::Point);
    EXPECT_FLOAT_EQ(s[2].target.y, 160.5f);
    EXPECT_EQ(s[3].target.kind, Target::Kind::Text);
    EXPECT_EQ(s[3].target.text, "Sí");
    EXPECT_EQ(s[4].to.text, "redIcon");
    EXPECT_EQ(s[5].text, "hola \"ana\"");
    EXPECT_EQ(s[6].kind, Step::Kind::Back);
    // This line ends in "\r\n", so the reader must drop the carriage return before it compares the
    // keyword.
    EXPECT_EQ(s[6].line, 9);
    EXPECT_EQ(s[8].text, "shots/menu.png");
    EXPECT_EQ(s[9].kind, Step::Kind::Repeat);
    ASSERT_EQ(s[9].when.size(), 2u);
    EXPECT_EQ(s[9].when[1].kind, Condition::Kind::Push);
    EXPECT_EQ(s[9].when[1].text, "endMatch");
    // Partners are step indexes, not lines, and link both ways: the repeat at 9 points to its end
    // at 13 and back. The inner "if" at 10 takes the first end, at 12, so blocks close innermost
    // first.
    EXPECT_EQ(s[9].partner, 13u);
    EXPECT_EQ(s[13].partner, 9u);
    EXPECT_EQ(s[10].partner, 12u);
    // The script holds a backslash and an n here, which the reader turns into a real newline
    // inside the quoted text.
    EXPECT_EQ(s[14].when[0].text, "Partida\nfinalizada");
    EXPECT_EQ(s[14].frames, script::kDefaultWithinFrames);
    // A push condition may leave out its type; the text is then empty instead of being an error.
    EXPECT_TRUE(s[15].when[0].text.empty());
}

// Expected errors are matched as substrings, so a row may give the whole message or only the part
// that matters to it.
TEST(ScriptReader, names_the_line_and_the_mistake) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Some rows turn on how a word is classed. "nan" reads as a node name, so the complaint is
    // about the 2 after it; "1e9" is refused as a number; a quoted "visible" is not a keyword.
    // 99999999999 does not fit in 32 bits and must be refused, not wrapped. An unclosed block is
    // reported at the line that opened it, not at the end of the script.
    const Case cases[] = {
        {"tap a\ntapp b\n", "line 2: tapp b: unknown step 'tapp'"},
        {"type \"open\n", "line 1: a quoted text is not closed"},
        {"type \"bad \\q\"\n", "line 1: unknown escape \\q"},
        {"wait visible\n", "line 1: wait visible: expected a node name or text"},
        {"wait visible 3 4\n", "line 1: wait visible 3 4: a point cannot be visible"},
        {"wait sometimes x\n", "unknown condition 'sometimes'"},
        {"wait visible a within 0\n", "'within' takes a number of frames from 1"},
        {"wait visible a within 99999999999\n", "'within' takes a number"},
        {"wait visible a within -5\n", "'within' takes a number"},
        {"frames x\n", "'frames' takes a number"},
        {"tap 1\n", "a point is two numbers"},
        {"tap 1e9 2\n", "a point is two numbers"},
        {"tap nan 2\n", "unexpected '2' at the end"},
        {"tap a b\n", "unexpected 'b' at the end of the step"},
        {"tap \"quoted\"\n", "expected a node name"},
        {"drag a b\n", "expected 'to', found 'b'"},
        {"screenshot \"\"\n", "the screenshot's file name is empty"},
        {"end\n", "line 1: 'end' without an 'if' or 'repeat'"},
        {"back\nif visible a\n  tap a\n", "line 2: if visible a: the block has no 'end'"},
        {"repeat visible a\nend\n", "expected 'until'"},
        {"wait text \"a\" or\n", "expected a condition"},
        {"label x\n", "unknown step 'label'"},
        {"wait push or push or push or push or push or push or push or push or push\n",
         "more than 8 alternatives"},
        {"wait \"visible\" a\n", "unknown condition 'visible'"},
        {"tap a\x00 b\n", "line 1: the line holds a NUL byte"},
    };
    for (const Case& c : cases) {
        // The length of a C string stops at the NUL, so that row would lose its tail. "tap a"
        // counts 5, and the 4 added bytes are the NUL, the space, the b and the newline. The row
        // is recognised by the word NUL in its expected error.
        const std::string text(c.text, std::char_traits<char>::length(c.text) +
                                           (std::string(c.error).find("NUL") != std::string::npos ? 4 : 0));
        const script::ParseResult r = script::parse(text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << "for " << c.text << " got: " << r.error;
        // A failed parse hands back no steps at all, not even the good ones before the mistake, so
        // half a script cannot be played.
        EXPECT_TRUE(r.script.steps.empty());
    }
}

// Each limit is tried at one past its maximum, the smallest input that must be refused.
TEST(ScriptReader, refuses_what_is_too_large_or_too_deep) {
    EXPECT_NE(
        script::parse(std::string(script::kMaxLineBytes + 1, 'a')).error.find("line 1: the line is longer"),
        std::string::npos);
    // Newlines alone make empty lines and no steps, so only the limit on total size can be the one
    // that trips.
    EXPECT_NE(script::parse(std::string(script::kMaxScriptBytes + 1, '\n')).error.find("longer than"),
              std::string::npos);
    std::string deep;
    for (int i = 0; i <= script::kMaxDepth; ++i) deep += "if visible a\n";
    EXPECT_NE(script::parse(deep).error.find("line 17: blocks nested deeper than 16"), std::string::npos);
    std::string many;
    for (size_t i = 0; i <= script::kMaxSteps; ++i) many += "back\n";
    EXPECT_NE(script::parse(many).error.find("more than 4096 steps"), std::string::npos);
    // A script without steps is valid, whether it is empty or holds only blank lines and comments.
    EXPECT_TRUE(script::parse("").ok);
    EXPECT_TRUE(script::parse("\n# only a comment\n").ok);
}

// The runner on a real director, with a button, a label and pushes.
class ScriptRunnerTest : public ::testing::Test {
protected:
    // Scripts find the nodes by the names set here. The button and label pointers are plain, and
    // stay usable because the nodes are children of the running scene.
    void SetUp() override {
        engine::Scene* scene = qtest::runFreshDirector();
        button = engine::ControlButton::create();
        button->setName("okButton");
        button->setContentSize({80, 40});
        button->setPosition(100, 100);
        button->addHandlerForControlEvents([this](engine::Ref*, engine::ControlEvent) { ++presses; },
                                           engine::kControlEventTouchUpInside);
        scene->addChild(button);
        label = engine::Label::create("uno", "Helvetica", 12);
        label->setName("estado");
        scene->addChild(label);
    }
    void TearDown() override { qtest::dropDirector(); }

    // Frames until the script ends, at most `limit`.
    ScriptRunner::Status run(ScriptRunner& r, int limit) {
        // The script acts before each tick, so what it sends is handled in that same frame. Once
        // it has ended, no further tick runs; at the limit the loop leaves without another call to
        // beforeFrame.
        for (int i = 0; i < limit && r.beforeFrame() == ScriptRunner::Status::Running; ++i)
            engine::Director::getInstance()->tick(1.0f / 60);
        return r.status();
    }

    // A gtest ASSERT cannot be used in a function that returns a value. After a failed EXPECT the
    // caller gets an empty script, and the test is already marked as failed.
    static script::Script parsed(const char* text) {
        script::ParseResult r = script::parse(text);
        EXPECT_TRUE(r.ok) << r.error;
        return r.script;
    }

    engine::ControlButton* button = nullptr;
    engine::Label* label = nullptr;
    int presses = 0;
};

TEST_F(ScriptRunnerTest, taps_waits_and_loops_on_what_the_screen_shows) {
    std::string shot;
    ScriptRunner r(parsed("tap okButton\n"
                          "wait label estado \"dos\" within 50\n"
                          "repeat until push newTurn within 100\n"
                          "  if enabled okButton\n"
                          "    tap okButton\n"
                          "  end\n"
                          "end\n"
                          "screenshot s.png\n"),
                   [&](const std::string& p) {
                       // The callback's result tells the runner whether the screenshot was
                       // written; true lets the script go on to pass.
                       shot = p;
                       return true;
                   });
    // The label still reads "uno", so after the first tap the script is held at its wait and
    // presses stays at 1.
    for (int i = 0; i < 3; ++i) {
        r.beforeFrame();
        engine::Director::getInstance()->tick(1.0f / 60);
    }
    EXPECT_EQ(presses, 1);
    label->setString("dos");
    // Counting starts from the one press already made, so more than 5 needs at least five taps
    // from the loop within these ten frames.
    for (int i = 0; i < 10; ++i) {
        r.beforeFrame();
        engine::Director::getInstance()->tick(1.0f / 60);
    }
    EXPECT_GT(presses, 5) << "the loop taps once a frame";
    r.didReceiveRemoteNotification({{"type", "newChatMessage"}});
    EXPECT_EQ(run(r, 5), ScriptRunner::Status::Running) << "another push's type does not end the loop";
    // At most 20 frames go by from the label change to the end, well under the loop's 100, so a
    // pass here comes from the push and not from a time limit.
    r.didReceiveRemoteNotification({{"type", "newTurn"}});
    EXPECT_EQ(run(r, 5), ScriptRunner::Status::Passed) << r.failure();
    EXPECT_EQ(shot, "s.png");
}

TEST_F(ScriptRunnerTest, fails_with_the_step_and_its_line) {
    struct Case {
        const char* text;
        const char* failure;
    };
    const Case cases[] = {
        {"back\nwait label estado \"tres\" within 20\n",
         "line 2: wait label estado \"tres\" within 20: not so within 20 frames"},
        {"tap missing\n", "line 1: tap missing: no visible node named 'missing'"},
        {"tap text \"nada\"\n", "no visible label reads \"nada\""},
        {"type \"x\"\n", "line 1: type \"x\": no text field is focused"},
        {"\n\nrepeat until hidden okButton within 10\nend\n", "line 3: repeat until hidden okButton"},
        {"screenshot a.png\n", "cannot write the screenshot a.png"},
    };
    for (const Case& c : cases) {
        // The callback reports failure, which is what the screenshot row relies on; the other rows
        // stop before they would call it.
        ScriptRunner r(parsed(c.text), [](const std::string&) { return false; });
        // The limit of 100 frames is above the longest wait in the table, 20, so a script still
        // running here would be a real error.
        EXPECT_EQ(run(r, 100), ScriptRunner::Status::Failed) << c.text;
        EXPECT_NE(r.failure().find(c.failure), std::string::npos) << r.failure();
    }
    // This comes after the table because its repeat row needs the button to be visible. The null
    // callback is enough for a script that takes no screenshot.
    button->setVisible(false);
    ScriptRunner hidden(parsed("wait hidden okButton within 1\n"), nullptr);
    EXPECT_EQ(run(hidden, 10), ScriptRunner::Status::Passed) << hidden.failure();
}

// A layer that records what reaches it: the phases of each touch and where, and back keys.
class Probe : public engine::Layer {
public:
    // The new layer is autoreleased, so a caller that wants to keep it must add it to a parent
    // soon, as the drag test does.
    static Probe* create() {
        auto* p = new Probe();
        p->init();
        p->autorelease();
        p->setTouchMode(engine::TouchMode::OneByOne);
        p->setTouchEnabled(true);
        p->setBackKeyEnabled(true);
        return p;
    }
    // Returning true claims the touch, so that its later moves and its end are delivered here too.
    bool touchBegan(engine::Touch* t) override {
        log += "began " + at(t);
        return true;
    }
    void touchMoved(engine::Touch* t) override { log += "moved " + at(t); }
    void touchEnded(engine::Touch* t) override { log += "ended " + at(t); }
    void keyBackClicked() override { log += "back;"; }
    std::string log;

private:
    // Coordinates are cut to whole numbers, which keeps small float differences out of the log.
    // The expected text must be built with the same cast.
    static std::string at(engine::Touch* t) {
        return std::to_string(static_cast<int>(t->getLocation().x)) + "," +
               std::to_string(static_cast<int>(t->getLocation().y)) + ";";
    }
};

// A drag logs a start, a move to the midpoint, a move to the target and an end there. From 10,20
// to 110,220 the midpoint is 60,120.
TEST_F(ScriptRunnerTest, drags_across_frames_and_presses_back) {
    Probe* probe = Probe::create();
    engine::Director::getInstance()->getRunningScene()->addChild(probe);
    // The label sits at the origin with its content centred there.
    label->setPosition(200, 60);
    ScriptRunner r(parsed("drag 10 20 to 110 220\n"
                          "back\n"
                          "drag okButton to estado\n"),
                   nullptr);
    ASSERT_EQ(run(r, 20), ScriptRunner::Status::Passed) << r.failure();
    // A named node is touched at the centre of its content in world space, not at its position, so
    // the expected points are worked out the same way.
    const engine::Vec2 ok = button->convertToWorldSpace(
        engine::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
    const engine::Vec2 to = label->convertToWorldSpace(
        engine::Vec2(label->getContentSize().width / 2, label->getContentSize().height / 2));
    auto xy = [](engine::Vec2 v) {
        return std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y)) + ";";
    };
    // One string checks the order as well as the points: the back key falls between the two drags,
    // so a step starts only when the one before it has ended.
    EXPECT_EQ(probe->log, "began 10,20;moved 60,120;moved 110,220;ended 110,220;back;began " + xy(ok) +
                              "moved " + xy((ok + to) * 0.5f) + "moved " + xy(to) + "ended " + xy(to));
}

}  // namespace
