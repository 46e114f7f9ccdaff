// Online matches on the real match screen against a real quindal-server: two players play a match to
// its end turn by turn through the screen's own buttons, each told by push when it is their turn,
// replaying the other's last moves and chatting; and the failure paths that matter — a turn refused
// for a stale version, a resignation, an answer arriving while the screen leaves, a stopped server.
// Screenshots are left in <build>/online-screens/ to be looked at.
#include <rapidjson/document.h>

#include <thread>

#include <chrono>
#include "engine/main_queue.h"
#include "game/economy.h"
#include "lobby/partidas_scene.h"
#include "nimbo_sdk.h"
#include "online_match_fixture.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/ajustes.h"
#include "shell/aviso.h"
#include "shell/insignia.h"
#include "shell/local_storage.h"
#include "support/layout_checks.h"
#include "support/turn_builder.h"

namespace onlinematch {
namespace {

// A two-player match of one die ends well before this many turns; more means it is stuck.
constexpr int kMaxTurnos = 800;
// Turns on which the player to move sends a chat message first.
constexpr int kTurnosConChat = 4;
// Every this many turns the player replays the other's last moves before playing.
constexpr int kCadaReplay = 3;

const char* const kEnviado = "¡Turno enviado!";
const char* const kErrorTurno = "Se ha producido un error enviando el turno";
const char* const kErrorDados = "Se ha producido un error tirando los dados";

// After a six the turn asks the server for another roll, which a match that moved on refuses too.
bool esRechazo(const std::string& mensaje) {
    return mensaje == kErrorTurno || mensaje == kErrorDados;
}

std::string colorDe(const rapidjson::Value& partida) {
    return qjson::lenientText(partida, "turn").value_or("");
}

// A label of the end panel, "" when it is not shown.
std::string textoFin(TableroScene* m, const char* name) {
    auto* l = dynamic_cast<engine::Label*>(m->getFinPanel()->getChildByName(name));
    return l && l->isVisible() ? l->getString() : "";
}

// The places on the end panel, top first: "1. ana", "2. bea".
std::vector<std::string> puestosFin(TableroScene* m) {
    std::vector<std::string> out;
    engine::Node* rows = m->getFinPanel()->getChildByName("puestos");
    for (int i = 1; rows; ++i) {
        auto* l = dynamic_cast<engine::Label*>(rows->getChildByName("nombre" + std::to_string(i)));
        if (!l) break;
        out.push_back(l->getString());
    }
    return out;
}

long long perfil(nimbotest::NimboTestClient& api, const Cliente& c, const char* key) {
    nimbotest::Answer me = api.get("/account/me", "", c.player.token);
    rapidjson::Document d;
    qjson::parse(me.body, &d);
    return d.IsObject() && d.HasMember("profile") ? qjson::lenientInt(d["profile"], key).value_or(0) : -1;
}

class OnlineMatch : public OnlineMatchTest {
protected:
    // Opens the player's screen and waits until it is their turn there (told by push when the
    // document they fetched last is older). Null when it never becomes their turn.
    TableroScene* esperaSuTurno(Cliente& c, const std::string& color, bool* bocadillo = nullptr,
                                const std::string& otroColor = "") {
        const bool viejo = colorDe(c.partida) != color;
        const long long version = qjson::lenientInt(c.partida, "version").value_or(0);
        TableroScene* m = abre(c);
        if (!m) return nullptr;
        escuchaPush(c);
        const bool llega = espera([&] {
            if (bocadillo && !otroColor.empty() && m->getTablero()) {
                engine::Node* b =
                    otroColor == "red" ? m->getTablero()->getChatRed() : m->getTablero()->getChatYellow();
                if (b && b->isVisible()) *bocadillo = true;
            }
            return m->getTirarDadoButton()->isEnabled() && ociosa(m);
        });
        if (!llega) {
            ADD_FAILURE() << c.nombre << ": it never became their turn";
            return nullptr;
        }
        if (viejo) {
            EXPECT_GT(qjson::lenientInt(m->getPartida(), "version").value_or(0), version)
                << c.nombre << ": the push did not bring the new document";
        }
        return m;
    }

    // A whole turn of the player, and their device then fetches the match as the lobby would.
    void turnoCompleto(Cliente& c, const std::string& color, const std::string& id) {
        TableroScene* m = esperaSuTurno(c, color);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(juegaTurno(m));
        c.partida = partidaEnServidor(c, id);
    }

    // Plays through the screen's buttons until an alert other than the turn's acknowledgement shows;
    // its text, or "" when none came.
    std::string juegaHastaMensaje(TableroScene* m) {
        for (int f = 0; f < 20000; ++f) {
            frame();
            if (CoverLayer* a = alerta(m)) return textoAlerta(a);
            if (m->getChildByTag(kBlockCoverTag) || m->getLoading()->isVisible()) continue;
            if (m->getTirarDadoButton()->isEnabled()) {
                tap(m->getTirarDadoButton());
            } else if (m->getMoverFichaButton()->isEnabled()) {
                tap(m->getMoverFichaButton());
            }
        }
        return "";
    }

    // A tap on a button of the extra block, shown first with "+" when it is folded away.
    void pulsaExtra(TableroScene* m, engine::Node* button) {
        if (!button->getParent()->isVisible()) {
            tap(m->getMasBotonesButton());
            run(0.3f);
        }
        tap(button);
    }

    // Sends a chat message through the panel: open, type, send, close.
    void enviaChat(TableroScene* m, const std::string& texto) {
        const size_t antes = m->getChatPartida().mensajes().size();
        tap(m->getChatButton());
        run(0.5f);
        ASSERT_EQ(m->getPanelAbierto(), "Chat");
        tap(m->getChatPartida().campoTexto());
        m->getChatPartida().campoTexto()->insertText(texto);
        tap(m->getSendButton());
        // A reload asked for before the send (a push's, say) may land first and grow the list too.
        ASSERT_TRUE(espera([&] {
            return m->getChatPartida().mensajes().size() > antes &&
                   m->getChatPartida().mensajes().back().texto == texto;
        })) << "the message was not stored";
        EXPECT_EQ(m->getChatPartida().mensajes().back().texto, texto);
        EXPECT_EQ(m->getChatPartida().campoTexto()->getText(), "");
        m->onCloseChatPressed(nullptr);
        run(0.5f);
    }
};

TEST_F(OnlineMatch, two_players_finish_a_match_told_by_push_replaying_and_chatting) {
    ASSERT_NO_FATAL_FAILURE(startGame(960, 640));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    // Ten coins each: a pot of twenty.
    const std::string id = creaPartida({{"red", ana.get()}, {"yellow", bea.get()}}, 1, 20);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(colorDe(ana->partida), "red");

    // Bea opens the match first: it is Ana's turn, so Bea only watches.
    {
        TableroScene* m = abre(*bea);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->getTirarDadoButton()->isEnabled());
        EXPECT_EQ(m->getTurnoLabel()->getString(), "ana");
        EXPECT_EQ(m->getMyColor(), "yellow");
        EXPECT_TRUE(m->getAbandonarButton()->isVisible());
        screenshot("their-turn-480x320.png");
    }

