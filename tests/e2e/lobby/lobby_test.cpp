// The lobby on its real screens against the real server: the list in order with its status badges,
// a match made by dragging photos onto colors (the server's creation checks accept it) and its first
// turn played on the match screen it opens, the other player told by a real push in the open lobby,
// a random match paired by the server, the detail panel of a finished match, its replay and its
// deletion. Each player plays on a device of their own (data folder, device id, push token), which
// holds the server's push socket once signed in. Screenshots are left in <build>/online-screens/.
#include <regex>

#include "Velmorix.h"
#include "lobby_fixture.h"
#include "qjson/json.h"
#include "shell/insignia.h"

namespace onlinetest {
namespace {

TEST_F(LobbyTest, the_list_shows_the_matches_awaiting_the_player_first_with_their_status_badges) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    nimbotest::Player cris = player("Cris");
    const std::string espera = createMatch(beto, {{"red", &beto}, {"yellow", &ana}});
    const std::string tira = createMatch(ana, {{"red", &ana}, {"yellow", &cris}});
    const std::string ganada = createMatch(ana, {{"red", &ana}, {"green", &cris}}, 32, "green");
    const std::string cancelada = createMatch(beto, {{"red", &beto}, {"blue", &ana}}, 32, "yellow");
    ASSERT_FALSE(cancelada.empty());
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(text(lobby->perfil().getNicknameLabel()), "Ana");
    ASSERT_EQ(lobby->lista().partidasCount(), 4u);
    std::vector<Fila> f = filas(lobby);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_THAT(f[0].nombres, ::testing::ElementsAre("Tú", "Cris"));
    EXPECT_EQ(f[0].texto, "Tira");
    EXPECT_THAT(f[1].nombres, ::testing::ElementsAre("Beto", "Tú"));
    EXPECT_EQ(f[1].texto, "Espera");
    std::vector<std::string> finales = {f[2].texto, f[3].texto};
    EXPECT_THAT(finales, ::testing::UnorderedElementsAre("Cris", "Cancelada"));
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    EXPECT_EQ(lobby::turnosPendientes(cache->getPartidas(), lobby::uidDe(cache->getMe())), 1);
    // Whose turn at a glance: the badge takes the color of the player to move.
    engine::Node* badge = filaArriba(lobby, 0)->getChildByTag(3)->getChildren()[8];
    EXPECT_EQ(badge->getColor(), quindal::Quindal::config().coloresJugador.at("red"));
    // Friends: none yet.
    engine::TableViewCell* amigo = lobby->amigos().getAmigosTable()->cellAtIndex(0);
    ASSERT_NE(amigo, nullptr);
    EXPECT_EQ(text(amigo->getChildren().front()->getChildByTag(2)), "Sin amigos");
    screenshot("lobby-list-960x640.png");
    // A cancelled match shows so, and may be deleted by anyone in it, whoever created it.
    const unsigned canceladaFila = f[2].texto == "Cancelada" ? 2 : 3;
    tap(filaArriba(lobby, canceladaFila));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    EXPECT_EQ(text(lobby->detalle().getTurnoTitleLabel()), "Ganador:");
    EXPECT_EQ(text(lobby->detalle().getTurnoLabel()), "Partida cancelada");
    EXPECT_TRUE(lobby->getButton("eliminarButton")->isVisible());
    EXPECT_FALSE(lobby->getButton("nuevaPartidaButton")->isEnabled());
    lobby->onCloseDetailPressed(nullptr);
    run(0.5f);
    EXPECT_TRUE(lobby->getButton("nuevaPartidaButton")->isEnabled());
    (void)espera;
    (void)tira;
    (void)ganada;
    for (auto [w, h] : {std::pair{1136.0f, 640.0f}, std::pair{2048.0f, 1536.0f}}) {
        stopGame();
        lobby = entrar(ana, w, h);
        ASSERT_NE(lobby, nullptr);
        screenshot("lobby-list-" + std::to_string(int(w)) + "x" + std::to_string(int(h)) + ".png");
    }
}

// Every panel of the lobby at the screen classes of the start-up: every shown button inside the
// window with its proportions, and screenshots to look at.
TEST_F(LobbyTest, the_list_and_every_panel_fit_the_window_at_each_screen_class) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    nimbotest::Player cris = player("Cris");
    createMatch(ana, {{"red", &ana}, {"yellow", &cris}});
    createMatch(beto, {{"red", &beto}, {"green", &ana}, {"blue", &cris}});
    createMatch(ana, {{"red", &ana}, {"yellow", &beto}}, 32, "red");
    for (auto [w, h] : {std::pair{960.0f, 640.0f}, std::pair{2048.0f, 1536.0f}, std::pair{480.0f, 320.0f}}) {
        const std::string size = std::to_string(int(w)) + "x" + std::to_string(int(h));
        SCOPED_TRACE(size);
        PartidasScene* lobby = entrar(ana, w, h);
        ASSERT_NE(lobby, nullptr);
        ASSERT_EQ(lobby->lista().partidasCount(), 3u);
        EXPECT_EQ(layoutcheck::buttonFaults(lobby), "");
        screenshot("lobby-list-" + size + ".png");

        velmorix::nb* cache = velmorix::nb::sharedInstance();
        cache->addFriend(nimbotest::parse(R"({"uid":")" + beto.uid + R"(","nickname":"Beto"})"));
        cache->addFriend(nimbotest::parse(R"({"uid":")" + cris.uid + R"(","nickname":"Cris"})"));
        lobby->amigos().getAmigosTable()->reloadData();
        tap(lobby->getButton("nuevaPartidaButton"));
        waitForAlert();
        answerAlert();
        drag(lobby->perfil().getProfileImage(), lobby->nuevaPartida().getColorIcon(0));
        drag(fotoAmigo(lobby, "Beto"), lobby->nuevaPartida().getColorIcon(2));
        EXPECT_EQ(lobby::ocupados(lobby->nuevaPartida().getHuecos()), 2);
        EXPECT_EQ(layoutcheck::buttonFaults(lobby), "");
        screenshot("lobby-new-match-" + size + ".png");

        tap(lobby->getButton("empezarButton"));
        run(0.2f);
        ASSERT_TRUE(lobby->nuevaPartida().getConfigPanel()->isVisible());
        tap(lobby->getButton("dosDadosButton"));
        lobby->nuevaPartida().getCoinsSlider()->setValue(0.5f);
        lobby->nuevaPartida().getCoinsSlider()->sendActionsForControlEvents(
            engine::kControlEventValueChanged);
        run(kFrame);
        EXPECT_EQ(layoutcheck::buttonFaults(lobby), "");
        screenshot("lobby-settings-" + size + ".png");
        tap(lobby->getButton("cancelarConfigButton"));
        esperar(lobby);

        unsigned fila = 0;
        for (; fila < 3; ++fila)
            if (filas(lobby)[fila].texto == "Ana") break;
        ASSERT_LT(fila, 3u);
        tap(filaArriba(lobby, fila));
        run(0.5f);
        ASSERT_EQ(lobby->getOpenPanel(), "Partida");
        EXPECT_EQ(layoutcheck::buttonFaults(lobby), "");
        screenshot("lobby-detail-finished-" + size + ".png");
        lobby->onCloseDetailPressed(nullptr);
        run(0.5f);
        EXPECT_EQ(layoutcheck::labelFaults(lobby), "");

        // The match screen the lobby opens on Ana's turn: her own row, the action buttons and the
        // icon row with its texts each in a place of their own.
        tap(filaArriba(lobby, 0));
        TableroScene* m = tablero();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->getTirarDadoButton()->isEnabled());
        EXPECT_EQ(layoutcheck::buttonFaults(m), "");
        EXPECT_EQ(layoutcheck::labelFaults(m), "");
        // Whenever they show: the action buttons, the player's own row and the icon row.
        const std::vector<engine::Node*> acciones = {m->getTirarDadoButton(), m->getMoverFichaButton(),
                                                     m->getCambiarFichaButton(), m->getCambiarDadoButton()};
        std::vector<engine::Node*> otros = {m->getMeInfo()};
        for (engine::Node* c : m->getBotonesBlock()->getChildren())
            if (dynamic_cast<engine::ControlButton*>(c)) otros.push_back(c);
        for (engine::Node* a : acciones)
            for (engine::Node* o : otros)
                EXPECT_FALSE(layoutcheck::overlap(a, o, false)) << a->getName() << " covers " << o->getName();
        engine::Node* recargar = m->getBotonesBlock()->getChildByName("reloadButtonLabel");
        ASSERT_NE(recargar, nullptr);
        EXPECT_EQ(layoutcheck::outside(velmorix::worldBox(recargar)), "");
        screenshot("match-from-lobby-" + size + ".png");
        stopGame();
    }
}

