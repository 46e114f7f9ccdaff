// online_session.h — what the account screens and the main menu share on the way online: the stored
// account's keys, the loading spinner, the version check against the server's "version" script and
// the way into the lobby.
#pragma once

#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "engine/node.h"
#include "nimbo_callback.h"

namespace velmorix {

// The stored account (persistent store).
constexpr const char* kKeyUsername = "username";
constexpr const char* kKeyPassword = "password";
constexpr const char* kKeyAccountType = "accountType";
constexpr const char* kKeyOpenUdid = "openudid";
constexpr const char* kKeyGuestRegistered = "guest_registered";
constexpr const char* kKeyFbRegistered = "fb_registered";
constexpr const char* kKeyNimboRegistered = "nimbo_registered";

// Values of "accountType".
constexpr const char* kAccountGuest = "guest";
constexpr const char* kAccountFacebook = "facebook";
constexpr const char* kAccountNimbo = "nimbo";

constexpr const char* kVersionScript = "version";
constexpr const char* kNuevaVersionText = "¡Hay una nueva versión!\nActualiza el Quindál para seguir jugando";

// The lobby, and how long the fade into it lasts.
constexpr const char* kLobbyScreen = "PartidasScene";

// Timelines of the screens' loading indicator.
constexpr const char* kLoadingIn = "LoadingIn";
constexpr const char* kLoadingOut = "LoadingOut";
// One full turn of a loading spinner, in seconds.
constexpr float kSpinnerTurnSeconds = 2.0f;

// The spinner of a loading node is its first child's first child; null when it has none.
engine::Node* loadingSpinner(engine::Node* loading);
// Spins it forever, one turn every kSpinnerTurnSeconds / stops it upright.
void startSpinner(engine::Node* loading);
void stopSpinner(engine::Node* loading);

// Runs the "version" script with an empty object; the answer goes to the handler.
void runVersionCheck(engine::Ref* target, NimboDataHandler handler);
// Whether the answer lets the player through: a failed request does; an answer does only when its
// "version", read as text, equals the application's version exactly.
bool versionCheckPasses(bool success, const rapidjson::Document* result);
// The same, telling the player on the screen to update when it does not pass.
bool versionLetsThrough(engine::Node* screen, bool success, const rapidjson::Document* result);

// Forgets the stored account (username, password, account type), and with registrationMarks also the
// guest and Facebook registration marks.
void forgetStoredAccount(bool registrationMarks);

// The stored value, or nothing when it is absent or blank.
std::optional<std::string> storedText(const char* key);

}  // namespace velmorix
