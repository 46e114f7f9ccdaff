// The match screen in a local match: set-up, the roll, the move and what follows it, the timers,
// selection and dragging, the buttons' look, and the way back to the menu. Rolls are given with the
// dice-choice handlers (on1Pressed … on6Pressed) so each case knows its dice.
#include "match/puestos.h"
#include "shell/modal_alert.h"
#include "support/match_fixture.h"

namespace matchtest {
namespace {

using quindal::Ficha;

// Plays a local match through its buttons, touches and timers. startMatch() comes first, since it
// fills the three pointers the other helpers use. A test then arranges the position with
// giveTurn() and place(), which change the state directly, gives a die with roll(), makes the move
// and calls settle() before it checks where things ended.
class TurnFlowTest : public MatchTest {
protected:
    // A local match of the given colors on the match screen, shown on a 480 x 320 window.
    void startMatch(const std::map<std::string, std::string>& avatars) {
        engine::Director* d = engine::Director::getInstance();
        d->setFrameSize({480, 320});
        d->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::FixedWidth);
        // The match screen is the first child of the created scene. The game is created on it
        // before the scene runs, so the players are there from the first frame.
        engine::Scene* scene = velmorix::createScreenScene("TableroScene");
        ASSERT_NE(scene, nullptr);
        match = dynamic_cast<TableroScene*>(scene->getChildren().front());
        ASSERT_NE(match, nullptr);
        match->createLocalGame(avatars);
        d->runWithScene(scene);
        run(0.1f);
        game = match->getGame();
        board = match->getTablero();
    }
    Ficha* piece(const std::string& color, int n) const {
        // A color that is not in the match makes at() throw. Pieces are numbered from 1, and a
        // number other than 1, 2 or 3 gives the fourth.
        quindal::DatosJugador* d = game->getJugadores().at(color)->getDatosJugador();
        return n == 1 ? d->getFicha1() : n == 2 ? d->getFicha2() : n == 3 ? d->getFicha3() : d->getFicha4();
    }
    // Puts a piece on a square, picture included, as if it had moved there.
    void place(Ficha* f, int square) {
        quindal::Casilla* to = board->getCasilla(square);
        // The piece leaves its old square before it joins the new one, and the picture goes last
        // because the square works out the position for a piece it holds. Only this piece's
        // picture moves: one already on the square keeps its old position.
        f->getCasilla()->quitarFicha(f);
        to->ponerFicha(f);
        f->setCasilla(to);
        f->getSprite()->setPosition(to->getPosicion(f));
    }
    // Which color starts is not fixed by startMatch(), so tests that need a certain player set it
    // here, and the others read the color from the game.
    void giveTurn(const std::string& color) { game->setTurno(game->getJugadores().at(color)); }
    // A roll of the given value for the player to move, as the dice-choice panel makes it.
    void roll(int value) {
        match->onDadoTrucado(value);
        run(0.1f);
    }
    // Frames until the moving piece has stopped (a walk, a flight home), then one more step of the flow.
    void settle() {
        // At most 600 frames, so an animation that never ends makes the checks fail and does not
        // hang the test. The last run gives the flow time to pass the turn or offer the next roll.
        for (int i = 0; i < 600 && match->isAnimando(); ++i) run(kFrame);
        run(0.1f);
    }
    bool on(engine::ControlButton* b) const {
        // All three must hold: a button stopped by an open panel keeps its full opacity but is not
        // enabled, so it does not count as on.
        return b->isVisible() && b->isEnabled() && b->getBackgroundSprite()->getOpacity() == kOpacidadBotonOn;
    }