    int turnos = 0;
    int replays = 0;
    int chats = 0;
    bool bocadilloVisto = false;
    bool capturaVista = false;
    Cliente* ganador = nullptr;
    while (!ganador && turnos < kMaxTurnos) {
        rapidjson::Document server = partidaEnServidor(*ana, id);
        const std::string color = colorDe(server);
        Cliente& x = color == "red" ? *ana : *bea;
        const std::string otro = color == "red" ? "yellow" : "red";
        TableroScene* m = esperaSuTurno(x, color, &bocadilloVisto, otro);
        ASSERT_NE(m, nullptr) << "turn " << turnos;
        EXPECT_EQ(m->getMyColor(), color);
        EXPECT_FALSE(m->getReloadButton()->isVisible());

        if (m->getUltimoTurnoButton()->isVisible() && (replays == 0 || turnos % kCadaReplay == 0)) {
            pulsaExtra(m, m->getUltimoTurnoButton());
            ASSERT_TRUE(m->getRepeticion().animando());
            EXPECT_FALSE(m->getUltimoTurnoButton()->isVisible());
            // Input is blocked while it runs: the roll button does nothing.
            tap(m->getTirarDadoButton());
            EXPECT_TRUE(m->getDadosDisponibles().empty());
            if (replays == 0) {
                ASSERT_TRUE(espera([&] { return m->getRepeticion().pasoActual() >= 1; }));
                run(0.3f);
                screenshot("replay-480x320.png");
            }
            ASSERT_TRUE(espera([&] { return !m->getRepeticion().animando() && ociosa(m); }))
                << "the replay did not end";
            EXPECT_EQ(fotosFueraDeSuSitio(m->getGame()), "") << "after the replay";
            EXPECT_TRUE(m->getUltimoTurnoButton()->isVisible());
            ++replays;
        }
        if (chats < kTurnosConChat) {
            ASSERT_NO_FATAL_FAILURE(enviaChat(m, "hola " + std::to_string(chats) + " de " + x.nombre + " ñ"));
            ++chats;
            if (chats == 3) {
                tap(m->getChatButton());
                run(0.6f);
                screenshot("chat-480x320.png");
                m->onCloseChatPressed(nullptr);
                run(0.5f);
            }
        }
        if (turnos == 1) screenshot("your-turn-480x320.png");

        ASSERT_TRUE(juegaTurno(m)) << "turn " << turnos;
        ++turnos;
        if (logged("onMatarAnimationComplete")) capturaVista = true;
        if (m->getPanelAbierto() == "Fin") {
            ganador = &x;
            break;
        }
        EXPECT_EQ(comparaConServidor(m, x), "") << "after turn " << turnos;
        EXPECT_TRUE(m->getReloadButton()->isVisible());
        EXPECT_FALSE(m->getTurnoMioAlCargar());
        x.partida = partidaEnServidor(x, id);
    }
    ASSERT_NE(ganador, nullptr) << "no winner after " << turnos << " turns";
    rapidjson::Document final = partidaEnServidor(*ana, id);
    EXPECT_EQ(qjson::lenientInt(final, "state").value_or(0), quindal::Quindal::config().estadoTerminada);
    EXPECT_GT(replays, 0);
    EXPECT_TRUE(bocadilloVisto) << "no chat bubble of the other player showed";
    (void)capturaVista;
    screenshot("end-winner-480x320.png");
    {
        TableroScene* w = screen<TableroScene>();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(textoFin(w, "ganadorLabel"), "Has ganado");
        EXPECT_EQ(textoFin(w, "comoFinLabel"), "Tus cuatro fichas llegaron a la meta");
        EXPECT_EQ(textoFin(w, "premioFinLabel"), "+20 monedas · +5 de experiencia");
        EXPECT_EQ(puestosFin(w).at(0), "1. " + ganador->nombre);
        EXPECT_EQ(w->getTurnoLabel()->getString(), "Partida\nfinalizada") << "the side still names a player";
    }

