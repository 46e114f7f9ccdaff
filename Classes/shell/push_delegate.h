// push_delegate.h — what a screen implements to take push notifications while it shows.
#pragma once

#include "nimbo_sdk_push.h"

class PushDelegate {
public:
    virtual ~PushDelegate() = default;
    // The notification's keys and texts ("type", "gameId", "alert" …); valid during the call.
    virtual void didReceiveNotification(const NimboPushDictionary& dictionary) = 0;
};
