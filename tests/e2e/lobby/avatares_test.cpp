// Faces for everyone: a built-in face chosen on one device is stored on the server and shows on
// another device's lobby row, detail panel and match screen; a player who chose nothing shows the face
// of their id everywhere.
#include <gtest/gtest.h>

#include "lobby_fixture.h"
#include "qjson/json.h"
#include "shell/panel.h"
#include "shell/profile_thumbnail.h"

namespace onlinetest {
namespace {

TEST_F(LobbyTest, a_face_chosen_on_one_device_shows_on_the_other_devices_row_and_match_screen) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    const std::string caraDeBeto = velmorix::avatarPicture(velmorix::avatarPorId(beto.uid));

    // Ana, on her device, has the face of her id until she chooses one.
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(caraDibujada(lobby->perfil().getProfileImage()),
              velmorix::avatarPicture(velmorix::avatarPorId(ana.uid)));
    tap(lobby->perfil().getProfileImage());
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Profile");
    tap(lobby->getButton("cambiarFotoButton"));
    run(0.5f);
    ASSERT_EQ(lobby->fotos().getBotonesAvatar().size(), static_cast<size_t>(velmorix::kAvatares));
    ASSERT_NE(velmorix::panelAbierto(lobby)->getChildByName("galeriaButton"), nullptr);
    EXPECT_EQ(layoutcheck::buttonFaults(lobby), "");
    screenshot("avatar-chooser-960x640.png");
    tap(lobby->fotos().getBotonesAvatar()[6]);
    esperar(lobby);
    EXPECT_EQ(alertText(), "");
    EXPECT_EQ(velmorix::panelAbierto(lobby), nullptr);
    EXPECT_EQ(caraDibujada(lobby->perfil().getProfileImage()), "avatars7.png");
    EXPECT_EQ(caraDibujada(lobby->perfil().getProfileFoto()), "avatars7.png");
    stopGame();
    rapidjson::Document me = nimbotest::parse(api().get("/account/me", "", ana.token).body);
    EXPECT_EQ(qjson::lenientInt(me["profile"], "avatar").value_or(0), 7) << "stored on the server";

    // Beto, on his device, in a match Ana makes afterwards.
    createMatch(ana, {{"red", &ana}, {"yellow", &beto}});
    lobby = entrar(beto);
    ASSERT_NE(lobby, nullptr);
    engine::Node* fila = filaArriba(lobby, 0)->getChildByTag(3);
    EXPECT_EQ(caraDibujada(fila->getChildren()[0]), "avatars7.png") << "Ana's face in the row";
    EXPECT_EQ(caraDibujada(fila->getChildren()[4]), caraDeBeto) << "his own, from his id";
    EXPECT_EQ(caraDibujada(lobby->perfil().getProfileImage()), caraDeBeto);
    screenshot("avatar-row-960x640.png");
    tap(filaArriba(lobby, 0));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    EXPECT_EQ(caraDibujada(lobby->detalle().getDetalleFoto(0)), "avatars7.png");
    tap(lobby->getButton("verButton"));
    TableroScene* m = waitFor<TableroScene>();
    ASSERT_NE(m, nullptr) << alertText();
    run(1.0f);
    auto holders = m->getTablero()->getPerfilAvatars();
    EXPECT_EQ(caraDibujada(holders.at("red")), "avatars7.png");
    EXPECT_EQ(caraDibujada(holders.at("yellow")), caraDeBeto);
    screenshot("avatar-match-960x640.png");
    stopGame();
}

}  // namespace
}  // namespace onlinetest
