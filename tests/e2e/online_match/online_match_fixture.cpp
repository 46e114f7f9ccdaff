/*
 * Plays online matches with several accounts and devices from one process, against a server
 * started as a child process for each test. The engine's stores, session and push channel are
 * single shared objects, so a Cliente holds what belongs to one device and activa swaps it in;
 * abre does that and then opens the client's match on screen. Matches are created straight through
 * the HTTP API, and comparaConServidor checks the screen against what the server holds. Retenedor
 * is a relay that holds requests back until told to let go, for tests that need a slow answer. Its
 * threads share their state under one mutex.
 */
#include "online_match_fixture.h"
#include "qjson/json.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "board/tablero.h"
#include "engine/audio.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/menu.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "engine/user_default.h"
#include "engine_sdl/sdl_loaders.h"
#include "lobby/partidas_scene.h"
#include "menu/main_scene.h"
#include "nimbo_push_channel.h"
#include "nimbo_request.h"
#include "nimbo_sdk.h"
#include "nimbo_sdk_device.h"
#include "nimbo_sdk_user.h"
#include "rules/game.h"
#include "rules/jugador.h"
#include "rules/quindal.h"
#include "shell/local_storage.h"
#include "shell/nb.h"
#include "shell/screens.h"
#include "support/server_process.h"
#include "turno_en_pantalla.h"

