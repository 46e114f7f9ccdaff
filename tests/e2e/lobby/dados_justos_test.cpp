// "Dados justos": the dice of a finished match checked on the device against the revealed seed, as a
// table of cases over made-up turns, and end to end on a match played to its end against the server,
// honest and then with one stored die changed.
#include <gtest/gtest.h>

#include "dados/dealt_dice.h"
#include "lobby/dados_justos.h"
#include "lobby_fixture.h"
#include "qjson/json.h"

namespace {

// A fixed seed makes the rolls repeatable, and the cases derive their expected dice from it
// instead of writing them out.
const std::string kSeed(32, '\x2a');

// Bytes are taken as unsigned: a signed char from 0x80 up would shift to a negative index into the
// digits. The byte 0x2a becomes "2a".
std::string hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string dice(const std::vector<int>& v) {
    std::string s = R"({"dice":[)";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]}";
}

// A red piece out on square 5, the rest at home; yellow all at home.
const char* kUnaFuera =
    R"({ \"estado\" : 1, \"turno\" : \"yellow\", \"red\" : [5,98,99,100], \"red.c\" : [0,0,1,0], )"
    R"(\"yellow\" : [105,106,107,108], \"yellow.c\" : [0,0,0,0]})";

// The position travels as a JSON text inside a JSON string, so data must arrive with its inner
// quotes already escaped, as kUnaFuera has them. The tiradas are finished JSON objects made by
// dice().
std::string turno(int version, const std::string& color, const std::vector<std::string>& tiradas,
                  const std::string& data = kUnaFuera) {
    std::string s = R"({"version":)" + std::to_string(version) + R"(,"player":")" + color + R"(","data":")" +
                    data + R"(","tiradas":[)";
    for (size_t i = 0; i < tiradas.size(); ++i) s += (i ? "," : "") + tiradas[i];
    return s + "]}";
}

// The commitment is taken as given and not computed from the seed, so that a case can pair a seed
// with another one's commitment.
std::string partida(const std::string& seed, const std::string& commitment, int dices = 1) {
    return R"({"_id":"m1","state":32,"preferences":{"dices":)" + std::to_string(dices) + R"(},"seed":")" +
           hex(seed) + R"(","seed_hash":")" + commitment + "\"}";
}

// The dice the seed gives for turn version v and roll k of that turn, both counted from 0, with n
// dice in the roll. It uses kSeed even in the case whose match reveals another seed.
std::vector<int> r(int64_t v, int k, int n = 1) {
    return quindal::dealtRoll(kSeed, v, k, n);
}

TEST(DadosJustos, the_recorded_rolls_are_checked_one_by_one_against_the_revealed_seed) {
    const std::string ok = quindal::seedCommitment(kSeed);
    // Version 0: red starts with every piece at home, so its first die plays as a five whatever
    // the seed gave; a capture's count of 20 is no die. Version 1: yellow, at home too.
    auto honest = [&](int dices) {
        // Only the first die of the opening roll is replaced by a five; with two dice the second
        // stays as the seed gave it and must still match.
        std::vector<int> first = r(0, 0, dices);
        first[0] = 5;
        std::vector<int> second = r(1, 0, dices);
        second[0] = 5;
        return std::vector<std::string>{turno(0, "red", {dice(first), dice({20})}),
                                        turno(1, "yellow", {dice(second)})};
    };
    // v % 6 + 1 moves a die to the next face, 3 to 4 and 6 to 1, so the result is in range and
    // differs from the seed's die whatever that was.
    std::vector<int> otro = r(2, 0);
    otro[0] = otro[0] % 6 + 1;
    std::vector<int> cinco = r(2, 0);
    // The message is the expected beginning only, so a case may leave out the dice values that
    // follow.
    struct Case {
        const char* what;
        std::string match;
        std::vector<std::string> turns;
        bool ok;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an honest match of one die", partida(kSeed, ok), honest(1), true, "Dados comprobados"},
        {"an honest match of two dice", partida(kSeed, ok, 2), honest(2), true, "Dados comprobados"},
        {"a die changed in the third turn (red has a piece out: no forced five)", partida(kSeed, ok),
         [&] {
             // Version 2 is reported as turn 3 and roll 0 as roll 1, since the message counts from
             // 1. The position before this turn is the one turn 1 stored, where red has a piece on
             // 5, so the forced five of version 0 no longer applies.
             auto t = honest(1);
             t.push_back(turno(2, "red", {dice(otro)}));
             return t;
         }(),
         false,
         "La tirada 1 del turno 3 no coincide: se jugó " + std::to_string(otro[0]) + " y la semilla da " +
             std::to_string(r(2, 0)[0])},
        {"a five claimed by a player with a piece out", partida(kSeed, ok),
         [&] {
             auto t = honest(1);
             // A five is claimed unless the seed really gave one, in which case a 4 is, so the die
             // is wrong for either seed value.
             t.push_back(turno(2, "red", {dice({cinco[0] == 5 ? 4 : 5})}));
             return t;
         }(),
         false, "La tirada 1 del turno 3 no coincide"},
        {"a seed that is not the committed one", partida(std::string(32, 'x'), ok), honest(1), false,
         "La semilla revelada no corresponde al compromiso de la partida"},
        {"a match still under way shows no seed", R"({"_id":"m1","state":1,"seed_hash":")" + ok + "\"}",
         honest(1), false, "La partida aún no ha revelado su semilla"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rapidjson::Document m = nimbotest::parse(c.match);
        // The turns are joined into one array text in version order; the array check below stops a
        // malformed case from passing as a failed comparison of dice.
        std::string list = "[";
        for (size_t i = 0; i < c.turns.size(); ++i) list += (i ? "," : "") + c.turns[i];
        rapidjson::Document t = nimbotest::parse(list + "]");
        ASSERT_TRUE(t.IsArray());
        lobby::Comprobacion got = lobby::comprobarDados(m, t);
        EXPECT_EQ(got.ok, c.ok);
        EXPECT_EQ(got.mensaje.substr(0, c.message.size()), c.message) << got.mensaje;
    }
}

}  // namespace