    // The other player is told the match ended and opens onto the end panel.
    Cliente& perdedor = ganador == ana.get() ? *bea : *ana;
    TableroScene* m = abre(perdedor);
    ASSERT_NE(m, nullptr);
    escuchaPush(perdedor);
    ASSERT_TRUE(espera([&] { return m->getPanelAbierto() == "Fin"; })) << "no end panel for the other player";
    EXPECT_EQ(m->getTurnoLabel()->getString(), "Partida\nfinalizada");
    EXPECT_EQ(textoFin(m, "ganadorLabel"), "Has perdido");
    EXPECT_EQ(textoFin(m, "comoFinLabel"), ganador->nombre + " llevó sus cuatro fichas a la meta");
    EXPECT_EQ(textoFin(m, "premioFinLabel"), "-10 monedas");
    EXPECT_EQ(puestosFin(m), (std::vector<std::string>{"1. " + ganador->nombre, "2. " + perdedor.nombre}));
    EXPECT_FALSE(m->getAbandonarButton()->isVisible());
    EXPECT_FALSE(m->getTirarDadoButton()->isEnabled());
    run(1.0f);
    screenshot("finalizada-480x320.png");
    EXPECT_GE(m->getChatPartida().mensajes().size(), static_cast<size_t>(kTurnosConChat));
}

TEST_F(OnlineMatch, a_reopened_match_rolls_the_same_and_a_stale_turn_leads_back_with_the_message) {
    ASSERT_NO_FATAL_FAILURE(startGame(960, 640));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> carla = nuevoCliente("carla");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    const std::string id = creaPartida({{"red", ana.get()}, {"green", carla.get()}, {"yellow", bea.get()}});
    // Green moves first, then yellow, then Ana: a round, so Ana's next roll is not her forced five.
    for (int ronda = 0; ronda < 2; ++ronda) {
        ASSERT_NO_FATAL_FAILURE(turnoCompleto(*carla, "green", id));
        ASSERT_NO_FATAL_FAILURE(turnoCompleto(*bea, "yellow", id));
        if (ronda == 0) {
            ASSERT_NO_FATAL_FAILURE(turnoCompleto(*ana, "red", id));
        }
    }

    // Ana rolls, then leaves before her turn is sent.
    TableroScene* m = esperaSuTurno(*ana, "red");
    ASSERT_NE(m, nullptr);
    rapidjson::Document visto;
    visto.CopyFrom(m->getPartida(), visto.GetAllocator());
    tap(m->getTirarDadoButton());
    ASSERT_TRUE(espera([&] { return !m->getDadosDisponibles().empty(); }));
    const int dado = m->getDadosDisponibles().front();
    EXPECT_EQ(sys::LocalStorage::sharedInstance()->getItem("dado0-" + id), std::to_string(dado));
    ASSERT_TRUE(espera([&] { return ociosa(m); }));
    tap(m->getExitButton());
    ASSERT_TRUE(espera([&] { return screen<PartidasScene>() != nullptr; })) << "not back in the lobby";

    // Opened again: the same die.
    ana->partida.CopyFrom(visto, ana->partida.GetAllocator());
    m = abre(*ana);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->getTirarDadoButton()->isEnabled());
    tap(m->getTirarDadoButton());
    ASSERT_TRUE(espera([&] { return !m->getDadosDisponibles().empty(); }));
    EXPECT_EQ(m->getDadosDisponibles().front(), dado);

    // Meanwhile Carla leaves the match on her device: the match moves on to a new version.
    rapidjson::Document server = partidaEnServidor(*ana, id);
    const std::string abandono =
        nimbotest::resignationDocument(id, qjson::lenientInt(server, "version").value_or(0), "green",
                                       qjson::lenientText(server, "data").value_or(""));
    ASSERT_EQ(api().post("/data/Turnos/create", abandono, carla->player.token).status, 200);

    // This device's turn, made on the version it loaded, is refused (or, after a six, its next roll):
    // the message, then the lobby; the dice stay.
    EXPECT_PRED1(esRechazo, juegaHastaMensaje(m));
    pulsaAlerta(alerta(m), 0);
    ASSERT_TRUE(espera([&] { return screen<PartidasScene>() != nullptr; })) << "not back in the lobby";
    EXPECT_EQ(sys::LocalStorage::sharedInstance()->getItem("dado0-" + id), std::to_string(dado));
}

// A player who leaves after a six and its move, once the next roll was dealt, and opens the match
// again goes on where the turn stood: the position reached, the dice dealt there, and the turn is
// accepted.
TEST_F(OnlineMatch, a_match_reopened_after_a_six_goes_on_where_the_turn_stood) {
    constexpr int kMaxTurnos = 150;
    ASSERT_NO_FATAL_FAILURE(startGame(960, 640));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    const std::string id = creaPartida({{"red", ana.get()}, {"yellow", bea.get()}});
    // The state text without its "estado", which the screen keeps its own.
    auto sinEstado = [](const std::string& s) { return s.substr(std::min(s.find("\"turno\""), s.size())); };
    for (int turnos = 0; turnos < kMaxTurnos; ++turnos) {
        const std::string color = colorDe(partidaEnServidor(*ana, id));
        Cliente& x = color == "red" ? *ana : *bea;
        TableroScene* m = esperaSuTurno(x, color);
        ASSERT_NE(m, nullptr);
        rapidjson::Document visto;
        visto.CopyFrom(m->getPartida(), visto.GetAllocator());
        tap(m->getTirarDadoButton());
        auto ofrece = [&] {
            return ociosa(m) && !m->isAnimando() &&
                   (m->getMoverFichaButton()->isEnabled() || m->getTirarDadoButton()->isEnabled());
        };
        ASSERT_TRUE(espera([&] { return !m->getDadosDisponibles().empty() && ofrece(); }));
        const bool seis = m->getDadosDisponibles().front() == 6 && m->getMoverFichaButton()->isEnabled();
        if (!seis) {
            ASSERT_TRUE(juegaTurno(m)) << "turn " << turnos;
            x.partida = partidaEnServidor(x, id);
            continue;
        }
        // The move, and any count it earns, up to the roll the six gives.
        ASSERT_TRUE(espera([&] {
            if (ofrece() && m->getMoverFichaButton()->isEnabled()) tap(m->getMoverFichaButton());
            return ofrece() && m->getTirarDadoButton()->isEnabled();
        }));
        const std::string antes = m->getGame()->toString();
        tap(m->getTirarDadoButton());
        ASSERT_TRUE(espera([&] { return !m->getDadosDisponibles().empty() && ofrece(); }));
        const std::vector<int> segundo = m->getDadosDisponibles();
        tap(m->getExitButton());
        ASSERT_TRUE(espera([&] { return screen<PartidasScene>() != nullptr; })) << "not back in the lobby";

        x.partida.CopyFrom(visto, x.partida.GetAllocator());
        m = abre(x);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(espera([&] { return m->getTirarDadoButton()->isEnabled() && ociosa(m); }));
        tap(m->getTirarDadoButton());
        ASSERT_TRUE(espera([&] { return !m->getDadosDisponibles().empty() && ofrece(); }));
        EXPECT_EQ(alerta(m), nullptr) << "the reopened turn was refused";
        EXPECT_TRUE(logged("the turn resumes at roll 1"));
        EXPECT_EQ(m->getDadosDisponibles(), segundo) << "the dice dealt where the turn stood";
        EXPECT_EQ(sinEstado(m->getGame()->toString()), sinEstado(antes)) << "the position the turn reached";
        EXPECT_EQ(fotosFueraDeSuSitio(m->getGame()), "");
        ASSERT_TRUE(juegaTurno(m)) << "the resumed turn";
        if (m->getPanelAbierto() != "Fin") {
            EXPECT_EQ(comparaConServidor(m, x), "");
        }
        return;
    }
    ADD_FAILURE() << "nobody rolled a six with a piece to move in " << kMaxTurnos << " turns";
}

