/*
 * Answers the game's platform calls when it runs in a browser page. installBridge registers one
 * handler for each Java-style method name and signature; the handlers return text directly, call
 * small JavaScript helpers, or do nothing where the page has no counterpart. Picking a photo takes
 * two halves: the handler stores the tag and sizes and opens the page's picker, and the page later
 * calls webPhotoChosen or webPhotoCancelled. Results for the game go through
 * engine::runOnMainThread.
 */
#include "web_bridge.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "Velmorix.h"
#include "bridge_args.h"
#include "desktop_bridge.h"
#include "desktop_photos.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/main_queue.h"
#include "nimbo_util.h"

namespace web {
namespace {

using desktop::floatArg;
using desktop::PhotoSizes;
using desktop::sizesFrom;
using desktop::textArg;

// Longest device name passed on; it becomes a nickname.
constexpr size_t kMaxDeviceName = 32;

// Takes over a string that stringToNewUTF8 allocated: copies it, then frees it, so the pointer
// must not be used again. Null gives an empty string.
std::string fromJs(char* text) {
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// The page's helpers (shell.html's Quindal object); each answers at once. JavaScript, so the
// formatter keeps out.
// clang-format off
// The device's name: the page's QUINDAL_PLAYER_NAME when a test sets one, as the desktop's environment
// variable does.
EM_JS(char*, jsDeviceName, (), {
    var name = typeof QUINDAL_PLAYER_NAME === "string" && QUINDAL_PLAYER_NAME ? QUINDAL_PLAYER_NAME : "Navegador";
    return stringToNewUTF8(name);
});
// Keeps only the language part: "pt-BR" gives "pt". Without a browser language the answer is "es".
EM_JS(char*, jsLanguage, (), {
    var lang = (navigator.language || "es").split("-")[0].split("_")[0];
    return stringToNewUTF8(lang);
});
// Opens only addresses that start with http: or https:, and drops others silently. With noopener
// the new page gets no handle on the game's window.
EM_JS(void, jsOpen, (const char* url), {
    var u = UTF8ToString(url);
    if (u.indexOf("http:") === 0 || u.indexOf("https:") === 0) window.open(u, "_blank", "noopener");
});
// The origin and a slash only, so the path and query of the current page are left out.
EM_JS(char*, jsPageAddress, (), { return stringToNewUTF8(location.origin + "/"); });
// Copies if the browser offers a clipboard. A missing clipboard or a refused write passes without
// a word, so the game cannot tell whether the text was copied.
EM_JS(void, jsCopy, (const char* text), {
    if (navigator.clipboard) navigator.clipboard.writeText(UTF8ToString(text)).catch(function() {});
});
// Asks for a picture with a file input; the chosen file lands in the writable folder and the game
// hears of it through webPhotoChosen (or webPhotoCancelled).
EM_JS(void, jsPickPhoto, (const char* folder), { Quindal.pickPhoto(UTF8ToString(folder)); });
// clang-format on

PhotoSizes gPendingSizes;
// Tag and sizes of the latest picker request, kept until the page answers. There is room for one
// request: a new one replaces the old values.
std::string gPendingTag;

// A failed picture still ends the request, with three empty paths, so the game is not left waiting
// for an answer.
void answerPhoto(const desktop::PhotoResult& r) {
    if (!r.ok) {
        ENGINE_LOGW("web: photo not taken: %s", r.error.c_str());
        velmorix::entryMediaPickerDidFinish("", "", "");
        return;
    }
    velmorix::entryMediaPickerDidFinish(r.files.original, r.files.resized, r.files.thumbnail);
}

}  // namespace

// The signature tells what a handler gets and gives: F is a float, and V returns nothing, for
// which the handler returns an empty string. Argument positions in the handlers follow the
// signature, so the two must change together.
void installBridge() {
    using velmorix::kActivityClass;
    using velmorix::kDeviceLibraryClass;
    using velmorix::PlatformArg;
    using Args = const std::vector<PlatformArg>&;
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getDeviceName", "()Ljava/lang/String;",
                                     [](Args) { return fromJs(jsDeviceName()).substr(0, kMaxDeviceName); });
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getOpenUDID", "()Ljava/lang/String;", [](Args) {
        NimboUtil::initOpenUDID();
        return NimboUtil::getOpenUDID();
    });
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getCurrentLanguage", "()Ljava/lang/String;",
                                     [](Args) { return fromJs(jsLanguage()); });
    velmorix::registerPlatformMethod(kDeviceLibraryClass, "getVersion", "()Ljava/lang/String;",
                                     [](Args) { return std::string(QUINDAL_VERSION); });
    // A page cannot close itself; "exit" leaves the game where it is.
    velmorix::registerPlatformMethod(kActivityClass, "finishAppStatic", "()V",
                                     [](Args) { return std::string(); });
    velmorix::registerPlatformMethod(kActivityClass, "rateStatic", "()V", [](Args) { return std::string(); });
    velmorix::registerPlatformMethod(kActivityClass, "nativeShareStatic", "()V", [](Args) {
        const std::string page = fromJs(jsPageAddress());
        // Sharing here means putting the share text and the page's address on the clipboard. The
        // joined string lives until the call returns, and jsCopy has made its own copy by then.
        jsCopy((std::string(desktop::kShareText) + " " + page).c_str());
        return std::string();
    });
    velmorix::registerPlatformMethod(kActivityClass, "openExternalURLStatic", "(Ljava/lang/String;)V",
                                     [](Args a) {
                                         jsOpen(textArg(a, 0).c_str());
                                         return std::string();
                                     });
    velmorix::registerPlatformMethod(
        kActivityClass, "publishEventStatic", "(Ljava/lang/String;Ljava/lang/String;I)V", [](Args a) {
            // Events are only logged; the number in the third argument is not used.
            ENGINE_LOGD("event: %s / %s", textArg(a, 0).c_str(), textArg(a, 1).c_str());
            return std::string();
        });
    velmorix::registerPlatformMethod(kActivityClass, "findLocationStatic", "()V", [](Args) {
        // The request is answered with a failure, so a screen that asked for the location still
        // hears back.
        engine::runOnMainThread([] { velmorix::entryDidFailToLocate("El navegador no da la ubicación"); });
        return std::string();
    });
    velmorix::registerPlatformMethod(
        kActivityClass, "takePhotoFromGalleryStatic", "(Ljava/lang/String;FFFF)V", [](Args a) {
            // Must be stored before the picker opens, because webPhotoChosen reads both values for
            // its answer. The tag is argument 0 and the four floats start at argument 1.
            gPendingTag = textArg(a, 0);
            gPendingSizes = sizesFrom(a, 1);
            jsPickPhoto(engine::FileUtils::getInstance()->getWritablePath().c_str());
            return std::string();
        });
    velmorix::registerPlatformMethod(
        kActivityClass, "makeImageFromBase64StringStatic", "(Ljava/lang/String;Ljava/lang/String;FFFF)V",
        [](Args a) {
            // The task owns copies of all it needs, since the argument list is only borrowed for
            // this call. It leaves gPendingTag and gPendingSizes alone, so a picker request under
            // way keeps its values.
            engine::runOnMainThread([picture = textArg(a, 0), tag = textArg(a, 1), sizes = sizesFrom(a, 2),
                                     folder = engine::FileUtils::getInstance()->getWritablePath()] {
                desktop::PhotoResult r = desktop::makePhotoFilesFromBase64(picture, sizes, folder, tag);
                // Unlike a failed pick, a picture that cannot be made is only logged, and the game
                // gets no call.
                if (!r.ok) {
                    ENGINE_LOGW("web: dropping the Base64 picture of %s: %s", desktop::photoStem(tag).c_str(),
                                r.error.c_str());
                    return;
                }
                velmorix::entryMediaPickerDidMadeImage(tag, r.files.original, r.files.resized,
                                                       r.files.thumbnail);
            });
            return std::string();
        });
}

}  // namespace web

// The page's answers to jsPickPhoto.
extern "C" EMSCRIPTEN_KEEPALIVE void webPhotoChosen(const char* path) {
    // Copied at once, so the task below does not depend on how long the page keeps its buffer;
    // null becomes an empty path.
    const std::string chosen = path ? path : "";
    engine::runOnMainThread([chosen] {
        web::answerPhoto(desktop::makePhotoFilesFromPath(chosen, web::gPendingSizes,
                                                         engine::FileUtils::getInstance()->getWritablePath(),
                                                         web::gPendingTag));
        // The chosen file is only the source, so it goes once the picture files have been made or
        // have failed. Removing it earlier would leave makePhotoFilesFromPath nothing to read.
        std::remove(chosen.c_str());
    });
}

// Leaves the pending tag and sizes in place; the next request overwrites them.
extern "C" EMSCRIPTEN_KEEPALIVE void webPhotoCancelled() {
    engine::runOnMainThread([] { velmorix::entryMediaPickerDidCancel(); });
}