namespace onlinetest {
namespace {

TEST_F(LobbyTest, comprobar_checks_a_finished_match_and_names_the_first_changed_die) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    const std::string id = createMatch(ana, {{"red", &ana}, {"yellow", &beto}});
    // The match is read again on each pass because the server decides whose turn it is and when it
    // ends; the bound keeps a match that never finishes from hanging the test. A fatal assertion
    // inside jugarTurno only leaves that helper, hence the check after it.
    for (int i = 0; i < 3000; ++i) {
        rapidjson::Document m = nimbotest::parse(partidaJson(id));
        if (qjson::lenientInt(m, "state").value_or(0) == lobby::kEstadoTerminada) break;
        jugarTurno(std::string(m["turn"].GetString()) == "red" ? ana : beto, id, 1);
        if (HasFatalFailure()) return;
    }
    rapidjson::Document fin = nimbotest::parse(partidaJson(id));
    ASSERT_EQ(qjson::lenientInt(fin, "state").value_or(0), lobby::kEstadoTerminada);
    ASSERT_TRUE(lobby::tieneDadosJustos(fin));

    // In a finished match turn stays on the winner, and both records below are checked against it.
    const bool anaGana = std::string(fin["turn"].GetString()) == "red";

    PartidasScene* lobby = nullptr;
    // The size 960x640 comes last because the steps after the loop go on with that lobby and its
    // open detail panel. Each earlier game is stopped before the next starts; on the first pass
    // there is none.
    for (auto [w, h] : {std::pair{480.0f, 320.0f}, std::pair{1136.0f, 640.0f}, std::pair{2048.0f, 1536.0f},
                        std::pair{960.0f, 640.0f}}) {
        const std::string size = std::to_string(int(w)) + "x" + std::to_string(int(h));
        SCOPED_TRACE(size);
        if (lobby) stopGame();
        lobby = entrar(ana, w, h);
        ASSERT_NE(lobby, nullptr);
        // Her record, as the service counted it.
        tap(lobby->perfil().getProfileImage());
        run(0.5f);
        ASSERT_EQ(lobby->getOpenPanel(), "Profile");
        const std::string record = text(lobby->perfil().getProfileLabel("profileStatsLabel"));
        EXPECT_NE(record.find(std::string("Partidas: 1 jugadas, ") + (anaGana ? "1" : "0") + " ganadas"),
                  std::string::npos)
            << record;
        EXPECT_NE(record.find("tus dados: "), std::string::npos) << record;
        EXPECT_EQ(layoutcheck::buttonFaults(lobby), "");
        screenshot("lobby-profile-record-" + size + ".png");
        lobby->onCloseDetailPressed(nullptr);
        run(0.5f);

        tap(filaArriba(lobby, 0));
        run(0.5f);
        ASSERT_EQ(lobby->getOpenPanel(), "Partida");
        ASSERT_TRUE(lobby->getButton("comprobarButton")->isVisible());
        EXPECT_EQ(layoutcheck::buttonFaults(lobby), "");
        screenshot("lobby-detail-dados-justos-" + size + ".png");
        // The panel is closed at every size but the last, where the button pressed after the loop
        // must still be showing.
        if (w != 960.0f) {
            lobby->onCloseDetailPressed(nullptr);
            run(0.5f);
        }
    }
    tap(lobby->getButton("comprobarButton"));
    std::string dicho = waitForAlert();
    // Only the first line is compared, as the message may carry more below it.
    EXPECT_EQ(dicho.substr(0, dicho.find('\n')), "Dados comprobados") << dicho;
    answerAlert();
    esperar(lobby);

