// The computer players of the server: one account per level, with a nickname that says it is a
// computer. They have no credential (nobody logs in as them) and no coins; the server seats them in
// random matches that found no person in time, and plays their turns itself.
#pragma once

#include <optional>
#include <string>

#include "ai/ordenador.h"
#include "store/store.h"

namespace qserver::game {

// The profile's "accountType" of a computer player.
inline constexpr const char* kComputerAccountType = "computer";

struct ComputerPlayer {
    quindal::ai::Nivel nivel;
    const char* uid;  // fixed, so that every server of one database finds the same accounts
    const char* nickname;
    int avatar;  // the built-in picture the game draws for it
};

inline constexpr ComputerPlayer kComputerPlayers[] = {
    {quindal::ai::Nivel::Facil, "00000000000000000000c001", "Pepe (ordenador)", 38},
    {quindal::ai::Nivel::Normal, "00000000000000000000c002", "Lola (ordenador)", 39},
    {quindal::ai::Nivel::Dificil, "00000000000000000000c003", "Rosa (ordenador)", 40},
};

// The computer player of an account, if it is one.
std::optional<quindal::ai::Nivel> computerLevel(const std::string& uid);
// The account of a level.
const ComputerPlayer& computerPlayer(quindal::ai::Nivel nivel);

// Creates the accounts that are missing (several servers may do it at once); false when the store
// failed.
bool ensureComputerAccounts(Store& store);

}  // namespace qserver::game
