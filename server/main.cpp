// quindal-server: the backend service of the game.
//
//   quindal-server [--config FILE] [--port N] [--web DIR]
//
// Without --config it uses (and on the first start writes) server.json in the user's data folder.
// Prints "listening on ADDRESS:PORT" on stdout once it accepts requests; stops cleanly on SIGINT or
// SIGTERM. --web DIR serves the web game from DIR (the "webRoot" setting).
#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/crypto.h"
#include "config/settings.h"
#include "server_app.h"

namespace {

// Free memory above this much at the top of a heap is given back to the system.
constexpr int kTrimThresholdBytes = 64 * 1024 * 1024;

void usage() {
    std::fprintf(stderr, "usage: quindal-server [--config FILE] [--port N] [--web DIR]\n");
}

bool parsePort(const char* text, uint16_t* out) {
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value > 65535) return false;
    *out = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string configPath;
    bool portGiven = false;
    uint16_t port = 0;
    std::string webRoot;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc) {
            configPath = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            if (!parsePort(argv[++i], &port)) {
                std::fprintf(stderr, "quindal-server: bad port %s\n", argv[i]);
                return 2;
            }
            portGiven = true;
        } else if (arg == "--web" && i + 1 < argc) {
            webRoot = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    // Request threads free their buffers all the time; handing memory back to the system after each
    // burst cost page faults and cross-core TLB flushes under load.
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
    if (!qserver::initCrypto()) {
        std::fprintf(stderr, "quindal-server: libsodium cannot start\n");
        return 1;
    }

    qserver::Settings settings;
    std::string error;
    if (configPath.empty()) {
        std::string dir = qserver::userDataDir();
        configPath = dir + "/server.json";
        if (!std::filesystem::exists(configPath)) {
            settings = qserver::defaultSettings(dir);
            if (!qserver::writeSettings(configPath, settings, &error)) {
                std::fprintf(stderr, "quindal-server: %s\n", error.c_str());
                return 1;
            }
            std::fprintf(stderr, "quindal-server: wrote new settings to %s\n", configPath.c_str());
        }
    }
    if (!qserver::loadSettings(configPath, &settings, &error)) {
        std::fprintf(stderr, "quindal-server: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "quindal-server: settings from %s\n", configPath.c_str());
    if (portGiven) settings.port = port;
    if (!webRoot.empty()) settings.webRoot = webRoot;
    if (!settings.webRoot.empty() && !std::filesystem::is_directory(settings.webRoot)) {
        std::fprintf(stderr, "quindal-server: the web folder %s does not exist\n", settings.webRoot.c_str());
        return 1;
    }

    qserver::ServerApp app(settings);
    if (!app.open(&error)) {
        std::fprintf(stderr, "quindal-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s:%u\n", settings.listenAddress.c_str(), static_cast<unsigned>(app.port()));
    std::fflush(stdout);
    app.runUntilSignalled();
    app.stop();
    return 0;
}