TEST_F(LobbyTest, an_empty_list_reads_sin_partidas_and_rows_of_it_do_nothing) {
    nimbotest::Player ana = player("Ana");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->amigos().numberOfCells(lobby->lista().getPartidasTable()), 1u);
    engine::TableViewCell* cell = lobby->lista().getPartidasTable()->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(text(cell->getChildren().front()->getChildByTag(2)), "Sin partidas");
    tap(cell->getChildren().front());
    run(0.5f);
    EXPECT_EQ(lobby->getOpenPanel(), "");
    EXPECT_EQ(screen<PartidasScene>(), lobby);
}

TEST_F(LobbyTest, a_match_made_by_dragging_photos_onto_colors_is_accepted_and_opens_the_match_screen) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    nimbotest::Player cris = player("Cris");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    // A friend in the cache, as the friends fetch would put it there.
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    cache->addFriend(nimbotest::parse(R"({"uid":")" + beto.uid + R"(","nickname":"Beto"})"));
    cache->addFriend(nimbotest::parse(R"({"uid":")" + cris.uid + R"(","nickname":"Cris"})"));
    lobby->amigos().getAmigosTable()->reloadData();
    run(kFrame);

    tap(lobby->getButton("nuevaPartidaButton"));
    EXPECT_EQ(waitForAlert(), "Arrastra tu foto y la de los otros jugadores para empezar");
    answerAlert();
    ASSERT_TRUE(lobby->nuevaPartida().getNuevaPartidaPanel()->isVisible());
    EXPECT_FALSE(lobby->lista().getPartidasTable()->isVisible());

    engine::Node* fotoBeto = fotoAmigo(lobby, "Beto");
    engine::Node* fotoCris = fotoAmigo(lobby, "Cris");
    ASSERT_TRUE(fotoBeto && fotoCris);
    const int kRed = 0, kYellow = 2, kBlue = 3;
    // Only Beto: too few, and without the player.
    drag(fotoBeto, lobby->nuevaPartida().getColorIcon(kRed));
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(kRed)), "Beto");
    tap(lobby->getButton("empezarButton"));
    EXPECT_EQ(waitForAlert(), "Son necesarios 2 jugadores como mínimo");
    answerAlert();
    // Beto moves from red to blue; red is free again.
    drag(fotoBeto, lobby->nuevaPartida().getColorIcon(kBlue));
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(kRed)), "Sin asignar");
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(kBlue)), "Beto");
    EXPECT_EQ(lobby->nuevaPartida().getHuecos()[kRed], nullptr);
    // Two friends without the player: no request.
    drag(fotoCris, lobby->nuevaPartida().getColorIcon(kRed));
    tap(lobby->getButton("empezarButton"));
    EXPECT_EQ(waitForAlert(), "Arrastra tu foto para jugar con tus amigos");
    answerAlert();
    EXPECT_FALSE(lobby->nuevaPartida().getConfigPanel()->isVisible());
    // Ana onto blue replaces Beto there; then Beto onto yellow, and Ana onto red in Cris's place.
    drag(lobby->perfil().getProfileImage(), lobby->nuevaPartida().getColorIcon(kBlue));
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(kBlue)), "Ana");
    EXPECT_EQ(lobby::ocupados(lobby->nuevaPartida().getHuecos()), 2);
    drag(fotoBeto, lobby->nuevaPartida().getColorIcon(kYellow));
    drag(lobby->perfil().getProfileImage(), lobby->nuevaPartida().getColorIcon(kRed));
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(kBlue)), "Sin asignar");
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(kRed)), "Ana");
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(kYellow)), "Beto");
    EXPECT_EQ(lobby::ocupados(lobby->nuevaPartida().getHuecos()), 2);
    // A drop beside every color changes nothing.
    drag(fotoBeto, lobby->perfil().getNicknameLabel());
    EXPECT_EQ(lobby::ocupados(lobby->nuevaPartida().getHuecos()), 2);
    screenshot("lobby-new-match.png");

    tap(lobby->getButton("empezarButton"));
    run(0.2f);
    ASSERT_TRUE(lobby->nuevaPartida().getConfigPanel()->isVisible());
    tap(lobby->getButton("empezarConfigButton"));
    EXPECT_EQ(waitForAlert(), "Selecciona el número de dados con los que quieres jugar");
    answerAlert();
    tap(lobby->getButton("dosDadosButton"));
    EXPECT_EQ(lobby->nuevaPartida().getDados(), 2);
    const long long coins = lobby::monedas(cache->getMe());
    ASSERT_GE(coins, 10);
    const int cap = static_cast<int>(std::min<long long>(coins, 100));
    lobby->nuevaPartida().getCoinsSlider()->setValue(10.0f / static_cast<float>(cap) + 0.001f);
    lobby->nuevaPartida().getCoinsSlider()->sendActionsForControlEvents(engine::kControlEventValueChanged);
    run(kFrame);
    EXPECT_EQ(lobby->nuevaPartida().getApuesta(), 10);
    EXPECT_EQ(text(lobby->nuevaPartida().getApuestaLabel()), "Apuestas 10 de tus " + std::to_string(coins));
    screenshot("lobby-settings.png");

    tap(lobby->getButton("empezarConfigButton"));
    // Red moves first and red is Ana: straight into the match screen.
    ASSERT_NE(waitFor<TableroScene>(), nullptr) << alertText();
    std::vector<std::string> ids = partidasDe(ana);
    ASSERT_EQ(ids.size(), 1u);
    rapidjson::Document m = nimbotest::parse(partidaJson(ids[0]));
    EXPECT_EQ(qjson::toJson(m["preferences"]), R"({"dices":2,"reward":20,"unblock":true,"seis":true})");
    EXPECT_EQ(std::string(m["turn"].GetString()), "red");
    EXPECT_EQ(std::string(m["yellow"]["uid"].GetString()), beto.uid);
    rapidjson::Document anaUser = nimbotest::parse(userJson(ana.uid));
    EXPECT_EQ(anaUser["profile"]["coins"].GetInt64(), coins - 10);
    EXPECT_EQ(lobby::monedas(cache->getMe()), coins - 10);
    EXPECT_TRUE(cache->getReloadPartidas());
}

