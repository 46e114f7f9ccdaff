// Velmorix.h — the bridge to the platform: device and application services, location, photos, and
// the small text functions every screen uses.
//
// Platform methods are looked up by class path, name and signature, as the platform side registers
// them; a missing method makes a text function answer "" and a command do nothing. The platform side
// calls back through the entries at the end, on the main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/ref.h"
#include "shell/listener_manager.h"

namespace velmorix {

// Platform classes
constexpr const char* kDeviceLibraryClass = "com/velmorix/sdk/android/Velmorix";
constexpr const char* kActivityClass = "com/velmorix/vizidu/quindal/Quindal";
// Prefix of the entries' native names.
constexpr const char* kEntryPrefix = "Java_com_velmorix_vizidu_quindal_Quindal_";

using PlatformArg = std::variant<std::string, float, int>;
using PlatformMethod = std::function<std::string(const std::vector<PlatformArg>&)>;
void registerPlatformMethod(const std::string& classPath, const std::string& name,
                            const std::string& signature, PlatformMethod method);
void clearPlatformMethods();
// Nothing when the platform has no such method.
std::optional<std::string> callPlatform(const std::string& classPath, const std::string& name,
                                        const std::string& signature,
                                        const std::vector<PlatformArg>& args = {});

// Device and application
std::string guestName();
std::string openUDID();
std::string language();
std::string version();
void exitApp();
void rate();
void openURL(const std::string& url);
void publishEvent(const std::string& category, const std::string& action, int value);
void nativeShare();
void showFullScreenBanner();

bool IsAndroid();
bool IsIOS();
bool IsIOS6orGreater();
float IOSVersion();
int badgeNumber();
void setBadgeNumber(int n);

// Text functions
std::string& ltrim(std::string& text);
std::string& rtrim(std::string& text);
std::string& trim(std::string& text);
std::string toLowerCase(const std::string& text);
bool isEmpty(const std::optional<std::string>& text);
bool isEqualToString(const std::optional<std::string>& a, const std::optional<std::string>& b);
int myInt(int n);
bool isEqualToInt(int a, int b);

// Location
class LocationDelegate {
public:
    virtual ~LocationDelegate() = default;
    virtual void didLocate(const std::optional<std::string>& location) = 0;
    // The failure as a JSON object text, {"error": 500, "description": ...}; valid during the call.
    virtual void didFailToLocate(const std::string& errorJson) = 0;
};

class LocationManager : public engine::Ref {
public:
    static LocationManager* sharedInstance();
    void findLocation();
    // Hand the answer to the screen on show when it takes locations; dropped otherwise.
    void didLocate(const std::optional<std::string>& location);
    void didFailToLocate(const std::string& errorJson);

private:
    LocationManager() = default;
};

// Photos
class MediaPickerListener {
public:
    virtual ~MediaPickerListener() = default;
    virtual void mediaPickerDidMadeImage(const std::optional<std::string>& a,
                                         const std::optional<std::string>& b,
                                         const std::optional<std::string>& c,
                                         const std::optional<std::string>& d) = 0;
    virtual void mediaPickerDidFinish(const std::optional<std::string>& a,
                                      const std::optional<std::string>& b,
                                      const std::optional<std::string>& c) = 0;
    virtual void mediaPickerDidCancel() = 0;
};

class MediaPicker : public ListenerManager<MediaPickerListener, std::string> {
public:
    static MediaPicker* sharedInstance();
    void subscribeForNotifications(MediaPickerListener* listener) { attachListener(listener, "", false); }
    void unsubscribeForNotifications(MediaPickerListener* listener) { removeListener(listener); }
    // Sizes in pixels; the tag comes back with the answer (the user id).
    void takePhotoFromGallery(engine::Ref* parent, float firstW, float firstH, float secondW, float secondH,
                              const std::string& tag);
    void makeImageFromBase64String(const std::string& picture, float firstW, float firstH, float secondW,
                                   float secondH, const std::string& tag);

private:
    MediaPicker();
};

// Entries the platform side calls, on the main thread.
void entryDidLocate(const std::string& text);
void entryDidFailToLocate(const std::string& message);
void entryMediaPickerDidCancel();
void entryMediaPickerDidFinish(const std::string& a, const std::string& b, const std::string& c);
void entryMediaPickerDidMadeImage(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d);

}  // namespace velmorix
