// The friends table and the profile panel on the real lobby against the real server: a search by
// nickname that leaves out the player and the friends, adding a found user and dragging them into a
// match, a search text that is taken literally, removing the only friend, adding an opponent from the
// match detail panel, and the switches the server honours. Screenshots go to <build>/online-screens/.
#include <algorithm>

#include "lobby_fixture.h"
#include "nimbo_push_channel.h"
#include "qjson/json.h"
#include "service/users.h"

namespace onlinetest {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Drives the lobby's friends table and profile panel as a player would, then checks each result on
// screen, in the client's cached user and in the user document on the server. The helpers find
// table rows by index, read nicknames and back-side buttons from them, and prepare or read server
// state through the API or a direct store write. Tests prepare friends, coins and matches before
// entering the lobby, which loads them as it opens. A scene pointer holds only until that lobby is
// left, so tests fetch it again after leaving or restarting.
class AmigosTest : public LobbyTest {
protected:
    // The content of a friends row by table index.
    engine::Node* filaAmigo(PartidasScene* lobby, unsigned idx) {
        // The table can answer null for a row it has not drawn, and a cell may have no content
        // yet; both give null here, so a caller that reads the row directly needs it drawn.
        engine::TableViewCell* cell = lobby->amigos().getAmigosTable()->cellAtIndex(idx);
        return cell && !cell->getChildren().empty() ? cell->getChildren().front() : nullptr;
    }
    // The nicknames the friends table shows, from the top.
    std::vector<std::string> nombresAmigos(PartidasScene* lobby) {
        std::vector<std::string> out;
        // The highest table index is the top row, so counting down gives the order seen on screen.
        // The test comes before the decrement, so a count of 0 ends at once instead of wrapping
        // the unsigned index.
        for (unsigned i = lobby->amigos().amigosCount(); i-- > 0;) {
            engine::Node* frente = lobby::AmigosPanel::amigoFrente(filaAmigo(lobby, i));
            out.push_back(frente ? text(frente->getChildByTag(2)) : "<not drawn>");
        }
        return out;
    }
    // The row of the shown list that holds this nickname, as a table index.
    unsigned indiceDe(PartidasScene* lobby, const std::string& nickname) {
        // Relies on the shown list and the table sharing one order, so a position in the list
        // serves as a row index in both friends and search mode.
        const std::vector<const rapidjson::Value*> lista = lobby->amigos().shownList();
        for (unsigned i = 0; i < lista.size(); ++i)
            if (qjson::lenientText(*lista[i], "nickname") == nickname) return i;
        // The failure is recorded without stopping the test, which goes on with row 0; later
        // failures may only follow from this one.
        ADD_FAILURE() << nickname << " is not shown";
        return 0;
    }
    // Finds a child on the back of a row by its tag: 1 is the remove button, 2 the add button and
    // 4 the experience label. Null when the row has no back.
    engine::Node* botonDorso(PartidasScene* lobby, unsigned idx, int tag) {
        engine::Node* dorso = lobby::AmigosPanel::amigoDorso(filaAmigo(lobby, idx));
        return dorso ? dorso->getChildByTag(tag) : nullptr;
    }
    void buscar(PartidasScene* lobby, const std::string& texto) {
        lobby->amigos().getSearchBox()->setText(texto);
        tap(lobby->getButton("searchButton"));
        esperar(lobby);
    }
    // Sends the whole friends list, quoting each id and putting a comma before all but the first:
    // ids a and b become "a","b", and no ids become an empty array. The assertion leaves only this
    // helper, so a refused update does not stop the test that called it.
    void conAmigos(const nimbotest::Player& p, const std::vector<std::string>& ids) {
        std::string list;
        for (const std::string& id : ids) list += (list.empty() ? "\"" : ",\"") + id + "\"";
        ASSERT_EQ(api().post("/account/update", R"({"profile":{"friends":[)" + list + "]}}", p.token).status,
                  200);
    }
    rapidjson::Document perfil(const std::string& uid) {
        rapidjson::Document user = nimbotest::parse(userJson(uid));
        // The profile is copied deeply with the allocator of the returned document, because the
        // values in user die with it when this function returns.
        rapidjson::Document p;
        p.CopyFrom(user["profile"], p.GetAllocator());
        return p;
    }
    // A missing friends member and an empty one both give an empty list here; a test that must
    // tell them apart reads the profile itself.
    std::vector<std::string> amigosEnServidor(const std::string& uid) {
        rapidjson::Document p = perfil(uid);
        std::vector<std::string> out;
        if (p.HasMember("friends"))
            for (const auto& f : p["friends"].GetArray()) out.push_back(f.GetString());
        return out;
    }
    // Pushes that arrived meanwhile are answered No.
    void sinAvisos(PartidasScene* lobby) {
        // Gives pushes on their way a second to arrive. The loop is needed because another alert
        // can show once the first is answered, and an open alert would get in the way of the next
        // taps.
        run(1.0f);
        while (!alertText().empty()) {
            answerAlert(false);
            esperar(lobby);
        }
    }
    // Counts over all the log lines held so far, so a caller takes the count before an action and
    // compares it with the one after.
    size_t notificacionesRecibidas() const {
        return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [](const std::string& l) {
            return l.find("Processing remote notification") != std::string::npos;
        }));
    }
    // Writes the balance straight into the user document as a number, past the API. A missing user
    // or a refused save makes the work return false, which rolls the write back and fails the
    // assertion.
    void setCoins(const std::string& uid, int coins) {
        auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
            auto user = qserver::loadUser(tx, uid);
            if (!user) return false;
            qjson::setMember((*user)["profile"], "coins", rapidjson::Value(coins), user->GetAllocator());
            return qserver::saveUser(tx, uid, *user) == qserver::StoreCode::Ok;
        });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    }
    // The match document with another color taken by the player of `from`.
    void duplicarColor(const std::string& id, const char* from, const char* to) {
        auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
            auto stored = tx.getDocument("Partidas", id);
            if (!stored) return false;
            rapidjson::Document m = nimbotest::parse(stored->json);
            // A deep copy taken before the new member is set: adding a member can move the
            // object's storage, and assigning a rapidjson value would move it out of the first
            // color instead of copying it.
            rapidjson::Value copy(m[from], m.GetAllocator());
            qjson::setMember(m, to, std::move(copy), m.GetAllocator());
            return tx.replaceDocument("Partidas", id, qjson::toJson(m)) == qserver::StoreCode::Ok;
        });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    }
};