    // Null until startMatch() sets them; the fixture only points at these objects and does not
    // delete them.
    TableroScene* match = nullptr;
    quindal::Game* game = nullptr;
    Tablero* board = nullptr;
};

TEST_F(TurnFlowTest, a_local_match_of_two_colors_shows_only_their_avatars_and_offers_the_roll) {
    startMatch({{"red", "avatars3"}, {"blue", "avatars17"}});
    EXPECT_FALSE(game->getRemote());
    EXPECT_EQ(game->getJugadores().size(), 2u);
    for (auto& [color, j] : game->getJugadores())
        EXPECT_EQ(j->getTipo(), quindal::Quindal::config().tipoLocal);
    const auto avatars = board->getPerfilAvatars();
    EXPECT_TRUE(avatars.at("blue")->isVisible());
    EXPECT_FLOAT_EQ(avatars.at("blue")->getScale(), 0.5f);
    EXPECT_FALSE(avatars.at("green")->isVisible());
    EXPECT_FALSE(avatars.at("yellow")->isVisible());
    EXPECT_FALSE(board->getGreen1()->isVisible());
    EXPECT_EQ(game->getEstado(), quindal::Quindal::config().estadoEspera);
    EXPECT_TRUE(on(match->getTirarDadoButton()));
    // The first check covers the look and the state together; the next one makes sure the button
    // really refuses touches and is not merely dimmed.
    EXPECT_FALSE(on(match->getMoverFichaButton()));
    EXPECT_FALSE(match->getMoverFichaButton()->isEnabled());
    ASSERT_NE(board->getCurrentTimer(), nullptr);
    // The countdown stands over the profile button of the player to move (the avatar's holder).
    EXPECT_EQ(board->getCurrentTimer()->getParent(),
              avatars.at(game->getTurno()->getDatosJugador()->getColor())->getParent());
}

TEST_F(TurnFlowTest, with_every_piece_at_home_the_roll_is_a_five_and_the_move_brings_a_piece_out) {
    startMatch({{"red", "avatars1"}, {"green", "avatars2"}});
    // The starting color is remembered because the turn has passed on by the time it is compared.
    const std::string first = game->getTurno()->getDatosJugador()->getColor();
    tap(match->getTirarDadoButton());
    // This roll goes through the button and not through roll(), so the dice animation needs its
    // time before the value is there.
    run(1.5f);
    EXPECT_EQ(match->getDadosDisponibles(), std::vector<int>{5});
    ASSERT_EQ(match->getFichasDisponibles().size(), 4u);
    EXPECT_TRUE(on(match->getMoverFichaButton()));
    EXPECT_FALSE(on(match->getCambiarFichaButton())) << "any piece from home makes the same move";
    EXPECT_FALSE(match->getCambiarDadoButton()->isVisible()) << "one die: nothing to change";
    EXPECT_FALSE(on(match->getTirarDadoButton()));
    ASSERT_NE(match->getMarcadorDestino(), nullptr);
    // Read before the tap, since the move ends the selection and the piece could not be asked for
    // afterwards.
    Ficha* moved = match->getFichaSeleccionada();
    tap(match->getMoverFichaButton());
    settle();
    EXPECT_EQ(moved->getCasilla(), board->primeraCasilla(first));
    // The helper returns text, and an empty one means that every piece's picture stands where its
    // square puts it.
    EXPECT_EQ(picturesOffTheirSquares(game), "");
    EXPECT_NE(game->getTurno()->getDatosJugador()->getColor(), first) << "a five does not repeat";
    EXPECT_TRUE(on(match->getTirarDadoButton()));
    EXPECT_EQ(match->getMarcadorDestino(), nullptr);
}

TEST_F(TurnFlowTest, a_six_lets_the_same_player_roll_again) {
    startMatch({{"red", "avatars1"}, {"green", "avatars2"}});
    giveTurn("red");
    // With a piece on the track the six has something to move; the other three stay at home.
    place(piece("red", 1), 10);
    roll(6);
    // The repeat is already decided when the die is known, before the piece moves.
    EXPECT_TRUE(match->getRepiteTirada());
    tap(match->getMoverFichaButton());
    settle();
    EXPECT_EQ(game->getTurno()->getDatosJugador()->getColor(), "red");
    EXPECT_EQ(picturesOffTheirSquares(game), "");
}

// The partner left on the square re-centres too: nothing on the board stays where the penalty found it.
TEST_F(TurnFlowTest, a_third_six_flies_the_last_moved_piece_home_and_centres_the_one_it_left) {
    startMatch({{"red", "avatars1"}, {"green", "avatars2"}});
    giveTurn("red");
    place(piece("red", 1), 10);
    place(piece("red", 2), 10);
    // place() set the picture of piece 2 only. Piece 1 now shares square 10, so its picture is put
    // in its place for two by hand, and the test starts from a correct board.
    piece("red", 1)->getSprite()->setPosition(board->getCasilla(10)->getPosicion(piece("red", 1)));
    quindal::DatosJugador* red = game->getJugadores().at("red")->getDatosJugador();
    // Two sixes are already counted, so the next one is the third. The last moved piece is the one
    // that pays, here piece 2.
    red->setSeises(2);
    red->setUltimaFichaMovida(piece("red", 2));
    roll(6);
    // No button is tapped: the penalty follows from the roll itself.
    settle();
    EXPECT_TRUE(piece("red", 2)->isStartingPoint());
    EXPECT_EQ(game->getTurno()->getDatosJugador()->getColor(), "green");
    EXPECT_EQ(picturesOffTheirSquares(game), "");
}

// The picture's positions frame by frame while a move plays, until every piece has stopped.
std::vector<engine::Point> trail(TableroScene* match, engine::Sprite* sprite) {
    std::vector<engine::Point> out;
    // 600 ticks of a sixtieth make ten seconds at most. The position is stored before the stop is
    // tested, so the last point is where the picture came to rest.
    for (int i = 0; i < 600; ++i) {
        engine::Director::getInstance()->tick(1.0f / 60);
        out.push_back(sprite->getPosition());
        if (!match->isAnimando()) break;
    }
    return out;
}

// How many of the points the trail passes near, in their order.
size_t passedInOrder(const std::vector<engine::Point>& trail, const std::vector<engine::Point>& points) {
    // Squares are about 17 points apart; a frame moves a walking piece about 3.
    constexpr float kNear = 2;
    // k is the index of the point awaited next. A point that is missed blocks all later ones, so
    // the count reaches the full size only when every point was passed in order.
    size_t k = 0;
    for (const engine::Point& p : trail) {
        // With steps of about 3 the frame nearest to a point on the way is at most about 1.5 from
        // it, inside the limit of 2, so a walk cannot jump over a square. Two points is also far
        // less than the 17 between squares, so a cut corner does not count.
        if (k < points.size() && std::hypot(p.x - points[k].x, p.y - points[k].y) <= kNear) ++k;
    }
    return k;
}

TEST_F(TurnFlowTest, a_moving_piece_walks_every_square_of_its_path_in_order) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    giveTurn("red");
    Ficha* f = piece("red", 1);
    place(f, 64);
    roll(6);
    // Worked out before the tap, because the tap moves the piece at once in the rules. The path
    // leaves out the starting square: a six gives six squares, the last being the one it lands on.
    const quindal::Recorrido path = game->recorrido(f, 6, false);
    ASSERT_EQ(path.size(), 6);
    std::vector<engine::Point> squares;
    for (int i = 0; i < path.size(); ++i) squares.push_back(path[i]->getLocation());
    tap(match->getMoverFichaButton());
    EXPECT_TRUE(match->isAnimando());
    EXPECT_EQ(f->getCasilla(), path.back()) << "the rules have moved it; the picture follows";
    const std::vector<engine::Point> seen = trail(match, f->getSprite());
    EXPECT_EQ(passedInOrder(seen, squares), squares.size()) << "it stood on every square of its path";
    // About a tenth of a second a square.
    EXPECT_NEAR(seen.size() / 60.0, 0.6, 0.1);
    EXPECT_EQ(picturesOffTheirSquares(game), "");
}

