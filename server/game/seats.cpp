/*
 * Reads the players of a match document into a Seats value and writes numbers such as a player's
 * status back into the document. Colors are indices into quindal::kColorNames, which gives the
 * member each entry is stored under. readSeats copies what it reads, so a Seats taken before
 * setSeatNumber or setSeatStatus does not show their change.
 */
#include "game/seats.h"

#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

// Shown for a player whose entry has no nickname.
constexpr const char* kNoNickname = "Un jugador";

}  // namespace

int Seats::colorOf(const std::string& uid) const {
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (seat[static_cast<size_t>(c)].present && seat[static_cast<size_t>(c)].uid == uid) return c;
    return quindal::kNoColor;
}

std::string Seats::name(int color) const {
    if (!has(color) || (*this)[color].nickname.empty()) return kNoNickname;
    return (*this)[color].nickname;
}

Seats readSeats(const rapidjson::Value& match) {
    Seats out;
    if (!match.IsObject()) return out;
    for (int c = 0; c < quindal::kColorCount; ++c) {
        const auto* entry = findMember(match, quindal::kColorNames[c]);
        if (entry == nullptr || !entry->IsObject()) continue;
        Seat& s = out.seat[static_cast<size_t>(c)];
        s.uid = stringMember(*entry, "uid").value_or("");
        if (s.uid.empty()) continue;
        s.present = true;
        s.nickname = stringMember(*entry, "nickname").value_or("");
        s.status = lenientInt(*entry, "status").value_or(0);
    }
    return out;
}

// `color` is used as an index unchecked, so kNoColor must not reach this. A color without an
// object entry is left alone, and no entry is made for it.
void setSeatNumber(rapidjson::Document& match, int color, const char* member, int64_t value) {
    auto it = match.FindMember(quindal::kColorNames[color]);
    if (it == match.MemberEnd() || !it->value.IsObject()) return;
    setMember(it->value, member, rapidjson::Value(value), match.GetAllocator());
}

void setSeatStatus(rapidjson::Document& match, int color, int64_t status) {
    setSeatNumber(match, color, "status", status);
}

}  // namespace qserver::game