namespace onlinematch {

namespace {

// Real time given to the server and the sockets each frame.
constexpr auto kFrameSleep = std::chrono::microseconds(500);
// The rounding of a position text (four decimals of the board's width) moves a picture this far.
constexpr float kToleranciaFoto = 0.06f;

}  // namespace

engine::Vec2 centreOf(engine::Node* n) {
    const engine::Size s = n->getContentSize();
    return n->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
}

// Sends the touch but runs no frame; the caller has to run some before the result shows.
void tap(engine::Node* n) {
    engine::Director::getInstance()->getTouchDispatcher()->tap(centreOf(n));
}

void OnlineMatchTest::SetUp() {
    static int counter = 0;
    // Process id and counter keep folders apart, as in quindal-online-4242-1 and -2. The removal
    // clears what an earlier process with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() /
           ("quindal-online-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::string store = R"("database":"db.sqlite3")";
    const char* engineName = std::getenv("QUINDAL_TEST_STORE");
    if (engineName && std::string(engineName) == "postgres") {
        // The skip leaves SetUp before a server exists, and TearDown runs all the same.
        if (!qtest::PgTestSchema::configured()) GTEST_SKIP() << "QUINDAL_TEST_PG is not set";
        pg_ = std::make_unique<qtest::PgTestSchema>();
        ASSERT_TRUE(pg_->available()) << "cannot create a schema in QUINDAL_TEST_PG";
        const std::string text = pg_->conninfo();
        // Passing the text through a JSON value quotes and escapes it, so a quote inside it cannot
        // break the config. The value refers to text without copying, so text must outlive the
        // call.
        rapidjson::Value conninfo(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        store = R"("store":"postgres","storeConnections":4,"postgres":)" + qjson::toJson(conninfo);
    }
    const std::string config = (dir_ / "server.json").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts. moreServerSettings lands right before the closing brace, so a non-empty
    // result must begin with a comma.
    std::ofstream(config) << R"({"listen":"127.0.0.1",)" << store << R"(,"apiKey":")" << kApiKey
                          << R"(","apiSecret":")" << kSecret
                          << R"(","requiredVersion":"1.2","logLevel":"error","threads":4,"argon2Ops":1,)"
                          << R"("argon2MemoryKiB":8,"mailOutbox":"outbox")" << moreServerSettings() << "}";
    const nimbotest::Child child = nimbotest::startServer(config);
    // Kept before the port is checked, so that TearDown can stop the child even when the check
    // fails.
    server_ = child.pid;
    port_ = child.port;
    ASSERT_GT(port_, 0) << "quindal-server did not start";
    client_ = std::make_unique<nimbotest::NimboTestClient>(port_, kApiKey, kSecret);
    engine::markMainThread();
    url_ = "http://127.0.0.1:" + std::to_string(port_);
    std::filesystem::create_directories(dir_ / "start");
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath((dir_ / "start").string() + "/");
    files->setDefaultResourceRoot(QUINDAL_ART_DIR);
    sys::LocalStorage::reset();
    engine::UserDefault::reset();
    velmorix::nb::reset();
    engine::sdl::installLoaders();
    engine::AudioEngine::getInstance()->setBackend(nullptr);
    // Lines can come from other threads than the test's, so lines_ is touched under linesMutex_
    // here and by its readers.
    engine::setLogSink([this](engine::LogLevel, std::string_view line) {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.emplace_back(line);
    });
    engine::setLogLevel(engine::LogLevel::Debug);
    velmorix::clearScreenLoaders();
    velmorix::registerScreenLoader("MainScene",
                                   []() -> engine::NodeLoader* { return MainSceneLoader::loader(); });
    registerMatchScreens();
    registerLobbyScreens();
}

// Takes things down from user to used: push channel, app, Director, SDK, then caches and stores,
// with the server, its schema and the folder at the end. It also runs after a SetUp that stopped
// halfway.
void OnlineMatchTest::TearDown() {
    if (HasFailure()) {
        // The backend's last answers tell why a screen said what it said.
        std::lock_guard<std::mutex> lock(linesMutex_);
        int shown = 0;
        // Newest first, up to 12 API lines, each cut at 3000 characters.
        for (auto it = lines_.rbegin(); it != lines_.rend() && shown < 12; ++it) {
            if (it->find("[Api Response]") == std::string::npos &&
                it->find("[Api Call]") == std::string::npos)
                continue;
            std::fprintf(stderr, "log: %.3000s\n", it->c_str());
            ++shown;
        }
    }
    NimboPushChannel::shared().stop();
    // frame goes through getInstance, so the check keeps a test without a Director from making one
    // here.
    if (engine::Director::exists()) {
        // What is still on its way lands on the screen before the screen goes.
        for (int i = 0; i < 10; ++i) frame();
    }
    app.reset();
    engine::Director::reset();
    engine::drainMainThreadQueue();
    engine::PoolManager::instance().drain();
    NimboSDK::shutdown();
    NimboSDKUser::reset();
    NimboSDKDevice::reset();
    engine::resetLogSink();
    engine::setLogLevel(engine::LogLevel::Info);
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAllTextures();
    engine::FileUtils::reset();
    sys::LocalStorage::reset();
    engine::UserDefault::reset();
    velmorix::nb::reset();
    velmorix::clearScreenLoaders();
    // The server has to exit before its schema is dropped and its folder, with the config and
    // database file, is removed.
    paraServidor();
    pg_.reset();
    std::filesystem::remove_all(dir_);
}

// Can be called twice, by a test and then by TearDown. The guard matters because kill with 0
// signals the whole process group and with -1 every process it may reach.
void OnlineMatchTest::paraServidor() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    nimbotest::waitExit(server_);
    server_ = -1;
}

// Creates the account and then logs in with the base64 of "silent|" and the udid: nickname ana
// gives "silent|udid-ana". The nickname goes into the JSON unescaped, so it must hold no quotes or
// backslashes. Failed calls are reported but do not stop the test; token and uid then stay empty
// if the answer lacks them.
Cuenta OnlineMatchTest::guest(const std::string& nickname) {
    const std::string udid = "udid-" + nickname;
    const std::string body =
        R"({"profile":{"accountType":"guest","nickname":")" + nickname +
        R"(","language":"es","app":"1.2","deviceId":")" + udid +
        R"(","notifications":{"chat":true,"myTurn":true,"otherTurn":false}},"credentials":{"type":["silent"],"open_udid":")" +
        udid + R"("}})";
    EXPECT_EQ(api().post("/account/create", body).status, 200);
    const std::string b64 = nimbotest::base64("silent|" + udid);
    nimbotest::Answer a = api().post("/account/login", R"({"Authorization":")" + b64 + R"("})", "", b64);
    EXPECT_EQ(a.status, 200) << a.body;
    rapidjson::Document d;
    qjson::parse(a.body, &d);
    Cuenta p;
    p.nickname = nickname;
    if (d.IsObject() && d.HasMember("session_token")) p.token = d["session_token"].GetString();
    if (d.IsObject() && d.HasMember("_id")) p.uid = d["_id"].GetString();
    return p;
}