TEST_F(AmigosTest, a_search_finds_others_by_nickname_and_a_user_added_can_be_dragged_into_a_match) {
    // Abel's own nickname and his friend Berta's hold "be" too; neither is a result.
    nimbotest::Player abel = player("Abel");
    nimbotest::Player beto = player("Beto");
    nimbotest::Player berta = player("Berta");
    // Holds "BE" in capitals, so it is found only if the search ignores case.
    player("ALBERTO");
    // Does not hold the text at all, so a search that returned everybody would fail.
    player("Carla");
    conAmigos(abel, {berta.uid});
    for (auto [w, h] : {std::pair{960.0f, 640.0f}, std::pair{2048.0f, 1536.0f}}) {
        const std::string size = std::to_string(int(w)) + "x" + std::to_string(int(h));
        // Only the second pass has a running game to stop. Beto is added after the loop, so both
        // passes start from the same friends list.
        if (w > 960) stopGame();
        PartidasScene* lobby = entrar(abel, w, h);
        ASSERT_NE(lobby, nullptr);
        EXPECT_THAT(nombresAmigos(lobby), ElementsAre("Berta"));
        buscar(lobby, "be");
        ASSERT_TRUE(lobby->amigos().isSearchMode());
        // Compared without order, since the test does not depend on how results are sorted.
        EXPECT_THAT(nombresAmigos(lobby), UnorderedElementsAre("Beto", "ALBERTO"));
        EXPECT_TRUE(lobby->getButton("cancelSearchButton")->isVisible());
        screenshot("amigos-busqueda-" + size + ".png");
        // Tapped, Beto's row turns to its back: the add button, his experience.
        const unsigned fila = indiceDe(lobby, "Beto");
        tap(filaAmigo(lobby, fila));
        ASSERT_EQ(qjson::lenientText(*lobby->amigos().getSelectedAmigo(), "nickname"), "Beto");
        EXPECT_FALSE(lobby::AmigosPanel::amigoFrente(filaAmigo(lobby, fila))->isVisible());
        EXPECT_TRUE(lobby::AmigosPanel::amigoDorso(filaAmigo(lobby, fila))->isVisible());
        EXPECT_TRUE(botonDorso(lobby, fila, 2)->isVisible());
        EXPECT_FALSE(botonDorso(lobby, fila, 1)->isVisible());
        EXPECT_EQ(text(botonDorso(lobby, fila, 4)), "0");
        EXPECT_FALSE(botonDorso(lobby, fila, 6)->isVisible());
        screenshot("amigos-dorso-" + size + ".png");
    }
    // Picks up the lobby of the last pass, where the search is still open and Beto's row still
    // shows its back, so the add button can be tapped without turning the row again.
    PartidasScene* lobby = screen<PartidasScene>();
    ASSERT_NE(lobby, nullptr);
    tap(botonDorso(lobby, indiceDe(lobby, "Beto"), 2));
    EXPECT_EQ(waitForAlert(), "Se ha añadido el amigo correctamente");
    answerAlert();
    // The new friend goes to the end of the stored list. The table shows its last index on top, so
    // Beto has index 1 and appears above Berta.
    EXPECT_THAT(amigosEnServidor(abel.uid), ElementsAre(berta.uid, beto.uid));
    EXPECT_FALSE(lobby->amigos().isSearchMode());
    EXPECT_EQ(lobby->amigos().getSearchBox()->getText(), "");
    EXPECT_THAT(nombresAmigos(lobby), ElementsAre("Beto", "Berta"));
    // The last record starts on its back, with the remove button now.
    EXPECT_TRUE(botonDorso(lobby, 1, 1)->isVisible());
    EXPECT_FALSE(botonDorso(lobby, 1, 2)->isVisible());

    // The new match button raises an alert first; it has to be answered before anything can be
    // dragged.
    tap(lobby->getButton("nuevaPartidaButton"));
    waitForAlert();
    answerAlert();
    drag(lobby->perfil().getProfileImage(), lobby->nuevaPartida().getColorIcon(0));
    drag(lobby::AmigosPanel::amigoFoto(filaAmigo(lobby, indiceDe(lobby, "Beto"))),
         lobby->nuevaPartida().getColorIcon(2));
    EXPECT_EQ(text(lobby->nuevaPartida().getColorLabel(2)), "Beto");
    // The first start button leads to the match settings and the second creates the match; the
    // short run between them lets the settings appear before they are tapped.
    tap(lobby->getButton("empezarButton"));
    run(0.2f);
    tap(lobby->getButton("unDadoButton"));
    tap(lobby->getButton("empezarConfigButton"));
    ASSERT_NE(waitFor<TableroScene>(), nullptr) << alertText();
    std::vector<std::string> ids = partidasDe(abel);
    ASSERT_EQ(ids.size(), 1u);
    rapidjson::Document m = nimbotest::parse(partidaJson(ids[0]));
    // Color icon 2, where Beto was dropped, is the yellow seat in the stored match.
    EXPECT_EQ(std::string(m["yellow"]["uid"].GetString()), beto.uid);
}