TEST_F(LobbyTest, the_creator_plays_on_the_match_screen_and_the_other_player_is_told_by_push_in_the_lobby) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    velmorix::nb::sharedInstance()->addFriend(
        nimbotest::parse(R"({"uid":")" + beto.uid + R"(","nickname":"Beto"})"));
    lobby->amigos().getAmigosTable()->reloadData();
    tap(lobby->getButton("nuevaPartidaButton"));
    waitForAlert();
    answerAlert();
    drag(lobby->perfil().getProfileImage(), lobby->nuevaPartida().getColorIcon(0));
    drag(lobby::AmigosPanel::amigoFoto(
             lobby->amigos().getAmigosTable()->cellAtIndex(0)->getChildren().front()),
         lobby->nuevaPartida().getColorIcon(2));
    tap(lobby->getButton("empezarButton"));
    run(0.2f);
    tap(lobby->getButton("unDadoButton"));
    tap(lobby->getButton("empezarConfigButton"));
    // Ana moves first: her turn on the screen the lobby opened, with its own buttons.
    TableroScene* m = tablero();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->getTirarDadoButton()->isEnabled());
    ASSERT_TRUE(jugarEnPantalla(m));
    std::vector<std::string> ids = partidasDe(ana);
    ASSERT_EQ(ids.size(), 1u);
    const std::string id = ids[0];
    rapidjson::Document after = nimbotest::parse(partidaJson(id));
    EXPECT_EQ(std::string(after["turn"].GetString()), "yellow");
    EXPECT_EQ(after["version"].GetInt64(), 1);
    EXPECT_EQ(after["data"].GetString(), m->getGame()->toString());

    // Beto signs in on his own device: the list tells him it is his turn, and the row opens the
    // match, where he plays and leaves.
    stopGame();
    lobby = entrar(beto);
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    std::vector<Fila> f = filas(lobby);
    EXPECT_THAT(f[0].nombres, ::testing::ElementsAre("Ana", "Tú"));
    EXPECT_EQ(f[0].texto, "Tira");
    tap(filaArriba(lobby, 0));
    m = tablero();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(jugarEnPantalla(m));
    tap(m->getExitButton());
    lobby = waitFor<PartidasScene>();
    ASSERT_NE(lobby, nullptr);
    esperar(lobby);
    ASSERT_EQ(filas(lobby).size(), 1u);
    EXPECT_EQ(filas(lobby)[0].texto, "Espera");
    ASSERT_TRUE(runUntil([] { return NimboPushChannel::shared().connected(); })) << "no push socket";

    // Ana plays her next turn on another device while Beto's lobby is open: the server's push
    // reaches it as a notice that blocks nothing, and the list, fetched again, shows the match first
    // with "Tira" and the count beside its title.
    jugarTurno(ana, id, 1);
    EXPECT_EQ(waitForAviso(), "Ana ha jugado su turno. ¡Te toca tirar!");
    EXPECT_EQ(alertText(), "");
    esperar(lobby);
    EXPECT_EQ(velmorix::insigniaDe(lobby->lista().getPartidasTitle()), 1);
    EXPECT_EQ(velmorix::badgeNumber(), 1);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    f = filas(lobby);
    EXPECT_THAT(f[0].nombres, ::testing::ElementsAre("Ana", "Tú"));
    EXPECT_EQ(f[0].texto, "Tira");
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    EXPECT_EQ(lobby::turnosPendientes(cache->getPartidas(), lobby::uidDe(cache->getMe())), 1);
    // Straight into the match screen, where it is his turn.
    tap(filaArriba(lobby, 0));
    m = tablero();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMyColor(), "yellow");
    EXPECT_TRUE(m->getTirarDadoButton()->isEnabled());
}

