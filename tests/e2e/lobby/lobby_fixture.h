// The lobby's end-to-end fixture: the game signed in with a player's stored account on the lobby,
// against the real server, with helpers that read the tables' rows, drag photos, patch stored
// matches and play turns as the match screen would.
#pragma once

#include <gmock/gmock.h>

#include <filesystem>

#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "lobby/partidas.h"
#include "lobby/partidas_scene.h"
#include "match/tablero_scene.h"
#include "menu/main_scene.h"
#include "nimbo_push_channel.h"
#include "online_fixture.h"
#include "qjson/json.h"
#include "server_app.h"
#include "shell/local_storage.h"
#include "shell/nb.h"
#include "shell/online_session.h"
#include "support/layout_checks.h"
#include "support/turn_builder.h"
#include "turno_en_pantalla.h"

namespace onlinetest {

inline constexpr const char* kPassword = "secreto-123";

inline engine::Vec2 centre(engine::Node* n) {
    const engine::Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
}

inline std::string text(engine::Node* n) {
    auto* l = dynamic_cast<engine::Label*>(n);
    return l ? l->getString() : "<none>";
}

// What a row of the match table shows: the nicknames of its colors and its badge.
struct Fila {
    std::vector<std::string> nombres;
    bool insignia = false;
    std::string texto;
};

class LobbyTest : public OnlineTest {
protected:
    LobbyTest() { withPush_ = true; }

    nimbotest::Player player(const std::string& nickname) {
        return emailPlayer(nickname + "@quindal.test", kPassword, nickname);
    }

    // The game started and signed in with the player's stored account, on the lobby once its matches
    // have loaded.
    PartidasScene* entrar(const nimbotest::Player& p, float w = 960, float h = 640) {
        // Each player on a device of their own: its data folder, device id and push token.
        const std::string folder = gameDir_ + "device-" + p.nickname + "/";
        std::filesystem::create_directories(folder);
        engine::FileUtils::getInstance()->setWritablePath(folder);
        startGame(w, h);
        sys::LocalStorage* store = sys::LocalStorage::sharedInstance();
        store->setItem(velmorix::kKeyUsername, p.nickname + "@quindal.test");
        store->setItem(velmorix::kKeyPassword, kPassword);
        store->setItem(velmorix::kKeyAccountType, velmorix::kAccountNimbo);
        MainScene* menu = screen<MainScene>();
        if (!menu) return nullptr;
        tap(menu->getPartidasButton());
        PartidasScene* lobby = waitFor<PartidasScene>();
        if (!lobby) {
            ADD_FAILURE() << "no lobby: " << alertText();
            return nullptr;
        }
        esperar(lobby);
        return lobby;
    }
    // The match screen the lobby opened, once it has settled; null when it never does.
    TableroScene* tablero() {
        TableroScene* m = waitFor<TableroScene>();
        if (!m || !runUntil([&] { return pantalla::ociosa(m); })) {
            ADD_FAILURE() << "the match screen does not settle: " << alertText();
            return nullptr;
        }
        return m;
    }
    // A turn played on the match screen with its own buttons.
    bool jugarEnPantalla(TableroScene* m) {
        return pantalla::juegaTurno([this] { run(kFrame); }, m);
    }
    // Until the loading animations are over.
    void esperar(PartidasScene* lobby) {
        run(0.3f);
        EXPECT_TRUE(runUntil([&] { return !lobby->isBlocked(); }));
        run(0.3f);
    }

    std::vector<Fila> filas(PartidasScene* lobby) {
        std::vector<Fila> out;
        engine::TableView* t = lobby->lista().getPartidasTable();
        const unsigned n = lobby->lista().partidasCount();
        // The top row is the last index.
        for (unsigned i = n; i-- > 0;) {
            engine::TableViewCell* cell = t->cellAtIndex(i);
            if (!cell) {
                out.push_back({{"<not drawn>"}, false, ""});
                continue;
            }
            engine::Node* vista = cell->getChildren().front()->getChildByTag(3);
            Fila f;
            const auto& hijos = vista->getChildren();
            for (int c = 0; c < 4; ++c)
                if (hijos[2 * c + 1]->isVisible()) f.nombres.push_back(text(hijos[2 * c + 1]));
            f.insignia = hijos[8]->isVisible();
            f.texto = f.insignia ? text(hijos[8]->getChildren().back()) : "";
            out.push_back(f);
        }
        return out;
    }

