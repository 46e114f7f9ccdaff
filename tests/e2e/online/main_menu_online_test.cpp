// The menu's online half against the real server: the ranking with its positions and photos.
#include <gmock/gmock.h>

#include "engine/clipping_node.h"
#include "engine/label.h"
#include "lobby/partidas_scene.h"
#include "menu/main_scene.h"
#include "nimbo_sdk_user.h"
#include "online_fixture.h"
#include "rules/quindal.h"
#include "shell/lenient.h"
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

bool hasClipping(engine::Node* n) {
    if (!n) return false;
    if (dynamic_cast<engine::ClippingNode*>(n)) return true;
    for (engine::Node* c : n->getChildren())
        if (hasClipping(c)) return true;
    return false;
}

class MainMenuOnlineTest : public OnlineTest {
protected:
    // A guest signed in through the account screens, back on the menu with its record cached.
    MainScene* signedInGuest() {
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
        EXPECT_TRUE(runUntil([] { return velmorix::nb::sharedInstance()->getMe() != nullptr; }));
        lobby->onHomePressed(nullptr);
        return waitFor<MainScene>(5);
    }
    std::string myUid() const {
        const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
        return me ? velmorix::memberText(*me, "uid").value_or("") : "";
    }
};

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
    ASSERT_EQ(api().post("/data/Avatars/create", avatar, lola.token).status, 200);

    MainScene* menu = signedInGuest();
    ASSERT_NE(menu, nullptr);
    const std::string me = myUid();
    setXp(me, 20);
    // The cached record says 20 too, as the lobby would have read it.
    velmorix::nb::sharedInstance()->buildMe(R"({"_id":")" + me + R"(","profile":{"xp":20}})");

    tap(menu->getLogrosButton());
    EXPECT_EQ(menu->getPosicionLabel()->getString(), "Espera...");
    EXPECT_FALSE(menu->getPartidasButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return menu->getFilasRanking().size() == 4; }));
    ASSERT_TRUE(runUntil([&] { return menu->getPosicionLabel()->getString() != "Espera..."; }));
    EXPECT_EQ(menu->getPosicionLabel()->getString(), "Tu posición:3");
    std::vector<std::string> order;
    for (const FilaRanking& f : menu->getFilasRanking()) order.push_back(f.xp + " " + f.nickname);
    EXPECT_THAT(order, ElementsAre("50 lola@guest", "30 paco@guest", "20 pc-de-ana@guest", "10 rosa@guest"));

    // The rows show position, nickname and experience; Lola's photo arrives and is drawn masked.
    ASSERT_TRUE(runUntil([&] {
        return quindal::Quindal::sharedInstance()->getProfileThumbnailImage(lola.uid).has_value();
    })) << "the photo was never decoded";
    run(0.3f);
    engine::TableView* table = menu->getRankingTable();
    ASSERT_NE(table, nullptr);
    engine::TableViewCell* first = table->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    engine::Node* content = first->getChildren().front();
    EXPECT_EQ(labelText(content->getChildByTag(2), 4), "1.");
    EXPECT_EQ(labelText(content->getChildByTag(2), 2), "lola@guest");
    EXPECT_EQ(labelText(content->getChildByTag(1), 2), "50");
    EXPECT_TRUE(hasClipping(content->getChildByTag(2)->getChildByTag(1)));
    EXPECT_EQ(labelText(table->cellAtIndex(3)->getChildren().front()->getChildByTag(2), 4), "4.");
    EXPECT_FALSE(
        hasClipping(table->cellAtIndex(3)->getChildren().front()->getChildByTag(2)->getChildByTag(1)));
    screenshot("ranking-photo-960x640.png");

    menu->onCloseRankingPressed(nullptr);
    run(0.5f);
    EXPECT_FALSE(menu->getRanking()->isVisible());
    EXPECT_TRUE(menu->getPartidasButton()->isEnabled());
}

TEST_F(MainMenuOnlineTest,
       a_record_without_experience_counts_as_zero_and_without_record_the_ranking_asks_to_sign_in) {
    startGame();
    MainScene* menu = screen<MainScene>();
    tap(menu->getLogrosButton());
    EXPECT_EQ(waitForAlert(), "¡Inicia sesión y comprueba los mejores jugadores!");
    answerAlert();
    stopGame();

    menu = signedInGuest();
    ASSERT_NE(menu, nullptr);
    nimbotest::Player lola = guest("lola@guest");
    setXp(lola.uid, 5);
    velmorix::nb::sharedInstance()->buildMe(R"({"_id":")" + myUid() + R"(","profile":{"nickname":"x"}})");
    tap(menu->getLogrosButton());
    ASSERT_TRUE(runUntil([&] { return menu->getPosicionLabel()->getString() != "Espera..."; }));
    EXPECT_EQ(menu->getPosicionLabel()->getString(), "Tu posición:2");
}

}  // namespace
}  // namespace onlinetest