TEST_F(LobbyTest, a_random_request_of_two_players_is_paired_by_the_server_and_shows_in_both_lobbies) {
    nimbotest::Player beto = player("Beto");
    nimbotest::Player cris = player("Cris");
    PartidasScene* lobby = entrar(beto);
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(runUntil([] { return NimboPushChannel::shared().connected(); })) << "no push socket";
    const std::string pendientes = R"({'status':0})";
    auto peticiones = [&](const nimbotest::Player& p) {
        return nimbotest::idsOf(api().get("/data/PartidasAleatorias/search",
                                          nimbotest::NimboTestClient::searchText(pendientes), p.token))
            .size();
    };
    // Searching shows in place of the button, with the time waited and a way out, and blocks nothing.
    tap(lobby->getButton("jugarYaButton"));
    EXPECT_EQ(waitForAviso(), "¡Buscando jugadores! Te avisaremos cuando empiece la partida.");
    EXPECT_EQ(alertText(), "");
    esperar(lobby);
    EXPECT_EQ(lobby->lista().partidasCount(), 0u);
    ASSERT_TRUE(lobby->busqueda().isBuscando());
    EXPECT_FALSE(lobby->getButton("jugarYaButton")->isVisible());
    engine::Node* bloque = lobby->getButton("jugarYaButton")->getParent()->getChildByName("buscandoBlock");
    ASSERT_NE(bloque, nullptr);
    EXPECT_TRUE(bloque->isVisible());
    // The time waited is wall-clock time (the search outlives the visit), so a busy machine may show
    // any number of seconds here: the format is what is checked, the counting by textoBusqueda's table.
    const std::regex esperando("Buscando jugadores… [0-9]+:[0-5][0-9]");
    EXPECT_TRUE(std::regex_match(text(bloque->getChildByName("buscandoLabel")), esperando));
    run(5.0f);
    EXPECT_TRUE(std::regex_match(text(bloque->getChildByName("buscandoLabel")), esperando));
    EXPECT_EQ(peticiones(beto), 1u);
    screenshot("lobby-buscando-960x640.png");
    // "Cancelar" drops the request on the server: nobody is paired with it afterwards.
    tap(bloque->getChildByName("cancelarBusquedaButton"));
    esperar(lobby);
    EXPECT_EQ(waitForAviso(), "Búsqueda cancelada");
    EXPECT_FALSE(lobby->busqueda().isBuscando());
    EXPECT_TRUE(lobby->getButton("jugarYaButton")->isVisible());
    EXPECT_EQ(peticiones(beto), 0u);
    // Beto asks again; the search lasts until the server pairs it.
    tap(lobby->getButton("jugarYaButton"));
    waitForAviso();
    esperar(lobby);
    ASSERT_TRUE(lobby->busqueda().isBuscando());
    // Cris asks too, and the server pairs them; Beto's open lobby is told by push and asks.
    const std::string request = R"({"creation_date":"2026-12-25 09:00:00","status":0,"timestamp":1798189200,)"
                                R"("sender":{"uid":")" +
                                cris.uid + R"(","nickname":"Cris","coins":100}})";
    ASSERT_EQ(api().post("/data/PartidasAleatorias/create", request, cris.token).status, 200);
    ASSERT_EQ(partidasDe(beto).size(), 1u);
    EXPECT_EQ(waitForAviso(), "¡Partida encontrada! Juegas contra Cris.");
    EXPECT_EQ(alertText(), "");
    esperar(lobby);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    EXPECT_THAT(filas(lobby)[0].nombres, ::testing::UnorderedElementsAre("Tú", "Cris"));
    // Paired once: the requests are used up and the search is over.
    ASSERT_TRUE(runUntil([&] { return !lobby->busqueda().isBuscando(); })) << "still searching";
    EXPECT_TRUE(lobby->getButton("jugarYaButton")->isVisible());
    EXPECT_EQ(peticiones(beto), 0u);
    EXPECT_EQ(peticiones(cris), 0u);
    // A later request of Cris's is not paired with Beto's used one.
    ASSERT_EQ(api().post("/data/PartidasAleatorias/create", request, cris.token).status, 200);
    run(1.0f);
    EXPECT_EQ(partidasDe(beto).size(), 1u);
    EXPECT_EQ(partidasDe(cris).size(), 1u);

    stopGame();
    lobby = entrar(cris);
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    EXPECT_THAT(filas(lobby)[0].nombres, ::testing::UnorderedElementsAre("Tú", "Beto"));
}

