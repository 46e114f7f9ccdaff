// facebook_share.h — the lobby's Facebook connect button and its share button: connecting opens a
// session (the button then turns into sharing), sharing goes through the platform's own share sheet
// where there is one and through a feed dialog elsewhere.
#pragma once

#include <rapidjson/document.h>

#include "engine/ref.h"
#include "lobby/frame.h"

namespace lobby {

class FacebookShare : public engine::Ref {
public:
    explicit FacebookShare(Frame& frame) : frame_(frame) {}

    // Connect once; after that the button shares.
    void build();
    void onFbPressed(engine::Ref* sender);
    void onModalAlertCallbackFacebookSi();
    void onFacebookSessionOpened(bool ok, bool cancelled, const char* error);
    void onRedesPressed(engine::Ref* sender);
    void onModalAlertCallbackCompartirSi();
    void onFacebookPublishGranted(bool ok, bool cancelled, const char* error);
    void onFacebookFeedEnded(rapidjson::Document* answer);

private:
    // Told a moment later, once the platform's window has gone.
    void tellLater(const char* text, const char* key);
    // Facebook asked a moment later, once the alert that led here has gone.
    void askFacebookLater(const char* key, void (*ask)(FacebookShare*));

    Frame& frame_;
};

}  // namespace lobby
