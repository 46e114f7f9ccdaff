// A whole local match on one device, headless on the virtual clock: start-up, the splash, the menu,
// the set-up screen by touches, then a match played to the end panel — once by pressing the buttons,
// once leaving every turn to the timers — with the board's pictures checked against the rules after
// every frame. Screenshots of each screen are left in <build>/match-screens/ to be looked at.
#include <algorithm>
#include <cstdlib>

#include "match/puestos.h"
#include "shell/ajustes.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

// Enough virtual time for any match of four; a match that runs longer is stuck.
constexpr long kMaxFrames = 400000;
// Frames the players wait before the mid-match screenshot.
constexpr int kFramesBeforeShot = 20;

struct Surface {
    const char* name;
    float width, height;
};

class LocalMatchTest : public MatchTest {
protected:
    // From start-up to the set-up screen, through the splash and the menu's local-play button.
    // Screenshots are taken by one test only, so tests run side by side never write the same file.
    SeleccionarJugadoresScene* openSetUp(const Surface& s, bool shots) {
        startGame(s.width, s.height);
        run(3.5f);
        MainScene* menu = screen<MainScene>();
        if (!menu) {
            ADD_FAILURE() << "the menu does not show after the splash";
            return nullptr;
        }
        if (shots) screenshot(std::string("menu-") + s.name + ".png");
        tap(menu->getTableroButton());
        run(1.5f);
        return screen<SeleccionarJugadoresScene>();
    }

    // Plays frames until the end panel shows; `press` decides what the players touch each frame.
    // Returns the moves made, or -1 when the pictures left the rules or the match got stuck.
    long playToTheEnd(TableroScene* match, const std::function<void(TableroScene*)>& press, float dt) {
        long moves = 0;
        std::vector<int> before;
        for (long frame = 0; frame < kMaxFrames; ++frame) {
            engine::Director::getInstance()->tick(dt);
            if (match->getFinPanel()->isVisible()) return moves;
            // While a piece walks or flies home its picture is between squares; once it stops it
            // must stand where the rules put it.
            const std::string off = match->isAnimando() ? "" : picturesOffTheirSquares(match->getGame());
            if (!off.empty()) {
                ADD_FAILURE() << "frame " << frame << ": " << off;
                return -1;
            }
            std::vector<int> now;
            for (auto& [color, j] : match->getGame()->getJugadores()) {
                quindal::DatosJugador* d = j->getDatosJugador();
                for (quindal::Ficha* f : {d->getFicha1(), d->getFicha2(), d->getFicha3(), d->getFicha4()})
                    now.push_back(f->getCasilla()->getNumero());
            }
            if (now != before) ++moves;
            before = now;
            if (press) press(match);
        }
        ADD_FAILURE() << "no end panel after " << kMaxFrames << " frames; state "
                      << match->getGame()->getEstado()
                      << (match->isAnimando() ? ", a piece still moving" : "") << ", roll button "
                      << match->getTirarDadoButton()->isEnabled() << ", move button "
                      << match->getMoverFichaButton()->isEnabled();
        return -1;
    }
};

// The end panel names every player once, the one with every piece in the goal first, then by how far
// each got, in that player's color.
void checkPlaces(TableroScene* match) {
    engine::Node* rows = match->getFinPanel()->getChildByName("puestos");
    ASSERT_NE(rows, nullptr);
    const std::vector<Puesto> places = puestos(match->getGame(), match->getTablero());
    ASSERT_EQ(places.size(), match->getGame()->getJugadores().size());
    EXPECT_EQ(places.front().enMeta, quindal::kFichasPorColor);
    EXPECT_EQ(places.front().color, match->getGame()->getTurno()->getDatosJugador()->getColor())
        << "the winner";
    const char* nombres[] = {"Rojo", "Verde", "Amarillo", "Azul"};
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(places[i - 1].progreso, places[i].progreso);
        }
        auto* name = dynamic_cast<engine::Label*>(rows->getChildByName("nombre" + std::to_string(i + 1)));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getString(), std::to_string(i + 1) + ". " +
                                         nombres[quindal::Quindal::config().colorIndex(places[i].color)]);
        EXPECT_TRUE(name->isVisible());
    }
    EXPECT_NE(match->getFinPanel()->getChildByName("jugarOtraVezButton"), nullptr);
}

// Presses whatever is on: roll, then now and then another piece, then move.
void pressButtons(TableroScene* m) {
    if (m->getTirarDadoButton()->isEnabled()) {
        tap(m->getTirarDadoButton());
    } else if (m->getMoverFichaButton()->isEnabled()) {
        if (m->getCambiarFichaButton()->isEnabled() && (std::rand() % 2)) tap(m->getCambiarFichaButton());
        tap(m->getMoverFichaButton());
    }
}