TEST_F(LobbyTest, a_finished_match_shows_its_winner_plays_again_for_its_stake_and_a_deleted_one_disappears) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    const std::string vieja = createMatch(ana, {{"red", &ana}, {"yellow", &beto}}, 32, "red");
    setPreferences(vieja, R"({"dices":2,"reward":20,"unblock":true,"seis":true})");
    const std::string borrar = createMatch(ana, {{"red", &ana}, {"yellow", &beto}}, 32, "yellow");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->lista().partidasCount(), 2u);
    // Find the row of the match Ana won.
    unsigned fila = 0;
    for (; fila < 2; ++fila)
        if (filas(lobby)[fila].texto == "Ana") break;
    ASSERT_LT(fila, 2u);

    // A finished match in which Ana holds the turn color opens the panel, not the match.
    tap(filaArriba(lobby, fila));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    EXPECT_EQ(text(lobby->detalle().getTurnoTitleLabel()), "Ganador:");
    EXPECT_EQ(text(lobby->detalle().getTurnoLabel()), "Ana");
    EXPECT_EQ(lobby->getButton("verButton")->getTitleForState(engine::ControlState::Normal),
              "Jugar otra vez");
    EXPECT_TRUE(lobby->getButton("eliminarButton")->isVisible());
    screenshot("lobby-detail-finished.png");
    // A notification while the panel is open closes it first; "otherTurn" then reloads.
    lobby->didReceiveNotification({{"type", "otherTurn"}});
    run(0.5f);
    esperar(lobby);
    EXPECT_EQ(lobby->getOpenPanel(), "");
    EXPECT_FALSE(lobby->detalle().getPartidaPanel()->isVisible());

    // The other finished match: deleted.
    for (fila = 0; fila < 2; ++fila)
        if (filas(lobby)[fila].texto == "Beto") break;
    ASSERT_LT(fila, 2u);
    tap(filaArriba(lobby, fila));
    run(0.5f);
    tap(lobby->getButton("eliminarButton"));
    EXPECT_EQ(waitForAlert(), "Si borras la partida también se borrará de tus amigos.\n¿Quieres continuar?");
    answerAlert();
    EXPECT_EQ(waitForAlert(), "Se ha borrado la partida correctamente");
    answerAlert();
    run(0.5f);
    esperar(lobby);
    EXPECT_EQ(partidaJson(borrar), "");
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);

    // Played again: a stake of 10 per player, as the finished match played for, not its whole pot.
    tap(filaArriba(lobby, 0));
    run(0.5f);
    tap(lobby->getButton("verButton"));
    ASSERT_NE(waitFor<TableroScene>(), nullptr) << alertText();
    run(0.5f);
    EXPECT_EQ(partidaJson(vieja), "");
    std::vector<std::string> ids = partidasDe(ana);
    ASSERT_EQ(ids.size(), 1u);
    rapidjson::Document m = nimbotest::parse(partidaJson(ids[0]));
    EXPECT_EQ(qjson::toJson(m["preferences"]), R"({"dices":2,"reward":20,"unblock":true,"seis":true})");
}