void OnlineMatchTest::startGame(float w, float h) {
    engine::Director::getInstance()->setFrameSize({w, h});
    velmorix::GameSettings settings;
    settings.apiServerUrl = url_;
    settings.apiKey = kApiKey;
    settings.apiSecret = kSecret;
    app = std::make_unique<AppDelegate>(settings);
    app->applicationDidFinishLaunching();
    run(3.5f);
    ASSERT_NE(screen<MainScene>(), nullptr) << "the menu does not show after the splash";
}

// Makes an account with one registered device and a folder of its own. The running game is
// untouched until activa. nombre must be new within the test, as folder, device and account are
// named after it.
std::unique_ptr<Cliente> OnlineMatchTest::nuevoCliente(const std::string& nombre) {
    auto c = std::make_unique<Cliente>();
    c->nombre = nombre;
    c->player = guest(nombre);
    c->dir = (dir_ / ("client-" + nombre)).string() + "/";
    std::filesystem::create_directories(c->dir);
    c->deviceId = "dev-" + nombre;
    c->deviceToken = "tok-" + nombre + "-0123456789abcdef";
    const std::string body = R"({"deviceId":")" + c->deviceId + R"(","deviceToken":")" + c->deviceToken +
                             R"(","uid":")" + c->player.uid + R"(","deviceType":"android"})";
    EXPECT_EQ(api().post("/device/register", body, c->player.token).status, 200);
    nimbotest::Answer me = api().get("/account/me", "", c->player.token);
    EXPECT_EQ(me.status, 200) << me.body;
    c->me = me.body;
    return c;
}

// A second device of the same account: it shares de's session token and uid, so there is no login.
// nombre has to differ from de's, or both would use one folder and device id.
std::unique_ptr<Cliente> OnlineMatchTest::otroDispositivo(const Cliente& de, const std::string& nombre) {
    auto c = std::make_unique<Cliente>();
    c->nombre = nombre;
    c->player = de.player;
    c->me = de.me;
    c->dir = (dir_ / ("client-" + nombre)).string() + "/";
    std::filesystem::create_directories(c->dir);
    c->deviceId = "dev-" + nombre;
    c->deviceToken = "tok-" + nombre + "-0123456789abcdef";
    const std::string body = R"({"deviceId":")" + c->deviceId + R"(","deviceToken":")" + c->deviceToken +
                             R"(","uid":")" + c->player.uid + R"("})";
    EXPECT_EQ(api().post("/device/register", body, c->player.token).status, 200);
    c->partida.CopyFrom(de.partida, c->partida.GetAllocator());
    return c;
}

// Turns the process into this client's device. Push stops first so that it adds nothing while the
// queue is drained, and the folder changes before the stores are reset. The profile comes from
// c.me as saved when the account was made, not from a new request.
void OnlineMatchTest::activa(Cliente& c) {
    NimboPushChannel::shared().stop();
    // What the previous device had on its way lands before it goes.
    engine::drainMainThreadQueue();
    engine::FileUtils::getInstance()->setWritablePath(c.dir);
    sys::LocalStorage::reset();
    engine::UserDefault::reset();
    NimboSDKUser::acceptSessionToken(c.player.token);
    velmorix::nb::reset();
    velmorix::nb::sharedInstance()->setAvailable(true);
    velmorix::nb::sharedInstance()->buildMe(c.me);
}

// Call it after activa, which stops the shared channel. With one channel in the process, one
// device listens at a time.
void OnlineMatchTest::escuchaPush(Cliente& c) {
    auto endpoint = NimboPushChannel::endpointFor(url_, "v1", kApiKey, c.deviceId, c.deviceToken);
    ASSERT_TRUE(endpoint);
    NimboPushChannel::shared().start(*endpoint);
}