    // One die of a stored turn changed (not a forced five, not a count): that roll is named.
    std::string cambiado;
    // The die is changed straight in the store, past the server's own turn handling, while the
    // lobby stays open. The callback's false means no change was made, and the Committed check
    // below then fails the test.
    auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
        qserver::QueryNode q;
        q.kind = qserver::QueryNode::Kind::Leaf;
        q.condition.path.segments = {"game"};
        q.condition.op = qserver::QueryOp::Eq;
        q.condition.value = qserver::Scalar::ofText(id);
        qserver::FindSpec spec;
        spec.query = &q;
        auto found = tx.findDocuments("Turnos", spec);
        if (!found) return false;
        for (const auto& json : *found) {
            rapidjson::Document t = nimbotest::parse(json);
            const int64_t v = qjson::lenientInt(t, "version").value_or(0);
            // Early turns, turns without rolls and dice showing 5 are passed over, because a
            // forced five need not match the seed and changing one could prove nothing.
            if (v < 10 || !t.HasMember("tiradas") || t["tiradas"].Empty()) continue;
            rapidjson::Value& d = t["tiradas"][0]["dice"][0];
            if (d.GetInt() == 5) continue;
            d.SetInt(d.GetInt() % 6 + 1);
            // The expected message is built from the turn actually altered, version 12 being named
            // as turn 13. Returning after one replacement leaves a single wrong die, so there is
            // no doubt which roll must be named.
            cambiado = "La tirada 1 del turno " + std::to_string(v + 1) + " no coincide";
            return tx.replaceDocument("Turnos", qjson::lenientText(t, "_id").value_or(""),
                                      qjson::toJson(t)) == qserver::StoreCode::Ok;
        }
        return false;
    });
    ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    // The same open panel is asked again, so the check has to work from the turns as they are
    // stored now and not repeat its earlier answer.
    tap(lobby->getButton("comprobarButton"));
    dicho = waitForAlert();
    EXPECT_EQ(dicho.substr(0, cambiado.size()), cambiado) << dicho;
    answerAlert();
    esperar(lobby);
    lobby->onCloseDetailPressed(nullptr);
    run(0.5f);

    // On a new match's screen Beto's detail shows his record, read from his profile.
    createMatch(ana, {{"red", &ana}, {"yellow", &beto}});
    // The lobby has not yet listed the match just created, so it is reloaded before the top row is
    // tapped.
    tap(lobby->getButton("reloadPartidasButton"));
    esperar(lobby);
    tap(filaArriba(lobby, 0));
    TableroScene* m = tablero();
    ASSERT_NE(m, nullptr);
    m->onPerfilYellowPressed();
    // The record appears only once it has been read, so the label's visibility is awaited before
    // its text is taken.
    ASSERT_TRUE(runUntil([&] { return m->getProfileDetailStats()->isVisible(); })) << alertText();
    const std::string suyo = text(m->getProfileDetailStats());
    // One match with two players has one winner, so Beto's count of wins is the reverse of Ana's.
    EXPECT_NE(suyo.find(std::string("Su récord. Partidas: 1 jugadas, ") + (anaGana ? "0" : "1") + " ganadas"),
              std::string::npos)
        << suyo;
    EXPECT_NE(suyo.find("sus dados: "), std::string::npos) << suyo;
    screenshot("match-profile-record-960x640.png");
    stopGame();
}

}  // namespace
}  // namespace onlinetest
