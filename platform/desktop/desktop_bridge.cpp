#include "desktop_bridge.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "Velmorix.h"
#include "bridge_args.h"
#include "desktop_photos.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "nimbo_util.h"

extern char** environ;

namespace desktop {
namespace {

// Longest device name we pass on; it becomes a nickname.
constexpr size_t kMaxDeviceName = 32;
// A file chooser prints one path; anything longer is not one.
constexpr size_t kMaxChooserOutput = 4096;

std::string deviceName() {
    for (const char* var : {"QUINDAL_PLAYER_NAME", "USER", "LOGNAME"}) {
        const char* v = std::getenv(var);
        if (v && *v) return std::string(v).substr(0, kMaxDeviceName);
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0])
        return std::string(host).substr(0, kMaxDeviceName);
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

// Whether a program of that name is on the PATH (posix_spawnp would find it).
bool isInstalled(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs the program (no shell: the arguments are fixed) and returns what it printed, or nothing when it
// could not start or did not end with status 0 (a chooser's cancel button).
std::optional<std::string> runForOutput(std::vector<std::string> args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv = argvOf(args);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Keep reading past the limit so the chooser never blocks on a full pipe.
        if (out.size() < kMaxChooserOutput) out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.size() >= kMaxChooserOutput)
        return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Nothing when no chooser is installed; "" when the player cancelled; else the chosen file.
std::optional<std::string> choosePictureFile() {
    std::vector<std::string> args;
    if (isInstalled("zenity")) {
        args = {"zenity", "--file-selection", "--title=Elige una foto",
                "--file-filter=Imágenes | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG"};
    } else if (isInstalled("kdialog")) {
        args = {"kdialog",           "--title", "Elige una foto",
                "--getopenfilename", ".",       "*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG|Imágenes"};
    } else {
        return std::nullopt;
    }
    return runForOutput(std::move(args)).value_or(std::string());
}

// One thread decodes and writes every picture, in the order asked. The decoder keeps state per thread
// (its last error text) that a thread per picture would leave behind at each exit, and pictures are
// worked on one at a time anyway. Never destroyed: the thread may still wait for work at exit.
class PictureWorker {
public:
    static PictureWorker& instance() {
        static PictureWorker* worker = new PictureWorker();
        return *worker;
    }
    void post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            std::thread([this] { loop(); }).detach();
            started_ = true;
        }
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }

private:
    PictureWorker() = default;
    [[noreturn]] void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};

// On the picture thread.
void makePhotoFromPath(const std::string& path, const std::string& tag, PhotoSizes sizes,
                       const std::string& folder) {
    PhotoResult r = makePhotoFilesFromPath(path, sizes, folder, tag);
    if (!r.ok) {
        // Empty paths: the screen tells the player to pick a picture stored on this computer.
        engine::runOnMainThread([error = r.error] {
            ENGINE_LOGW("desktop: photo not taken: %s", error.c_str());
            velmorix::entryMediaPickerDidFinish("", "", "");
        });
        return;
    }
    engine::runOnMainThread(
        [f = r.files] { velmorix::entryMediaPickerDidFinish(f.original, f.resized, f.thumbnail); });
}

// Runs on a thread of its own (the chooser waits for the player), the picture on the picture thread (a
// large photo takes a while to shrink); the answer is handed back to the main thread like every
// platform answer.
void takePhoto(std::string tag, PhotoSizes sizes, std::string folder, std::string photoPath,
               bool useChooser) {
    std::string path;
    if (useChooser) {
        if (std::optional<std::string> chosen = choosePictureFile()) {
            if (chosen->empty()) {
                engine::runOnMainThread([] { velmorix::entryMediaPickerDidCancel(); });
                return;
            }
            path = *chosen;
        }
    }
    if (path.empty()) path = photoPath;
    if (path.empty()) {
        engine::runOnMainThread([] {
            ENGINE_LOGW(
                "desktop: no file chooser (zenity, kdialog) and no photoPath setting; no photo taken");
            velmorix::entryMediaPickerDidCancel();
        });
        return;
    }
    PictureWorker::instance().post([path, tag = std::move(tag), sizes, folder = std::move(folder)] {
        makePhotoFromPath(path, tag, sizes, folder);
    });
}

// On the picture thread.
void makeImage(const std::string& picture, const std::string& tag, PhotoSizes sizes,
               const std::string& folder) {
    PhotoResult r = makePhotoFilesFromBase64(picture, sizes, folder, tag);
    if (!r.ok) {
        // Told on the main thread like the answers, where log readers (and screens) live.
        engine::runOnMainThread([tag, error = r.error] {
            ENGINE_LOGW("desktop: dropping the Base64 picture of %s: %s", photoStem(tag).c_str(),
                        error.c_str());
        });
        return;
    }
    engine::runOnMainThread([tag, f = r.files] {
        velmorix::entryMediaPickerDidMadeImage(tag, f.original, f.resized, f.thumbnail);
    });
}

}  // namespace

