/*
 * Drives modal alerts and layer blocks on a running screen: each test shows a layer, opens an
 * alert, runs whole frames for the animations, taps buttons at world positions and looks at what
 * is left on the layer. The helpers reach the dialog through the node tree, from layer to cover,
 * box, menu and button, because the ModalAlert calls used here hand nothing back. Time moves only
 * through run(), so a check before it sees the state at opening, and a check after it sees the
 * animation advanced by that many frames.
 */
#include "shell/modal_alert.h"

#include <climits>

#include "engine/control_button.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "screen_fixture.h"

namespace shelltest {
namespace {

// Records which answer came, and whether the alert was already gone when it came.
class Probe : public engine::Ref {
public:
    static Probe* make(engine::Node* layer) {
        Probe* p = new Probe();
        p->layer = layer;
        // Leaves the creating reference to the autorelease pool, so a test that runs frames must
        // hold the probe in a RefPtr.
        p->autorelease();
        return p;
    }
    void onYes() { record("yes"); }
    void onNo() { record("no"); }
    void record(const std::string& answer) {
        answers.push_back(answer);
        // Assumed gone until a cover turns up among the layer's children. The flag is rewritten on
        // each answer, so it describes the last one.
        coverGoneAtCall = true;
        for (engine::Node* c : layer->getChildren()) {
            if (dynamic_cast<CoverLayer*>(c)) coverGoneAtCall = false;
        }
    }
    // Not retained: the layer must still exist when an answer arrives, because record() walks its
    // children.
    engine::Node* layer = nullptr;
    std::vector<std::string> answers;
    bool coverGoneAtCall = false;
};

CoverLayer* coverOf(engine::Node* layer) {
    for (engine::Node* c : layer->getChildren()) {
        if (auto* cover = dynamic_cast<CoverLayer*>(c)) return cover;
    }
    return nullptr;
}

// Lists the buttons in child order, which the tests rely on: index 0 is the first title, index 1
// the second. The cover must exist and hold a box, since neither pointer is checked.
std::vector<engine::MenuItem*> buttonsOf(CoverLayer* cover) {
    std::vector<engine::MenuItem*> out;
    engine::Node* box = cover->getChildByTag(kDialogBoxTag);
    for (engine::Node* c : box->getChildren()) {
        if (auto* menu = dynamic_cast<engine::Menu*>(c)) {
            for (engine::Node* item : menu->getChildren())
                out.push_back(dynamic_cast<engine::MenuItem*>(item));
        }
    }
    return out;
}

std::string titleOf(engine::MenuItem* button) {
    for (engine::Node* c : button->getChildren()) {
        if (auto* l = dynamic_cast<engine::Label*>(c)) return l->getString();
    }
    return "";
}

// Converts the centre of the node's own content area, so the result follows the box's current
// scale and position. Take it after the opening animation; while the box is still growing, the
// point is not where the button ends up.
engine::Vec2 centreInWorld(engine::Node* node) {
    const engine::Size s = node->getContentSize();
    return node->convertToWorldSpace({s.width / 2, s.height / 2});
}

using ModalAlertTest = ScreenTest;

TEST_F(ModalAlertTest, buttons_sit_at_their_fraction_of_the_box_with_their_texts) {
    struct Case {
        const char* form;
        std::vector<std::string> titles;
        std::vector<float> fractions;
    };
    const Case cases[] = {
        {"tell", {"Ok"}, {0.5f}},
        {"ask", {"Sí", "No"}, {0.27f, 0.73f}},
        {"confirm", {"Ok", "Cancelar"}, {0.27f, 0.73f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        engine::Layer* layer = showLayer();
        const std::string form = c.form;
        if (form == "tell") ModalAlert::tell("Hola\nmundo", layer, nullptr, nullptr);
        if (form == "ask") ModalAlert::ask("¿Seguro?", layer, nullptr, nullptr, nullptr);
        if (form == "confirm") ModalAlert::confirm("¿Seguro?", layer, nullptr, nullptr, nullptr);
        CoverLayer* cover = coverOf(layer);
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(cover->getZOrder(), INT_MAX);
        engine::Node* box = cover->getChildByTag(kDialogBoxTag);
        ASSERT_NE(box, nullptr);
        // No frame has run yet, so this is the starting state of the opening animation.
        EXPECT_EQ(box->getScale(), 0.0f) << "the box grows from nothing";
        // The middle of the 480 x 320 design area.
        EXPECT_EQ(box->getPosition(), engine::Vec2(240, 160));
        EXPECT_EQ(box->getOpacity(), kDialogBoxOpacity);

        std::vector<engine::MenuItem*> buttons = buttonsOf(cover);
        ASSERT_EQ(buttons.size(), c.titles.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(titleOf(buttons[i]), c.titles[i]);
            EXPECT_FLOAT_EQ(buttons[i]->getPositionX(), c.fractions[i] * kBoxWidth);
            EXPECT_FLOAT_EQ(buttons[i]->getPositionY(), kButtonHeight);
        }
        // Thirty frames, enough for both the dimming and the growing to reach their end values.
        run(0.5f);
        EXPECT_EQ(cover->getOpacity(), kAlertDimOpacity);
        EXPECT_FLOAT_EQ(box->getScale(), 1.0f);
        // Each form gets a fresh director; the layer, cover and box pointers of this round must
        // not be used after it.
        engine::Director::reset();
    }
    EXPECT_TRUE(logged("ALERT: ¿Seguro? Sí No"));
    EXPECT_TRUE(logged("ALERT: ¿Seguro? Ok Cancelar"));
    // A tell has no second button, and its log line shows (null) in that place.
    EXPECT_TRUE(logged("ALERT: Hola\nmundo Ok (null)"));
}

TEST_F(ModalAlertTest, no_answers_only_after_the_closing_animation_once_the_alert_is_gone) {
    engine::Layer* layer = showLayer();
    engine::RefPtr<Probe> probe(Probe::make(layer));
    ModalAlert::ask("¿Abandonar?", layer, probe.get(), ENGINE_CALLFUNC(Probe::onYes),
                    ENGINE_CALLFUNC(Probe::onNo));
    // The box starts at scale zero, so its buttons can be tapped only once it has opened.
    run(0.3f);
    engine::MenuItem* no = buttonsOf(coverOf(layer))[1];
    tap(centreInWorld(no));
    tap(centreInWorld(no));  // a second press while it closes
    // Six frames into the closing animation: the cover is still there and the answer must not have
    // come.
    run(0.1f);
    EXPECT_TRUE(probe->answers.empty()) << "called before the alert closed";
    EXPECT_NE(coverOf(layer), nullptr);
    // Brings the total to 0.4 s after the tap, by which time the alert must have closed and
    // answered.
    run(0.3f);
    EXPECT_EQ(probe->answers, std::vector<std::string>{"no"});
    EXPECT_TRUE(probe->coverGoneAtCall);
    EXPECT_EQ(coverOf(layer), nullptr);
    // A single sound for two taps: the second press is ignored altogether, not just its answer.
    EXPECT_EQ(soundsPlayed(), std::vector<std::string>{"button.m4a"});
    // The one reference left is the RefPtr of this test, so the alert must have released the
    // target it kept for the callback.
    EXPECT_EQ(probe->getReferenceCount(), 1u) << "the closed alert still holds its target";
}

TEST_F(ModalAlertTest, a_missing_callback_only_closes_the_alert) {
    engine::Layer* layer = showLayer();
    // Both target and callback are null, so closing must not try to call anything.
    ModalAlert::tell("Sin respuesta", layer, nullptr, nullptr);
    run(0.3f);
    tap(centreInWorld(buttonsOf(coverOf(layer))[0]));
    run(0.5f);
    EXPECT_EQ(coverOf(layer), nullptr);
}

TEST_F(ModalAlertTest, blocking_twice_leaves_one_cover_and_unblocking_an_unblocked_layer_changes_nothing) {
    engine::Layer* layer = showLayer();
    ModalAlert::unblock(layer);
    EXPECT_TRUE(logged("Unblocking layer"));
    EXPECT_TRUE(logged("Nothing to unblock"));
    EXPECT_EQ(layer->getChildrenCount(), 0u);

    ModalAlert::block(layer);
    ModalAlert::block(layer);
    EXPECT_TRUE(logged("Blocking layer"));
    EXPECT_TRUE(logged("Resusing existing"));
    // The second block() found the first cover by its tag and reused it. Two covers would need two
    // unblock() calls to free the layer.
    ASSERT_EQ(layer->getChildrenCount(), 1u);
    engine::Node* cover = layer->getChildByTag(kBlockCoverTag);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->getZOrder(), INT_MAX);
    EXPECT_EQ(cover->getOpacity(), 0) << "a block stays transparent";

    // The first unblock() already logged "Nothing to unblock"; without clearing, the negative
    // check below would fail on that old line.
    lines.clear();
    ModalAlert::unblock(layer);
    EXPECT_FALSE(logged("Nothing to unblock"));
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    ModalAlert::unblock(layer);
    EXPECT_TRUE(logged("Nothing to unblock"));
}

// The same tap on the same button is made with nothing, a block and an alert above it. The open
// screen is the control case: its one press proves that the tap hits the button, so the zeros in
// the other cases come from the cover.
TEST_F(ModalAlertTest, a_touch_on_the_cover_never_reaches_the_screens_own_button) {
    enum class Over { Nothing, Block, Alert };
    struct Case {
        const char* name;
        Over over;
        int expectedPresses;
    };
    const Case cases[] = {
        {"open screen", Over::Nothing, 1}, {"blocked", Over::Block, 0}, {"alert", Over::Alert, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Layer* layer = showLayer();
        engine::ControlButton* button = engine::ControlButton::create("Jugar", "Arial", 18);
        button->setPosition(60, 40);  // clear of the dialog's buttons
        // The handler captures this by reference, so it has to outlive the button; the director is
        // reset while it is still in scope.
        int presses = 0;
        button->addHandlerForControlEvents([&](engine::Ref*, engine::ControlEvent) { ++presses; },
                                           engine::kControlEventTouchUpInside);
        layer->addChild(button);
        if (c.over == Over::Block) ModalAlert::block(layer);
        if (c.over == Over::Alert) ModalAlert::tell("Espera", layer, nullptr, nullptr);
        run(0.5f);
        tap(button->getPosition());
        EXPECT_EQ(presses, c.expectedPresses);
        engine::Director::reset();
    }
}

TEST_F(ModalAlertTest, an_alert_works_without_its_pictures) {
    // Points at a folder that is never created, so none of the dialog pictures load, yet the
    // buttons must still have a place and an area to tap.
    engine::FileUtils::getInstance()->setDefaultResourceRoot(dir + "nothing-here/");
    engine::Layer* layer = showLayer();
    engine::RefPtr<Probe> probe(Probe::make(layer));
    ModalAlert::ask("¿Seguro?", layer, probe.get(), ENGINE_CALLFUNC(Probe::onYes),
                    ENGINE_CALLFUNC(Probe::onNo));
    run(0.3f);
    tap(centreInWorld(buttonsOf(coverOf(layer))[0]));
    run(0.5f);
    EXPECT_EQ(probe->answers, std::vector<std::string>{"yes"});
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// A screen that answers its own alerts, as screens do.
class AnsweringScreen : public engine::Layer {
public:
    static AnsweringScreen* create() {
        AnsweringScreen* s = new AnsweringScreen();
        s->init();
        s->autorelease();
        return s;
    }
    void onModalAlertCallbackSi() {}
};

// The screen is both parent and target of the alert. If the alert retained its target for good,
// the screen would own the cover and the cover the screen, and neither would be freed once the
// scene is replaced.
TEST_F(ModalAlertTest, a_screen_that_leaves_with_its_alert_open_is_not_kept_alive_by_it) {
    showLayer();
    engine::Scene* scene = engine::Scene::create();
    AnsweringScreen* screen = AnsweringScreen::create();
    scene->addChild(screen);
    engine::Director::getInstance()->replaceScene(scene);
    run(kFrame);
    // Does not keep the screen alive, and reads as null once it has been destroyed.
    engine::WeakRef<AnsweringScreen> alive(screen);
    ModalAlert::ask("¿Seguro?", screen, screen, ENGINE_CALLFUNC(AnsweringScreen::onModalAlertCallbackSi),
                    nullptr);
    run(0.3f);
    // Leaves without answering, so the release cannot depend on a button being pressed.
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    run(0.1f);
    EXPECT_EQ(alive.get(), nullptr) << "the alert and its screen keep each other";
}

}  // namespace
}  // namespace shelltest
