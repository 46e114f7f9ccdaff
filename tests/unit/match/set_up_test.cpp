// The local set-up screen and the main menu's local path: slots, avatars, the play button's rule,
// the way into a match and the ways back.
#include "engine/control_button.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

// Drives the set-up screen by taps in a 480 x 320 window. Tests start with open() and pass the
// screen it returns to pick() and slotPicture(), which find slots by number and avatars by index.
class SetUpTest : public MatchTest {
protected:
    void SetUp() override {
        // The base set-up comes first, then the sizes. Frame and design width are both 480, so the
        // board of the screen is drawn at scale 1.
        MatchTest::SetUp();
        engine::Director* d = engine::Director::getInstance();
        d->setFrameSize({480, 320});
        d->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::FixedWidth);
    }
    SeleccionarJugadoresScene* open() {
        velmorix::loadScreen("SeleccionarJugadoresScene");
        run(0.1f);
        return screen<SeleccionarJugadoresScene>();
    }
    void pick(SeleccionarJugadoresScene* s, int slot, int avatarIndex) {
        // Two taps make a choice: the slot opens the picker, the avatar closes it. The half
        // seconds let each change finish before the next touch. avatarIndex counts from 0 and the
        // stored names from 1, so index 16 gives "avatars17"; kPrimerAvatarHijo skips the
        // container's children that come before the avatars.
        tap(s->getSlotButton(slot));
        run(0.5f);
        tap(s->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + avatarIndex]);
        run(0.5f);
    }
    static engine::Texture2D* slotPicture(SeleccionarJugadoresScene* s, int slot) {
        // The texture pointer stands for the picture, so two slots or two moments are compared by
        // identity. A slot without a sprite under this tag gives null.
        auto* p = dynamic_cast<engine::Sprite*>(s->getSlotButton(slot)->getChildByTag(kTagAvatarSlot));
        return p ? p->getTexture() : nullptr;
    }
};

TEST_F(SetUpTest, play_needs_two_colors_and_removing_one_takes_it_back) {
    SeleccionarJugadoresScene* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->getJugarButton()->isEnabled());
    EXPECT_EQ(s->getJugarButton()->getBackgroundSprite()->getOpacity(), 100);
    // Kept from before the first choice: after the removal the slot must show this very texture
    // again, not just a different one from the avatar's.
    engine::Texture2D* empty = slotPicture(s, 1);
    pick(s, 1, 16);
    EXPECT_EQ(s->getAvatars().at("green"), "avatars17");
    EXPECT_TRUE(s->getRemoveButton(1)->isVisible());
    EXPECT_NE(slotPicture(s, 1), empty);
    EXPECT_FALSE(s->getJugarButton()->isEnabled());
    pick(s, 3, 0);
    EXPECT_TRUE(s->getJugarButton()->isEnabled());
    EXPECT_EQ(s->getJugarButton()->getBackgroundSprite()->getOpacity(), 255);
    pick(s, 1, 4);
    EXPECT_EQ(s->getAvatars().at("green"), "avatars5") << "a color chosen again gets the new avatar";

    // Green and the color of slot 3 were chosen, so this removal leaves one color, below the two
    // that play needs.
    tap(s->getRemoveButton(1));
    EXPECT_EQ(s->getAvatars().count("green"), 0u);
    EXPECT_FALSE(s->getRemoveButton(1)->isVisible());
    EXPECT_EQ(slotPicture(s, 1), empty);
    EXPECT_FALSE(s->getJugarButton()->isEnabled());
}