TEST_F(LobbyTest, notifications_close_the_panel_and_ask_and_those_during_loading_are_dropped) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    const std::string id = createMatch(beto, {{"red", &beto}, {"yellow", &ana}});
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    // Beto's turn: the row opens the panel; a match Ana did not create shows no delete button.
    tap(filaArriba(lobby, 0));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    EXPECT_EQ(text(lobby->detalle().getTurnoTitleLabel()), "Tiene el turno:");
    EXPECT_EQ(text(lobby->detalle().getTurnoLabel()), "Beto");
    EXPECT_FALSE(lobby->getButton("eliminarButton")->isVisible());

    // One that arrives while the list loads is dropped, and never shown later.
    lobby->onCloseDetailPressed(nullptr);
    run(0.5f);
    tap(lobby->getButton("reloadPartidasButton"));
    ASSERT_TRUE(lobby->isBlocked());
    lobby->didReceiveNotification({{"type", "aviso"}, {"alert", "Hola"}});
    esperar(lobby);
    run(0.5f);
    EXPECT_EQ(alertText(), "");

    // Beto plays while Ana looks at the match: the server's push closes the panel and shows its
    // notice; a tap on it fetches the match and opens it.
    tap(filaArriba(lobby, 0));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    ASSERT_TRUE(runUntil([] { return NimboPushChannel::shared().connected(); })) << "no push socket";
    jugarTurno(beto, id, 1);
    EXPECT_EQ(waitForAviso(), "Beto ha jugado su turno. ¡Te toca tirar!");
    EXPECT_EQ(lobby->getOpenPanel(), "");
    EXPECT_FALSE(lobby->detalle().getPartidaPanel()->isVisible());
    esperar(lobby);
    tapAviso();
    TableroScene* m = tablero();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMyColor(), "yellow");
    EXPECT_TRUE(m->getTirarDadoButton()->isEnabled());
}

