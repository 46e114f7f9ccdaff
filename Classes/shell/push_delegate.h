// push_delegate.h — what a screen implements to take push notifications while it shows.
#pragma once

#include <string>

#include "nimbo_sdk_push.h"

class PushDelegate {
public:
    virtual ~PushDelegate() = default;
    // The notification's keys and texts ("type", "gameId", "alert" …); valid during the call.
    virtual void didReceiveNotification(const NimboPushDictionary& dictionary) = 0;
    // A notice's tap asks for a match: true when this screen opens it itself.
    virtual bool abrePartida(const std::string& /*gameId*/) { return false; }
    // The screen shows the player's matches, so no notice is kept for later.
    virtual bool muestraPartidas() const { return false; }
};