// A roll no piece can use and a third six are told in words over the board, with the dice chosen.
TEST_F(LocalMatchTest, rule_events_are_told_in_words_over_the_board) {
    const Surface surfaces[] = {{"480x320", 960, 640}, {"568x320", 1136, 640}, {"ipadhd", 2048, 1536}};
    for (const Surface& s : surfaces) {
        SCOPED_TRACE(s.name);
        SeleccionarJugadoresScene* setUp = openSetUp(s, false);
        ASSERT_NE(setUp, nullptr);
        chooseAvatars(setUp, {{0, 0}, {2, 25}});
        tap(setUp->getJugarButton());
        run(1.5f);
        TableroScene* m = screen<TableroScene>();
        ASSERT_NE(m, nullptr);
        auto listo = [&](engine::ControlButton* b) {
            for (int i = 0; i < 600 && !(b->isEnabled() && !m->isAnimando()); ++i) run(kFrame);
            return b->isEnabled();
        };
        // A die the player chose, as the dice-choice panel gives it, then the move it offers.
        auto juega = [&](int valor, bool mueve) {
            ASSERT_TRUE(listo(m->getTirarDadoButton()));
            m->onDadoTrucado(valor);
            if (!mueve) return;
            ASSERT_TRUE(listo(m->getMoverFichaButton()));
            tap(m->getMoverFichaButton());
        };
        // Every piece at home and a 3: nothing can move.
        juega(3, false);
        EXPECT_EQ(m->getEventosAnunciados().back(), "No puedes mover");
        run(0.3f);
        screenshot(std::string("evento-sin-movimiento-") + s.name + ".png");
        // Both bring a piece out; the next throws three sixes in a row.
        juega(5, true);
        juega(5, true);
        ASSERT_TRUE(listo(m->getTirarDadoButton()));
        const std::string tirador = m->getGame()->getTurno()->getDatosJugador()->getColor();
        juega(6, true);
        juega(6, true);
        juega(6, false);
        EXPECT_EQ(m->getEventosAnunciados().back(), "¡Tercer seis! La ficha vuelve a casa");
        run(0.3f);
        screenshot(std::string("evento-tercer-seis-") + s.name + ".png");
        ASSERT_TRUE(listo(m->getTirarDadoButton()));
        EXPECT_NE(m->getGame()->getTurno()->getDatosJugador()->getColor(), tirador) << "the turn passed";
        TearDown();
        SetUp();
    }
}

TEST_F(LocalMatchTest, four_colors_played_by_pressing_buttons_reach_the_end_panel) {
    const Surface surfaces[] = {{"480x320", 960, 640}, {"568x320", 1136, 640}};
    for (const Surface& s : surfaces) {
        SCOPED_TRACE(s.name);
        // Seeded after the shared game object, which seeds the dice from the clock when it is made.
        quindal::Quindal::sharedInstance()->getGenerador().sembrar(7);
        std::srand(7);
        SeleccionarJugadoresScene* setUp = openSetUp(s, true);
        ASSERT_NE(setUp, nullptr);
        EXPECT_FALSE(setUp->getJugarButton()->isEnabled());
        chooseAvatars(setUp, {{0, 0}, {1, 16}, {2, 25}, {3, 39}});
        EXPECT_EQ(setUp->getAvatars().at("green"), "avatars17");
        EXPECT_EQ(setUp->getAvatars().at("blue"), "avatars40");
        EXPECT_TRUE(setUp->getJugarButton()->isEnabled());
        screenshot(std::string("setup-") + s.name + ".png");
        tap(setUp->getJugarButton());
        run(1.5f);
        TableroScene* match = screen<TableroScene>();
        ASSERT_NE(match, nullptr);
        ASSERT_NE(match->getGame(), nullptr);
        EXPECT_FALSE(match->getGame()->getRemote());
        EXPECT_EQ(match->getGame()->getJugadores().size(), 4u);
        EXPECT_FALSE(match->getBotonesBlock()->isVisible());
        // Whose turn it is, in that color's tint, with that color's corner lit.
        EXPECT_TRUE(match->getTurnoBlock()->isVisible());
        const std::string turno = match->getGame()->getTurno()->getDatosJugador()->getColor();
        const char* nombres[] = {"Rojo", "Verde", "Amarillo", "Azul"};
        EXPECT_EQ(match->getTurnoLabel()->getString(), nombres[quindal::Quindal::config().colorIndex(turno)]);
        EXPECT_EQ(match->getTurnoLabel()->getColor(), quindal::Quindal::config().coloresJugador.at(turno));
        ASSERT_NE(match->getEsquinaTurno(), nullptr);
        EXPECT_TRUE(match->getEsquinaTurno()->isVisible());
        const engine::Point corner = match->getEsquinaTurno()->getPosition();
        const engine::Point middle = match->getTablero()->getBoardImage()->getPosition();
        EXPECT_EQ(corner.x > middle.x, turno == "red" || turno == "green") << turno << "'s quarter";
        EXPECT_EQ(corner.y > middle.y, turno == "green" || turno == "yellow") << turno << "'s quarter";
        EXPECT_FALSE(match->getTrickButton()->isVisible());
        // The board 5 points from the left, centred up and down.
        EXPECT_FLOAT_EQ(match->getTablero()->getPositionX(), kMargenTableroLocal);

        // Once a piece that has moved before is offered again, the players wait a moment (so the
        // target marker and the timer show) for a screenshot.
        bool shot = false;
        int waited = 0;
        auto press = [&](TableroScene* m) {
            const bool offered = m->getFichaSeleccionada() && m->getMarcadorDestino() &&
                                 m->getMoverFichaButton()->isEnabled() &&
                                 !m->getFichaSeleccionada()->isStartingPoint();
            if (!shot && offered && ++waited < kFramesBeforeShot) return;
            if (!shot && offered) {
                screenshot(std::string("match-") + s.name + ".png");
                shot = true;
            }
            pressButtons(m);
        };
        const long moves = playToTheEnd(match, press, kFrame);
        ASSERT_GT(moves, 0);
        EXPECT_TRUE(shot);
        EXPECT_EQ(match->getPanelAbierto(), "Fin");
        run(1.0f);
        screenshot(std::string("end-") + s.name + ".png");
        EXPECT_FALSE(match->getTirarDadoButton()->isEnabled());
        EXPECT_FALSE(match->getMoverFichaButton()->isEnabled());
        checkPlaces(match);
        // Every piece home but the last of a match earns a count of 10, told in words; this seed's
        // match has its captures too.
        const std::vector<std::string>& eventos = match->getEventosAnunciados();
        EXPECT_GE(std::count(eventos.begin(), eventos.end(), "¡A meta! Cuentas 10"), 3);
        EXPECT_GE(std::count(eventos.begin(), eventos.end(), "¡Captura! Cuentas 20"), 1);
        if (std::string(s.name) == "480x320") {
            // The same players, a new match.
            const std::map<std::string, std::string> avatars = match->getAvatares();
            tap(match->getFinPanel()->getChildByName("jugarOtraVezButton"));
            run(1.5f);
            TableroScene* again = screen<TableroScene>();
            ASSERT_NE(again, nullptr);
            EXPECT_NE(again, match);
            EXPECT_EQ(again->getAvatares(), avatars);
            EXPECT_EQ(again->getGame()->getJugadores().size(), 4u);
            for (auto& [color, j] : again->getGame()->getJugadores())
                EXPECT_TRUE(j->getDatosJugador()->allFichasHome()) << color;
        }

        TearDown();
        SetUp();
    }
}