// The detail panel of a match not yet over says what the player plays for: the whole pot when their
// coins cover the stake, less, and why, when they do not.
TEST_F(LobbyTest, the_detail_panel_tells_a_player_who_cannot_cover_the_stake_what_they_play_for) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    nimbotest::Player cris = player("Cris");
    auto conApuesta = [](std::string body, int reward) {
        const std::string sin = "\"reward\":0";
        body.replace(body.find(sin), sin.size(), "\"reward\":" + std::to_string(reward));
        return body;
    };
    // Ana stakes all her coins with Cris, then Beto names her in a match of 50 each.
    ASSERT_EQ(api()
                  .post("/data/Partidas/create",
                        conApuesta(matchBody({{"red", &ana}, {"yellow", &cris}}), 200), ana.token)
                  .status,
              200);
    ASSERT_EQ(api()
                  .post("/data/Partidas/create",
                        conApuesta(matchBody({{"red", &beto}, {"yellow", &ana}}), 100), beto.token)
                  .status,
              200);
    auto juegasPor = [](PartidasScene* lobby) {
        auto* l = dynamic_cast<engine::Label*>(
            lobby->detalle().getPartidaPanel()->getChildByName("juegasPorLabel"));
        return l && l->isVisible() ? l->getString() : "";
    };
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->lista().partidasCount(), 2u);
    // Whatever the day's grant added, less than Beto's stake.
    const long long suyas = lobby::monedas(velmorix::nb::sharedInstance()->getMe());
    ASSERT_LT(suyas, 50);
    // Her own match, her turn, comes first; Beto's, waiting for him, second.
    tap(filaArriba(lobby, 1));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    EXPECT_EQ(text(lobby->detalle().getTurnoLabel()), "Beto");
    EXPECT_EQ(juegasPor(lobby),
              "No cubres la apuesta: juegas por " + std::to_string(2 * suyas) + " de 100 monedas");
    screenshot("lobby-detail-no-cubre-960x640.png");

    // Cris covers Ana's stake: the whole pot.
    stopGame();
    lobby = entrar(cris);
    ASSERT_NE(lobby, nullptr);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    tap(filaArriba(lobby, 0));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    EXPECT_EQ(juegasPor(lobby), "Juegas por 200 monedas");
}

