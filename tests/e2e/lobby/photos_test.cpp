// Photos between players on computers of their own, against the real server: one chooses a photo in
// the lobby and it is uploaded; another downloads it once and sees it in the match row, on the match
// screen and in the ranking; pictures that must not be decoded are refused and leave the face of the id.
// Screenshots are left in <build>/online-screens/.
#include <gmock/gmock.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Velmorix.h"
#include "engine/clipping_node.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "lobby/partidas_scene.h"
#include "match/tablero_scene.h"
#include "menu/main_scene.h"
#include "nimbo_crypto.h"
#include "online_fixture.h"
#include "rules/quindal.h"
#include "shell/local_storage.h"
#include "shell/online_session.h"
#include "shell/panel.h"
#include "shell/profile_thumbnail.h"

namespace onlinetest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "secreto-123";
constexpr int kRojo = 0, kAmarillo = 2;

// A picture of our own: a sun over a green hill in a blue sky.
std::vector<uint8_t> paisaje(int w, int h) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 3, dy = y - h / 3;
            uint8_t c[4] = {90, 160, 230, 255};
            if (dx * dx + dy * dy < (h / 5) * (h / 5)) {
                c[0] = 250, c[1] = 210, c[2] = 40;
            } else if (y > h * 2 / 3 - (x % 40) / 4) {
                c[0] = 60, c[1] = 170, c[2] = 70;
            }
            rgba.insert(rgba.end(), c, c + 4);
        }
    }
    return rgba;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A well-formed PNG start (right checksums) that claims w × h pixels, and no image data.
std::string pngClaiming(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5)) + chunk("IEND", "");
}

// Width and height from a PNG's header; zeros when it is none.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto at = [&](size_t i) {
        return (uint32_t(uint8_t(png[i])) << 24) | (uint32_t(uint8_t(png[i + 1])) << 16) |
               (uint32_t(uint8_t(png[i + 2])) << 8) | uint32_t(uint8_t(png[i + 3]));
    };
    return {at(16), at(20)};
}

class PhotosTest : public OnlineTest, public velmorix::MediaPickerListener {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        velmorix::MediaPicker::sharedInstance()->subscribeForNotifications(this);
    }
    void TearDown() override {
        velmorix::MediaPicker::sharedInstance()->unsubscribeForNotifications(this);
        OnlineTest::TearDown();
    }
    // Every decoded photo the picker hands to the screens, per uid.
    void mediaPickerDidMadeImage(const std::optional<std::string>& uid, const std::optional<std::string>&,
                                 const std::optional<std::string>&,
                                 const std::optional<std::string>&) override {
        if (uid) ++decoded_[*uid];
    }
    void mediaPickerDidFinish(const std::optional<std::string>&, const std::optional<std::string>&,
                              const std::optional<std::string>&) override {}
    void mediaPickerDidCancel() override {}

    nimbotest::Player player(const std::string& nickname) {
        return emailPlayer(nickname + "@quindal.test", kPassword, nickname);
    }
    // Each player plays on a computer of their own: a data folder (store, photos) of their own.
    void onComputer(const std::string& name) {
        stopGame();
        const std::string folder = (dir_ / ("pc-" + name)).string() + "/";
        fs::create_directories(folder);
        engine::FileUtils::getInstance()->setWritablePath(folder);
    }
    std::string folder() const { return engine::FileUtils::getInstance()->getWritablePath(); }

    // The game started and signed in with the player's account, on the lobby once it has loaded.
    PartidasScene* entrar(const nimbotest::Player& p, float w = 960, float h = 640) {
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
        run(0.3f);
        EXPECT_TRUE(runUntil([&] { return !lobby->isBlocked(); }));
        run(0.3f);
        return lobby;
    }
    // The top row of the match list, and the photo of a color in it.
    engine::Node* filaArriba(PartidasScene* lobby) {
        engine::TableViewCell* cell =
            lobby->lista().getPartidasTable()->cellAtIndex(lobby->lista().partidasCount() - 1);
        return cell ? cell->getChildren().front() : nullptr;
    }
    engine::Node* fotoArriba(PartidasScene* lobby, int color) {
        engine::Node* fila = filaArriba(lobby);
        return fila ? fila->getChildByTag(3)->getChildren()[2 * color] : nullptr;
    }
    void addFriends(const nimbotest::Player& p, const std::vector<std::string>& uids) {
        std::string list;
        for (const std::string& u : uids) list += (list.empty() ? "\"" : ",\"") + u + "\"";
        ASSERT_EQ(api().post("/account/update", R"({"profile":{"friends":[)" + list + "]}}", p.token).status,
                  200);
    }
    rapidjson::Document avatarsOf(const nimbotest::Player& p) {
        return nimbotest::parse(api()
                                    .get("/data/Avatars/search",
                                         nimbotest::NimboTestClient::searchText("{'uid':'" + p.uid + "'}"),
                                         p.token)
                                    .body);
    }
    // Requests for photos the game sent so far.
    size_t avatarSearches() const {
        size_t n = 0;
        for (const std::string& l : lines_)
            if (l.find("[Api Call]") != std::string::npos && l.find("Avatars/search") != std::string::npos)
                ++n;
        return n;
    }
    // Files in this computer's data folder made for the uid (finished or half written).
    std::vector<std::string> photoFilesOf(const std::string& uid) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder()))
            if (e.path().filename().string().rfind("photo_" + uid, 0) == 0) out.push_back(e.path().string());
        return out;
    }
    // The running screen drawn to <build>/online-screens/NAME-WxH.png.
    void shot(const std::string& name) {
        const engine::Size s = engine::Director::getInstance()->getFrameSize();
        screenshot(name + "-" + std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)) + ".png");
    }

    std::map<std::string, int> decoded_;
};

