// Two players of an online match on the real match screen, headless on the virtual clock, against the
// real quindal-server program on loopback (SQLite, or PostgreSQL under QUINDAL_TEST_STORE). The server
// runs as a process of its own, as it does for players: its rules core must not share this process's
// engine objects with the screens.
//
// The engine has one director per process, so the process plays both devices by turns: each player
// has a data folder of their own (store, preferences), a session, a device registered for push and
// the match document their device last fetched; becoming a player switches all of them and opens
// that player's push socket, so what the server queued for that device arrives as it would on a
// phone. A player's screen is opened the way the lobby opens it: "TableroScene" handed a match
// document the server stored.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/director.h"
#include "engine/transition.h"
#include "match/tablero_scene.h"
#include "shell/app_delegate.h"
#include "shell/modal_alert.h"
#include "support/nimbo_test_client.h"
#include "support/pg_test_schema.h"
#include "turno_en_pantalla.h"

namespace onlinematch {

// A frame of the virtual clock.
constexpr float kFrame = 1.0f / 30;
// The server's and the game's settings.
inline constexpr const char* kApiKey = "6f1c2a7e-0b4d-4c8e-9a31-5d2f7e8b9c10";
inline constexpr const char* kSecret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// An account: its id, session and nickname.
struct Cuenta {
    std::string uid;
    std::string token;
    std::string nickname;
};

struct Cliente {
    std::string nombre;
    Cuenta player;
    std::string dir;
    std::string deviceId;
    std::string deviceToken;
    // The user document ({"_id", "profile"}) the lobby would have built the me record from.
    std::string me;
    // The match document this device fetched last.
    rapidjson::Document partida;
};

class OnlineMatchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // More members of the server's settings file, each with a comma before it.
    virtual std::string moreServerSettings() const { return ""; }

    nimbotest::NimboTestClient& api() { return *client_; }
    // A guest account made and logged in through the server's API.
    Cuenta guest(const std::string& nickname);
    // Stops the server (SIGTERM); requests fail from then on.
    void paraServidor();
    int serverPort() const { return port_; }

    // The game's start-up on a surface of w x h pixels, up to the main menu.
    void startGame(float w, float h);
    // A guest account with a data folder and a device of its own.
    std::unique_ptr<Cliente> nuevoCliente(const std::string& nombre);
    // Another device of the same player: its own data folder and push device.
    std::unique_ptr<Cliente> otroDispositivo(const Cliente& de, const std::string& nombre);
    // This process becomes the player's device: store, preferences, session, me record.
    void activa(Cliente& c);
    // Opens the player's push socket (closing any other).
    void escuchaPush(Cliente& c);
    // A new match created by the first player, as the lobby writes it; stored as everyone's last
    // fetched document.
    // `reward` is the pot: the stake times the players.
    std::string creaPartida(const std::vector<std::pair<std::string, Cliente*>>& colores, int dices = 1,
                            int reward = 0);
    // The stored match document, fetched as the player.
    rapidjson::Document partidaEnServidor(const Cliente& c, const std::string& id);
    // Becomes the player and opens their match screen with their last fetched document.
    TableroScene* abre(Cliente& c);

    void frame();
    // Frames until pred holds; false when a generous bound ran out (a stuck screen fails, never hangs).
    bool espera(const std::function<bool()>& pred, int maxFrames = kMaxFramesEspera);
    void run(float seconds);
    template <class T>
    T* screen() const;

    // The alert shown on the screen, its text and a press of its button i.
    static CoverLayer* alerta(engine::Node* screen);
    static std::string textoAlerta(CoverLayer* alert);
    void pulsaAlerta(CoverLayer* alert, size_t index);
    // No alert, no block, nothing loading.
    static bool ociosa(TableroScene* m);

    // Plays this device's turn with the screen's own buttons, up to "¡Turno enviado!" taken or the
    // end panel; false when the screen got stuck or showed another message.
    bool juegaTurno(TableroScene* m, const std::function<void(TableroScene*)>& antesDeMover = nullptr);

    // The server's match, the screen and the rules core agree on where everything stands; the
    // first difference is reported.
    std::string comparaConServidor(TableroScene* m, const Cliente& c);
    static std::string fotosFueraDeSuSitio(quindal::Game* game);

    void screenshot(const std::string& name);
    bool logged(const std::string& text);
    size_t contar(const std::string& text);

    static constexpr int kMaxFramesEspera = pantalla::kMaxFramesEspera;

    std::unique_ptr<AppDelegate> app;
    std::string url_;
    std::filesystem::path dir_;

private:
    pid_t server_ = -1;
    int port_ = 0;
    std::unique_ptr<qtest::PgTestSchema> pg_;
    std::unique_ptr<nimbotest::NimboTestClient> client_;

private:
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

template <class T>
T* OnlineMatchTest::screen() const {
    engine::Scene* s = engine::Director::getInstance()->getRunningScene();
    if (!s || dynamic_cast<engine::TransitionScene*>(s) || s->getChildren().empty()) return nullptr;
    return dynamic_cast<T*>(s->getChildren().front());
}

// The centre of a node in design space, and a tap on it.
engine::Vec2 centreOf(engine::Node* n);
void tap(engine::Node* n);

}  // namespace onlinematch

namespace onlinematch {

// A loopback relay in front of the server that holds every request until it is let go, so an answer
// can be made to arrive at a chosen moment. Each connection carries one request and is then closed.
class Retenedor {
public:
    explicit Retenedor(int serverPort);
    ~Retenedor();
    std::string url() const;
    // Requests received and not yet let go.
    int retenidas() const;
    // Lets every held request (and every later one) through.
    void suelta();

private:
    void acepta();
    void atiende(int client);

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool suelto_ = false;
    bool parando_ = false;
    int retenidas_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace onlinematch