TEST_F(LocalMatchTest, a_match_left_to_the_timers_plays_itself_to_the_end) {
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(11);
    SeleccionarJugadoresScene* setUp = openSetUp({"480x320", 960, 640}, false);
    ASSERT_NE(setUp, nullptr);
    chooseAvatars(setUp, {{0, 3}, {2, 8}, {3, 30}});
    tap(setUp->getJugarButton());
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getGame()->getJugadores().size(), 3u);
    // The seconds left show on the player's frame, 10 by default, counting down.
    const int antes = std::atoi(match->getTablero()->getSegundosTimer().c_str());
    EXPECT_GT(antes, 5);
    EXPECT_LE(antes, 10);
    run(3.0f);
    EXPECT_EQ(match->getTablero()->getSegundosTimer(), std::to_string(antes - 3));
    EXPECT_GT(playToTheEnd(match, nullptr, 0.1f), 0);
    // Each time it ran out the game said what it did for the player.
    const std::vector<std::string>& eventos = match->getEventosAnunciados();
    EXPECT_NE(std::find(eventos.begin(), eventos.end(), "¡Se acabó el tiempo! Tiramos por ti"),
              eventos.end());
    EXPECT_NE(std::find(eventos.begin(), eventos.end(), "¡Se acabó el tiempo! Movemos por ti"),
              eventos.end());
}

// A longer turn timer chosen in the settings is the one a local match runs.
TEST_F(LocalMatchTest, the_turn_timer_runs_the_length_chosen_in_the_settings) {
    velmorix::Ajustes a = velmorix::leerAjustes();
    a.segundosTurno = 30;
    velmorix::guardarAjustes(a);
    SeleccionarJugadoresScene* setUp = openSetUp({"480x320", 960, 640}, false);
    ASSERT_NE(setUp, nullptr);
    chooseAvatars(setUp, {{0, 3}, {2, 8}});
    tap(setUp->getJugarButton());
    run(1.5f);
    TableroScene* match = screen<TableroScene>();
    ASSERT_NE(match, nullptr);
    const int antes = std::atoi(match->getTablero()->getSegundosTimer().c_str());
    EXPECT_GT(antes, 25);
    EXPECT_LE(antes, 30);
    run(15.0f);
    EXPECT_EQ(match->getTablero()->getSegundosTimer(), std::to_string(antes - 15));
    screenshot("timer-30-480x320.png");
    EXPECT_TRUE(match->getEventosAnunciados().empty()) << "nothing was played for the player yet";
    run(static_cast<float>(antes - 15) + 0.5f);
    ASSERT_FALSE(match->getEventosAnunciados().empty());
    EXPECT_EQ(match->getEventosAnunciados().front(), "¡Se acabó el tiempo! Tiramos por ti");
}

}  // namespace
}  // namespace matchtest