TEST_F(OnlineMatch, a_resignation_ends_a_two_player_match_for_the_other_player) {
    ASSERT_NO_FATAL_FAILURE(startGame(1024, 768));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    const std::string id = creaPartida({{"red", ana.get()}, {"yellow", bea.get()}}, 1, 20);
    // Under each name what that player has put into the pot: Ana her stake, Bea nothing before her
    // first turn.
    auto apuestaEn = [](TableroScene* m, const char* color) {
        engine::Node* h = m->getTablero()->getPerfilAvatars().at(color);
        auto* l = h ? dynamic_cast<engine::Label*>(h->getChildByName("apuesta")) : nullptr;
        return l ? l->getString() : std::string();
    };
    {
        TableroScene* m = abre(*bea);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(apuestaEn(m, "red"), "10 monedas");
        EXPECT_EQ(apuestaEn(m, "yellow"), "");
        screenshot("their-turn-ipad.png");
    }
    // Enough turns of their own for the match to pay, so that Bea's leaving costs her.
    for (int ronda = 0; ronda < qserver::game::kOwnTurnsToPay; ++ronda) {
        ASSERT_NO_FATAL_FAILURE(turnoCompleto(*ana, "red", id));
        ASSERT_NO_FATAL_FAILURE(turnoCompleto(*bea, "yellow", id));
    }
    // Ana plays again and replays Bea's turn half-way for the screenshot.
    {
        TableroScene* m = esperaSuTurno(*ana, "red");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(apuestaEn(m, "yellow"), "10 monedas") << "Bea staked with her first turn";
        // A message of Bea's from her other device: a badge on the chat button and a short notice.
        const rapidjson::Document chat =
            online::documentoChat(qjson::lenientInt(m->getPartida(), "version").value_or(0), "", id, "yellow",
                                  "una partida larga de verdad, con muchas palabras que no caben en el aviso",
                                  {{"red", ana->player.uid, "ana"}, {"yellow", bea->player.uid, "bea"}});
        ASSERT_EQ(api().post("/data/Chats/create", qjson::toJson(chat), bea->player.token).status, 200);
        ASSERT_TRUE(espera([&] { return m->getChatPartida().sinLeer() == 1; })) << "no unread count";
        EXPECT_EQ(velmorix::insigniaDe(m->getChatButton()), 1);
        ASSERT_NE(velmorix::Aviso::actual(), nullptr);
        const std::string aviso = velmorix::Aviso::actual()->getTexto();
        EXPECT_EQ(aviso.rfind("bea: una partida larga", 0), 0u) << aviso;
        EXPECT_LE(aviso.size(), velmorix::kMaxCaracteresAviso + std::string("…").size());
        run(0.5f);
        screenshot("chat-aviso-ipad.png");
        ASSERT_TRUE(espera([&] { return ociosa(m); }));
        ASSERT_NO_FATAL_FAILURE(enviaChat(m, "¿juegas?"));
        EXPECT_EQ(m->getChatPartida().sinLeer(), 0) << "opening the chat reads the messages";
        EXPECT_EQ(velmorix::insigniaDe(m->getChatButton()), 0);
        screenshot("your-turn-ipad.png");
        ASSERT_TRUE(m->getUltimoTurnoButton()->isVisible());
        pulsaExtra(m, m->getUltimoTurnoButton());
        ASSERT_TRUE(espera([&] { return m->getRepeticion().pasoActual() >= 1; }));
        run(0.3f);
        screenshot("replay-ipad.png");
        ASSERT_TRUE(espera([&] { return !m->getRepeticion().animando() && ociosa(m); }));
        ASSERT_TRUE(juegaTurno(m));
        ana->partida = partidaEnServidor(*ana, id);
    }
    // Bea chats and then leaves the match.
    TableroScene* m = esperaSuTurno(*bea, "yellow");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->getChatPartida().tablaMiniChat(), nullptr) << "a tablet has room for the mini chat";
    ASSERT_NO_FATAL_FAILURE(enviaChat(m, "no, lo dejo"));
    ASSERT_NO_FATAL_FAILURE(enviaChat(m, "adiós"));
    ASSERT_EQ(m->getChatPartida().mensajes().size(), 4u);
    EXPECT_EQ(m->getChatPartida().mensajes()[1].texto, "¿juegas?");
    tap(m->getChatButton());
    run(0.6f);
    screenshot("chat-ipad.png");
    m->onCloseChatPressed(nullptr);
    run(0.5f);
    pulsaExtra(m, m->getAbandonarButton());
    CoverLayer* pregunta = nullptr;
    ASSERT_TRUE(espera([&] { return (pregunta = alerta(m)) != nullptr; }));
    EXPECT_EQ(textoAlerta(pregunta), "Si abandonas perderás esta partida.\n¿Quieres continuar?");
    const long long xpAntes = perfil(api(), *ana, "xp");
    const long long monedasAntes = perfil(api(), *ana, "coins");
    pulsaAlerta(pregunta, 0);
    // Bea is told on the end panel what her leaving cost her.
    ASSERT_TRUE(espera([&] { return m->getPanelAbierto() == "Fin" && ociosa(m); })) << "no end panel for Bea";
    EXPECT_EQ(textoFin(m, "ganadorLabel"), "Has perdido");
    EXPECT_EQ(textoFin(m, "comoFinLabel"), "Has abandonado la partida");
    EXPECT_EQ(textoFin(m, "premioFinLabel"), "-10 monedas");
    EXPECT_EQ(puestosFin(m), (std::vector<std::string>{"1. ana", "2. bea"}));
    run(1.0f);
    screenshot("fin-abandono-perdedor-ipad.png");
    rapidjson::Document final = partidaEnServidor(*ana, id);
    EXPECT_EQ(qjson::lenientInt(final, "state").value_or(0), quindal::Quindal::config().estadoTerminada);
    EXPECT_EQ(colorDe(final), "red");
    // A win by resignation after a played match earns the win's experience and the pot.
    EXPECT_EQ(perfil(api(), *ana, "xp"), xpAntes + quindal::Quindal::config().xpGanar);
    EXPECT_EQ(perfil(api(), *ana, "coins"), monedasAntes + 20);

    // Ana is told and sees the match over.
    m = abre(*ana);
    ASSERT_NE(m, nullptr);
    escuchaPush(*ana);
    ASSERT_TRUE(espera([&] { return m->getPanelAbierto() == "Fin"; }))
        << "no end panel after the resignation";
    EXPECT_EQ(m->getTurnoLabel()->getString(), "Partida\nfinalizada");
    EXPECT_EQ(textoFin(m, "ganadorLabel"), "Has ganado");
    EXPECT_EQ(textoFin(m, "comoFinLabel"), "bea ha abandonado la partida");
    EXPECT_EQ(textoFin(m, "premioFinLabel"), "+20 monedas · +5 de experiencia");
    run(1.0f);
    screenshot("finalizada-ipad.png");

    // Opened later from the lobby, a finished match shows its state without the end panel.
    ana->partida = partidaEnServidor(*ana, id);
    m = abre(*ana);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getTurnoLabel()->getString(), "Partida\nfinalizada");
    EXPECT_NE(m->getPanelAbierto(), "Fin");

    // "Revancha": the lobby makes a new match of the same players and stake; Ana moves first in it.
    m = abre(*ana);
    ASSERT_NE(m, nullptr);
    escuchaPush(*ana);
    m->finPartida();
    run(1.0f);
    auto* revancha =
        dynamic_cast<engine::ControlButton*>(m->getFinPanel()->getChildByName("jugarOtraVezButton"));
    ASSERT_NE(revancha, nullptr);
    ASSERT_TRUE(revancha->isVisible());
    EXPECT_EQ(revancha->getTitleForState(engine::ControlState::Normal), "Revancha");
    tap(revancha);
    TableroScene* nueva = nullptr;
    ASSERT_TRUE(espera([&] {
        nueva = screen<TableroScene>();
        return nueva && nueva != m && nueva->getGame() && ociosa(nueva);
    })) << "no new match after the rematch";
    const std::string nuevoId = qjson::lenientText(nueva->getPartida(), "_id").value_or("");
    EXPECT_NE(nuevoId, id);
    rapidjson::Document otra = partidaEnServidor(*ana, nuevoId);
    EXPECT_EQ(qjson::lenientText(otra["yellow"], "uid"), bea->player.uid);
    EXPECT_EQ(qjson::lenientInt(otra["preferences"], "reward").value_or(0), 20);
}