bool copyToClipboard(const std::string& text) {
    std::vector<std::string> args;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && isInstalled("wl-copy")) {
        args = {"wl-copy"};
    } else if (isInstalled("xclip")) {
        args = {"xclip", "-selection", "clipboard"};
    } else if (isInstalled("xsel")) {
        args = {"xsel", "--clipboard", "--input"};
    } else {
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::vector<char*> argv = argvOf(args);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        return false;
    }
    // The clipboard program keeps running to serve the text; feed and reap it in the background.
    std::thread([pid, fd = fds[1], text] {
        // A program that quit early must not take the game down with SIGPIPE; blocked here, a pending
        // one dies with this thread.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = write(fd, text.data() + sent, text.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        close(fd);
        waitpid(pid, nullptr, 0);
    }).detach();
    return true;
}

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

std::string windowTitle(int awaiting) {
    return awaiting > 0 ? "Quindál (" + std::to_string(awaiting) + ")" : "Quindál";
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
    auto title = settings.title;
    velmorix::registerPlatformMethod(kActivityClass, "setBadgeNumberStatic", "(I)V", [title](Args a) {
        const int n = !a.empty() && std::holds_alternative<int>(a[0]) ? std::get<int>(a[0]) : 0;
        if (title) title(windowTitle(n));
        return std::string();
    });
    std::string store = settings.storeUrl, share = settings.shareUrl, location = settings.location;
    std::string photoPath = settings.photoPath;
    const bool useChooser = settings.useFileChooser;
    velmorix::registerPlatformMethod(kActivityClass, "rateStatic", "()V", [store](Args) {
        openWithDesktop(store);
        return std::string();
    });
    velmorix::registerPlatformMethod(kActivityClass, "nativeShareStatic", "()V", [share](Args) {
        // No share sheet on desktop: the text and link go to the clipboard, and the page opens.
        const std::string text =
            share.empty() ? std::string(kShareText) : std::string(kShareText) + " " + share;
        if (!copyToClipboard(text)) {
            ENGINE_LOG("desktop: no clipboard program (wl-copy, xclip, xsel); share text not copied");
        }
        openWithDesktop(share);
        return std::string();
    });
    velmorix::registerPlatformMethod(kActivityClass, "openExternalURLStatic", "(Ljava/lang/String;)V",
                                     [](Args a) {
                                         openWithDesktop(textArg(a, 0));
                                         return std::string();
                                     });
    velmorix::registerPlatformMethod(
        kActivityClass, "publishEventStatic", "(Ljava/lang/String;Ljava/lang/String;I)V", [](Args a) {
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
    velmorix::registerPlatformMethod(kActivityClass, "takePhotoFromGalleryStatic",
                                     "(Ljava/lang/String;FFFF)V", [photoPath, useChooser](Args a) {
                                         // The writable folder is asked for here: it belongs to the main
                                         // thread.
                                         std::thread(takePhoto, textArg(a, 0), sizesFrom(a, 1),
                                                     engine::FileUtils::getInstance()->getWritablePath(),
                                                     photoPath, useChooser)
                                             .detach();
                                         return std::string();
                                     });
    velmorix::registerPlatformMethod(
        kActivityClass, "makeImageFromBase64StringStatic", "(Ljava/lang/String;Ljava/lang/String;FFFF)V",
        [](Args a) {
            PictureWorker::instance().post([picture = textArg(a, 0), tag = textArg(a, 1),
                                            sizes = sizesFrom(a, 2),
                                            folder = engine::FileUtils::getInstance()->getWritablePath()] {
                makeImage(picture, tag, sizes, folder);
            });
            return std::string();
        });
}

}  // namespace desktop
