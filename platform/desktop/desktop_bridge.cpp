#include "desktop_bridge.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Velmorix.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "nimbo_util.h"

extern char** environ;

namespace desktop {
namespace {

// Longest device name we pass on; it becomes a nickname.
constexpr size_t kMaxDeviceName = 32;

std::string deviceName() {
    for (const char* var : {"QUINDAL_PLAYER_NAME", "USER", "LOGNAME"}) {
        const char* v = std::getenv(var);
        if (v && *v) return std::string(v).substr(0, kMaxDeviceName);
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string(host).substr(0, kMaxDeviceName);
    return "Quindal";
}

std::string systemLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v || std::strcmp(v, "C") == 0 || std::strcmp(v, "POSIX") == 0) continue;
        std::string lang(v);
        return lang.substr(0, lang.find_first_of("_.@"));
    }
    return "es";
}

std::string textArg(const std::vector<velmorix::PlatformArg>& args, size_t i) {
    if (i >= args.size()) return {};
    if (const auto* s = std::get_if<std::string>(&args[i])) return *s;
    return {};
}

}  // namespace

bool openWithDesktop(const std::string& url) {
    if (url.empty()) return false;
    // Only web and mail links: anything else would let a text pick what the opener runs.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0 && url.rfind("mailto:", 0) != 0) {
        ENGINE_LOGW("desktop: not opening a link that is not http, https or mailto");
        return false;
    }
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        ENGINE_LOGW("desktop: cannot start xdg-open");
        return false;
    }
    // Reap it in the background so it leaves no zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

void installBridge(const BridgeSettings& settings) {
    using velmorix::kActivityClass;
    using velmorix::kDeviceLibraryClass;
    using velmorix::PlatformArg;
    using Args = const std::vector<PlatformArg>&;
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getDeviceName", "()Ljava/lang/String;",
                                     [](Args) { return deviceName(); });
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getOpenUDID", "()Ljava/lang/String;", [](Args) {
        NimboUtil::initOpenUDID();
        return NimboUtil::getOpenUDID();
    });
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getCurrentLanguage", "()Ljava/lang/String;",
                                     [](Args) { return systemLanguage(); });
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getVersion", "()Ljava/lang/String;",
                                     [](Args) { return std::string(QUINDAL_VERSION); });
    auto quit = settings.quit;
    velmorix::registerPlatformMethod(kActivityClass, "finishAppStatic", "()V", [quit](Args) {
        if (quit) quit();
        return std::string();
    });
    std::string store = settings.storeUrl, share = settings.shareUrl, location = settings.location;
    velmorix::registerPlatformMethod(kActivityClass, "rateStatic", "()V", [store](Args) {
        openWithDesktop(store);
        return std::string();
    });
    velmorix::registerPlatformMethod(kActivityClass, "nativeShareStatic", "()V", [share](Args) {
        openWithDesktop(share);
        return std::string();
    });
    velmorix::registerPlatformMethod(kActivityClass, "openExternalURLStatic", "(Ljava/lang/String;)V", [](Args a) {
        openWithDesktop(textArg(a, 0));
        return std::string();
    });
    velmorix::registerPlatformMethod(kActivityClass, "publishEventStatic", "(Ljava/lang/String;Ljava/lang/String;I)V",
                                     [](Args a) {
                                         int value = a.size() > 2 && std::holds_alternative<int>(a[2]) ? std::get<int>(a[2]) : 0;
                                         ENGINE_LOGD("event: %s / %s / %d", textArg(a, 0).c_str(), textArg(a, 1).c_str(), value);
                                         return std::string();
                                     });
    velmorix::registerPlatformMethod(kActivityClass, "findLocationStatic", "()V", [location](Args) {
        // The answer comes like any platform answer: later, on the main thread.
        engine::runOnMainThread([location] {
            if (location.empty()) {
                velmorix::entryDidFailToLocate("No location is configured on this computer");
            } else {
                velmorix::entryDidLocate(location);
            }
        });
        return std::string();
    });
    velmorix::registerPlatformMethod(kActivityClass, "takePhotoFromGalleryStatic", "(Ljava/lang/String;FFFF)V",
                                     [](Args) {
                                         engine::runOnMainThread([] { velmorix::entryMediaPickerDidCancel(); });
                                         return std::string();
                                     });
}

}  // namespace desktop
