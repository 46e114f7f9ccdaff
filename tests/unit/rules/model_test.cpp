// Topology lookups and the model objects' own rules (slots, barriers, safe squares, pieces, players).
#include "rules_fixture.h"

namespace rulestest {
namespace {

using ModelTest = RulesTest;

// A corridor lookup takes steps 1 to 8: steps 1 to 7 are the corridor squares, step 8 is the goal
// (114 for green), and anything outside gives null. Yellow's seventh step is 89 and blue's first
// is 90, so the corridors follow one another without a gap.
TEST_F(ModelTest, topology_lookups_follow_the_color_tables) {
    EXPECT_EQ(board->casillaRectaFinal(0, "red"), nullptr);
    EXPECT_EQ(board->casillaRectaFinal(9, "red"), nullptr);
    EXPECT_EQ(board->casillaRectaFinal(8, "green")->getNumero(), 114);
    EXPECT_EQ(board->casillaRectaFinal(1, "blue")->getNumero(), 90);
    EXPECT_EQ(board->casillaRectaFinal(7, "yellow")->getNumero(), 89);
    EXPECT_EQ(board->puntoEntrada("red"), 68);
    EXPECT_EQ(board->primeraCasilla("red")->getNumero(), 5);
    EXPECT_EQ(board->primeraCasilla("blue")->getNumero(), 56);
    const struct {
        const char* color;
        int exit, entry;
    } expected[] = {{"red", 5, 68}, {"green", 22, 17}, {"yellow", 39, 34}, {"blue", 56, 51}};
    for (const auto& e : expected) {
        EXPECT_EQ(board->primeraCasilla(e.color)->getNumero(), e.exit) << e.color;
        EXPECT_EQ(board->puntoEntrada(e.color), e.entry) << e.color;
        // Adding 68 before the remainder handles red, whose entry lies behind the wrap: 5 - 68 +
        // 68 = 5, where 5 - 68 alone would give a negative remainder. For green, 22 - 17 + 68 =
        // 73, which also leaves 5.
        EXPECT_EQ((e.exit - e.entry + 68) % 68, 5) << "entry lies five before exit: " << e.color;
    }
    EXPECT_EQ(board->getCasillas().size(), 117u);
    // The index in the list equals the square's number, counting from square 0, hence 117 entries
    // for a highest number of 116.
    EXPECT_EQ(board->getCasillas()[116]->getNumero(), 116);
}

// Red 1 and 2 hold 97 and 98, so the search in ascending order stops at 99. Once 99 and 100 are
// taken too it returns null, which a caller has to expect.
TEST_F(ModelTest, first_free_home_square_looks_at_the_first_slot_only) {
    newGame({R, G});
    arrange({{R, 97}, {R, 98}, {R, 30}, {R, 31}});
    EXPECT_EQ(board->casillaSalidaLibre("red")->getNumero(), 99);
    place(piece(R, 3), 99);
    place(piece(R, 4), 100);
    EXPECT_EQ(board->casillaSalidaLibre("red"), nullptr);
}

// Each color contributes three squares: its exit, the square seven after the exit, and its entry.
// For green these are 22, 29 and 17; for red 5, 12 and 68. The loop visits squares in ascending
// order, so the expected list must be sorted as well.
TEST_F(ModelTest, safe_squares_are_every_colors_list) {
    std::vector<int> safe;
    for (int n = 0; n < kNumCasillas; ++n) {
        if (square(n)->isSafe()) safe.push_back(n);
    }
    EXPECT_EQ(safe, std::vector<int>({5, 12, 17, 22, 29, 34, 39, 46, 51, 56, 63, 68}));
}

// Removing red 1 leaves a hole in slot 1 while the greens stay in slots 2 and 3. Red 2 then fills
// that hole, red 3 takes slot 4, and red 4 finds no room. Closing up after a departure is
// therefore the work of the code that moves pieces, not of the square.
TEST_F(ModelTest, slots_fill_the_first_free_and_never_move_up) {
    newGame({R, G});
    Casilla* c = square(30);
    c->ponerFicha(piece(R, 1));
    c->ponerFicha(piece(G, 1));
    c->ponerFicha(piece(G, 2));
    c->quitarFicha(piece(R, 1));
    EXPECT_EQ(c->getFicha1(), nullptr);
    EXPECT_EQ(c->getFicha2(), piece(G, 1));
    EXPECT_FALSE(c->tieneBarrera()) << "slots 2 and 3 are not a barrier";
    c->ponerFicha(piece(R, 2));
    EXPECT_EQ(c->getFicha1(), piece(R, 2));
    c->quitarFicha(piece(R, 4));  // not on the square: nothing changes
    EXPECT_EQ(c->getFicha3(), piece(G, 2));
    c->ponerFicha(piece(R, 3));
    c->ponerFicha(piece(R, 4));  // full: left out
    EXPECT_EQ(c->getFicha4(), piece(R, 3));
    c->quitarFichas();
    EXPECT_EQ(c->getFicha1(), nullptr);
    EXPECT_EQ(c->getFicha4(), nullptr);
}

// One square of each kind is tried: ring, corridor, home and goal. The same two red pieces are
// used every time, so each square is emptied before the next one is filled.
TEST_F(ModelTest, barrier_needs_one_color_in_the_first_two_slots_off_home_and_goal) {
    newGame({R, G});
    for (int n : {30, 70, 97, 113}) {
        square(n)->ponerFicha(piece(R, 1));
        square(n)->ponerFicha(piece(R, 2));
        EXPECT_EQ(square(n)->tieneBarrera(), n == 30 || n == 70) << n;
        square(n)->quitarFichas();
    }
    square(30)->ponerFicha(piece(R, 1));
    square(30)->ponerFicha(piece(G, 1));
    EXPECT_FALSE(square(30)->tieneBarrera());
}

// The cases sit on both sides of each limit: ring up to 68, corridors 69 to 96, homes 97 to 112,
// goals from 113. A corridor square also counts as normal, because isNormal excludes just homes
// and goals.
TEST_F(ModelTest, square_kinds_follow_the_numbering) {
    struct Kind {
        int n;
        bool recta, inicio, fin;
    };
    for (const Kind& k :
         {Kind{1, false, false, false}, Kind{68, false, false, false}, Kind{69, true, false, false},
          Kind{96, true, false, false}, Kind{97, false, true, false}, Kind{112, false, true, false},
          Kind{113, false, false, true}, Kind{116, false, false, true}}) {
        EXPECT_EQ(square(k.n)->isRectaFinal(), k.recta) << k.n;
        EXPECT_EQ(square(k.n)->isInicio(), k.inicio) << k.n;
        EXPECT_EQ(square(k.n)->isFin(), k.fin) << k.n;
        EXPECT_EQ(square(k.n)->isNormal(), !k.inicio && !k.fin) << k.n;
    }
}

// The answer depends on the piece's color as well as the square: 68 is red's entry, so it counts
// for red and not for green. The goal is no longer part of the corridor, so code that wants to
// cover both must test for both.
TEST_F(ModelTest, piece_counts_as_in_its_corridor_from_its_entry_square) {
    newGame({R, G});
    const struct {
        int color, n;
        bool recta;
    } cases[] = {{R, 68, true},  {R, 67, false}, {R, 72, true},
                 {G, 68, false}, {G, 17, true},  {R, 113, false}};
    for (const auto& c : cases) {
        place(piece(c.color, 1), c.n);
        EXPECT_EQ(piece(c.color, 1)->isRectaFinal(), c.recta) << c.color << " on " << c.n;
    }
    // These two checks lean on what came before: the last case left red 1 on goal 113, and red 2
    // has not moved from home since newGame.
    EXPECT_TRUE(piece(R, 1)->isFinalized());
    EXPECT_TRUE(piece(R, 2)->isStartingPoint());
}

TEST_F(ModelTest, pieces_name_their_color_in_spanish) {
    const struct {
        const char* color;
        const char* sp;
    } cases[] = {
        {"red", "roja"}, {"green", "verde"}, {"yellow", "amarilla"}, {"blue", "azul"}, {"pink", "???"}};
    for (const auto& c : cases) {
        Ficha f(1, c.color);
        EXPECT_EQ(f.getColorSP(), c.sp);
    }
    Ficha f(2, "red");
    EXPECT_EQ(f.getPosicion(), engine::Point(0, 0)) << "no picture";
}

// winFicha asks whether the other three pieces of the player are at the goal, so it is already
// true while red 1 itself still stands on 73. A piece on the goal counts as playing, since
// allFichasPlaying only fails while some piece is at home.
TEST_F(ModelTest, win_and_home_tests_of_a_player) {
    newGame({R, G});
    DatosJugador* d = datos(R);
    EXPECT_TRUE(d->allFichasHome());
    EXPECT_FALSE(d->allFichasPlaying());
    arrange({{R, 73}, {R, 113}, {R, 113}});
    EXPECT_FALSE(d->winFicha(piece(R, 1))) << "only two of the others are at the goal";
    place(piece(R, 4), 113);
    EXPECT_TRUE(d->winFicha(piece(R, 1)));
    EXPECT_FALSE(d->winFicha(piece(G, 1))) << "not one of the four";
    EXPECT_TRUE(d->allFichasPlaying());
    EXPECT_FALSE(d->allFichasHome());
}

// Red 1 stands alone on 30, so no real barrier exists there. The answer comes from the stored
// record, and filling the second record alone is enough.
TEST_F(ModelTest, barrier_records_are_compared_by_square_number) {
    newGame({R, G});
    arrange({{R, 30}, {R, 40}});
    EXPECT_FALSE(datos(R)->estaEnBarrera(piece(R, 1)));
    datos(R)->setBarrera2(square(30));
    EXPECT_TRUE(datos(R)->tieneBarrera());
    EXPECT_TRUE(datos(R)->estaEnBarrera(piece(R, 1)));
    EXPECT_FALSE(datos(R)->estaEnBarrera(piece(R, 2)));
}

TEST_F(ModelTest, players_own_their_state_and_kinds_set_their_type) {
    auto* local = new JugadorLocal("blue");
    EXPECT_EQ(local->getTipo(), config().tipoLocal);
    EXPECT_EQ(local->getDatosJugador()->getColor(), "blue");
    EXPECT_EQ(local->getDatosJugador()->getFicha4()->getNumero(), 4);
    EXPECT_EQ(local->getDatosJugador()->getStatus(), config().jugadorActivo);
    // The new object starts with one reference, held by the test, and the setter adds the player's
    // own. After the test releases its share the count is 1, so reading it is still valid until
    // the player is released.
    auto* other = new DatosJugador("blue");
    local->setDatosJugador(other);
    other->release();
    EXPECT_EQ(other->getReferenceCount(), 1u) << "held by the player alone";
    local->release();
}

TEST_F(ModelTest, shared_instance_is_one_object) {
    EXPECT_EQ(Quindal::sharedInstance(), Quindal::sharedInstance());
    EXPECT_EQ(Quindal::sharedInstance()->getConfig(), &Quindal::config());
    Quindal::sharedInstance()->setLastScene("PartidasScene");
    EXPECT_EQ(Quindal::sharedInstance()->getLastScene(), "PartidasScene");
}

}  // namespace
}  // namespace rulestest