TEST_F(PhotosTest,
       a_chosen_photo_is_uploaded_downloaded_once_by_a_friend_and_drawn_in_row_match_and_ranking) {
    nimbotest::Player ana = player("Ana");
    nimbotest::Player beto = player("Beto");
    ASSERT_TRUE(engine::writeRgbaPng((dir_ / kGalleryPicture).string(), 320, 240, paisaje(320, 240)));
    createMatch(ana, {{"red", &ana}, {"yellow", &beto}});
    setXp(ana.uid, 40);

    // Ana chooses her photo from the profile panel: stored, drawn, and uploaded as one avatar.
    onComputer("ana");
    PartidasScene* lobby = entrar(ana);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(caraDibujada(lobby->perfil().getProfileImage()),
              velmorix::avatarPicture(velmorix::avatarPorId(ana.uid)))
        << "no photo yet: the face of her id";
    engine::ControlButton* cambiar = lobby->getButton("cambiarFotoButton");
    ASSERT_NE(cambiar, nullptr);
    tap(lobby->perfil().getProfileImage());
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Profile");
    // "Cambiar foto" offers the built-in faces and the gallery.
    auto galeria = [&] {
        tap(cambiar);
        run(0.5f);
        engine::Node* elegir = velmorix::panelAbierto(lobby);
        ASSERT_NE(elegir, nullptr);
        tap(elegir->getChildByName("galeriaButton"));
    };
    const int64_t before = std::time(nullptr);
    galeria();
    ASSERT_TRUE(runUntil([&] { return avatarsOf(ana).Size() == 1; })) << alertText();
    EXPECT_TRUE(runUntil([&] { return !lobby->isBlocked(); }));
    EXPECT_EQ(alertText(), "");
    EXPECT_TRUE(hasPhoto(lobby->perfil().getProfileImage()));
    EXPECT_TRUE(hasPhoto(lobby->perfil().getProfileFoto()));
    {
        rapidjson::Document mine = avatarsOf(ana);
        const rapidjson::Value& a = mine[0];
        EXPECT_EQ(std::string(a["uid"].GetString()), ana.uid);
        ASSERT_TRUE(a["timestamp"].IsInt64());
        EXPECT_GE(a["timestamp"].GetInt64(), before);
        EXPECT_LE(a["timestamp"].GetInt64(), std::time(nullptr));
        std::string png;
        ASSERT_TRUE(NimboCrypto::base64Decode(a["image"].GetString(), &png));
        EXPECT_EQ(pngSize(png), std::make_pair(664u, 664u)) << "the resized photo is what is sent";
    }
    shot("ana-profile-photo");
    // Choosing again overwrites her one avatar.
    const std::string id = avatarsOf(ana)[0]["_id"].GetString();
    galeria();
    run(0.5f);
    EXPECT_TRUE(runUntil([&] { return !lobby->isBlocked(); }));
    rapidjson::Document again = avatarsOf(ana);
    ASSERT_EQ(again.Size(), 1u);
    EXPECT_EQ(std::string(again[0]["_id"].GetString()), id);
    const std::optional<std::string> storedAt =
        quindal::Quindal::sharedInstance()->getProfileTimestamp(ana.uid);
    ASSERT_TRUE(storedAt);
    EXPECT_GE(std::stoll(*storedAt), again[0]["timestamp"].GetInt64())
        << "her record is not older than her avatar";
    // Her next visit does not download her own photo back.
    onComputer("ana");
    ASSERT_NE(entrar(ana), nullptr);
    run(1.0f);
    EXPECT_EQ(decoded_[ana.uid], 0);

    // Beto, on his computer with Ana as a friend, downloads her photo and sees it in the match row.
    addFriends(beto, {ana.uid});
    onComputer("beto");
    lobby = entrar(beto);
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(runUntil([&] { return decoded_[ana.uid] == 1; }));
    run(0.3f);
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    const std::optional<std::string> thumbnail = q->getProfileThumbnailImage(ana.uid);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(fs::path(*thumbnail).parent_path().string() + "/", folder()) << "made on Beto's computer";
    const engine::Size mask = velmorix::profileThumbnailPixels();
    EXPECT_EQ(pngSize(readFile(*thumbnail)), std::make_pair(uint32_t(mask.width), uint32_t(mask.height)));
    EXPECT_EQ(pngSize(readFile(*q->getProfileResizedImage(ana.uid))), std::make_pair(664u, 664u));
    const std::string betoStoredAt = *q->getProfileTimestamp(ana.uid);
    EXPECT_TRUE(hasPhoto(fotoArriba(lobby, kRojo)));
    EXPECT_FALSE(hasPhoto(fotoArriba(lobby, kAmarillo))) << "Beto has no photo";
    shot("beto-lobby-row");

    // Her turn: the row opens the detail panel, with her photo; from there the match screen, with it too.
    tap(filaArriba(lobby));
    run(0.5f);
    ASSERT_EQ(lobby->getOpenPanel(), "Partida");
    EXPECT_TRUE(hasPhoto(lobby->detalle().getDetalleFoto(kRojo)));
    EXPECT_FALSE(hasPhoto(lobby->detalle().getDetalleFoto(kAmarillo)));
    shot("beto-detail");
    tap(lobby->getButton("verButton"));
    TableroScene* partida = waitFor<TableroScene>();
    ASSERT_NE(partida, nullptr) << alertText();
    run(1.0f);
    auto holders = partida->getTablero()->getPerfilAvatars();
    EXPECT_TRUE(hasPhoto(holders.at("red")));
    EXPECT_FALSE(hasPhoto(holders.at("yellow")));
    shot("beto-match");

    // A second visit asks again, finds nothing newer and decodes nothing.
    const size_t searches = avatarSearches();
    onComputer("beto");
    lobby = entrar(beto);
    ASSERT_NE(lobby, nullptr);
    run(1.0f);
    EXPECT_GT(avatarSearches(), searches) << "the lobby did ask";
    EXPECT_EQ(decoded_[ana.uid], 1) << "downloaded once";
    EXPECT_EQ(*q->getProfileTimestamp(ana.uid), betoStoredAt);
    EXPECT_TRUE(hasPhoto(fotoArriba(lobby, kRojo)));

    // The ranking shows it too, without downloading it again.
    tap(lobby->getButton("backButton"));
    MainScene* menu = waitFor<MainScene>(5);
    ASSERT_NE(menu, nullptr);
    tap(menu->getLogrosButton());
    ASSERT_TRUE(runUntil([&] { return menu->getFilasRanking().size() == 2; }));
    run(1.0f);
    ASSERT_EQ(menu->getFilasRanking()[0].uid, ana.uid);
    engine::TableViewCell* fila = menu->getRankingTable()->cellAtIndex(0);
    ASSERT_NE(fila, nullptr);
    EXPECT_TRUE(hasPhoto(fila->getChildren().front()->getChildByTag(2)->getChildByTag(1)));
    EXPECT_EQ(decoded_[ana.uid], 1);
    shot("beto-ranking");

    // At 2x: the row and the match screen.
    stopGame();
    lobby = entrar(beto, 2048, 1536);
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(hasPhoto(fotoArriba(lobby, kRojo)));
    shot("beto-lobby-row");
    tap(filaArriba(lobby));
    run(0.5f);
    shot("beto-detail");
    tap(lobby->getButton("verButton"));
    ASSERT_NE(waitFor<TableroScene>(), nullptr);
    run(1.0f);
    shot("beto-match");
}

