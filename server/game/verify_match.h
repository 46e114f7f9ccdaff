// verify_match.h — checks a finished online match offline (quindal-sim --verify-match, the endurance
// run): its revealed seed against the hash it showed
// from its creation, and every turn against the rolls that seed deals, replayed by the rules core.
#pragma once

#include <string>

namespace qserver::game {

// `text` is a JSON object {"match": the match document, "turns": its turn documents} as the data API
// answers them. Empty when the match verifies, else the first reason it does not; `summary` gets a
// line about what was checked.
std::string verifyMatch(const std::string& text, std::string* summary);

// Reads the file and verifies it; prints the outcome. The exit status: 0 verified, 1 not, 2 unreadable.
int verifyMatchFile(const char* path);

}  // namespace qserver::game