TEST_F(OnlineMatch, a_match_left_before_it_was_played_tells_both_players_the_stakes_go_back) {
    ASSERT_NO_FATAL_FAILURE(startGame(960, 640));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    const long long monedasAna = perfil(api(), *ana, "coins");
    const long long monedasBea = perfil(api(), *bea, "coins");
    const std::string id = creaPartida({{"red", ana.get()}, {"yellow", bea.get()}}, 1, 20);
    // Ana leaves on her first turn: the match ends unplayed.
    TableroScene* m = esperaSuTurno(*ana, "red");
    ASSERT_NE(m, nullptr);
    pulsaExtra(m, m->getAbandonarButton());
    CoverLayer* pregunta = nullptr;
    ASSERT_TRUE(espera([&] { return (pregunta = alerta(m)) != nullptr; }));
    pulsaAlerta(pregunta, 0);
    ASSERT_TRUE(espera([&] { return m->getPanelAbierto() == "Fin" && ociosa(m); })) << "no end panel for Ana";
    const char* const kDevueltas = "Partida sin jugar: se devuelven las apuestas";
    EXPECT_EQ(textoFin(m, "ganadorLabel"), "Has perdido");
    EXPECT_EQ(textoFin(m, "premioFinLabel"), kDevueltas);
    run(1.0f);
    screenshot("fin-sin-jugar-480x320.png");
    rapidjson::Document final = partidaEnServidor(*ana, id);
    ASSERT_TRUE(final.HasMember("result"));
    EXPECT_FALSE(final["result"]["paid"].GetBool());

    // Bea, on the document she fetched before, is told the match ended.
    m = abre(*bea);
    ASSERT_NE(m, nullptr);
    escuchaPush(*bea);
    ASSERT_TRUE(espera([&] { return m->getPanelAbierto() == "Fin"; })) << "no end panel for Bea";
    EXPECT_EQ(textoFin(m, "ganadorLabel"), "Has ganado");
    EXPECT_EQ(textoFin(m, "premioFinLabel"), kDevueltas) << "not \"+0 monedas\"";
    EXPECT_EQ(perfil(api(), *ana, "coins"), monedasAna) << "the creator's stake goes back";
    EXPECT_EQ(perfil(api(), *bea, "coins"), monedasBea);
}

// The end panel and a notice at the sizes players have, left in <build>/online-screens/ to be looked at.
TEST_F(OnlineMatch, the_end_panel_and_the_notices_are_drawn_at_every_screen_size) {
    const struct {
        const char* nombre;
        float w, h;
    } tamanos[] = {{"960x640", 960, 640}, {"1136x640", 1136, 640}, {"2048x1536", 2048, 1536}};
    for (const auto& t : tamanos) {
        SCOPED_TRACE(t.nombre);
        ASSERT_NO_FATAL_FAILURE(startGame(t.w, t.h));
        std::unique_ptr<Cliente> ana = nuevoCliente(std::string("ana-") + t.nombre);
        std::unique_ptr<Cliente> bea = nuevoCliente(std::string("bea-") + t.nombre);
        const std::string id = creaPartida({{"red", ana.get()}, {"yellow", bea.get()}}, 1, 20);
        ASSERT_NO_FATAL_FAILURE(turnoCompleto(*ana, "red", id));
        TableroScene* m = esperaSuTurno(*bea, "yellow");
        ASSERT_NE(m, nullptr);
        velmorix::Aviso::mostrar(std::string("ana-") + t.nombre + " ha jugado su turno. ¡Te toca tirar!");
        run(0.5f);
        screenshot(std::string("aviso-") + t.nombre + ".png");
        pulsaExtra(m, m->getAbandonarButton());
        CoverLayer* pregunta = nullptr;
        ASSERT_TRUE(espera([&] { return (pregunta = alerta(m)) != nullptr; }));
        pulsaAlerta(pregunta, 0);
        ASSERT_TRUE(espera([&] { return m->getPanelAbierto() == "Fin" && ociosa(m); }));
        EXPECT_EQ(textoFin(m, "ganadorLabel"), "Has perdido");
        auto* salir = dynamic_cast<engine::ControlButton*>(m->getFinPanel()->getChildByName("menuFinButton"));
        ASSERT_NE(salir, nullptr);
        EXPECT_EQ(salir->getCurrentTitle(), "Mis partidas");
        run(1.0f);
        screenshot(std::string("fin-perdedor-") + t.nombre + ".png");
        TearDown();
        SetUp();
    }
}

