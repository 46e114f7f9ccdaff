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
};