TEST_F(LobbyTest, back_leads_to_the_menu_and_closing_the_session_forgets_the_account) {
    nimbotest::Player ana = player("Ana");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    tap(lobby->getButton("backButton"));
    MainScene* menu = waitFor<MainScene>(5);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(velmorix::nb::sharedInstance()->getMe(), nullptr);
    tap(menu->getPartidasButton());
    lobby = waitFor<PartidasScene>();
    ASSERT_NE(lobby, nullptr);
    esperar(lobby);
    tap(lobby->getButton("exitButton"));
    EXPECT_EQ(waitForAlert(), "¿Deseas cerrar la sesión\ny salir?");
    answerAlert();
    ASSERT_NE(waitFor<MainScene>(), nullptr);
    EXPECT_EQ(velmorix::nb::sharedInstance()->getMe(), nullptr);
    EXPECT_FALSE(hasStored(velmorix::kKeyUsername));
    EXPECT_FALSE(hasStored(velmorix::kKeyPassword));
}

}  // namespace
}  // namespace onlinetest

TEST(BusquedaTexto, the_time_waited_reads_as_minutes_and_two_digit_seconds) {
    const std::pair<long long, const char*> casos[] = {
        {0, "Buscando jugadores… 0:00"},    {9, "Buscando jugadores… 0:09"},
        {10, "Buscando jugadores… 0:10"},   {65, "Buscando jugadores… 1:05"},
        {600, "Buscando jugadores… 10:00"}, {-3, "Buscando jugadores… 0:00"},
    };
    for (const auto& [segundos, texto] : casos)
        EXPECT_EQ(lobby::JugarYaSearch::textoBusqueda(segundos), texto) << segundos;
}