TEST_F(AmigosTest, a_search_text_is_taken_literally_and_finds_only_nicknames_holding_exactly_it) {
    nimbotest::Player ana = player("Ana");
    const std::string buscado = "'[a&b=ñ%_";
    // Only the first nickname holds the whole text. The one with X in place of the underscore
    // would match if LIKE wildcards worked, the one with a plain n if accents were folded, and the
    // one ending in "[a" if the query were cut at the ampersand.
    const std::vector<std::string> apodos = {
        "Zo'[a&b=ñ%_z",
        // Each differs in one character that a pattern, a cut query or a LIKE would let through.
        "Zo'[a&b=n%_z", "Zo'[a&b=ñ%Xz", "Zo'[a&b=ñXYz", "Zo[a&b=ñ%_z", "Zo'[a&b", "Zo'a&b=ñ%_z", "Zo'[a",
        "Q&skip=1", "Q"};
    for (size_t i = 0; i < apodos.size(); ++i)
        emailPlayer("z" + std::to_string(i) + "@quindal.test", kPassword, apodos[i]);
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    buscar(lobby, buscado);
    EXPECT_EQ(alertText(), "");
    EXPECT_THAT(nombresAmigos(lobby), ElementsAre("Zo'[a&b=ñ%_z"));
    // What looks like another parameter is part of the text.
    buscar(lobby, "&skip=1");
    EXPECT_EQ(alertText(), "");
    EXPECT_THAT(nombresAmigos(lobby), ElementsAre("Q&skip=1"));
    // Found nobody.
    buscar(lobby, "]&limit=");
    EXPECT_EQ(alertText(), "");
    // The count covers users only. The table still draws one row at index 0 for the message, with
    // the label directly on the row and not on a front side.
    EXPECT_EQ(lobby->amigos().amigosCount(), 0u);
    EXPECT_EQ(text(filaAmigo(lobby, 0)->getChildByTag(2)), "0 resultados");
    // Cancelled, the friends come back.
    tap(lobby->getButton("cancelSearchButton"));
    EXPECT_FALSE(lobby->amigos().isSearchMode());
    EXPECT_EQ(text(filaAmigo(lobby, 0)->getChildByTag(2)), "Sin amigos");
    // Spaces alone count as an empty search: the lobby asks for a text instead of listing
    // everybody.
    lobby->amigos().getSearchBox()->setText("  ");
    tap(lobby->getButton("searchButton"));
    EXPECT_EQ(waitForAlert(), "Introduzca el nombre o correo electrónico para buscar");
}