TEST_F(TurnFlowTest, a_capture_sends_the_piece_flying_home_after_the_walk_and_earns_a_count_of_twenty) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    giveTurn("red");
    Ficha* killer = piece("red", 1);
    Ficha* victim = piece("blue", 2);
    // Three squares apart, so the roll of 3 lands exactly on the victim.
    place(killer, 17);
    place(victim, 20);
    roll(3);
    const engine::Point on20 = victim->getSprite()->getPosition();
    tap(match->getMoverFichaButton());
    // Three squares take about 0.3 seconds, so at 0.15 the capturer is halfway. The rules have
    // already sent the victim home while its picture still waits.
    run(0.15f);
    EXPECT_EQ(victim->getSprite()->getPosition(), on20) << "still on its square while the capturer walks";
    EXPECT_TRUE(victim->isStartingPoint());
    // Now 0.35 seconds after the tap: the walk is over and the flight has begun. trail() follows
    // the rest of it.
    run(0.2f);
    screenshot("capture-flight-480x320.png");  // the victim on its way home, +20 rising
    const std::vector<engine::Point> seen = trail(match, victim->getSprite());
    EXPECT_EQ(seen.back(), victim->getCasilla()->getPosicion(victim)) << "home";
    EXPECT_EQ(picturesOffTheirSquares(game), "");
    settle();
    // The count of twenty is shown over the die while it is offered, and floated up from the capturer.
    engine::Node* count = board->getDado()->getParent()->getChildByName("cuenta");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisible());
    // The label is the last child of the count's node; the cast gives null if something else
    // stands there.
    auto* text = dynamic_cast<engine::Label*>(count->getChildren().back());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "20");
    EXPECT_EQ(match->getValorTirada(), 20);
    // The count is offered as a roll of its own type, so the same move button plays it.
    EXPECT_EQ(match->getTipoTirada(), quindal::Quindal::config().tiradaCuenta);
    EXPECT_TRUE(on(match->getMoverFichaButton())) << "the red piece can count 20";
    screenshot("capture-count-480x320.png");  // 20 over the dimmed die, the count's destination marked
    tap(match->getMoverFichaButton());
    settle();
    // The capturer stood on 20 after its roll and counts 20 more. With no further count to play,
    // the turn passes.
    EXPECT_EQ(killer->getCasilla()->getNumero(), 40);
    EXPECT_EQ(game->getTurno()->getDatosJugador()->getColor(), "blue");
    EXPECT_EQ(match->getXpGanada(), 0) << "a local match earns no experience";
    EXPECT_FALSE(count->isVisible()) << "gone with the turn";
}

