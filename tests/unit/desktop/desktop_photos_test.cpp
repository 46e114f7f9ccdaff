// The photo files made from a picture file or Base64 text, and the picker's answers through the bridge.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "Velmorix.h"
#include "desktop_bridge.h"
#include "desktop_photos.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "engine/software_renderer.h"
#include "nimbo_crypto.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kRed[] = {255, 0, 0, 255};
constexpr uint8_t kGreen[] = {0, 255, 0, 255};
// 300 × 100: a green square in the middle between two red bands, so a cut shows which part was kept.
constexpr int kPictureW = 300, kPictureH = 100;
// Thumbnail wider than the square (shows part of the bands), resized square (shows only green).
constexpr desktop::PhotoSizes kSizes{96, 48, 664, 664};

// The rows are all alike: columns 0 to 99 red, 100 to 199 green, 200 to 299 red, four bytes a
// pixel with no padding.
std::vector<uint8_t> bandedPixels() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kPictureH; ++y) {
        for (int x = 0; x < kPictureW; ++x) {
            const uint8_t* c = (x >= 100 && x < 200) ? kGreen : kRed;
            rgba.insert(rgba.end(), c, c + 4);
        }
    }
    return rgba;
}

// A file that cannot be opened gives an empty string, the same as an empty file. The share tests
// rely on this while they wait for a file to appear.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // No bounds check: callers compare `w` and `h` first. The index is worked out in size_t so a
    // large picture cannot overflow an int.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

std::optional<Png> loadPng(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return std::nullopt;
    // RGBA32 means the bytes lie in memory as R, G, B, A on any machine, whatever format the file
    // was decoded to, so they compare directly with kRed and kGreen.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    Png p{s->w, s->h, {}};
    for (int y = 0; y < s->h; ++y) {
        // A surface row can be longer than its pixels, so the step is `pitch` while only w * 4
        // bytes are copied.
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        p.rgba.insert(p.rgba.end(), row, row + s->w * 4);
    }
    SDL_FreeSurface(s);
    return p;
}

// Allows each channel, alpha included, to be off by 2, since scaling may round a value.
bool near(const uint8_t* got, const uint8_t* want) {
    for (int k = 0; k < 4; ++k) {
        if (std::abs(int(got[k]) - int(want[k])) > 2) return false;
    }
    return true;
}

