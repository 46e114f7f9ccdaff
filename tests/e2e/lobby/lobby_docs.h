// The lobby's table tests read their documents from JSON texts.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

#include "qjson/json.h"

namespace lobbytest {

inline rapidjson::Document doc(const std::string& text) {
    rapidjson::Document d;
    EXPECT_TRUE(qjson::parse(text, &d)) << text;
    return d;
}

}  // namespace lobbytest