TEST_F(OnlineMatch, an_answer_arriving_after_the_screen_began_to_leave_changes_nothing) {
    ASSERT_NO_FATAL_FAILURE(startGame(960, 640));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    creaPartida({{"red", ana.get()}, {"yellow", bea.get()}});
    TableroScene* m = abre(*bea);
    ASSERT_NE(m, nullptr);
    quindal::Game* antes = m->getGame();

    // The reload's answer is held on its way while the player leaves.
    Retenedor retenedor(serverPort());
    NimboSDK::initialize(kApiKey, kSecret, retenedor.url(), "v1");
    // Back is pressed before the loading indicator covers the screen.
    tap(m->getReloadButton());
    tap(m->getExitButton());
    frame();
    ASSERT_TRUE(m->isCerrando());
    ASSERT_TRUE(espera([&] { return retenedor.retenidas() == 1; }));
    const int respuestas = static_cast<int>(contar("[Api Response] - 200"));
    const int cargas = static_cast<int>(contar("Loading game data"));
    retenedor.suelta();
    // The screen fades out for a second: the answer lands on it meanwhile. The clock moves on only
    // when the answer (or other work) is waiting for the main thread, so a slow machine cannot let
    // the fade end first.
    bool llegada = false;
    int fotogramas = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!llegada && fotogramas < 20 && std::chrono::steady_clock::now() < limite) {
        if (engine::pendingMainThreadWork() > 0) {
            frame();
            ++fotogramas;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        llegada = static_cast<int>(contar("[Api Response] - 200")) > respuestas;
    }
    ASSERT_TRUE(llegada) << "the held answer never arrived";
    // A match rebuilt from the answer would load on the next frame; the fade still has many.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(m->getGame(), antes);
    EXPECT_EQ(static_cast<int>(contar("Loading game data")), cargas) << "the leaving screen loaded the match";
    ASSERT_TRUE(espera([&] { return screen<PartidasScene>() != nullptr; })) << "not in the lobby";
}

TEST_F(OnlineMatch, a_stopped_server_gives_the_messages_and_keeps_the_typed_chat) {
    ASSERT_NO_FATAL_FAILURE(startGame(960, 640));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    creaPartida({{"red", ana.get()}, {"yellow", bea.get()}});

    // Ana has rolled when the server stops: her turn cannot go on, the message, then the lobby.
    TableroScene* m = abre(*ana);
    ASSERT_NE(m, nullptr);
    tap(m->getTirarDadoButton());
    ASSERT_TRUE(espera([&] { return !m->getDadosDisponibles().empty(); }));
    paraServidor();
    EXPECT_PRED1(esRechazo, juegaHastaMensaje(m));
    pulsaAlerta(alerta(m), 0);
    ASSERT_TRUE(espera([&] { return screen<PartidasScene>() != nullptr; })) << "not back in the lobby";

    // Bea, watching, loses nothing she typed, and a reload leaves the match as it was.
    m = abre(*bea);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->getReloadButton()->isVisible());
    tap(m->getChatButton());
    run(0.5f);
    tap(m->getChatPartida().campoTexto());
    m->getChatPartida().campoTexto()->insertText("¿sigues ahí?");
    tap(m->getSendButton());
    ASSERT_TRUE(espera([&] { return m->getChatPartida().campoTexto()->getText() == "¿sigues ahí?"; }))
        << "the typed message was lost";
    EXPECT_TRUE(m->getChatPartida().mensajes().empty());
    m->onCloseChatPressed(nullptr);
    run(0.5f);
    quindal::Game* antes = m->getGame();
    tap(m->getReloadButton());
    ASSERT_TRUE(espera([&] { return ociosa(m); })) << "the screen stays blocked after a failed reload";
    EXPECT_EQ(m->getGame(), antes);
    EXPECT_TRUE(m->getReloadButton()->isVisible());
}

TEST_F(OnlineMatch, a_quick_phrase_goes_as_a_message_and_the_typed_text_waits_in_the_field) {
    ASSERT_NO_FATAL_FAILURE(startGame(960, 640));
    std::unique_ptr<Cliente> ana = nuevoCliente("ana");
    std::unique_ptr<Cliente> bea = nuevoCliente("bea");
    const std::string id = creaPartida({{"red", ana.get()}, {"yellow", bea.get()}});

    // Bea, watching Ana's turn, has half a message typed when she taps a quick phrase.
    TableroScene* m = abre(*bea);
    ASSERT_NE(m, nullptr);
    tap(m->getChatButton());
    run(0.5f);
    ASSERT_EQ(m->getPanelAbierto(), "Chat");
    tap(m->getChatPartida().campoTexto());
    m->getChatPartida().campoTexto()->insertText("a medio escribir");
    std::function<engine::Node*(engine::Node*)> busca = [&](engine::Node* n) -> engine::Node* {
        if (n->getName() == "frasesRapidas") return n;
        for (engine::Node* c : n->getChildren())
            if (engine::Node* f = busca(c)) return f;
        return nullptr;
    };
    engine::Node* fila = busca(m);
    ASSERT_NE(fila, nullptr);
    EXPECT_EQ(layoutcheck::buttonFaults(m), "");
    screenshot("chat-quick-960x640.png");
    tap(fila->getChildByName("frase0"));
    ASSERT_TRUE(espera([&] { return !m->getChatPartida().mensajes().empty(); }));
    EXPECT_EQ(m->getChatPartida().mensajes().back().texto, "¡Hola!");
    EXPECT_EQ(m->getChatPartida().campoTexto()->getText(), "a medio escribir");
    // Stored as an ordinary message, which any game shows.
    nimbotest::Answer chats =
        api().get("/data/Chats/search", "query={'game':'" + id + "'}", bea->player.token);
    EXPECT_NE(chats.body.find(R"("text":"¡Hola!")"), std::string::npos) << chats.body;

    // Closed, reloaded and opened again: the typed text is still there.
    m->onCloseChatPressed(nullptr);
    run(0.5f);
    tap(m->getReloadButton());
    ASSERT_TRUE(espera([&] { return ociosa(m); }));
    tap(m->getChatButton());
    run(0.5f);
    EXPECT_EQ(m->getChatPartida().campoTexto()->getText(), "a medio escribir");
}