// Gives each test a temporary root holding the source picture, and a data folder inside it for the
// results. Keeping them apart lets a test count the files made and notice one written outside the
// data folder.
class PhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quindal-photos-XXXXXX";
        // mkdtemp replaces the X's in place, which is why the template is a writable array. The
        // slash is added because paths are built by plain joining.
        root = std::string(mkdtemp(tmpl)) + "/";
        folder = root + "data/";
        fs::create_directory(folder);
        picturePath = root + "banded.png";
        ASSERT_TRUE(engine::writeRgbaPng(picturePath, kPictureW, kPictureH, bandedPixels()));
        // The encoded file, not its pixels: the input for the calls that take bytes or Base64.
        picture = readFile(picturePath);
        engine::setLogSink([this](engine::LogLevel, std::string_view line) {
            // Bridge tests can log from a worker thread while the test thread reads the lines.
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.emplace_back(line);
        });
    }
    void TearDown() override {
        // The sink holds `this`, so it is removed before the fixture goes away.
        engine::resetLogSink();
        fs::remove_all(root);
    }
    bool logged(const std::string& text) {
        std::lock_guard<std::mutex> lock(linesMutex);
        for (const auto& l : lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
    size_t filesIn(const std::string& dir) const {
        // Counts the direct entries, folders included, and does not look inside them.
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    // The three files hold the picture: the original as it was, the others filling their sizes by cutting
    // the overflow evenly from both sides.
    void expectBandedFiles(const desktop::PhotoFiles& f) {
        auto original = loadPng(f.original), resized = loadPng(f.resized), thumb = loadPng(f.thumbnail);
        ASSERT_TRUE(original && resized && thumb);
        EXPECT_EQ(original->w, kPictureW);
        EXPECT_EQ(original->h, kPictureH);
        // PNG is lossless, so the original must match byte for byte.
        EXPECT_EQ(original->rgba, bandedPixels());
        ASSERT_EQ(resized->w, 664);
        ASSERT_EQ(resized->h, 664);
        // Filling 664 x 664 scales the 300 x 100 picture by 6.64 to 1992 x 664. Cutting 664 from
        // each side leaves source columns 100 to 199, exactly the green square, so even the
        // corners are green.
        EXPECT_TRUE(near(resized->at(0, 0), kGreen)) << "a stretched copy would show a red band";
        EXPECT_TRUE(near(resized->at(663, 663), kGreen));
        ASSERT_EQ(thumb->w, 96);
        ASSERT_EQ(thumb->h, 48);
        // A 96 x 48 thumbnail has room for 200 of the 300 source columns, 50 to 249. At a scale of
        // 0.48 that is 24 pixels of red, 48 of green and 24 of red.
        EXPECT_TRUE(near(thumb->at(0, 24), kRed));
        EXPECT_TRUE(near(thumb->at(95, 24), kRed));
        EXPECT_TRUE(near(thumb->at(48, 24), kGreen));
    }

    std::string root, folder, picturePath, picture;
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

TEST_F(PhotoTest, PictureFileGivesThreeSizesNamedAfterTheTag) {
    desktop::PhotoResult r = desktop::makePhotoFilesFromPath(picturePath, kSizes, folder, "42");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.files.original, folder + "photo_42_original.png");
    EXPECT_EQ(r.files.resized, folder + "photo_42_resized.png");
    EXPECT_EQ(r.files.thumbnail, folder + "photo_42_thumbnail.png");
    expectBandedFiles(r.files);
    EXPECT_EQ(filesIn(folder), 3u) << "no temporary files left";
}

TEST_F(PhotoTest, JpegIsAccepted) {
    SDL_Surface* s = IMG_Load(picturePath.c_str());
    ASSERT_NE(s, nullptr);
    const std::string jpeg = root + "banded.jpg";
    // JPEG is lossy, so this test looks at the resized width and not at the colours.
    ASSERT_EQ(IMG_SaveJPG(s, jpeg.c_str(), 95), 0);
    SDL_FreeSurface(s);
    desktop::PhotoResult r = desktop::makePhotoFilesFromPath(jpeg, kSizes, folder, "7");
    ASSERT_TRUE(r.ok) << r.error;
    auto resized = loadPng(r.files.resized);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->w, 664);
}

TEST_F(PhotoTest, GarbageIsRefusedAndWritesNothing) {
    // A PNG header holds the width at byte 16 and the height at byte 20, high byte first. Setting
    // those two bytes turns 300 into 0x7F00012C, while the rest of the file stays as it was.
    std::string hugeHeader = picture.substr(0, 24);
    hugeHeader[16] = hugeHeader[20] = '\x7f';  // claims about 2 billion pixels on each side
    // The JPEG start has an explicit length because it contains a zero byte, at which a plain
    // literal would end. In the last case the frame header gives 0x0110 = 272 for both sides, the
    // same as the SVG behind it, so the two do not disagree about the size.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "this is not a picture at all"},
        {"cut short", picture.substr(0, picture.size() / 2)},
        {"header claiming a huge picture", hugeHeader + picture.substr(24)},
        {"JPEG start only", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6)},
        {"GIF", "GIF89a\x01\x00\x01\x00"},
        // Only the decoder of the format the header names reads the bytes, never one chosen by content.
        {"JPEG frame header over an SVG",
         std::string("\xFF\xD8\xFF\xC0\x01\x11\x08\x01\x10\x01\x10", 11) +
             R"(<svg xmlns="http://www.w3.org/2000/svg" width="272" height="272"><rect width="272" height="272"/></svg>)"},
    };
    for (const auto& c : cases) {
        desktop::PhotoResult r = desktop::makePhotoFiles(c.bytes, kSizes, folder, "42");
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
    // Counted after all the cases, so a partial or temporary file left by one of them fails the
    // test.
    EXPECT_EQ(filesIn(folder), 0u);
    EXPECT_FALSE(desktop::makePhotoFilesFromPath(root + "missing.png", kSizes, folder, "42").ok);
    EXPECT_FALSE(desktop::makePhotoFilesFromPath(root, kSizes, folder, "42").ok)
        << "a folder is not a picture";
}

TEST_F(PhotoTest, SizesOutOfRangeAreRefused) {
    // NAN is in the list because every ordered comparison with it is false, so a check written
    // only as "too small or too large" would let it through. The picture itself is good, which
    // leaves the size as the only ground for refusal. `bad` stands once for the thumbnail's width
    // and once for the resized height.
    for (float bad : {0.0f, -5.0f, NAN, INFINITY, 100000.0f}) {
        EXPECT_FALSE(desktop::makePhotoFiles(picture, {bad, 48, 664, 664}, folder, "1").ok) << bad;
        EXPECT_FALSE(desktop::makePhotoFiles(picture, {96, 48, 664, bad}, folder, "1").ok) << bad;
    }
    EXPECT_EQ(filesIn(folder), 0u);
}

TEST_F(PhotoTest, Base64RealAndCorrupt) {
    std::string encoded = NimboCrypto::base64Encode(picture);
    desktop::PhotoResult r = desktop::makePhotoFilesFromBase64(encoded, kSizes, folder, "9");
    ASSERT_TRUE(r.ok) << r.error;
    expectBandedFiles(r.files);

    std::string wrapped = encoded;
    // Breaks after every 76 characters. Each insertion adds two, so the next break is 78 further
    // on: 76, 154, 232.
    for (size_t i = 76; i < wrapped.size(); i += 78) wrapped.insert(i, "\r\n");
    // The same tag is used again, so this call also has to succeed over the files the first one
    // made.
    EXPECT_TRUE(desktop::makePhotoFilesFromBase64(wrapped, kSizes, folder, "9").ok) << "MIME line breaks";

    // The two good calls left files behind; the folder is emptied so that the last count covers
    // the corrupt cases alone.
    fs::remove_all(folder);
    fs::create_directory(folder);
    // The cases fail at different stages: some are not valid Base64, others decode well but hold
    // no whole picture. The last text decodes to (kMaxPictureBytes / 3 + 2) * 3 bytes, which is at
    // least 4 over the limit even when the division rounds down.
    const struct {
        const char* name;
        std::string text;
    } corrupt[] = {
        {"empty", ""},
        {"not the alphabet", "!!!!****"},
        {"length not a multiple of 4", encoded.substr(0, encoded.size() - 1)},
        {"Base64 of garbage", NimboCrypto::base64Encode("garbage, not a picture")},
        {"picture cut short", NimboCrypto::base64Encode(picture.substr(0, 100))},
        {"over the size limit", std::string((desktop::kMaxPictureBytes / 3 + 2) * 4, 'A')},
    };
    for (const auto& c : corrupt) {
        EXPECT_FALSE(desktop::makePhotoFilesFromBase64(c.text, kSizes, folder, "9").ok) << c.name;
    }
    EXPECT_EQ(filesIn(folder), 0u);
}

TEST_F(PhotoTest, TagCannotLeaveTheFolder) {
    // Dots and slashes are dropped and not replaced, so "a/../../b" becomes "ab"; letters, digits,
    // "_" and "-" stay. A tag with nothing left becomes "photo".
    const struct {
        const char* tag;
        const char* stem;
    } cases[] = {
        {"../evil", "evil"}, {"/etc/passwd", "etcpasswd"}, {"a/../../b", "ab"}, {"..", "photo"},
        {"", "photo"},       {"ok_id-1", "ok_id-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::photoStem(c.tag), c.stem) << c.tag;
        desktop::PhotoResult r = desktop::makePhotoFiles(picture, kSizes, folder, c.tag);
        ASSERT_TRUE(r.ok) << c.tag;
        for (const std::string& p : {r.files.original, r.files.resized, r.files.thumbnail}) {
            // parent_path gives no trailing slash, while `folder` has one.
            EXPECT_EQ(fs::path(p).parent_path().string() + "/", folder) << c.tag;
        }
    }
    // A long tag is cut to the limit and not refused.
    EXPECT_EQ(desktop::photoStem(std::string(500, 'x')).size(), desktop::kMaxPhotoStem);
    EXPECT_EQ(filesIn(root), 2u) << "only the picture and the data folder in the parent";
}

// Through the bridge: the game's call, a worker, then the entry on the main thread.
class PickerBridgeTest : public PhotoTest, public velmorix::MediaPickerListener {
protected:
    void SetUp() override {
        // Runs first because it creates `folder`, which the writable path below needs.
        PhotoTest::SetUp();
        // Makes the test's own thread the main one, so the answers can record whether they came on
        // it.
        engine::markMainThread();
        engine::FileUtils::getInstance()->setWritablePath(folder);
        velmorix::MediaPicker::sharedInstance()->subscribeForNotifications(this);
    }
    void TearDown() override {
        // The object stops listening before the last drain, so work still queued cannot add
        // answers to it. The folder is removed last, after that work has run.
        velmorix::MediaPicker::sharedInstance()->unsubscribeForNotifications(this);
        velmorix::clearPlatformMethods();
        engine::drainMainThreadQueue();
        engine::FileUtils::reset();
        PhotoTest::TearDown();
    }
    void install(const std::string& photoPath) {
        desktop::BridgeSettings s;
        s.photoPath = photoPath;
        // No dialog may open in a test, so `photoPath` is the only source of a picture. When it is
        // empty there is none.
        s.useFileChooser = false;
        desktop::installBridge(s);
    }
    // Waits for the worker to hand its answer over, checks that nothing was answered before the queue ran,
    // then runs the queue. False when no answer came (a hang guard, not a timing check).
    bool deliver() {
        // Waits at most 2000 times 5 ms, about ten seconds.
        for (int i = 0; i < 2000 && engine::pendingMainThreadWork() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (engine::pendingMainThreadWork() == 0) return false;
        // Because of this check a test can call deliver only while `answers` is empty.
        EXPECT_TRUE(answers.empty()) << "answered before the main thread ran its queue";
        engine::drainMainThreadQueue();
        return true;
    }

    void mediaPickerDidMadeImage(const std::optional<std::string>& a, const std::optional<std::string>& b,
                                 const std::optional<std::string>& c,
                                 const std::optional<std::string>& d) override {
        // The tag comes first, then the paths, starting with the original. The thread is noted
        // here because the test body looks at the answer only later.
        answers.push_back({"made", {a, b, c, d}, engine::isMainThread()});
    }
    void mediaPickerDidFinish(const std::optional<std::string>& a, const std::optional<std::string>& b,
                              const std::optional<std::string>& c) override {
        answers.push_back({"finish", {a, b, c}, engine::isMainThread()});
    }
    void mediaPickerDidCancel() override { answers.push_back({"cancel", {}, engine::isMainThread()}); }

    // `texts` has four entries for "made", three for "finish" and none for "cancel". An entry
    // without a value means the bridge passed no text, which is not the same as an empty one.
    struct Answer {
        std::string kind;
        std::vector<std::optional<std::string>> texts;
        bool onMainThread;
    };
    std::vector<Answer> answers;
};

TEST_F(PickerBridgeTest, TakePhotoAnswersWithTheThreePaths) {
    install(picturePath);
    velmorix::MediaPicker::sharedInstance()->takePhotoFromGallery(nullptr, 96, 48, 664, 664, "42");
    ASSERT_TRUE(deliver());
    ASSERT_EQ(answers.size(), 1u);
    const Answer& a = answers[0];
    EXPECT_EQ(a.kind, "finish");
    EXPECT_TRUE(a.onMainThread);
    ASSERT_EQ(a.texts.size(), 3u);
    // All three must hold a value before they are dereferenced below.
    ASSERT_TRUE(a.texts[0] && a.texts[1] && a.texts[2]);
    expectBandedFiles({*a.texts[0], *a.texts[1], *a.texts[2]});
}

TEST_F(PickerBridgeTest, TakePhotoOfGarbageAnswersWithNoPaths) {
    const std::string garbage = root + "garbage.png";
    std::ofstream(garbage) << "not a picture";
    install(garbage);
    velmorix::MediaPicker::sharedInstance()->takePhotoFromGallery(nullptr, 96, 48, 664, 664, "42");
    ASSERT_TRUE(deliver());
    ASSERT_EQ(answers.size(), 1u);
    // A picture that cannot be used still counts as "finish", with empty paths; "cancel" is for
    // when no picture was chosen.
    EXPECT_EQ(answers[0].kind, "finish");
    for (const auto& t : answers[0].texts) EXPECT_EQ(t, std::nullopt);
    EXPECT_TRUE(logged("photo not taken"));
    EXPECT_EQ(filesIn(folder), 0u);
}

TEST_F(PickerBridgeTest, TakePhotoWithoutChooserOrSettingCancels) {
    install("");
    velmorix::MediaPicker::sharedInstance()->takePhotoFromGallery(nullptr, 96, 48, 664, 664, "42");
    ASSERT_TRUE(deliver());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].kind, "cancel");
    EXPECT_TRUE(logged("no photoPath setting"));
}

TEST_F(PickerBridgeTest, Base64AnswersWithTheTagAndThePaths) {
    install("");
    // The tag holds a path on purpose: the answer must return it untouched, while the file name
    // uses only the cleaned "42".
    velmorix::MediaPicker::sharedInstance()->makeImageFromBase64String(NimboCrypto::base64Encode(picture), 96,
                                                                       48, 664, 664, "../42");
    ASSERT_TRUE(deliver());
    ASSERT_EQ(answers.size(), 1u);
    const Answer& a = answers[0];
    EXPECT_EQ(a.kind, "made");
    EXPECT_TRUE(a.onMainThread);
    ASSERT_EQ(a.texts.size(), 4u);
    EXPECT_EQ(a.texts[0], "../42") << "the tag comes back as it was given";
    EXPECT_EQ(a.texts[1], folder + "photo_42_original.png");
    ASSERT_TRUE(a.texts[2] && a.texts[3]);
    expectBandedFiles({*a.texts[1], *a.texts[2], *a.texts[3]});
}

TEST_F(PickerBridgeTest, CorruptBase64IsDroppedWithALogLine) {
    install("");
    // This is valid Base64 of something that is no picture, so the decoding succeeds and the
    // picture check refuses it.
    velmorix::MediaPicker::sharedInstance()->makeImageFromBase64String(NimboCrypto::base64Encode("junk"), 96,
                                                                       48, 664, 664, "42");
    // True although no answer follows: the worker still queues work for the main thread, and that
    // work only logs.
    ASSERT_TRUE(deliver());
    EXPECT_TRUE(logged("dropping the Base64 picture of 42")) << "told on the main thread";
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(filesIn(folder), 0u);
}

// Share: the text and link go to the clipboard program and the page to the opener. Both programs are
// small scripts on a PATH of our own that write what they got to files.
TEST_F(PhotoTest, ShareCopiesTextAndLinkAndOpensThePage) {
    const std::string bin = root + "bin/";
    fs::create_directory(bin);
    // The stream is a temporary, so the script is written out and closed before it is made
    // executable.
    auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(bin + name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(bin + name, fs::perms::owner_all);
    };
    // The clipboard program gets its text on standard input, while the opener gets the page as its
    // first argument.
    script("xclip", "cat > '" + root + "clipboard'");
    script("xdg-open", "printf '%s' \"$1\" > '" + root + "opened'");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Our folder comes first so these scripts win over installed programs; the system folders stay
    // because the clipboard script needs `cat`.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    desktop::BridgeSettings s;
    s.shareUrl = "https://quindal.example/juega";
    desktop::installBridge(s);
    velmorix::nativeShare();
    // The programs may still be running when nativeShare returns, so the test waits until both
    // files have content.
    for (int i = 0; i < 2000 && (readFile(root + "opened").empty() || readFile(root + "clipboard").empty());
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // PATH and the platform methods belong to the whole process, so they are put back for the
    // tests that follow.
    setenv("PATH", savedPath.c_str(), 1);
    velmorix::clearPlatformMethods();
    EXPECT_EQ(readFile(root + "clipboard"),
              std::string(desktop::kShareText) + " https://quindal.example/juega");
    EXPECT_EQ(readFile(root + "opened"), "https://quindal.example/juega");
}

TEST_F(PhotoTest, ShareWithoutClipboardProgramStillOpensThePage) {
    const std::string bin = root + "bin/";
    fs::create_directory(bin);
    // Only the shell's own printf: this PATH holds nothing else.
    std::ofstream(bin + "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << root << "opened'\n";
    fs::permissions(bin + "xdg-open", fs::perms::owner_all);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH is this one folder, so no clipboard program can be found even on a machine that has
    // one. The script still starts because its shell is named by full path.
    setenv("PATH", bin.c_str(), 1);
    EXPECT_FALSE(desktop::copyToClipboard("x"));
    desktop::BridgeSettings s;
    s.shareUrl = "https://quindal.example/juega";
    desktop::installBridge(s);
    velmorix::nativeShare();
    // Waits for the opener alone, as nothing will write a clipboard file here.
    for (int i = 0; i < 2000 && readFile(root + "opened").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    setenv("PATH", savedPath.c_str(), 1);
    velmorix::clearPlatformMethods();
    EXPECT_TRUE(logged("no clipboard program"));
    EXPECT_EQ(readFile(root + "opened"), "https://quindal.example/juega");
}

}  // namespace