// A friend's experience moves with their matches: every visit to the lobby reads the friends again.
TEST_F(AmigosTest, the_friends_are_read_again_each_time_the_lobby_opens) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    conAmigos(ana, {beto.uid});
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    ASSERT_THAT(nombresAmigos(lobby), ElementsAre("Beto"));
    tap(filaAmigo(lobby, 0));
    EXPECT_EQ(text(botonDorso(lobby, 0, 4)), "0");
    lobby->onBackPressed(nullptr);
    MainScene* menu = waitFor<MainScene>(5);
    ASSERT_NE(menu, nullptr);
    // Beto wins elsewhere meanwhile.
    setXp(beto.uid, 37);
    run(0.5f);
    tap(menu->getPartidasButton());
    // Opening the lobby again makes a new scene, so the pointer from the first visit must not be
    // used any more.
    lobby = waitFor<PartidasScene>();
    ASSERT_NE(lobby, nullptr);
    esperar(lobby);
    sinAvisos(lobby);
    ASSERT_THAT(nombresAmigos(lobby), ElementsAre("Beto"));
    tap(filaAmigo(lobby, 0));
    EXPECT_EQ(text(botonDorso(lobby, 0, 4)), "37");
}

TEST_F(AmigosTest, removing_the_only_friend_writes_an_empty_friends_list) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    conAmigos(ana, {beto.uid});
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    ASSERT_THAT(nombresAmigos(lobby), ElementsAre("Beto"));
    EXPECT_TRUE(lobby->amigos().isFriend(beto.uid));
    tap(filaAmigo(lobby, 0));
    tap(botonDorso(lobby, 0, 1));
    EXPECT_EQ(waitForAlert(), "Se ha eliminado el amigo correctamente");
    answerAlert();
    // The request must carry the empty array explicitly; were the member left out, the update
    // would not tell the server to clear the list.
    EXPECT_TRUE(logged(R"([Api Call] - /account/update {"profile":{"friends":[]}})"));
    rapidjson::Document p = perfil(ana.uid);
    ASSERT_TRUE(p.HasMember("friends") && p["friends"].IsArray());
    EXPECT_TRUE(p["friends"].Empty());
    EXPECT_EQ(lobby->amigos().amigosCount(), 0u);
    EXPECT_EQ(text(filaAmigo(lobby, 0)->getChildByTag(2)), "Sin amigos");
}