// Outside input: pictures that do not decode, or claim (or have) sizes no photo has. Each is another
// player's avatar; none writes a file or a record, and each draws as the face of the id.
TEST_F(PhotosTest, avatars_that_do_not_decode_or_claim_huge_sizes_are_refused_and_leave_the_bare_frame) {
    std::string strip;
    {
        const std::string path = (dir_ / "strip.png").string();
        ASSERT_TRUE(engine::writeRgbaPng(path, 1, 20000, std::vector<uint8_t>(20000 * 4, 200)));
        strip = readFile(path);
    }
    const std::string good = [&] {
        const std::string path = (dir_ / "good.png").string();
        EXPECT_TRUE(engine::writeRgbaPng(path, 64, 64, paisaje(64, 64)));
        return readFile(path);
    }();
    // A JPEG whose frame header claims 65535 x 65535 pixels.
    const std::string jpeg(
        "\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xFF\xFF\xFF\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
        "\xFF\xD9",
        23);
    const struct {
        const char* name;
        std::string image;  // the "image" member as JSON
        bool reachesPicker;
    } cases[] = {
        {"text that is not Base64", "\"%%% no es base64 %%%\"", true},
        {"Base64 of a text", "\"" + NimboCrypto::base64Encode("no soy una foto") + "\"", true},
        {"a PNG cut short", "\"" + NimboCrypto::base64Encode(good.substr(0, good.size() / 2)) + "\"", true},
        {"a PNG claiming 100000 x 100000",
         "\"" + NimboCrypto::base64Encode(pngClaiming(100000, 100000)) + "\"", true},
        {"a PNG claiming 16384 x 16384", "\"" + NimboCrypto::base64Encode(pngClaiming(16384, 16384)) + "\"",
         true},
        {"a JPEG claiming 65535 x 65535", "\"" + NimboCrypto::base64Encode(jpeg) + "\"", true},
        {"a real picture of 1 x 20000", "\"" + NimboCrypto::base64Encode(strip) + "\"", true},
        {"a GIF", "\"" + NimboCrypto::base64Encode("GIF89a\x01\x00\x01\x00\x80\x00\x00") + "\"", true},
        {"an image that is a number", "12345", false},
    };
    nimbotest::Player beto = player("Beto");
    std::vector<nimbotest::Player> senders;
    std::vector<std::string> uids;
    for (const auto& c : cases) {
        nimbotest::Player p = guest(std::string("p") + std::to_string(senders.size()));
        const std::string avatar =
            R"({"uid":")" + p.uid + R"(","timestamp":1700000000,"image":)" + c.image + "}";
        ASSERT_EQ(api().post("/data/Avatars/create", avatar, p.token).status, 200) << c.name;
        senders.push_back(p);
        uids.push_back(p.uid);
    }
    addFriends(beto, uids);
    createMatch(beto,
                {{"red", &beto}, {"green", &senders[3]}, {"yellow", &senders[6]}, {"blue", &senders[5]}});

    onComputer("beto");
    PartidasScene* lobby = entrar(beto);
    ASSERT_NE(lobby, nullptr);
    for (size_t i = 0; i < senders.size(); ++i) {
        if (!cases[i].reachesPicker) continue;
        EXPECT_TRUE(runUntil([&] { return logged("dropping the Base64 picture of " + senders[i].uid); }))
            << cases[i].name;
    }
    run(0.5f);
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    for (size_t i = 0; i < senders.size(); ++i) {
        const std::string& uid = senders[i].uid;
        EXPECT_EQ(decoded_[uid], 0) << cases[i].name;
        EXPECT_FALSE(q->getProfileThumbnailImage(uid)) << cases[i].name;
        EXPECT_THAT(photoFilesOf(uid), ::testing::IsEmpty()) << cases[i].name;
        engine::Sprite* place = engine::Sprite::create(velmorix::kProfileMaskPicture);
        velmorix::createProfileThumbnail(place, uid);
        EXPECT_FALSE(hasPhoto(place)) << cases[i].name;
        EXPECT_EQ(place->getChildren().size(), 1u) << cases[i].name << ": the frame's container only";
    }
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(hasPhoto(fotoArriba(lobby, c))) << c;
    shot("refused-photos-lobby-row");
}

}  // namespace
}  // namespace onlinetest
