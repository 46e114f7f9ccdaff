// The players of a match document: who sits on each color, their nickname and status.
#pragma once

#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <string>

#include "game/rules_gate.h"

namespace qserver::game {

struct Seat {
    bool present = false;
    std::string uid;
    std::string nickname;
    int64_t status = 0;
};

struct Seats {
    std::array<Seat, quindal::kColorCount> seat{};

    const Seat& operator[](int color) const { return seat[static_cast<size_t>(color)]; }
    bool has(int color) const {
        return color >= 0 && color < quindal::kColorCount && seat[static_cast<size_t>(color)].present;
    }
    // The color of a user, or quindal::kNoColor.
    int colorOf(const std::string& uid) const;
    // The nickname to show, never empty.
    std::string name(int color) const;
};

// Reads the color entries of a match document (entries without a "uid" count as absent).
Seats readSeats(const rapidjson::Value& match);

// Sets the "status" of a color's entry in a match document.
void setSeatStatus(rapidjson::Document& match, int color, int64_t status);
// Sets a number member of a color's entry.
void setSeatNumber(rapidjson::Document& match, int color, const char* member, int64_t value);

}  // namespace qserver::game