// colores must not be empty, and its colours and clients must not repeat; the first entry is the
// creator, whatever its colour. With yellow then red, yellow creates the match although red's seat
// is written first.
std::string OnlineMatchTest::creaPartida(const std::vector<std::pair<std::string, Cliente*>>& colores,
                                         int dices, int reward) {
    // The lobby's way: a game of remote players initialised on a bare board gives state, data and turn.
    const quindal::Config& config = quindal::Quindal::config();
    // Colours nobody plays stay null and reach the game as empty seats.
    quindal::Jugador* jugadores[quindal::kColorCount] = {};
    for (const auto& [color, c] : colores)
        jugadores[config.colorIndex(color)] = new quindal::JugadorRemoto(color);
    auto* game = new quindal::Game(jugadores[quindal::kColorRed], jugadores[quindal::kColorGreen],
                                   jugadores[quindal::kColorYellow], jugadores[quindal::kColorBlue]);
    game->setRemote(true);
    game->init(Tablero::create());
    rapidjson::Document d(rapidjson::kObjectType);
    auto& a = d.GetAllocator();
    d.AddMember("version", 0, a);
    d.AddMember("type", "turn-based", a);
    d.AddMember("players", static_cast<int>(colores.size()), a);
    // The allocator makes RapidJSON copy the text; without it the value would point into a
    // temporary that is gone after this line. The same holds for the game's texts below, which
    // must outlast its release.
    d.AddMember("creation_date", rapidjson::Value(NimboRequest::getCurrentDate().c_str(), a), a);
    rapidjson::Value prefs(rapidjson::kObjectType);
    prefs.AddMember("dices", dices, a);
    prefs.AddMember("reward", reward, a);
    prefs.AddMember("unblock", true, a);
    prefs.AddMember("seis", true, a);
    d.AddMember("preferences", prefs, a);
    d.AddMember("state", game->getEstado(), a);
    d.AddMember("data", rapidjson::Value(game->toString().c_str(), a), a);
    d.AddMember("turn", rapidjson::Value(game->getTurno()->getDatosJugador()->getColor().c_str(), a), a);
    game->release();
    const Cliente* creator = colores.front().second;
    for (const char* color : {"red", "green", "yellow", "blue"}) {
        for (const auto& [name, c] : colores) {
            if (name != color) continue;
            rapidjson::Document user;
            qjson::parse(c->me, &user);
            rapidjson::Document entry;
            qjson::parse(velmorix::nb::sharedInstance()->user2data(user).c_str(), &entry);
            entry.RemoveMember("friends");
            entry.RemoveMember("notificaciones");
            entry.AddMember("status", 0, entry.GetAllocator());
            if (c == creator) {
                rapidjson::Value cr(rapidjson::kObjectType);
                cr.AddMember("uid", rapidjson::Value(c->player.uid.c_str(), a), a);
                cr.AddMember("color", rapidjson::Value(color, a), a);
                cr.AddMember("nickname", rapidjson::Value(c->player.nickname.c_str(), a), a);
                d.AddMember("creator", cr, a);
            }
            // A deep copy into d's allocator, because entry and its own allocator end with this
            // iteration.
            d.AddMember(rapidjson::Value(color, a), rapidjson::Value(entry, a), a);
        }
    }
    nimbotest::Answer answer = api().post("/data/Partidas/create", qjson::toJson(d), creator->player.token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    rapidjson::Document stored;
    qjson::parse(answer.body, &stored);
    // Each client gets its own copy, which abre later opens the match from.
    for (const auto& [name, c] : colores) c->partida.CopyFrom(stored, c->partida.GetAllocator());
    return qjson::lenientText(stored, "_id").value_or("");
}

rapidjson::Document OnlineMatchTest::partidaEnServidor(const Cliente& c, const std::string& id) {
    nimbotest::Answer a = api().get("/data/Partidas/get/" + id, "", c.player.token);
    EXPECT_EQ(a.status, 200) << a.body;
    rapidjson::Document d;
    qjson::parse(a.body, &d);
    return d;
}

// Opens the match from c.partida as it stands, without asking the server again. The game is
// created before the scene is shown. Null, with a failure recorded, when the screen cannot be
// built or does not settle.
TableroScene* OnlineMatchTest::abre(Cliente& c) {
    activa(c);
    engine::Scene* scene = velmorix::createScreenScene("TableroScene");
    auto* m = scene && !scene->getChildren().empty()
                  ? dynamic_cast<TableroScene*>(scene->getChildren().front())
                  : nullptr;
    if (!m) {
        ADD_FAILURE() << "the match screen cannot be built";
        return nullptr;
    }
    m->createRemoteGame(c.partida);
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(velmorix::kScreenFadeSeconds, scene));
    // Comparing with m matters when a match was already open: its screen has the same type and
    // would end the wait too early.
    if (!espera([&] { return screen<TableroScene>() == m && ociosa(m); })) {
        ADD_FAILURE() << c.nombre << ": the match screen does not settle";
        return nullptr;
    }
    return m;
}

