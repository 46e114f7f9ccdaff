// desktop_bridge.h — the far end of the platform bridge on desktop: registers the device library's
// and the activity's methods that the game calls by name.
#pragma once

#include <string>

namespace desktop {

struct BridgeSettings {
    // Where "rate" and "share" send the player; empty: nothing to open.
    std::string storeUrl;
    std::string shareUrl;
    // A fixed location ("Sevilla, España"); empty: location lookups fail with a clear message.
    std::string location;
    // The picture "take a photo" uses when no file chooser (zenity, kdialog) is installed.
    std::string photoPath;
    // Ask with a file chooser when one is installed (tests turn it off to use photoPath).
    bool useFileChooser = true;
    // Asked to quit (the window back end stops its loop).
    void (*quit)() = nullptr;
    // The window's title changed (the count of matches awaiting the player is in it).
    void (*title)(const std::string&) = nullptr;
};

// "Quindál", or "Quindál (2)" while two matches await the player's move.
std::string windowTitle(int awaiting);

void installBridge(const BridgeSettings& settings);

// Opens a link with the desktop's opener (xdg-open), without a shell: the URL is one argument.
bool openWithDesktop(const std::string& url);

// Puts the text on the clipboard with wl-copy, xclip or xsel, whichever is installed; false when none is.
bool copyToClipboard(const std::string& text);

// The text "share" puts on the clipboard, ahead of the game's web page.
constexpr const char* kShareText = "Estoy jugando al Quindál. ¡Descubre cómo!";

}  // namespace desktop
