// quindal --headless: the real start-up on the virtual clock, and what shows afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/loaders.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// this process's environment.
extern char** environ;

namespace {

const std::string kGame = std::string(QUINDAL_BINARY_DIR) + "/platform/desktop/quindal";

// The status stays -1 when the game could not be started, and is also -1 when a signal ended it,
// so neither can pass for a normal exit code.
struct GameRun {
    int status = -1;
    std::string log;
};

// Runs the game with its output in a file (in `workDir` when given); the child inherits the
// environment but no display.
GameRun runGame(const std::vector<std::string>& args, const std::string& logPath,
                const std::string& workDir = "") {
    // Filled completely before argv takes pointers into its strings, since growing the vector
    // later could move them. It must also outlive the spawn call.
    std::vector<std::string> all{kGame};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added. Output goes to the log first and then
    // descriptor 2 copies descriptor 1; the other way round, errors would go to the test's own
    // output. O_TRUNC means a reused path holds just the latest run.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Added last, so a relative logPath would still be opened from the test's own folder. Only the
    // child changes folder.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = 0;
    GameRun r;
    if (posix_spawn(&pid, kGame.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Read after waitpid, when the game has finished writing.
    std::ifstream in(logPath);
    std::stringstream s;
    s << in.rdbuf();
    r.log = s.str();
    return r;
}

engine::ImageSizeResult pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return engine::readPngSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class QuindalHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array. The
        // slash added below lets tests join names directly, as in dir + "menu.png".
        char tmpl[] = "/tmp/quindal-e2e-shell-XXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(QuindalHeadlessTest, five_seconds_show_the_main_menu_after_the_splash) {
    // Two separate runs stopped at different moments, one second and five, give the two pictures
    // compared at the end.
    GameRun splash = runGame({"--headless", "--seconds", "1", "--data-dir", dir + "data", "--settings",
                              dir + "none.json", "--screenshot", dir + "splash.png"},
                             dir + "splash.log");
    ASSERT_EQ(splash.status, 0) << splash.log;
    GameRun menu = runGame({"--headless", "--seconds", "5", "--data-dir", dir + "data", "--settings",
                            dir + "none.json", "--screenshot", dir + "menu.png"},
                           dir + "menu.log");
    ASSERT_EQ(menu.status, 0) << menu.log;
    // Five seconds at 60 frames each make 300.
    EXPECT_NE(menu.log.find("ran 300 frames headless"), std::string::npos) << menu.log;
    EXPECT_NE(menu.log.find("playing without the backend"), std::string::npos) << menu.log;
    // The default surface, 960 x 640, is the iphonehd class: design 480 x 320 at scale 2.
    EXPECT_NE(menu.log.find("Using iphonehd"), std::string::npos);
    engine::ImageSizeResult size = pngSize(dir + "menu.png");
    // Checked before width and height, which mean something only for a header that was read.
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.width, 960);
    EXPECT_EQ(size.height, 640);
    EXPECT_NE(fileText(dir + "splash.png"), fileText(dir + "menu.png"))
        << "the menu never replaced the splash";
    // The device identifier is kept in this player's own folder.
    EXPECT_TRUE(std::filesystem::exists(dir + "data/quindal_db"));
}

// A data folder named relative to where the game starts is that folder for the whole run, and the
// next: the device identifier made by the first run is the one the second reads.
TEST_F(QuindalHeadlessTest, a_relative_data_folder_keeps_one_device_identifier) {
    for (int run = 0; run < 2; ++run) {
        // Both names are relative and the game starts in dir, so its data lands in dir + "data",
        // where the test looks for it.
        GameRun r = runGame({"--headless", "--frames", "5", "--data-dir", "data", "--settings", "none.json"},
                            dir + "run.log", dir);
        ASSERT_EQ(r.status, 0) << r.log;
        if (run == 0) {
            std::string first = fileText(dir + "data/device_id");
            // fileText gives an empty string for a missing file, so without this check two missing
            // identifiers would compare as equal.
            ASSERT_FALSE(first.empty());
            // Set aside under another name because the second run uses the same data folder and
            // could replace the identifier there.
            std::ofstream(dir + "first_id") << first;
        }
    }
    EXPECT_EQ(fileText(dir + "data/device_id"), fileText(dir + "first_id"));
}

TEST_F(QuindalHeadlessTest, the_settings_file_points_the_client_at_the_backend_without_logging_its_secret) {
    // One constant is both written to the settings and searched for in the log, so the two cannot
    // drift apart.
    const std::string secret = "5f6fc3f90a4ed31872f9caa890577acc";
    std::ofstream(dir + "server.json")
        << R"({"listen": "127.0.0.1", "port": 9, "apiServerUrl": "http://127.0.0.1:9",
        "apiKey": "0b8c5bde-3f7c-4c1e-9a55-7d1f0e2c4a10", "apiSecret": ")"
        << secret << R"(", "apiVersion": "v1"})";
    // The server's file in the player's data folder is found without --settings.
    GameRun r = runGame({"--headless", "--frames", "10", "--data-dir", dir}, dir + "run.log");
    ASSERT_EQ(r.status, 0) << r.log;
    // This and the next check show that the file was found and used; otherwise the secret's
    // absence from the log would prove nothing.
    EXPECT_NE(r.log.find("settings from " + dir + "server.json"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("backend at http://127.0.0.1:9"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(secret), std::string::npos);
}

TEST_F(QuindalHeadlessTest, bad_arguments_are_refused_with_the_usage) {
    // A negative count, a size with zero width, a word in place of a number and an unknown option
    // must each end with status 2 and the usage text.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--frames", "-1"},
                                                 {"--size", "0x10"},
                                                 {"--seconds", "abc"},
                                                 {"--bogus"}}) {
        GameRun r = runGame(args, dir + "bad.log");
        // EXPECT rather than ASSERT lets the remaining cases run after one fails, and the first
        // argument names the case.
        EXPECT_EQ(r.status, 2) << args.front();
        EXPECT_NE(r.log.find("usage: quindal"), std::string::npos);
    }
}

}  // namespace
