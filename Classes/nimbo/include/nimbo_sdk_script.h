// nimbo_sdk_script.h — runs a named server script with JSON parameters.
#pragma once

#include <rapidjson/document.h>

#include <string>

#include "engine/ref.h"
#include "nimbo_callback.h"

class NimboSDKScript {
public:
    // Absent parameters are sent as {}.
    static void run(const std::string& script, const rapidjson::Value* parameters, engine::Ref* target,
                    NimboDataHandler handler);
    // Roll `roll` (0, 1, 2) of the current turn of an online match, dealt by the server to the player to
    // move: the answer holds "version", "roll" and "dice" (one or two values). Rolls after the first
    // are asked with `position`, the player's state text with the rolls before played (nobody rolls
    // ahead of their moves). Asking again at the same position gives the same dice.
    static void tirada(const std::string& gameId, int roll, const std::string& position, engine::Ref* target,
                       NimboDataHandler handler);
};