TEST_F(TurnFlowTest, tapping_a_movable_piece_chooses_it_and_tapping_it_again_moves_it) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    giveTurn("red");
    place(piece("red", 2), 10);
    place(piece("red", 4), 30);
    // Makes piece 4 the one chosen first when the roll is made, so the tap on piece 2 below is a
    // real change.
    game->getTurno()->getDatosJugador()->setUfm(4);
    roll(2);
    ASSERT_EQ(match->getFichaSeleccionada(), piece("red", 4));
    EXPECT_EQ(match->getMarcasMovibles().size(), 2u) << "both pieces that can move are marked";
    ASSERT_NE(match->getMarcaDestino(), nullptr);
    // The destination mark follows the chosen piece: 30 + 2 = 32 here, and 10 + 2 = 12 once piece
    // 2 is chosen.
    EXPECT_EQ(match->getMarcaDestino()->getPosition(), board->getCasilla(32)->getLocation());
    engine::TouchDispatcher* touches = engine::Director::getInstance()->getTouchDispatcher();
    // Squares and pictures have positions in the board's own space, while the dispatcher takes
    // world points.
    auto tapOn = [&](const engine::Point& p) { touches->tap(board->convertToWorldSpace(p)); };

    tapOn(board->getCasilla(50)->getLocation());  // an empty square: nothing
    EXPECT_EQ(match->getFichaSeleccionada(), piece("red", 4));
    tapOn(piece("red", 2)->getSprite()->getPosition());
    EXPECT_EQ(match->getFichaSeleccionada(), piece("red", 2));
    EXPECT_EQ(piece("red", 2)->getCasilla()->getNumero(), 10) << "the first tap only chooses";
    EXPECT_EQ(match->getMarcaDestino()->getPosition(), board->getCasilla(12)->getLocation());
    // The second tap aims at the square, where the chosen piece still stands, and this one makes
    // the move.
    tapOn(board->getCasilla(10)->getLocation());
    settle();
    EXPECT_EQ(piece("red", 2)->getCasilla()->getNumero(), 12);
    EXPECT_EQ(game->getTurno()->getDatosJugador()->getColor(), "blue");
    EXPECT_TRUE(match->getMarcasMovibles().empty());
    EXPECT_EQ(picturesOffTheirSquares(game), "");
}