// A match whose turns must be played within a few seconds, so that the real server (which keeps real
// time) plays an absent player's turn while the test looks.
class OnlineDeadline : public OnlineMatch {
protected:
    static constexpr int kSegundosTurno = 3;
    std::string moreServerSettings() const override {
        return R"(,"friendsTurnSeconds":)" + std::to_string(kSegundosTurno) +
               R"(,"reminderPercent":0,"schedulePollMilliseconds":50)";
    }

    // One turn of the player to move sent through the API, as another device would.
    void turnoPorApi(Cliente& c, const std::string& id, nimbotest::TurnBuilder& b) {
        rapidjson::Document d = partidaEnServidor(c, id);
        nimbotest::BuiltTurn t = b.play(id, qjson::lenientText(d, "data").value_or(""),
                                        qjson::lenientInt(d, "version").value_or(0), colorDe(d),
                                        nimbotest::serverRolls(api(), c.player.token, id));
        ASSERT_EQ(api().post("/data/Turnos/create", t.body, c.player.token).status, 200);
    }
};

TEST_F(OnlineDeadline,
       the_screen_counts_the_turn_down_and_replays_a_turn_the_server_played_as_the_computers) {
    startGame(960, 640);
    auto ana = nuevoCliente("ana");
    auto ben = nuevoCliente("ben");
    const std::string id = creaPartida({{"red", ana.get()}, {"yellow", ben.get()}});
    ASSERT_FALSE(id.empty());
    nimbotest::TurnBuilder b(17);
    turnoPorApi(*ana, id, b);
    turnoPorApi(*ben, id, b);
    activa(*ben);
    sys::LocalStorage::sharedInstance()->setItem("version-" + id, "1");
    // Ana lets her deadline pass: the server plays her turn.
    rapidjson::Document d;
    for (int i = 0; i < 200; ++i) {
        d = partidaEnServidor(*ben, id);
        if (qjson::lenientInt(d, "version").value_or(0) >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(qjson::lenientInt(d, "version").value_or(0), 3)
        << "the server did not play the absent player's turn";
    ben->partida.CopyFrom(d, ben->partida.GetAllocator());
    TableroScene* m = abre(*ben);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->getPlazoLabel(), nullptr);
    EXPECT_TRUE(m->getPlazoLabel()->isVisible());
    EXPECT_EQ(m->getPlazoLabel()->getString().rfind("Te quedan ", 0), 0u) << m->getPlazoLabel()->getString();
    ASSERT_TRUE(espera([&] { return m->getUltimoTurnoButton()->isVisible(); })) << "no last moves to replay";
    ASSERT_EQ(m->getRepeticion().turnos().size(), 1u);
    EXPECT_TRUE(m->getRepeticion().turnos()[0].porOrdenador);
    pulsaExtra(m, m->getUltimoTurnoButton());
    ASSERT_TRUE(m->getRepeticion().animando());
    EXPECT_EQ(m->getPlazoLabel()->getString(), "El ordenador jugó por ana");
    run(0.3f);
    screenshot("deadline-replay-960x640.png");
    ASSERT_TRUE(espera([&] { return !m->getRepeticion().animando(); })) << "the replay does not end";
    EXPECT_EQ(m->getPlazoLabel()->getString().rfind("Te quedan ", 0), 0u) << m->getPlazoLabel()->getString();
    screenshot("deadline-after-replay-960x640.png");
}

// The whole deadline of a turn, as players see it counted down on the screen and in the lobby.
class OnlineDeadlineShown : public OnlineMatch {
protected:
    std::string moreServerSettings() const override { return R"(,"friendsTurnSeconds":7200)"; }

    // A visible label anywhere under the node whose text is one of these.
    static engine::Label* etiqueta(engine::Node* n, const std::vector<std::string>& textos) {
        if (!n || !n->isVisible()) return nullptr;
        if (auto* l = dynamic_cast<engine::Label*>(n))
            for (const auto& t : textos)
                if (l->getString() == t) return l;
        for (engine::Node* c : n->getChildren())
            if (engine::Label* l = etiqueta(c, textos)) return l;
        return nullptr;
    }
};

TEST_F(OnlineDeadlineShown, the_match_screen_and_the_lobby_row_show_the_time_left_on_the_players_turn) {
    startGame(1136, 640);
    auto ana = nuevoCliente("ana");
    auto ben = nuevoCliente("ben");
    const std::string id = creaPartida({{"red", ana.get()}, {"yellow", ben.get()}});
    ASSERT_FALSE(id.empty());
    ana->partida = partidaEnServidor(*ana, id);
    TableroScene* m = abre(*ana);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->getPlazoLabel(), nullptr);
    EXPECT_TRUE(m->getPlazoLabel()->isVisible());
    const std::string texto = m->getPlazoLabel()->getString();
    EXPECT_TRUE(texto == "Te quedan 2 h" || texto.rfind("Te quedan 1 h 59 min", 0) == 0) << texto;
    screenshot("deadline-my-turn-1136x640.png");
    tap(m->getExitButton());
    ASSERT_TRUE(espera([&] { return screen<PartidasScene>() != nullptr; })) << "not back in the lobby";
    ASSERT_TRUE(espera([&] {
        return etiqueta(engine::Director::getInstance()->getRunningScene(), {"Quedan 2 h", "Quedan 1 h"}) !=
               nullptr;
    })) << "the row does not show the time left";
    screenshot("deadline-lobby-1136x640.png");
    {
        PartidasScene* lobby = screen<PartidasScene>();
        engine::TableViewCell* fila = lobby->getPartidasTable()->cellAtIndex(0);
        ASSERT_NE(fila, nullptr);
        engine::Node* fondo = fila->getChildren().front()->getChildren().front();
        EXPECT_EQ(layoutcheck::textOutside(fondo, fila->getChildren().front()), "")
            << "the row's parts in the row";
    }

    // The other player's screen says how long the one to move has.
    ben->partida = partidaEnServidor(*ben, id);
    m = abre(*ben);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getPlazoLabel()->getString().rfind("Le quedan ", 0), 0u) << m->getPlazoLabel()->getString();
}