TEST_F(AmigosTest, an_opponent_added_from_the_detail_panel_loses_the_add_button_of_every_color_held) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    nimbotest::Player cris = player("Cris");
    const std::string id = createMatch(beto, {{"red", &beto}, {"yellow", &ana}, {"blue", &cris}});
    // Without a match id the store write below would have nothing to change.
    ASSERT_FALSE(id.empty());
    // Beto holds green as well.
    duplicarColor(id, "red", "green");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    sinAvisos(lobby);
    ASSERT_EQ(lobby->lista().partidasCount(), 1u);
    tap(filaArriba(lobby, 0));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    // Reads the four buttons afresh at each call, so the same lambda serves before and after the
    // friend is added.
    auto visibles = [&] {
        std::vector<bool> out;
        for (int c = 0; c < 4; ++c) out.push_back(lobby->detalle().getDetalle(c).addFriend->isVisible());
        return out;
    };
    // Index 2 is Ana's own yellow, which offers no button. Indexes 0 and 1 are Beto's two colors
    // and 3 is Cris's blue.
    EXPECT_THAT(visibles(), ElementsAre(true, true, false, true));
    screenshot("detalle-anadir-amigo.png");
    tap(lobby->detalle().getDetalle(0).addFriend->getChildren().front());
    EXPECT_EQ(waitForAlert(), "Se ha añadido el amigo correctamente");
    answerAlert();
    // One tap on index 0 also hides the button at index 1, because both colors are Beto's; Cris
    // can still be added. The server list below holds Beto once, not once per color.
    EXPECT_THAT(visibles(), ElementsAre(false, false, false, true));
    EXPECT_THAT(amigosEnServidor(ana.uid), ElementsAre(beto.uid));
    EXPECT_THAT(nombresAmigos(lobby), ElementsAre("Beto"));
}

