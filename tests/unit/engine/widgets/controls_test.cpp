// Buttons, menus, switches, sliders and edit boxes driven by touches on the virtual clock.
#include <gtest/gtest.h>

#include "engine/control_button.h"
#include "engine/control_slider.h"
#include "engine/control_switch.h"
#include "engine/edit_box.h"
#include "engine/menu.h"
#include "widgets_fixture.h"

using namespace engine;
using namespace widgetstest;

namespace {

// A 100 x 40 button centred at (240, 160): it spans x 190..290, y 140..180.
ControlButton* makeButton(Target* target) {
    // The target is registered as a plain pointer to an object on the test's stack, so it has to
    // be alive for as long as touches are sent to the button.
    ControlButton* b = ControlButton::create("Tirar", "Helvetica", 12);
    b->setBackgroundSpriteForState(Scale9Sprite::createWithSpriteFrame(SpriteFrame::create(
                                       solidTexture(30, 30, {200, 200, 200, 255}), Rect(0, 0, 30, 30))),
                                   ControlState::Normal);
    // This size, not the 30 x 30 background picture, sets the area that the tests aim their
    // touches at.
    b->setPreferredSize({100, 40});
    b->setPosition(240, 160);
    // The tests read this event back as target.count("pressed").
    b->addTargetWithActionForControlEvents(target, ENGINE_CALLFUNCO(Target::onPressed),
                                           kControlEventTouchUpInside);
    return b;
}

}  // namespace

TEST_F(WidgetsTest, button_under_a_modal_cover_does_not_fire_while_a_menu_item_above_it_does) {
    // Both orders of adding must give the same result, so the cover has to win the touch even when
    // the button was added after it.
    for (bool coverFirst : {false, true}) {
        SCOPED_TRACE(coverFirst ? "cover added before the button" : "cover added after the button");
        // SetUp and TearDown are called by hand to give each round a fresh scene. The framework
        // calls them around the whole test too, so both must stand being run twice in a row.
        SetUp();
        Target target;
        Cover* cover = Cover::create();
        if (coverFirst) scene->addChild(cover);
        ControlButton* button = makeButton(&target);
        scene->addChild(button);
        if (!coverFirst) scene->addChild(cover);
        // An alert's button: a 40 x 40 item over the button's left part, at (200..240, 140..180).
        int itemPressed = 0;
        MenuItemSprite* item = MenuItemSprite::create(solidSprite(40, 40), solidSprite(40, 40), nullptr,
                                                      [&](Ref*) { ++itemPressed; });
        item->setPosition(220, 160);
        Menu* menu = Menu::create({item});
        // With the menu at the origin, the item's position is also its place in the scene.
        menu->setPosition(0, 0);
        cover->addChild(menu);

        // The button spans x 190 to 290 and the item 200 to 240, so 270 hits the first without the
        // second. The cover claims this touch, which takes claimed to 1.
        tap({270, 160});  // the button only
        EXPECT_EQ(target.count("pressed"), 0);
        EXPECT_EQ(cover->claimed, 1);
        // The menu gets this touch before the cover does, which is why claimed stays at 1.
        tap({220, 160});  // the item, over the button
        EXPECT_EQ(itemPressed, 1);
        EXPECT_EQ(target.count("pressed"), 0);
        EXPECT_EQ(cover->claimed, 1);

        // The menu is a child of the cover and leaves with it, so the same point now reaches the
        // button.
        cover->removeFromParent();
        tap({270, 160});
        EXPECT_EQ(target.count("pressed"), 1);
        TearDown();
    }
}

