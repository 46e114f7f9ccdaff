/*
 * Carries calls between the game and the platform in both directions. Outgoing calls find a
 * function in one shared table by class path, method name and signature, so the table has to be
 * filled through registerPlatformMethod before a call can have an effect. Results come back
 * separately through the entry functions, which log the arrival and pass it to the location or
 * photo singleton. A location result goes to the first child of the running scene, while a photo
 * result is published to the picker's listeners.
 */
#include "Velmorix.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/director.h"
#include "engine/log.h"

namespace velmorix {
namespace {

using MethodKey = std::tuple<std::string, std::string, std::string>;
// Built on first use, so a registration made during another file's static initialisation still
// finds a constructed table.
std::map<MethodKey, PlatformMethod>& methods() {
    static std::map<MethodKey, PlatformMethod> table;
    return table;
}

// A missing method and a method that answers nullopt both come out as "", so callers cannot tell
// either from a truly empty answer.
std::string callText(const char* cls, const char* name, const char* sig,
                     const std::vector<PlatformArg>& args = {}) {
    return callPlatform(cls, name, sig, args).value_or("");
}

void callCommand(const char* cls, const char* name, const char* sig,
                 const std::vector<PlatformArg>& args = {}) {
    callPlatform(cls, name, sig, args);
}

std::optional<std::string> noneIfEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

void logEntry(const char* name) {
    ENGINE_LOG("%s%s", kEntryPrefix, name);
}

}  // namespace

// The signature is part of the key, so overloads of one name are separate entries. Registering the
// same three strings again replaces the earlier method.
void registerPlatformMethod(const std::string& classPath, const std::string& name,
                            const std::string& signature, PlatformMethod method) {
    methods()[{classPath, name, signature}] = std::move(method);
}

void clearPlatformMethods() {
    methods().clear();
}

std::optional<std::string> callPlatform(const std::string& classPath, const std::string& name,
                                        const std::string& signature, const std::vector<PlatformArg>& args) {
    auto it = methods().find({classPath, name, signature});
    // An entry that holds an empty method counts as not registered, which lets a caller switch a
    // method off without removing its key.
    if (it == methods().end() || !it->second) {
        ENGINE_LOGD("velmorix: no platform method %s.%s%s", classPath.c_str(), name.c_str(),
                    signature.c_str());
        return std::nullopt;
    }
    return it->second(args);
}

std::string guestName() {
    return callText(kDeviceLibraryClass, "getDeviceName", "()Ljava/lang/String;");
}
std::string openUDID() {
    return callText(kDeviceLibraryClass, "getOpenUDID", "()Ljava/lang/String;");
}
std::string language() {
    return callText(kDeviceLibraryClass, "getCurrentLanguage", "()Ljava/lang/String;");
}
std::string version() {
    return callText(kDeviceLibraryClass, "getVersion", "()Ljava/lang/String;");
}

void exitApp() {
    ENGINE_LOG("exitApp...");
    callCommand(kActivityClass, "finishAppStatic", "()V");
}

void rate() {
    ENGINE_LOG("rate jni...");
    callCommand(kActivityClass, "rateStatic", "()V");
}

void openURL(const std::string& url) {
    ENGINE_LOG("openurl jni...");
    callCommand(kActivityClass, "openExternalURLStatic", "(Ljava/lang/String;)V", {url});
}

// The signature must match the registered one character for character, and the arguments follow
// its order: two strings, then an int, with V for no result.
void publishEvent(const std::string& category, const std::string& action, int value) {
    ENGINE_LOG("publishEvent jni...");
    callCommand(kActivityClass, "publishEventStatic", "(Ljava/lang/String;Ljava/lang/String;I)V",
                {category, action, value});
}

void nativeShare() {
    ENGINE_LOG("native share jni...");
    callCommand(kActivityClass, "nativeShareStatic", "()V");
}

void showFullScreenBanner() {
    callCommand(kActivityClass, "showFullScreenBannerStatic", "()V");
}

// This answer and the three below are constants that never ask the platform, so code branching on
// them takes the Android side wherever this is built.
bool IsAndroid() {
    return true;
}
bool IsIOS() {
    return false;
}
bool IsIOS6orGreater() {
    return false;
}
float IOSVersion() {
    return 0;
}
namespace {
int gBadge = 0;
}  // namespace

int badgeNumber() {
    return gBadge;
}
// The count is kept here because badgeNumber reads it without asking the platform. Negative input
// is clamped before both storing and sending: -3 stores 0 and sends 0.
void setBadgeNumber(int n) {
    gBadge = std::max(0, n);
    // The platform shows it: the icon's badge on a phone, the window's title on a desktop.
    callCommand(kActivityClass, "setBadgeNumberStatic", "(I)V", {gBadge});
}

// Edits the caller's string and returns the same reference, so calls can be chained. The unsigned
// char parameter matters: isspace is undefined for negative values, which bytes of accented UTF-8
// letters can be as plain char.
std::string& ltrim(std::string& text) {
    auto it = std::find_if(text.begin(), text.end(), [](unsigned char c) { return !std::isspace(c); });
    text.erase(text.begin(), it);
    return text;
}

std::string& rtrim(std::string& text) {
    auto it = std::find_if(text.rbegin(), text.rend(), [](unsigned char c) { return !std::isspace(c); });
    // base() points just past the last character kept. For "ab  " the search stops at b, base() is
    // index 2, and erasing from there leaves "ab". An all-blank string gives begin() and is
    // emptied.
    text.erase(it.base(), text.end());
    return text;
}

std::string& trim(std::string& text) {
    return ltrim(rtrim(text));
}

std::string toLowerCase(const std::string& text) {
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Missing, "" and blank text such as " \t" all count as empty. The copy is needed because trim
// changes its argument.
bool isEmpty(const std::optional<std::string>& text) {
    if (!text) return true;
    std::string copy = *text;
    return trim(copy).empty();
}

// Two missing texts are not equal here, unlike with the == of std::optional itself.
bool isEqualToString(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return false;
    return *a == *b;
}

int myInt(int n) {
    return n;
}
bool isEqualToInt(int a, int b) {
    return a == b;
}

// Location

LocationManager* LocationManager::sharedInstance() {
    static LocationManager* instance = new LocationManager();
    return instance;
}

void LocationManager::findLocation() {
    ENGINE_LOG("Getting location...");
    callCommand(kActivityClass, "findLocationStatic", "()V");
}

namespace {

// The receiver is looked up when the result arrives, not when it was requested, so after a screen
// change the new screen gets it. To receive results a screen must be the scene's first child and
// implement LocationDelegate; otherwise the cast gives null.
LocationDelegate* locationDelegateOnShow() {
    if (!engine::Director::exists()) return nullptr;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildren().empty()) return nullptr;
    return dynamic_cast<LocationDelegate*>(scene->getChildren().front());
}

}  // namespace

// With no delegate on show the result is dropped, not kept for a later screen.
void LocationManager::didLocate(const std::optional<std::string>& location) {
    ENGINE_LOG("Did locate: %s", location ? location->c_str() : "(null)");
    LocationDelegate* d = locationDelegateOnShow();
    if (!d) {
        ENGINE_LOG("Location delegate scene *NOT* found");
        return;
    }
    ENGINE_LOG("Found location delegate scene!");
    d->didLocate(location);
}

void LocationManager::didFailToLocate(const std::string& errorJson) {
    ENGINE_LOG("Did fail to locate: %s", errorJson.c_str());
    LocationDelegate* d = locationDelegateOnShow();
    if (!d) {
        ENGINE_LOG("Location delegate scene *NOT* found");
        return;
    }
    ENGINE_LOG("Found location delegate scene!");
    d->didFailToLocate(errorJson);
}

// Photos

MediaPicker* MediaPicker::sharedInstance() {
    static MediaPicker* instance = new MediaPicker();
    return instance;
}

MediaPicker::MediaPicker() {
    ENGINE_LOG("velmorix: starting MediaPicker %p", static_cast<void*>(this));
}

void MediaPicker::takePhotoFromGallery(engine::Ref*, float firstW, float firstH, float secondW, float secondH,
                                       const std::string& tag) {
    ENGINE_LOG("MediaPicker::openGallery Android");
    // The second size goes before the first: sizes 100x100 and 640x640 are sent as tag, 640, 640,
    // 100, 100. All four are floats, so the signature would not reveal a swapped order.
    callCommand(kActivityClass, "takePhotoFromGalleryStatic", "(Ljava/lang/String;FFFF)V",
                {tag, secondW, secondH, firstW, firstH});
}

void MediaPicker::makeImageFromBase64String(const std::string& picture, float firstW, float firstH,
                                            float secondW, float secondH, const std::string& tag) {
    ENGINE_LOG("MediaPicker::makeImageFromBase64String Android");
    callCommand(kActivityClass, "makeImageFromBase64StringStatic",
                "(Ljava/lang/String;Ljava/lang/String;FFFF)V",
                {picture, tag, secondW, secondH, firstW, firstH});
}

// Entries

void entryDidLocate(const std::string& text) {
    logEntry("didLocate");
    LocationManager::sharedInstance()->didLocate(noneIfEmpty(text));
}

void entryDidFailToLocate(const std::string& message) {
    logEntry("didFailToLocate");
    // Built with a writer, so quotes and control characters in the message stay well formed.
    rapidjson::StringBuffer buffer;
    // The delegate gets one JSON object with a fixed error number: the message no "gps" becomes
    // {"error":500,"description":"no \"gps\""}.
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("error");
    w.Int(500);
    w.Key("description");
    w.String(message.c_str(), static_cast<rapidjson::SizeType>(message.size()));
    w.EndObject();
    LocationManager::sharedInstance()->didFailToLocate(std::string(buffer.GetString(), buffer.GetSize()));
}

void entryMediaPickerDidCancel() {
    logEntry("mediaPickerDidCancel");
    MediaPicker::sharedInstance()->publish([](MediaPickerListener* l) { l->mediaPickerDidCancel(); });
}

void entryMediaPickerDidFinish(const std::string& a, const std::string& b, const std::string& c) {
    logEntry("mediaPickerDidFinish");
    // Converted once and shared by the listeners. The lambda holds references to these locals, so
    // publish has to finish calling the listeners before it returns.
    auto na = noneIfEmpty(a), nb = noneIfEmpty(b), nc = noneIfEmpty(c);
    MediaPicker::sharedInstance()->publish(
        [&](MediaPickerListener* l) { l->mediaPickerDidFinish(na, nb, nc); });
}

void entryMediaPickerDidMadeImage(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d) {
    logEntry("mediaPickerDidMadeImage");
    auto na = noneIfEmpty(a), nb = noneIfEmpty(b), nc = noneIfEmpty(c), nd = noneIfEmpty(d);
    MediaPicker::sharedInstance()->publish(
        [&](MediaPickerListener* l) { l->mediaPickerDidMadeImage(na, nb, nc, nd); });
}

}  // namespace velmorix