TEST_F(AmigosTest, with_my_turn_switched_off_and_saved_the_server_sends_no_new_turn_push) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    // One match is played with the turn switch on and the other with it off, so each has a first
    // turn of Beto's left to pass to Ana.
    const std::string primera = createMatch(beto, {{"red", &beto}, {"yellow", &ana}});
    const std::string segunda = createMatch(beto, {{"red", &beto}, {"yellow", &ana}});
    // The day's coins already given: the script answers the balance, the number 120.
    ASSERT_EQ(api().post("/run/coins", "{}", ana.token).status, 200);
    // Set after the day's grant, so that the grant cannot change the 120 the checks below expect.
    setCoins(ana.uid, 120);
    // The game's device listens on the server's push socket, as the desktop game does.
    NimboPushChannel::enableDesktopPush();
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    sinAvisos(lobby);
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    // The store holds the coins as a number while the client's cache ends up with text, so the
    // wait is for the type to change; monedas then reads that text back as the number 120.
    ASSERT_TRUE(runUntil([&] { return (*cache->getMe())["coins"].IsString(); }));
    EXPECT_EQ(std::string((*cache->getMe())["coins"].GetString()), "120");
    EXPECT_EQ(lobby::monedas(cache->getMe()), 120);
    // The header label is filled in but hidden; the balance is visible only on the profile panel,
    // checked further down.
    EXPECT_EQ(text(lobby->perfil().getCoinsLabel()), "120");
    EXPECT_FALSE(lobby->perfil().getCoinsLabel()->isVisible());
    // The profile names the running version now.
    EXPECT_EQ(std::string(perfil(ana.uid)["app"].GetString()), nimbotest::kRequiredVersion);

    // With the switch on, Beto's turn is told.
    jugarTurno(beto, primera, 1);
    EXPECT_EQ(waitForAviso(), "Beto ha jugado su turno. ¡Te toca tirar!");
    esperar(lobby);

    tap(lobby->perfil().getProfileImage());
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Profile");
    ASSERT_NE(lobby->perfil().getProfileNicknameBox(), nullptr);
    EXPECT_EQ(lobby->perfil().getProfileNicknameBox()->getText(), "Ana");
    EXPECT_EQ(text(lobby->perfil().getProfileLocationLabel()), "Pulsa para ubicar...");
    // The balance shows on the profile panel.
    EXPECT_EQ(text(lobby->perfil().getProfileLabel("profileCoinsLabel")), "120");
    EXPECT_TRUE(lobby->perfil().getProfileLabel("profileCoinsLabel")->isVisible());
    EXPECT_FALSE(lobby->getButton("nuevaPartidaButton")->isEnabled());
    // Chat on, turns off.
    const bool quiero[] = {true, false, false};
    // A tap flips a switch, so only those not yet in the wanted state are tapped. Index 0 is the
    // chat switch and the other two are the turn switches.
    for (int i = 0; i < 3; ++i)
        if (lobby->perfil().getSwitch(i)->isOn() != quiero[i]) tap(lobby->perfil().getSwitch(i));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lobby->perfil().getSwitch(i)->isOn(), quiero[i]) << i;
    run(0.3f);
    screenshot("perfil-960x640.png");
    // A blank nickname is not sent.
    lobby->perfil().getProfileNicknameBox()->setText("   ");
    tap(lobby->getButton("saveProfileButton"));
    EXPECT_EQ(waitForAlert(), "Introduzca un nuevo apodo");
    answerAlert();
    lobby->perfil().getProfileNicknameBox()->setText("Ana");
    tap(lobby->getButton("saveProfileButton"));
    EXPECT_EQ(waitForAlert(), "Se ha actualizado el perfil correctamente");
    answerAlert();
    run(0.5f);
    EXPECT_EQ(lobby->getOpenPanel(), "");
    EXPECT_TRUE(lobby->getButton("nuevaPartidaButton")->isEnabled());
    // The server and the client's cache name the same switches differently, so a save has to reach
    // both forms; each is compared as a whole.
    EXPECT_EQ(qjson::toJson(perfil(ana.uid)["notifications"]),
              R"({"chat":true,"myTurn":false,"otherTurn":false})");
    EXPECT_EQ(qjson::toJson((*cache->getMe())["notificaciones"]),
              R"({"chat":true,"miTurno":false,"otroTurno":false})");

    // Beto plays the other match, then writes in it: only the chat message reaches Ana, and since the
    // server sends in order, a turn push would have come before it.
    const size_t antes = notificacionesRecibidas();
    jugarTurno(beto, segunda, 1);
    rapidjson::Document m = nimbotest::parse(partidaJson(segunda));
    // Proves the turn really passed to Ana. Otherwise no turn push would be due, and its absence
    // would show nothing.
    ASSERT_EQ(std::string(m["turn"].GetString()), "yellow");
    const std::string chat =
        R"({"version":1,"app":"1.2","game":")" + segunda + R"(","player":"red","text":"hola"})";
    ASSERT_EQ(api().post("/data/Chats/create", chat, beto.token).status, 200);
    ASSERT_TRUE(runUntil([&] { return notificacionesRecibidas() > antes; }, 10));
    // The wait above ends at the first push; this extra second lets an unwanted second one arrive
    // before the exact count is checked.
    run(1.0f);
    EXPECT_EQ(notificacionesRecibidas(), antes + 1);
    EXPECT_EQ(alertText(), "");

    // A fresh start of the game shows that the switches come from the saved profile and not from
    // the state of the earlier scene.
    stopGame();
    lobby = entrar(ana, 2048, 1536);
    ASSERT_NE(lobby, nullptr);
    sinAvisos(lobby);
    tap(lobby->perfil().getProfileImage());
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Profile");
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_THAT((std::vector<bool>{lobby->perfil().getSwitch(0)->isOn(), lobby->perfil().getSwitch(1)->isOn(),
                                   lobby->perfil().getSwitch(2)->isOn()}),
                ElementsAre(true, false, false));
    screenshot("perfil-2048x1536.png");
}

