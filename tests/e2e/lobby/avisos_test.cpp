// Pushes reach the player on whatever screen shows, through the real server's push socket: a notice
// that blocks nothing, whose tap opens the match; the count of matches awaiting the player on "Jugar
// online", beside the lobby's list and in the application badge; and what came while the lobby was
// not showing, told when it opens.
#include "Velmorix.h"
#include "lobby_fixture.h"
#include "match/seleccionar_jugadores_scene.h"
#include "qjson/json.h"
#include "shell/aviso.h"
#include "shell/insignia.h"
#include "shell/modal_alert.h"

namespace onlinetest {
namespace {

TEST_F(LobbyTest, pushes_reach_any_screen_as_notices_count_on_the_menu_and_wait_for_the_lobby) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(runUntil([] { return NimboPushChannel::shared().connected(); })) << "no push socket";
    // Ana leaves for a local match's set-up, a screen that takes no notifications.
    lobby->onBackPressed(nullptr);
    MainScene* menu = waitFor<MainScene>(5);
    ASSERT_NE(menu, nullptr);
    run(0.3f);
    tap(menu->getTableroButton());
    ASSERT_NE(waitFor<SeleccionarJugadoresScene>(5), nullptr);
    run(0.3f);

    // Beto invites her, then plays his first turn: each push is a notice on the set-up screen.
    const std::string id = createMatch(beto, {{"red", &beto}, {"yellow", &ana}});
    EXPECT_EQ(waitForAviso(), "Beto te ha invitado a una partida.");
    EXPECT_EQ(alertText(), "");
    screenshot("aviso-seleccion-960x640.png");
    jugarTurno(beto, id, 1);
    EXPECT_EQ(waitForAviso(), "Beto ha jugado su turno. ¡Te toca tirar!");
    EXPECT_EQ(velmorix::badgeNumber(), 1);
    // The notice let the screen below work: it is still the set-up, untouched.
    EXPECT_NE(screen<SeleccionarJugadoresScene>(), nullptr);

    // Back on the menu, "Jugar online" shows the match awaiting her.
    screen<SeleccionarJugadoresScene>()->keyBackClicked();
    menu = waitFor<MainScene>(5);
    ASSERT_NE(menu, nullptr);
    run(0.5f);
    EXPECT_EQ(velmorix::insigniaDe(menu->getPartidasButton()), 1);
    screenshot("menu-insignia-960x640.png");

    // The lobby tells what came while she was away, and lists the match as hers to play.
    tap(menu->getPartidasButton());
    lobby = waitFor<PartidasScene>();
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(waitForAviso(), "Mientras no estabas: 1 turno y 1 invitación");
    esperar(lobby);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    EXPECT_EQ(filas(lobby)[0].texto, "Tira");
    EXPECT_EQ(velmorix::insigniaDe(lobby->lista().getPartidasTitle()), 1);
    screenshot("lobby-avisos-960x640.png");
}

TEST_F(LobbyTest, a_tap_on_a_notice_opens_its_match_from_a_screen_without_notifications) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    const std::string id = createMatch(beto, {{"red", &beto}, {"yellow", &ana}});
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(runUntil([] { return NimboPushChannel::shared().connected(); })) << "no push socket";
    lobby->onBackPressed(nullptr);
    MainScene* menu = waitFor<MainScene>(5);
    ASSERT_NE(menu, nullptr);
    run(0.3f);
    tap(menu->getTableroButton());
    ASSERT_NE(waitFor<SeleccionarJugadoresScene>(5), nullptr);
    run(0.3f);
    jugarTurno(beto, id, 1);
    EXPECT_EQ(waitForAviso(), "Beto ha jugado su turno. ¡Te toca tirar!");
    // While a message is open over the screen the notice leads nowhere.
    ModalAlert::tell("Un mensaje", screen<SeleccionarJugadoresScene>(), nullptr, nullptr);
    run(0.3f);
    tapAviso();
    run(1.5f);
    EXPECT_NE(screen<SeleccionarJugadoresScene>(), nullptr);
    answerAlert();
    tapAviso();
    // Through the lobby, onto the match, where it is her turn.
    TableroScene* m = tablero();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(qjson::lenientText(m->getPartida(), "_id").value_or(""), id);
    EXPECT_EQ(m->getMyColor(), "yellow");
    EXPECT_TRUE(m->getTirarDadoButton()->isEnabled());
}

}  // namespace
}  // namespace onlinetest