TEST_F(WidgetsTest, touch_up_inside_fires_only_when_released_inside) {
    struct Case {
        const char* name;
        std::vector<Vec2> path;  // began, moves..., ended
        // How many times each event is expected to fire for the whole path.
        int upInside, upOutside;
    };
    // The x of 350 lies beyond the right edge at 290. The edge case uses the top right corner
    // itself, which counts as inside. A touch that began outside does not belong to the button, so
    // neither event fires even though it is released at the centre.
    const Case cases[] = {
        {"tap inside", {{240, 160}, {240, 160}}, 1, 0},
        {"dragged out and released", {{240, 160}, {350, 160}, {350, 160}}, 0, 1},
        {"dragged out and back in", {{240, 160}, {350, 160}, {250, 165}, {250, 165}}, 1, 0},
        {"began outside", {{100, 100}, {240, 160}, {240, 160}}, 0, 0},
        {"on the edge", {{290, 180}, {290, 180}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Target target;
        ControlButton* b = makeButton(&target);
        // A second handler on the same target, recorded under another name, keeps the two outcomes
        // apart.
        b->addTargetWithActionForControlEvents(&target, ENGINE_CONTROLHANDLER(Target::onEvent),
                                               kControlEventTouchUpOutside);
        scene->addChild(b);
        touches()->touchBegan(0, c.path.front());
        // The first point begins the touch and the last ends it, so just the points between are
        // moves: a path of two has none, and one of four has two. Writing i + 1 < size avoids
        // subtracting from an unsigned size.
        for (size_t i = 1; i + 1 < c.path.size(); ++i) touches()->touchMoved(0, c.path[i]);
        touches()->touchEnded(0, c.path.back());
        EXPECT_EQ(target.count("pressed"), c.upInside);
        EXPECT_EQ(target.count("event" + std::to_string(unsigned(kControlEventTouchUpOutside))), c.upOutside);
        EXPECT_FALSE(b->isHighlighted());
        TearDown();
    }
}

TEST_F(WidgetsTest, button_is_highlighted_while_the_finger_is_on_it) {
    Target target;
    ControlButton* b = makeButton(&target);
    // Just the highlighted title is replaced, so the label must return to the title given to
    // makeButton once the finger slides off.
    b->setTitleForState("Pulsado", ControlState::Highlighted);
    scene->addChild(b);
    touches()->touchBegan(0, {240, 160});
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->getTitleLabel()->getString(), "Pulsado");
    touches()->touchMoved(0, {400, 160});
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(b->getTitleLabel()->getString(), "Tirar");
    touches()->touchEnded(0, {400, 160});
    EXPECT_EQ(target.count("pressed"), 0);
}

TEST_F(WidgetsTest, disabled_and_hidden_buttons_let_the_touch_through) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. The parent is
        // passed in for the case that hides it instead of the button.
        void (*prepare)(ControlButton*, Node* parent);
    };
    const Case cases[] = {
        {"disabled", [](ControlButton* b, Node*) { b->setEnabled(false); }},
        {"invisible", [](ControlButton* b, Node*) { b->setVisible(false); }},
        {"parent invisible", [](ControlButton*, Node* parent) { parent->setVisible(false); }},
        {"touch disabled", [](ControlButton* b, Node*) { b->setTouchEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Target target;
        Node* parent = Node::create();
        scene->addChild(parent);
        ControlButton* b = makeButton(&target);
        parent->addChild(b);
        Catcher* catcher = Catcher::create();
        scene->addChild(catcher);
        // Runs once the button is in the scene. In the case of the hidden parent the button's own
        // visible flag is left alone, so the touch check has to take the ancestors into account.
        c.prepare(b, parent);
        tap({240, 160});
        EXPECT_EQ(target.count("pressed"), 0);
        EXPECT_EQ(catcher->seen, 1);  // not swallowed by the button
        TearDown();
    }
}

TEST_F(WidgetsTest, disabled_button_shows_its_disabled_background) {
    Target target;
    ControlButton* b = makeButton(&target);
    // Read before any other background is set, so that it can be compared again after the button
    // is enabled.
    Scale9Sprite* normal = b->getBackgroundSprite();
    Scale9Sprite* disabled = Scale9Sprite::createWithSpriteFrame(
        SpriteFrame::create(solidTexture(30, 30, {90, 90, 90, 255}), Rect(0, 0, 30, 30)));
    b->setBackgroundSpriteForState(disabled, ControlState::Disabled);
    scene->addChild(b);
    b->setEnabled(false);
    EXPECT_EQ(b->getBackgroundSprite(), disabled);
    // The new background comes from a 30 x 30 picture and must be stretched to the button's
    // preferred size.
    EXPECT_EQ(disabled->getContentSize(), Size(100, 40));
    b->setEnabled(true);
    EXPECT_EQ(b->getBackgroundSprite(), normal);
}

TEST_F(WidgetsTest, menu_item_activates_only_when_the_touch_ends_on_it) {
    int pressed = 0;
    MenuItemSprite* item = MenuItemSprite::create(solidSprite(40, 40), solidSprite(40, 40),
                                                  solidSprite(40, 40), [&](Ref*) { ++pressed; });
    item->setPosition(100, 100);  // 80..120
    Menu* menu = Menu::create({item});
    menu->setPosition(0, 0);
    scene->addChild(menu);

    touches()->touchBegan(0, {100, 100});
    // While the finger is on the item the selected picture replaces the normal one, so the two are
    // not shown together.
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(item->getSelectedImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    touches()->touchMoved(0, {200, 100});
    EXPECT_FALSE(item->isSelected());
    touches()->touchEnded(0, {200, 100});
    EXPECT_EQ(pressed, 0);

    tap({110, 90});
    EXPECT_EQ(pressed, 1);

    // The next tap repeats the point that worked above, so the count staying at 1 is due to the
    // disabled state.
    item->setEnabled(false);
    EXPECT_TRUE(item->getDisabledImage()->isVisible());
    tap({110, 90});
    EXPECT_EQ(pressed, 1);
}

TEST_F(WidgetsTest, slider_keeps_its_value_within_the_maximum_allowed) {
    Target target;
    // A 200-point track centred at (240, 100): x 140..340 is 0..1.
    ControlSlider* s = ControlSlider::create(solidSprite(200, 20), solidSprite(200, 20), solidSprite(20, 20));
    ASSERT_NE(s, nullptr);
    s->setPosition(240, 100);
    s->setMinimumValue(0);
    s->setMaximumValue(1);
    // A cap below the maximum: the track still stands for 0 to 1, but values stop at 0.5.
    s->setMaximumAllowedValue(0.5f);
    s->addTargetWithActionForControlEvents(&target, ENGINE_CALLFUNCO(Target::onPressed),
                                           kControlEventValueChanged);
    scene->addChild(s);

    // The right end of the track asks for 1 and is cut to 0.5. Thumb and progress bar follow the
    // cut value, 0.5 x 200 = 100, not the finger.
    tap({340, 100});
    EXPECT_FLOAT_EQ(s->getValue(), 0.5f);
    EXPECT_EQ(target.count("pressed"), 1);
    EXPECT_FLOAT_EQ(s->getThumbSprite()->getPositionX(), 100);  // halfway along the track
    EXPECT_FLOAT_EQ(s->getProgressSprite()->getContentSize().width, 100);

    touches()->touchBegan(0, {240, 100});
    EXPECT_FLOAT_EQ(s->getValue(), 0.5f);  // already there: no change, no event
    // (190 - 140) / 200 is 0.25, one change and so one event. Ending at the same point adds no
    // second one.
    touches()->touchMoved(0, {190, 100});
    touches()->touchEnded(0, {190, 100});
    EXPECT_FLOAT_EQ(s->getValue(), 0.25f);
    EXPECT_EQ(target.count("pressed"), 2);

    s->setValue(0.9f);
    EXPECT_FLOAT_EQ(s->getValue(), 0.5f);
    EXPECT_EQ(target.count("pressed"), 2);  // code changes send nothing

    // No coins: nothing can be staked.
    s->setMaximumAllowedValue(0);
    EXPECT_FLOAT_EQ(s->getValue(), 0);
    tap({330, 100});
    EXPECT_FLOAT_EQ(s->getValue(), 0);
}

TEST_F(WidgetsTest, switch_toggles_on_tap_and_follows_a_drag) {
    Target target;
    ControlSwitch* sw = ControlSwitch::create(solidSprite(80, 30), solidSprite(80, 30), solidSprite(80, 30),
                                              solidSprite(30, 30), Label::create("On", "Arial-BoldMT", 10),
                                              Label::create("Off", "Arial-BoldMT", 10));
    ASSERT_NE(sw, nullptr);
    sw->setPosition(240, 160);  // x 200..280
    sw->addTargetWithActionForControlEvents(&target, ENGINE_CALLFUNCO(Target::onPressed),
                                            kControlEventValueChanged);
    scene->addChild(sw);
    ASSERT_TRUE(sw->isOn());
    // The thumb is 30 wide on a switch of 80, so its centre runs from 15 when off to 65 when on.
    EXPECT_FLOAT_EQ(sw->getThumbPositionX(), 65);

    tap({240, 160});
    EXPECT_FALSE(sw->isOn());
    // Twenty ticks of 0.05 make one second, time enough for the slide. The state has already
    // flipped before it.
    ticks(20, 0.05f);  // the thumb slides to its end
    EXPECT_FLOAT_EQ(sw->getThumbPositionX(), 15);
    tap({240, 160});
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(target.count("pressed"), 2);
    // Lets the thumb come to rest at 65, so that the drag below starts from a known place.
    ticks(20, 0.05f);

    // Dragged most of the way to the left: off.
    touches()->touchBegan(0, {260, 160});
    // The finger goes 35 points to the left, which takes the thumb past 40, the middle between 15
    // and 65. The side it is on at release decides the state.
    touches()->touchMoved(0, {225, 160});
    EXPECT_LT(sw->getThumbPositionX(), 40);
    touches()->touchEnded(0, {225, 160});
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(target.count("pressed"), 3);
    ticks(20, 0.05f);

    // A drag that ends on the same side changes nothing.
    touches()->touchBegan(0, {220, 160});
    // A move of 15 to the right leaves the thumb short of the middle. It must not pass for a tap
    // either, as that would turn the switch on.
    touches()->touchMoved(0, {235, 160});
    touches()->touchEnded(0, {235, 160});
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(target.count("pressed"), 3);

    // Setting the state from code sends no event, so the count stays at 3.
    sw->setOn(true);
    EXPECT_TRUE(sw->isOn());
    EXPECT_EQ(target.count("pressed"), 3);
    sw->setEnabled(false);
    tap({240, 160});
    EXPECT_TRUE(sw->isOn());
}

namespace {

// Writes each callback down as a string in order of arrival, so a test can compare the whole
// sequence at once.
class EditProbe : public EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox*) override { events.push_back("began"); }
    void editBoxEditingDidEnd(EditBox*) override { events.push_back("ended"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override {
        events.push_back("changed:" + text);
    }
    void editBoxReturn(EditBox*) override { events.push_back("return"); }
    std::vector<std::string> events;
};

// The boxes are 30 points high, so the two that one test places at y 200 and y 100 do not overlap
// and a tap reaches one of them.
EditBox* makeBox(Vec2 at) {
    EditBox* box =
        EditBox::create({200, 30}, Scale9Sprite::createWithSpriteFrame(SpriteFrame::create(
                                       solidTexture(30, 30, {255, 255, 255, 255}), Rect(0, 0, 30, 30))));
    box->setPosition(at);
    return box;
}

}  // namespace

TEST_F(WidgetsTest, password_box_shows_dots_and_keeps_its_maximum_length) {
    EditBox* box = makeBox({240, 160});
    scene->addChild(box);
    box->setPlaceHolder("Contraseña");
    box->setPlaceholderFont("Helvetica", 10);
    box->setInputFlag(EditBoxInputFlag::Password);
    // The limit counts characters, not bytes: "ñandú" is five characters but seven bytes in UTF-8,
    // and it fits whole.
    box->setMaxLength(5);
    // The placeholder is shown as it is, without dots, while the box is empty, even with the
    // password flag set.
    EXPECT_EQ(box->getDisplayedText(), "Contraseña");

    box->insertText("ñandú12");
    EXPECT_EQ(box->getText(), "ñandú");
    EXPECT_EQ(box->getDisplayedText(), "●●●●●");
    box->insertText("x");
    EXPECT_EQ(box->getText(), "ñandú");
    // Takes away the whole "ú", both of its bytes, since half a character would leave broken
    // UTF-8.
    box->deleteBackward();
    EXPECT_EQ(box->getText(), "ñand");
    box->insertText("\x01z");  // control bytes are dropped
    EXPECT_EQ(box->getText(), "ñandz");

    // Text set from code is cut to the limit in the same way as typed text.
    box->setText("demasiado largo");
    EXPECT_EQ(box->getText(), "demas");
    // The flag affects what is displayed and not what is stored, so dropping it brings the plain
    // text back.
    box->setInputFlag(EditBoxInputFlag::None);
    EXPECT_EQ(box->getDisplayedText(), "demas");
}

TEST_F(WidgetsTest, edit_box_takes_focus_on_tap_and_ends_on_return) {
    EditProbe probe;
    EditBox* mail = makeBox({240, 200});
    EditBox* pass = makeBox({240, 100});
    mail->setDelegate(&probe);
    mail->setInputMode(EditBoxInputMode::EmailAddress);
    scene->addChild(mail);
    scene->addChild(pass);
    std::vector<EditBox*> seen;
    // The listener is set on the class, not on a box, and captures the local list by reference, so
    // it has to be cleared before this test ends.
    EditBox::setFocusListener([&](EditBox* b) { seen.push_back(b); });

    tap({240, 200});
    ASSERT_EQ(EditBox::getFocused(), mail);
    // The newline acts as the return key: the text before it goes in, editing ends, and what
    // follows is dropped. The delegate hears of the change first, then the end, then the return.
    EditBox::getFocused()->insertText("a@b.es \nignored");
    EXPECT_EQ(mail->getText(), "a@b.es ");  // a trailing space stays
    EXPECT_EQ(EditBox::getFocused(), nullptr);
    EXPECT_EQ(probe.events, (std::vector<std::string>{"began", "changed:a@b.es ", "ended", "return"}));

    tap({240, 200});
    tap({240, 100});  // focus moves: the first box ends
    EXPECT_EQ(EditBox::getFocused(), pass);
    // Losing focus to another box ends editing without a return, so "ended" is the last event
    // here.
    EXPECT_EQ(probe.events.back(), "ended");
    pass->closeKeyboard();
    EXPECT_EQ(EditBox::getFocused(), nullptr);
    // A null entry marks focus being given up. The one between mail and pass shows that the old
    // box lets go before the new one takes over.
    EXPECT_EQ(seen, (std::vector<EditBox*>{mail, nullptr, mail, nullptr, pass, nullptr}));

    tap({240, 100});
    pass->removeFromParent();  // leaving the screen ends editing
    EXPECT_EQ(EditBox::getFocused(), nullptr);
    EditBox::setFocusListener(nullptr);
}