TEST_F(AmigosTest, the_profile_saves_a_new_nickname_and_the_place_located_in_this_visit) {
    nimbotest::Player ana = player("Ana");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    tap(lobby->perfil().getProfileImage());
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Profile");
    // The desktop here has no place to give.
    tap(lobby->getButton("locateButton"));
    EXPECT_EQ(waitForAlert(), "No se puede obtener tu ubicación");
    answerAlert();
    // Saved before any place was found: the profile's place is not written.
    tap(lobby->getButton("saveProfileButton"));
    EXPECT_EQ(waitForAlert(), "Se ha actualizado el perfil correctamente");
    answerAlert();
    run(0.5f);
    EXPECT_FALSE(perfil(ana.uid).HasMember("location"));

    // A successful save closes the panel, so it is opened again before the place arrives.
    tap(lobby->perfil().getProfileImage());
    run(0.5f);
    // Hands the lobby a place directly, in the role of the platform's location result, and one
    // frame runs before the label is read.
    lobby->didLocate(std::string("Sevilla, España"));
    run(kFrame);
    EXPECT_EQ(text(lobby->perfil().getProfileLocationLabel()), "Sevilla, España");
    lobby->perfil().getProfileNicknameBox()->setText("Anita");
    tap(lobby->getButton("saveProfileButton"));
    EXPECT_EQ(waitForAlert(), "Se ha actualizado el perfil correctamente");
    answerAlert();
    run(0.5f);
    rapidjson::Document p = perfil(ana.uid);
    EXPECT_EQ(std::string(p["nickname"].GetString()), "Anita");
    EXPECT_EQ(std::string(p["location"].GetString()), "Sevilla, España");
    EXPECT_EQ(text(lobby->perfil().getNicknameLabel()), "Anita");
    const rapidjson::Value* me = velmorix::nb::sharedInstance()->getMe();
    EXPECT_EQ(qjson::lenientText(*me, "location"), "Sevilla, España");
}

TEST_F(AmigosTest, the_share_button_opens_the_platform_share_and_facebook_shows_without_a_session) {
    nimbotest::Player ana = player("Ana");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(lobby->getButton("facebookButton")->isVisible());
    EXPECT_FALSE(lobby->getButton("redesButton")->isVisible());
    // The button is hidden here and cannot be tapped, so its handler is called directly; opened_
    // then shows which platform action was asked for.
    lobby->facebook().onRedesPressed(lobby->getButton("redesButton"));
    EXPECT_THAT(opened_, ElementsAre("share"));
    // No Facebook on this desktop: the session fails and says so, and the next try says so at once.
    tap(lobby->getButton("facebookButton"));
    EXPECT_EQ(waitForAlert(), "¿Quieres conectar con Facebook?");
    // The header photo under an open alert opens nothing.
    tap(lobby->perfil().getProfileImage());
    run(0.5f);
    EXPECT_EQ(lobby->getOpenPanel(), "");
    // Accepting the question starts the connection, whose failure raises the second alert and sets
    // the error flag, while the Facebook button stays visible.
    answerAlert();
    EXPECT_EQ(waitForAlert(), "Error de Facebook.\nRevisa tus permisos e inténtalo de nuevo");
    answerAlert();
    EXPECT_TRUE(app->getErrorFb());
    EXPECT_TRUE(lobby->getButton("facebookButton")->isVisible());
}

}  // namespace
}  // namespace onlinetest
