// The players of a match document: who sits on each colour, their nickname and status.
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

    const Seat& operator[](int colour) const { return seat[static_cast<size_t>(colour)]; }
    bool has(int colour) const {
        return colour >= 0 && colour < quindal::kColorCount && seat[static_cast<size_t>(colour)].present;
    }
    // The colour of a user, or quindal::kNoColor.
    int colourOf(const std::string& uid) const;
    // The nickname to show, never empty.
    std::string name(int colour) const;
};

// Reads the colour entries of a match document (entries without a "uid" count as absent).
Seats readSeats(const rapidjson::Value& match);

// Sets the "status" of a colour's entry in a match document.
void setSeatStatus(rapidjson::Document& match, int colour, int64_t status);
// Sets a number member of a colour's entry.
void setSeatNumber(rapidjson::Document& match, int colour, const char* member, int64_t value);

}  // namespace qserver::game