TEST_F(TurnFlowTest, tapping_the_destination_moves_the_chosen_piece) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    giveTurn("red");
    place(piece("red", 1), 10);
    place(piece("red", 3), 40);
    // The four offers 10 to 14 and 40 to 44, so changing the piece has a meaning and its button is
    // on.
    roll(4);
    ASSERT_EQ(match->getFichaSeleccionada(), piece("red", 1));
    EXPECT_TRUE(on(match->getCambiarFichaButton())) << "two different moves";
    engine::Director::getInstance()->getTouchDispatcher()->tap(
        board->convertToWorldSpace(board->getCasilla(14)->getLocation()));
    settle();
    EXPECT_EQ(piece("red", 1)->getCasilla()->getNumero(), 14);
}

TEST_F(TurnFlowTest, places_put_the_finished_player_first_then_the_others_by_how_far_they_got) {
    startMatch({{"red", "avatars1"}, {"green", "avatars2"}, {"blue", "avatars3"}});
    // Square 8 of a color's final straight is its goal, so all four green pieces have gone the
    // whole way.
    for (int n = 1; n <= 4; ++n) place(piece("green", n), board->casillaRectaFinal(8, "green")->getNumero());
    // Red: two pieces in the goal, two at home. Blue: four pieces far round the track, none in.
    place(piece("red", 1), board->casillaRectaFinal(8, "red")->getNumero());
    place(piece("red", 2), board->casillaRectaFinal(8, "red")->getNumero());
    // Blue pieces on squares 1 to 4 of the straight are 7, 6, 5 and 4 short of the goal. Blue's
    // total is thus four whole ways less 22, against red's two whole ways, which is why it comes
    // ahead with none in the goal.
    for (int n = 1; n <= 4; ++n) place(piece("blue", n), board->casillaRectaFinal(n, "blue")->getNumero());
    const std::vector<Puesto> p = puestos(game, board);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].color, "green");
    EXPECT_EQ(p[0].enMeta, 4);
    EXPECT_EQ(p[0].progreso, 4 * recorridoCompleto(board, "green"));
    EXPECT_EQ(p[1].color, "blue") << "more squares gone, though none in the goal";
    EXPECT_EQ(p[1].enMeta, 0);
    EXPECT_EQ(p[2].color, "red");
    EXPECT_EQ(p[2].enMeta, 2);
    // A piece's way: 0 at home, one square out of its exit, the whole way in the goal.
    EXPECT_EQ(progresoFicha(board, piece("red", 3)), 0);
    place(piece("red", 3), board->primeraCasilla("red")->getNumero());
    // The exit square still counts 0, the same as home; progress starts with the first square
    // after it.
    EXPECT_EQ(progresoFicha(board, piece("red", 3)), 0);
    place(piece("red", 3), board->primeraCasilla("red")->getNumero() + 1);
    EXPECT_EQ(progresoFicha(board, piece("red", 3)), 1);
    // From square 1 of the straight to the goal on 8 there are seven squares left.
    EXPECT_EQ(progresoFicha(board, piece("blue", 1)) + 7, recorridoCompleto(board, "blue"));
}