TEST_F(SetUpTest, an_avatar_another_color_has_is_dimmed_and_cannot_be_chosen_again) {
    SeleccionarJugadoresScene* s = open();
    pick(s, 0, 16);
    tap(s->getSlotButton(1));
    run(0.5f);
    // The same node is looked at twice: dimmed while green chooses, and at full opacity once slot
    // 0, which owns avatar 16, opens the picker.
    engine::Node* taken = s->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + 16];
    EXPECT_EQ(taken->getOpacity(), kOpacidadAvatarOcupado);
    EXPECT_EQ(s->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + 15]->getOpacity(), 255);
    tap(taken);
    run(0.5f);
    EXPECT_EQ(s->getAvatars().count("green"), 0u);
    EXPECT_TRUE(s->getAvatarLayer()->isVisible()) << "the picker waits for another avatar";
    tap(s->getAvatarContainer()->getChildren()[kPrimerAvatarHijo + 3]);
    run(0.5f);
    EXPECT_EQ(s->getAvatars().at("green"), "avatars4");
    // The color's own avatar is not taken from itself.
    tap(s->getSlotButton(0));
    run(0.5f);
    EXPECT_EQ(taken->getOpacity(), 255);
}

TEST_F(SetUpTest, the_picker_stays_open_for_a_touch_beside_the_avatars_and_closes_without_a_choice) {
    SeleccionarJugadoresScene* s = open();
    tap(s->getSlotButton(0));
    run(0.5f);
    EXPECT_FALSE(s->getSlotButton(2)->isEnabled()) << "the slots wait while the picker is open";
    // A point near the window's corner, away from the avatars; the touch must neither choose one
    // nor close the picker.
    engine::Director::getInstance()->getTouchDispatcher()->tap(engine::Vec2(3, 3));
    run(0.5f);
    EXPECT_TRUE(s->getAvatarLayer()->isVisible());
    EXPECT_TRUE(s->getAvatars().empty());
    // The close handler is called directly, with no sender. The slots must come back enabled with
    // it.
    s->onCloseAvatarPressed(nullptr);
    run(0.5f);
    EXPECT_FALSE(s->getAvatarLayer()->isVisible());
    EXPECT_TRUE(s->getSlotButton(2)->isEnabled());
}

TEST_F(SetUpTest, play_opens_the_match_of_the_chosen_colors) {
    SeleccionarJugadoresScene* s = open();
    pick(s, 0, 2);
    pick(s, 3, 9);
    tap(s->getJugarButton());
    // Long enough for the change of scene to end, so that the lookup finds the match.
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getGame()->getJugadores().size(), 2u);
    EXPECT_EQ(match->getGame()->getJugadores().count("blue"), 1u);
    EXPECT_EQ(quindal::Quindal::sharedInstance()->getLastScene(), "SeleccionarJugadoresScene");
}

TEST_F(SetUpTest, the_back_key_returns_to_the_menu_and_the_menu_leads_here) {
    SeleccionarJugadoresScene* s = open();
    ASSERT_NE(s, nullptr);
    engine::Director::getInstance()->getBackKeyDispatcher()->dispatchBackKey();
    run(1.5f);
    MainScene* menu = screen<MainScene>();
    ASSERT_NE(menu, nullptr);
    tap(menu->getTableroButton());
    run(1.5f);
    EXPECT_NE(screen<SeleccionarJugadoresScene>(), nullptr);
}

TEST_F(SetUpTest, the_menu_asks_before_leaving_and_asks_for_a_rating_every_tenth_visit) {
    // Each visit to the menu adds one to the stored count: 8 becomes 9 without a question, then 10
    // with it. The check that nothing was logged has to stand between the two loads.
    sys::LocalStorage::sharedInstance()->setItem("loads", "8");
    velmorix::loadScreen("MainScene");
    run(0.1f);
    EXPECT_FALSE(logged("¿Te lo estás pasando bien?")) << "the ninth visit";
    velmorix::loadScreen("MainScene");
    run(0.1f);
    EXPECT_TRUE(logged("¿Te lo estás pasando bien?")) << "the tenth visit";
    EXPECT_EQ(sys::LocalStorage::sharedInstance()->getItem("loads").value_or(""), "10");
    engine::Director::getInstance()->getBackKeyDispatcher()->dispatchBackKey();
    EXPECT_TRUE(logged("¿Seguro que deseas salir del juego?"));
}

}  // namespace
}  // namespace matchtest