    // The content of a row, counted from the top.
    engine::Node* filaArriba(PartidasScene* lobby, unsigned desdeArriba) {
        engine::TableViewCell* cell =
            lobby->lista().getPartidasTable()->cellAtIndex(lobby->lista().partidasCount() - 1 - desdeArriba);
        return cell ? cell->getChildren().front() : nullptr;
    }

    // The photo of a friend's row in the friends table.
    engine::Node* fotoAmigo(PartidasScene* lobby, const std::string& nickname) {
        const std::vector<const rapidjson::Value*> lista = lobby->amigos().shownList();
        for (unsigned i = 0; i < lista.size(); ++i) {
            if (qjson::lenientText(*lista[i], "nickname") != nickname) continue;
            engine::TableViewCell* cell = lobby->amigos().getAmigosTable()->cellAtIndex(i);
            if (cell && !cell->getChildren().empty())
                return lobby::AmigosPanel::amigoFoto(cell->getChildren().front());
        }
        ADD_FAILURE() << "no friend row for " << nickname;
        return nullptr;
    }

    void drag(engine::Node* from, engine::Node* to) {
        engine::TouchDispatcher* d = engine::Director::getInstance()->getTouchDispatcher();
        const engine::Vec2 a = centre(from), b = centre(to);
        d->touchBegan(1, a);
        run(kFrame);
        d->touchMoved(1, (a + b) * 0.5f);
        run(kFrame);
        d->touchMoved(1, b);
        run(kFrame);
        d->touchEnded(1, b);
        run(kFrame);
    }

    // The stored match document, as JSON text ("" when gone).
    std::string partidaJson(const std::string& id) {
        std::string out;
        app_->store().read([&](qserver::StoreTx& tx) {
            if (auto d = tx.getDocument("Partidas", id)) out = d->json;
        });
        return out;
    }
    void setPreferences(const std::string& id, const std::string& prefs) {
        auto outcome = app_->store().write([&](qserver::StoreTx& tx) {
            auto stored = tx.getDocument("Partidas", id);
            if (!stored) return false;
            rapidjson::Document m;
            qjson::parse(stored->json, &m);
            rapidjson::Document p;
            qjson::parse(prefs, &p);
            qjson::setMember(m, "preferences", rapidjson::Value(p, m.GetAllocator()), m.GetAllocator());
            return tx.replaceDocument("Partidas", id, qjson::toJson(m)) == qserver::StoreCode::Ok;
        });
        ASSERT_EQ(outcome, qserver::WriteOutcome::Committed);
    }
    // One turn of the player to move, played by the rules core as the match screen plays it on the
    // player's other device, each roll asked of the server with the position it is played from.
    void jugarTurno(const nimbotest::Player& p, const std::string& id, int dice) {
        rapidjson::Document m = nimbotest::parse(partidaJson(id));
        nimbotest::TurnBuilder builder(5);
        nimbotest::BuiltTurn t =
            builder.play(id, m["data"].GetString(), m["version"].GetInt64(), m["turn"].GetString(),
                         nimbotest::serverRolls(api(), p.token, id), dice);
        ASSERT_FALSE(t.refused) << "the server dealt no dice";
        nimbotest::Answer a = api().post("/data/Turnos/create", t.body, p.token);
        ASSERT_EQ(a.status, 200) << a.body;
    }
    // The ids of the player's matches on the server.
    std::vector<std::string> partidasDe(const nimbotest::Player& p) {
        return nimbotest::idsOf(
            api().get("/data/Partidas/search",
                      nimbotest::NimboTestClient::searchText(*lobby::partidasQuery(p.uid)), p.token));
    }
};

}  // namespace onlinetest
