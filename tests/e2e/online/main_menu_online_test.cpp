// The menu's online half against the real server: the ranking with its positions and photos, closing
// the session, a version check whose request fails, the rating questions, the back key's question,
// push messages, and the screens drawn at the sizes players have.
#include <gmock/gmock.h>

#include "engine/clipping_node.h"
#include "engine/label.h"
#include "lobby/partidas_scene.h"
#include "menu/main_scene.h"
#include "nimbo_sdk_user.h"
#include "online_fixture.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/insignia.h"
#include "shell/online_session.h"
#include "shell/register_login_scene.h"
#include "shell/register_scene.h"

namespace onlinetest {
namespace {

using ::testing::ElementsAre;

// A 2 x 2 PNG, in Base64.
constexpr const char* kTinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJg"
    "gg==";

std::string labelText(engine::Node* block, int tag) {
    auto* label = block ? dynamic_cast<engine::Label*>(block->getChildByTag(tag)) : nullptr;
    return label ? label->getString() : "<none>";
}

// The tests start from a real guest sign-in, then change the server's data or the cached record to
// set up the case they need.
class MainMenuOnlineTest : public OnlineTest {
protected:
    // A guest signed in through the account screens, back on the menu with its record cached.
    MainScene* signedInGuest() {
        // The game is started here, so a test that already has one running must call stopGame
        // first.
        startGame();
        MainScene* menu = screen<MainScene>();
        if (!menu) return nullptr;
        tap(menu->getPartidasButton());
        RegisterScene* choice = waitFor<RegisterScene>(5);
        if (!choice) return nullptr;
        tap(choice->getGuestButton());
        PartidasScene* lobby = waitFor<PartidasScene>();
        if (!lobby) {
            ADD_FAILURE() << "no lobby: " << alertText();
            return nullptr;
        }
        // The record may come after the lobby does. Leaving earlier would return a menu without
        // it, and the ranking would then ask the player to sign in.
        EXPECT_TRUE(runUntil([] { return velmorix::nb::sharedInstance()->getMe() != nullptr; }));
        lobby->onBackPressed(nullptr);
        return waitFor<MainScene>(5);
    }
    // Gives an empty string while no record is cached, so it is of use only after signedInGuest
    // has succeeded.
    std::string myUid() const {
        const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
        return me ? qjson::lenientText(*me, "uid").value_or("") : "";
    }
    // Visits of the menu, each a fresh entry.
    void visitMenu() {
        velmorix::loadScreen("MainScene");
        // An ASSERT here leaves this helper but not the test that called it; the test goes on with
        // the failure recorded.
        ASSERT_NE(waitFor<MainScene>(2), nullptr);
        run(0.1f);
    }
};

// Three players made on the server and the signed-in guest have 50, 30, 10 and 20 points. Sorted,
// the guest is third and Rosa, though created earlier, comes last, so a list in order of creation
// would not pass.
TEST_F(MainMenuOnlineTest, the_ranking_lists_players_by_experience_with_the_players_position_and_photos) {
    nimbotest::Player lola = guest("lola@guest");
    nimbotest::Player paco = guest("paco@guest");
    nimbotest::Player rosa = guest("rosa@guest");
    setXp(lola.uid, 50);
    setXp(paco.uid, 30);
    setXp(rosa.uid, 10);
    // Lola has a photo.
    const std::string avatar =
        std::string(R"({"uid":")") + lola.uid + R"(","timestamp":1700000000,"image":")" + kTinyPng + "\"}";
    // The photo is posted with Lola's own token, as her game would do it, before the menu asks for
    // the ranking.
    ASSERT_EQ(api().post("/data/Avatars/create", avatar, lola.token).status, 200);

    MainScene* menu = signedInGuest();
    ASSERT_NE(menu, nullptr);
    const std::string me = myUid();
    setXp(me, 20);
    // The cached record says 20 too, as the lobby would have read it.
    velmorix::nb::sharedInstance()->buildMe(R"({"_id":")" + me + R"(","profile":{"xp":20}})");

    tap(menu->getLogrosButton());
    // Read right after the tap, while the answers are still on their way. The online button is
    // disabled for as long as the ranking covers the menu.
    EXPECT_EQ(menu->getPosicionLabel()->getString(), "Espera...");
    EXPECT_FALSE(menu->getPartidasButton()->isEnabled());
    // The rows and the position are waited for separately, so the test does not depend on which of
    // them is ready first.
    ASSERT_TRUE(runUntil([&] { return menu->getFilasRanking().size() == 4; }));
    ASSERT_TRUE(runUntil([&] { return menu->getPosicionLabel()->getString() != "Espera..."; }));
    // Two players, with 50 and 30, are ahead of 20, which makes the position 2 + 1 = 3.
    EXPECT_EQ(menu->getPosicionLabel()->getString(), "Tu posición:3");
    std::vector<std::string> order;
    for (const FilaRanking& f : menu->getFilasRanking()) order.push_back(f.xp + " " + f.nickname);
    EXPECT_THAT(order, ElementsAre("50 lola@guest", "30 paco@guest", "20 pc-de-ana@guest", "10 rosa@guest"));

    // The rows show position, nickname and experience; Lola's photo arrives and is drawn masked.
    ASSERT_TRUE(runUntil([&] {
        return quindal::Quindal::sharedInstance()->getProfileThumbnailImage(lola.uid).has_value();
    })) << "the photo was never decoded";
    // The photo is decoded after the rows were built, so some frames have to run before the row
    // can show it.
    run(0.3f);
    engine::TableView* table = menu->getRankingTable();
    ASSERT_NE(table, nullptr);
    engine::TableViewCell* first = table->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    // Tags are local to their parent. In a row's content, block 2 holds the photo (1), the
    // nickname (2) and the position (4), while block 1 holds the experience under tag 2.
    engine::Node* content = first->getChildren().front();
    EXPECT_EQ(labelText(content->getChildByTag(2), 4), "1.");
    EXPECT_EQ(labelText(content->getChildByTag(2), 2), "lola@guest");
    EXPECT_EQ(labelText(content->getChildByTag(1), 2), "50");
    EXPECT_TRUE(hasPhoto(content->getChildByTag(2)->getChildByTag(1)));
    EXPECT_EQ(labelText(table->cellAtIndex(3)->getChildren().front()->getChildByTag(2), 4), "4.");
    // Rosa has no photo. Her row shows that hasPhoto tells a real photo from what a row draws
    // without one.
    EXPECT_FALSE(hasPhoto(table->cellAtIndex(3)->getChildren().front()->getChildByTag(2)->getChildByTag(1)));
    screenshot("ranking-photo-960x640.png");

    menu->onCloseRankingPressed(nullptr);
    run(0.5f);
    EXPECT_FALSE(menu->getRanking()->isVisible());
    // Closing has to undo the disabling seen when the ranking opened, or the player could not go
    // online any more.
    EXPECT_TRUE(menu->getPartidasButton()->isEnabled());
}

TEST_F(MainMenuOnlineTest,
       a_record_without_experience_counts_as_zero_and_without_record_the_ranking_asks_to_sign_in) {
    startGame();
    MainScene* menu = screen<MainScene>();
    tap(menu->getLogrosButton());
    EXPECT_EQ(waitForAlert(), "¡Inicia sesión y comprueba los mejores jugadores!");
    answerAlert();
    // The first half ran without an account. signedInGuest starts a game of its own, so this one
    // has to end first.
    stopGame();

    menu = signedInGuest();
    ASSERT_NE(menu, nullptr);
    nimbotest::Player lola = guest("lola@guest");
    setXp(lola.uid, 5);
    // Replaces the cached record with one that has a profile but no xp field.
    velmorix::nb::sharedInstance()->buildMe(R"({"_id":")" + myUid() + R"(","profile":{"nickname":"x"}})");
    tap(menu->getLogrosButton());
    ASSERT_TRUE(runUntil([&] { return menu->getPosicionLabel()->getString() != "Espera..."; }));
    // The missing experience counts as 0, so Lola with 5 is the one player ahead and the position
    // is 1 + 1 = 2.
    EXPECT_EQ(menu->getPosicionLabel()->getString(), "Tu posición:2");
}

// The question is answered twice, first with No to see that nothing changes, then with Yes.
TEST_F(MainMenuOnlineTest, closing_the_session_forgets_the_stored_account_and_the_cached_record) {
    MainScene* menu = signedInGuest();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(NimboSDKUser::getSessionToken().empty());
    tap(menu->getCloseSessionButton());
    EXPECT_EQ(waitForAlert(), "¿Deseas cerrar la sesión\ny salir?");
    // "No" closes nothing.
    answerAlert(false);
    run(0.5f);
    EXPECT_EQ(exits_, 0);
    EXPECT_FALSE(NimboSDKUser::getSessionToken().empty());
    tap(menu->getCloseSessionButton());
    EXPECT_EQ(waitForAlert(), "¿Deseas cerrar la sesión\ny salir?");
    answerAlert(true);
    // The token is waited for because signing out takes a while; the stored keys, the record and
    // the exit are looked at after it is gone.
    ASSERT_TRUE(runUntil([] { return NimboSDKUser::getSessionToken().empty(); }));
    run(0.5f);
    for (const char* key : {"username", "password", "accountType"}) EXPECT_FALSE(hasStored(key)) << key;
    EXPECT_EQ(velmorix::nb::sharedInstance()->getMe(), nullptr);
    // "…y salir": signed out, and the game closes.
    EXPECT_EQ(exits_, 1);
    // In the tests an exit is counted and the game runs on, so the menu can still be examined and
    // pressed afterwards.
    EXPECT_EQ(screen<MainScene>(), menu);
    // The menu answers again, and going online asks for an account.
    tap(menu->getPartidasButton());
    EXPECT_NE(waitFor<RegisterScene>(5), nullptr);
}

TEST_F(MainMenuOnlineTest, with_a_cached_record_a_failed_version_request_lets_the_player_through) {
    MainScene* menu = signedInGuest();
    ASSERT_NE(menu, nullptr);
    // Stopped after the sign-in, so the record is cached and the version request is the next thing
    // to fail.
    app_.reset();  // the server stops
    tap(menu->getPartidasButton());
    EXPECT_NE(waitFor<PartidasScene>(), nullptr) << alertText();
    // 0 is a request that failed. A required version that differs keeps the player out, but no
    // answer at all does not when a record is cached.
    EXPECT_TRUE(logged("Result version: 0"));
}

TEST_F(MainMenuOnlineTest, a_stored_account_that_no_longer_signs_in_is_forgotten) {
    startGame();
    sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
    store->setItem("username", "ana@example.org");
    // This server has no such account, so the automatic sign-in is refused and the game falls back
    // to the account screen.
    store->setItem("password", "no-es-esta");
    store->setItem("accountType", "nimbo");
    // A mark of another account type is planted as well, to see that the refusal clears the
    // registration marks and not just the account that failed.
    store->setItem("guest_registered", "true");
    MainScene* menu = screen<MainScene>();
    tap(menu->getPartidasButton());
    EXPECT_NE(waitFor<RegisterScene>(), nullptr);
    for (const char* key : {"username", "password", "accountType", "guest_registered", "fb_registered"})
        EXPECT_FALSE(hasStored(key)) << key;

    // A guest type with no username goes to the account screen, not to a guest login.
    restartGame();
    // Half an account: a guest who signed in has a username stored next to the type, so the type
    // alone must not start a login.
    sys::LocalStorage::sharedInstance()->setItem("accountType", "guest");
    tap(screen<MainScene>()->getPartidasButton());
    EXPECT_NE(waitFor<RegisterScene>(5), nullptr);
    EXPECT_FALSE(logged("Iniciando sesión como 'Invitado'"));
}

// Each loading of the menu adds one to the stored "loads", and the question depends on that count
// and on "rated".
TEST_F(MainMenuOnlineTest, the_rating_question_comes_on_every_tenth_visit_until_the_player_says_yes) {
    startGame();  // visit 1
    std::vector<int> asked;
    for (int visit = 2; visit <= 21; ++visit) {
        visitMenu();
        // An empty text after the short wait means that this visit asked nothing.
        if (!waitForAlert(0.5f).empty()) {
            asked.push_back(visit);
            EXPECT_EQ(alertText(), "¿Te lo estás pasando bien?");
            // The second question depends on the first answer: No leads to helping improve the
            // game, Yes to rating it.
            answerAlert(false);  // No
            EXPECT_EQ(alertText(), "¡Oh!\n¿Nos ayudas a mejorar el juego?");
            answerAlert(false);  // No
        }
    }
    EXPECT_THAT(asked, ElementsAre(10, 20));
    EXPECT_EQ(stored("loads"), "21");
    // Two refusals do not end the questions, which is why visit 20 asked again.
    EXPECT_FALSE(hasStored("rated"));

    // The rate button asks whatever the count; Yes, Yes opens the store page and ends the questions.
    screen<MainScene>()->onRatePressed(nullptr);
    EXPECT_EQ(waitForAlert(), "¿Te lo estás pasando bien?");
    answerAlert(true);
    EXPECT_EQ(alertText(), "¡Estupendo!\n¿Quieres valorar el juego?");
    answerAlert(true);
    run(0.3f);
    EXPECT_EQ(stored("rated"), "true");
    EXPECT_THAT(opened_, ElementsAre("rate"));
    // The next visit becomes number 30, one that would ask, so the silence can only come from
    // "rated".
    sys::LocalStorage::sharedInstance()->setItem("loads", "29");
    visitMenu();
    EXPECT_EQ(waitForAlert(0.5f), "") << "asked again after a Yes";

    // The other Yes (help us improve) opens a mail to the support address and also ends them.
    sys::LocalStorage::sharedInstance()->removeItem("rated");
    // With the mark removed, the other way through the questions can be tried: No to the first,
    // Yes to the second.
    screen<MainScene>()->onRatePressed(nullptr);
    waitForAlert();
    answerAlert(false);
    answerAlert(true);
    run(0.3f);
    EXPECT_EQ(stored("rated"), "true");
    // The last entry is read because opened_ still holds "rate" from before.
    EXPECT_EQ(opened_.back(), "mailto:soporte@quindal.test");
}

TEST_F(MainMenuOnlineTest, the_back_key_asks_before_quitting_and_push_messages_show_on_the_menu) {
    startGame();
    MainScene* menu = screen<MainScene>();
    menu->keyBackClicked();
    EXPECT_EQ(waitForAlert(), "¿Seguro que deseas salir del juego?");
    answerAlert(false);
    EXPECT_EQ(exits_, 0);
    menu->keyBackClicked();
    waitForAlert();
    answerAlert(true);
    run(0.3f);
    // Still 1 in total: the earlier No added nothing.
    EXPECT_EQ(exits_, 1);

    // A push is a notice that blocks nothing, and "Jugar online" counts the match it names.
    app->didReceiveRemoteNotification(
        {{"type", "newTurn"}, {"gameId", "g1"}, {"alert", "¡Te toca en la partida de Lola!"}});
    EXPECT_EQ(waitForAviso(), "¡Te toca en la partida de Lola!");
    // The notice is kept apart from alerts, so no alert may be open while it shows.
    EXPECT_EQ(alertText(), "");
    EXPECT_EQ(velmorix::insigniaDe(menu->getPartidasButton()), 1);
    screenshot("menu-push-960x640.png");
    app->didReceiveRemoteNotification({{"type", "newTurn"}, {"gameId", "g2"}, {"alert", "Otra"}});
    run(0.5f);
    // Matches are counted by their gameId: g1 gives 1 and g2 makes it 2. The end of g1 below takes
    // it out and leaves 1.
    EXPECT_EQ(velmorix::insigniaDe(menu->getPartidasButton()), 2);
    // The number outside the menu has to agree with the one on the button.
    EXPECT_EQ(velmorix::badgeNumber(), 2);
    app->didReceiveRemoteNotification({{"type", "endMatch"}, {"gameId", "g1"}, {"alert", "Fin"}});
    run(0.5f);
    EXPECT_EQ(velmorix::insigniaDe(menu->getPartidasButton()), 1);

    // Sharing opens the platform's share sheet; more games the developer page.
    menu->onRedesSocialesPressed(nullptr);
    menu->onMoreGamesPressed(nullptr);
    // Nothing was opened earlier in this test, so the list holds just these two, in the order they
    // were pressed.
    EXPECT_THAT(opened_, ElementsAre("share", "market://search?q=pub:Velmorix"));
}

// The new screens at the sizes players have, left in <build>/online-screens/ to be looked at.
TEST_F(MainMenuOnlineTest, the_screens_are_drawn_at_every_screen_size) {
    // The name goes into the screenshot file names and the failure trace; the width and height go
    // to startGame.
    struct Surface {
        const char* name;
        float w, h;
    };
    // Made once, outside the loop, because the server and its players outlast the three games. It
    // gives the ranking a second player.
    nimbotest::Player lola = guest("lola@guest");
    setXp(lola.uid, 120);
    for (const Surface& s :
         {Surface{"960x640", 960, 640}, Surface{"1136x640", 1136, 640}, Surface{"2048x1536", 2048, 1536}}) {
        SCOPED_TRACE(s.name);
        startGame(s.w, s.h);
        MainScene* menu = screen<MainScene>();
        tap(menu->getPartidasButton());
        RegisterScene* choice = waitFor<RegisterScene>(5);
        ASSERT_NE(choice, nullptr);
        screenshot(std::string("register-") + s.name + ".png");
        tap(choice->getLoginButton());
        RegisterLoginScene* mail = waitFor<RegisterLoginScene>(5);
        ASSERT_NE(mail, nullptr);
        // Child 1 of the choice is the button for an existing account; its fields have to be
        // visible for the picture.
        tap(mail->getBotones()->getChildren().at(1));
        mail->getUsuarioField()->setText("ana@example.org");
        mail->getPasswordField()->setText("clave-secreta");
        screenshot(std::string("register-login-") + s.name + ".png");
        tap(mail->getBackButton());
        // Back skips RegisterScene and lands on the menu, so the account screen is opened a second
        // time for the guest.
        menu = waitFor<MainScene>(5);
        ASSERT_NE(menu, nullptr);
        tap(menu->getPartidasButton());
        choice = waitFor<RegisterScene>(5);
        ASSERT_NE(choice, nullptr);
        tap(choice->getGuestButton());
        PartidasScene* lobby = waitFor<PartidasScene>();
        ASSERT_NE(lobby, nullptr) << alertText();
        run(0.5f);
        screenshot(std::string("lobby-") + s.name + ".png");
        // The ranking needs the cached record, so the lobby is not left before it is there.
        ASSERT_TRUE(runUntil([] { return velmorix::nb::sharedInstance()->getMe() != nullptr; }));
        lobby->onBackPressed(nullptr);
        menu = waitFor<MainScene>(5);
        ASSERT_NE(menu, nullptr);
        run(0.2f);
        tap(menu->getLogrosButton());
        // An empty list would make a picture with no rows, so the first rows are waited for.
        ASSERT_TRUE(runUntil([&] { return !menu->getFilasRanking().empty(); }));
        run(0.5f);
        screenshot(std::string("ranking-") + s.name + ".png");
        menu->onCloseRankingPressed(nullptr);
        run(0.5f);
        menu->onExitPressed(nullptr);
        waitForAlert();
        // Taken while the question is still open; it is answered afterwards to let this run end.
        screenshot(std::string("menu-alert-") + s.name + ".png");
        answerAlert(true);
        run(0.5f);
        // The next size expects the account screen again, so a game started after this one must
        // not find the guest still stored.
        stopGame();
    }
}

}  // namespace
}  // namespace onlinetest