void OnlineMatchTest::frame() {
    engine::Director::getInstance()->tick(kFrame);
    std::this_thread::sleep_for(kFrameSleep);
}

// The limit counts frames, not seconds; pred gets a last test after the final one.
bool OnlineMatchTest::espera(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        frame();
    }
    return pred();
}

void OnlineMatchTest::run(float seconds) {
    const long frames = std::lround(seconds / kFrame);
    for (long i = 0; i < frames; ++i) frame();
}

CoverLayer* OnlineMatchTest::alerta(engine::Node* screen) {
    return pantalla::alerta(screen);
}

std::string OnlineMatchTest::textoAlerta(CoverLayer* alert) {
    return pantalla::textoAlerta(alert);
}

// The shared helper does not own the clock, so it is handed frame to move the game on between its
// steps.
void OnlineMatchTest::pulsaAlerta(CoverLayer* alert, size_t index) {
    ASSERT_TRUE(pantalla::pulsaAlerta([this] { frame(); }, alert, index));
}

bool OnlineMatchTest::ociosa(TableroScene* m) {
    return pantalla::ociosa(m);
}

bool OnlineMatchTest::juegaTurno(TableroScene* m, const std::function<void(TableroScene*)>& antesDeMover) {
    return pantalla::juegaTurno([this] { frame(); }, m, antesDeMover);
}

std::string OnlineMatchTest::fotosFueraDeSuSitio(quindal::Game* game) {
    for (auto& [color, j] : game->getJugadores()) {
        quindal::DatosJugador* d = j->getDatosJugador();
        for (quindal::Ficha* f : {d->getFicha1(), d->getFicha2(), d->getFicha3(), d->getFicha4()}) {
            if (!f->getSprite() || !f->getCasilla()) return color + " piece without picture or square";
            const engine::Point want = f->getCasilla()->getPosicion(f);
            const engine::Point got = f->getSprite()->getPosition();
            if (std::fabs(want.x - got.x) > kToleranciaFoto || std::fabs(want.y - got.y) > kToleranciaFoto) {
                return color + " " + std::to_string(f->getNumero()) + " on " +
                       std::to_string(f->getCasilla()->getNumero()) + " drawn at (" + std::to_string(got.x) +
                       ", " + std::to_string(got.y) + ") instead of (" + std::to_string(want.x) + ", " +
                       std::to_string(want.y) + ")";
            }
        }
    }
    return "";
}

// Returns the first difference, or an empty text when all agree: position text, its round trip
// through the rules, turn, and then the pictures. The texts are compared exactly, so a move not
// yet sent or received shows as a difference.
std::string OnlineMatchTest::comparaConServidor(TableroScene* m, const Cliente& c) {
    const std::string id = qjson::lenientText(m->getPartida(), "_id").value_or("");
    rapidjson::Document server = partidaEnServidor(c, id);
    const std::string data = qjson::lenientText(server, "data").value_or("");
    const std::string screenData = m->getGame()->toString();
    if (data != screenData) return "the server holds " + data + " and the screen " + screenData;
    // The rules core reads the server's text back to the same text.
    auto* again = new quindal::Game();
    again->setData(data);
    again->load(Tablero::create());
    const std::string core = again->toString();
    again->release();
    if (core != data) return "the rules core reads " + data + " as " + core;
    const std::string turn = qjson::lenientText(server, "turn").value_or("");
    const quindal::Jugador* mover = m->getGame()->getTurno();
    if (!mover || mover->getDatosJugador()->getColor() != turn)
        return "the server's turn is " + turn + ", not the screen's";
    return fotosFueraDeSuSitio(m->getGame());
}