TEST_F(TurnFlowTest, change_piece_cycles_from_the_last_moved_piece) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    giveTurn("red");
    place(piece("red", 2), 10);
    place(piece("red", 4), 30);
    game->getTurno()->getDatosJugador()->setUfm(4);
    roll(2);
    ASSERT_EQ(match->getFichasDisponibles().size(), 2u);
    EXPECT_EQ(match->getFichaSeleccionada(), piece("red", 4));
    // Two pieces can move, so the cycle goes from 4 round to 2, and the next tap comes back to 4.
    tap(match->getCambiarFichaButton());
    EXPECT_EQ(match->getFichaSeleccionada(), piece("red", 2));
    tap(match->getCambiarFichaButton());
    EXPECT_EQ(match->getFichaSeleccionada(), piece("red", 4));
    EXPECT_FALSE(piece("red", 4)->getSprite()->isVisible()) << "the highlight stands in for it";
}

TEST_F(TurnFlowTest, the_timers_roll_and_move_for_a_player_who_does_nothing) {
    startMatch({{"red", "avatars1"}, {"green", "avatars2"}});
    const std::string first = game->getTurno()->getDatosJugador()->getColor();
    // Just past the end of the roll countdown. The extra second after it lets the dice finish
    // before the value is read.
    run(10.1f);
    EXPECT_FALSE(on(match->getTirarDadoButton())) << "the roll timer rolled";
    run(1);
    EXPECT_EQ(match->getDadosDisponibles(), std::vector<int>{5});
    EXPECT_NE(match->getFichaSeleccionada(), nullptr);
    // The same wait for the move countdown. The five it plays brings a piece out, so not all of
    // them are at home any more.
    run(10.1f);
    EXPECT_FALSE(game->getJugadores().at(first)->getDatosJugador()->allFichasHome())
        << "the move timer moved the chosen piece";
    EXPECT_NE(game->getTurno()->getDatosJugador()->getColor(), first);
    EXPECT_EQ(picturesOffTheirSquares(game), "");
}

TEST_F(TurnFlowTest, a_piece_dropped_past_halfway_moves_and_one_dropped_short_goes_back) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    giveTurn("red");
    place(piece("red", 1), 10);
    roll(4);
    Ficha* f = piece("red", 1);
    ASSERT_EQ(match->getFichaSeleccionada(), f);
    engine::TouchDispatcher* touches = engine::Director::getInstance()->getTouchDispatcher();
    const engine::Point from = board->getCasilla(10)->getLocation();
    const engine::Point to = board->getCasilla(14)->getLocation();
    auto world = [&](const engine::Point& p) { return board->convertToWorldSpace(p); };
    // A finger moves in small steps from the piece towards its destination.
    auto drag = [&](int id, float fraction) {
        touches->touchBegan(id, world(from));
        // Ten steps share out the fraction: with 0.3 the finger ends three tenths of the way from
        // square 10 to 14. The finger is still down when drag() returns, so the caller decides
        // where it lifts.
        for (int step = 1; step <= 10; ++step)
            touches->touchMoved(id, world(from + (to - from) * (fraction * step / 10)));
    };

    drag(1, 0.3f);
    EXPECT_TRUE(match->isArrastrando());
    // Released short of halfway, the piece keeps its square and its picture goes back to it.
    touches->touchEnded(1, world(from + (to - from) * 0.3f));
    run(0.1f);
    EXPECT_EQ(f->getCasilla()->getNumero(), 10);
    EXPECT_EQ(picturesOffTheirSquares(game), "");
    EXPECT_NE(board->getTurno(), nullptr) << "highlighted again";

    // A new touch with its own id, after the first has ended. At 0.8 it is past halfway, so
    // lifting the finger makes the move to 14.
    drag(2, 0.8f);
    touches->touchEnded(2, world(from + (to - from) * 0.8f));
    settle();
    EXPECT_EQ(f->getCasilla()->getNumero(), 14);
    EXPECT_EQ(picturesOffTheirSquares(game), "");
}