// At every screen size, on both players' screens of a two-dice match: the time left shows, the "+"
// menu never covers it, and no shown text lies under another shown text or button.
TEST_F(OnlineDeadlineShown, a_two_dice_match_shows_its_time_left_and_the_menu_never_covers_it) {
    for (auto [w, h] : {std::pair{480.0f, 320.0f}, std::pair{960.0f, 640.0f}, std::pair{1136.0f, 640.0f},
                        std::pair{2048.0f, 1536.0f}}) {
        const std::string size = std::to_string(int(w)) + "x" + std::to_string(int(h));
        SCOPED_TRACE(size);
        startGame(w, h);
        auto ana = nuevoCliente("ana" + std::to_string(int(w)));
        auto ben = nuevoCliente("ben" + std::to_string(int(w)));
        const std::string id = creaPartida({{"red", ana.get()}, {"yellow", ben.get()}}, 2);
        ASSERT_FALSE(id.empty());
        for (Cliente* c : {ana.get(), ben.get()}) {
            c->partida = partidaEnServidor(*c, id);
            TableroScene* m = abre(*c);
            ASSERT_NE(m, nullptr);
            ASSERT_NE(m->getPlazoLabel(), nullptr);
            EXPECT_TRUE(layoutcheck::shown(m->getPlazoLabel())) << "a two-dice match shows its time left";
            EXPECT_NE(m->getPlazoLabel()->getString().find("quedan "), std::string::npos);
            EXPECT_EQ(layoutcheck::coveredText(m, {}, layoutcheck::faces(m->getTablero())), "");
            EXPECT_EQ(layoutcheck::textOutside(m->getTablero()), "") << "the names on the board";
            m->onMasBotonesPressed(nullptr);
            run(0.5f);
            EXPECT_EQ(layoutcheck::coveredText(m), "") << "with the + menu open";
            screenshot("two-dice-menu-" + c->nombre + "-" + size + ".png");
            m->onMenosBotonesPressed(nullptr);
            run(1.5f);
            EXPECT_TRUE(layoutcheck::shown(m->getPlazoLabel())) << "back once the menu is closed";
        }
    }
}

// A player alone in the random queue gets the server's computer player, and the two play a whole
// match: the player through the match screen's own buttons, the computer on the server.
class OnlineComputer : public OnlineMatch {
protected:
    std::string moreServerSettings() const override {
        return R"(,"computerWaitSeconds":1,"computerPauseSeconds":0,"schedulePollMilliseconds":20)";
    }
};

TEST_F(OnlineComputer, a_lone_random_request_plays_the_computer_to_the_end_through_the_screen) {
    startGame(960, 640);
    auto ana = nuevoCliente("ana");
    const std::string request = R"({"creation_date":"2024-01-01 10:00:00","status":0,"sender":{"uid":")" +
                                ana->player.uid + R"(","nickname":"ana"}})";
    ASSERT_EQ(api().post("/data/PartidasAleatorias/create", request, ana->player.token).status, 200);
    std::string id;
    for (int i = 0; i < 200 && id.empty(); ++i) {
        rapidjson::Document found;
        qjson::parse(api().get("/data/Partidas/search", "query={}", ana->player.token).body, &found);
        if (found.IsArray() && !found.Empty()) id = qjson::lenientText(found[0], "_id").value_or("");
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(id.empty()) << "no computer joined the lone request";
    ana->partida = partidaEnServidor(*ana, id);
    EXPECT_EQ(qjson::lenientText(ana->partida["yellow"], "nickname").value_or(""), "Lola (ordenador)");
    // With "Pista" on, each move offered to ana shows Difícil's move, worked out on her device: the
    // chosen piece is the hinted one, so the move button plays it.
    activa(*ana);  // her device's settings
    velmorix::Ajustes ajustes = velmorix::leerAjustes();
    ajustes.pista = true;
    velmorix::guardarAjustes(ajustes);
    int pistas = 0;
    auto pista = [&](TableroScene* m) {
        quindal::ai::Jugada jugadas[quindal::ai::kMaxJugadas];
        int n = 0;
        for (quindal::Ficha* f : m->getFichasDisponibles()) {
            const quindal::Recorrido path = m->getGame()->recorrido(f, m->getValorTirada(), false);
            if (!path.empty()) jugadas[n++] = {f, m->getValorTirada(), m->getDadoSeleccionado(), path.back()};
        }
        ASSERT_GT(n, 0);
        quindal::ai::Ordenador dificil(quindal::ai::Nivel::Dificil, Pista::kSemilla);
        const quindal::ai::Jugada want = jugadas[dificil.elegir(*m->getGame(), jugadas, n)];
        ASSERT_NE(m->getPista().brilloFicha(), nullptr);
        EXPECT_EQ(m->getPista().ficha(), want.ficha);
        EXPECT_EQ(m->getPista().destino(), want.destino);
        EXPECT_EQ(m->getFichaSeleccionada(), want.ficha);
        ++pistas;
    };
    int turnos = 0;
    for (int i = 0; i < kMaxTurnos * 20; ++i) {
        ana->partida = partidaEnServidor(*ana, id);
        if (qjson::lenientInt(ana->partida, "state").value_or(0) == 32) break;
        if (colorDe(ana->partida) != "red") {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        TableroScene* m = abre(*ana);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(espera([&] { return m->getTirarDadoButton()->isEnabled() && ociosa(m); }))
            << "it never became her turn";
        ASSERT_TRUE(juegaTurno(m, pista));
        ++turnos;
    }
    ASSERT_EQ(qjson::lenientInt(ana->partida, "state").value_or(0), 32) << "the match did not end";
    EXPECT_GT(turnos, 5);
    EXPECT_GT(pistas, 5);
    TableroScene* m = abre(*ana);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getTurnoLabel()->getString(), "Partida\nfinalizada");
    // The computer's long name fits its corner and leaves its face in sight.
    EXPECT_EQ(layoutcheck::coveredText(m, {}, layoutcheck::faces(m->getTablero())), "");
    EXPECT_EQ(layoutcheck::textOutside(m->getTablero()), "");
    screenshot("computer-match-over-960x640.png");
}

}  // namespace
}  // namespace onlinematch