void OnlineMatchTest::screenshot(const std::string& name) {
    std::filesystem::create_directories(std::string(QUINDAL_BINARY_DIR) + "/online-screens");
    engine::SoftwareRenderer renderer;
    engine::Director* d = engine::Director::getInstance();
    d->setRenderer(&renderer);
    d->drawScene();
    d->setRenderer(nullptr);
    EXPECT_TRUE(renderer.writePng(std::string(QUINDAL_BINARY_DIR) + "/online-screens/" + name));
}

bool OnlineMatchTest::logged(const std::string& text) {
    std::lock_guard<std::mutex> lock(linesMutex_);
    for (const auto& l : lines_) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t OnlineMatchTest::contar(const std::string& text) {
    std::lock_guard<std::mutex> lock(linesMutex_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
}

}  // namespace onlinematch

namespace onlinematch {

namespace {

// Reads one HTTP message (headers and a Content-Length body) from fd; empty on a closed socket.
std::string leeMensaje(int fd) {
    std::string data;
    char buf[4096];
    // Stays npos until the blank line that ends the headers has come; until then the total length
    // is unknown.
    size_t need = std::string::npos;
    while (need == std::string::npos || data.size() < need) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
        // Searched from the start each time, as the four bytes may be split over two reads.
        const size_t head = data.find("\r\n\r\n");
        if (need == std::string::npos && head != std::string::npos) {
            size_t length = 0;
            std::string lower = data.substr(0, head);
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const size_t cl = lower.find("content-length:");
            // 15 is the length of "content-length:", and strtoul skips the blank after it. With
            // the headers ending at 100 and a length of 20, need is 100 + 4 + 20 = 124. Without
            // that header the message ends at the blank line.
            if (cl != std::string::npos) length = std::strtoul(lower.c_str() + cl + 15, nullptr, 10);
            need = head + 4 + length;
        }
    }
    return data;
}

void escribe(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error here instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

// Port 0 lets the system pick a free one, which getsockname reads back. port_ is set before the
// acceptor starts, and a failed bind leaves threads_ empty, which the destructor allows for.
Retenedor::Retenedor(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0) {
        ADD_FAILURE() << "the relay cannot listen";
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    threads_.emplace_back([this] { acepta(); });
}

Retenedor::~Retenedor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parando_ = true;
        // The held threads wait on suelto_ alone, so it must be set as well for them to wake;
        // parando_ then tells them to drop the request.
        suelto_ = true;
    }
    cv_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The acceptor first: once it has returned nobody adds a thread.
    if (!threads_.empty()) threads_.front().join();
    for (size_t i = 1; i < threads_.size(); ++i) threads_[i].join();
}

std::string Retenedor::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// How many requests are held now, not how many have come; it falls again as they are let go.
int Retenedor::retenidas() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retenidas_;
}

// Opens the relay for good: nothing here sets suelto_ back, so later requests pass straight
// through.
void Retenedor::suelta() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        suelto_ = true;
    }
    cv_.notify_all();
}

void Retenedor::acepta() {
    for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        // The same lock as in the destructor, so a connection accepted while closing sees parando_
        // and gets no thread.
        std::lock_guard<std::mutex> lock(mutex_);
        if (parando_) {
            ::close(client);
            return;
        }
        threads_.emplace_back([this, client] { atiende(client); });
    }
}

// Serves one request per connection: reads it whole, holds it, then passes it on and brings the
// answer back. If the server cannot be reached, the client's socket closes without an answer.
void Retenedor::atiende(int client) {
    const std::string request = leeMensaje(client);
    if (!request.empty()) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++retenidas_;
        cv_.wait(lock, [this] { return suelto_; });
        --retenidas_;
        // Copied while locked, because the mutex is given up before the network calls; otherwise
        // the released requests would go through one at a time.
        const bool parando = parando_;
        lock.unlock();
        if (!parando) {
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(serverPort_));
            if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                escribe(server, request);
                escribe(client, leeMensaje(server));
            }
            ::close(server);
        }
    }
    ::close(client);
}

}  // namespace onlinematch
