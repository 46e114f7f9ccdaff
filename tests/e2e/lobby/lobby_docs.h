// The lobby's table tests read their documents from JSON texts.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace lobbytest {

inline rapidjson::Document doc(const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str());
    EXPECT_FALSE(d.HasParseError()) << text;
    return d;
}

}  // namespace lobbytest