TEST_F(TurnFlowTest, a_panel_dims_nothing_but_stops_every_button_until_it_closes) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    match->disableActionButtons();
    EXPECT_FALSE(match->getTirarDadoButton()->isEnabled());
    // The look stays that of a usable button; only the enabled state changes while the panel is
    // open.
    EXPECT_EQ(match->getTirarDadoButton()->getBackgroundSprite()->getOpacity(), kOpacidadBotonOn);
    EXPECT_FALSE(match->getExitButton()->isEnabled());
    match->enableActionButtons();
    EXPECT_TRUE(match->getTirarDadoButton()->isEnabled());
    // Closing the panel gives back the state from before it and does not switch everything on:
    // there is no roll yet, so there is nothing to move.
    EXPECT_FALSE(match->getMoverFichaButton()->isEnabled()) << "an off button stays off";
    EXPECT_FALSE(match->getTrickButton()->isVisible());
}

// Two dice (as online matches have them) on the local screen: a die changed to a value no piece can
// use leaves the move off; when the move timer runs out the turn goes on with a value that moves.
TEST_F(TurnFlowTest, the_move_timer_plays_a_movable_die_when_the_chosen_one_moves_nothing) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    quindal::_Preferencias p;
    p.dices = 2;
    // The preferences set the number of dice for the rules, and dosDado() then prepares the board
    // for the pair.
    game->setPreferencias(p);
    board->dosDado();
    run(0.1f);
    giveTurn("red");
    // The results are handed over one at a time, as each die stops. The five gets index 0 and the
    // three index 1.
    match->onTirarDadoComplete(5);
    match->onTirarDadoComplete(3);
    run(0.1f);
    EXPECT_EQ(match->getDadoSeleccionado(), 0);
    EXPECT_TRUE(on(match->getCambiarDadoButton()));
    tap(match->getCambiarDadoButton());
    run(0.1f);
    EXPECT_EQ(match->getDadoSeleccionado(), 1);
    // Every red piece is still at home and only a five brings one out, so the three has no piece
    // to move.
    EXPECT_TRUE(match->getFichasDisponibles().empty());
    EXPECT_FALSE(on(match->getMoverFichaButton()));
    run(10.2f);
    EXPECT_FALSE(game->getJugadores().at("red")->getDatosJugador()->allFichasHome()) << "the five was played";
    // The five is used up and the three remains. It moves something now, because a piece is on the
    // track.
    EXPECT_EQ(match->getDadosDisponibles(), std::vector<int>{3});
    EXPECT_FALSE(match->getFichasDisponibles().empty()) << "then the three is offered";
    EXPECT_EQ(picturesOffTheirSquares(game), "");
}

TEST_F(TurnFlowTest, back_asks_first_and_then_leads_to_the_main_menu) {
    startMatch({{"red", "avatars1"}, {"blue", "avatars2"}});
    tap(match->getExitButton());
    run(0.5f);
    CoverLayer* question = nullptr;
    for (engine::Node* c : match->getChildren()) {
        // The question is the cover that holds a dialog box, which tells it apart from other
        // covers on the screen.
        if (auto* cover = dynamic_cast<CoverLayer*>(c); cover && cover->getChildByTag(kDialogBoxTag))
            question = cover;
    }
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(logged("¿Dejas la partida?"));
    EXPECT_EQ(screen<TableroScene>(), match) << "nothing happens before the answer";
    // The answer is given by calling the dialog's handler directly; the wait after it covers the
    // change to the menu.
    question->closeAlertAndExecuteOk(nullptr);
    run(1.5f);
    EXPECT_NE(screen<MainScene>(), nullptr);
}

}  // namespace
}  // namespace matchtest
