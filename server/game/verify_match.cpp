/*
 * Replays a whole match from its opening position and stops at the first thing that does not fit.
 * The seed is held against its published hash first, because all the rolls are then derived from
 * it. The turns are put in version order and played one by one, each from the state the one before
 * reached; a turn's own text serves only as the target its replay must hit. At the end the turn
 * count and the final state must be those of the match document.
 */
#include "game/verify_match.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/crypto.h"
#include "common/limits.h"
#include "game/dealt_dice.h"
#include "game/rules_gate.h"
#include "game/turn_replay.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver::game {

namespace {

// Reads leniently and cannot fail: an entry without usable "dice" becomes an empty list and a
// value that is not an int becomes 0. Nothing is dropped, so each entry keeps its place and the
// replay is left to judge it.
std::vector<std::vector<int>> tiradasOf(const rapidjson::Value& turn) {
    std::vector<std::vector<int>> out;
    const auto* t = qjson::findMember(turn, "tiradas");
    if (t == nullptr || !t->IsArray()) return out;
    for (const auto& e : t->GetArray()) {
        std::vector<int> dice;
        const auto* d = e.IsObject() ? qjson::findMember(e, "dice") : nullptr;
        if (d != nullptr && d->IsArray())
            for (const auto& v : d->GetArray()) dice.push_back(v.IsInt() ? v.GetInt() : 0);
        out.push_back(dice);
    }
    return out;
}

}  // namespace

std::string verifyMatch(const std::string& text, std::string* summary) {
    rapidjson::Document file;
    if (!qjson::parse(text, &file) || !file.IsObject()) return "the file is not a JSON object";
    const auto* match = qjson::findMember(file, "match");
    const auto* turns = qjson::findMember(file, "turns");
    if (match == nullptr || !match->IsObject() || turns == nullptr || !turns->IsArray())
        return "the file needs \"match\" (an object) and \"turns\" (a list)";

    auto seedHex = qjson::stringMember(*match, kSeedMember);
    if (!seedHex) return "the match shows no seed: it has not ended";
    auto seed = qserver::hexDecode(*seedHex);
    if (!seed || seed->size() != kSeedBytes) return "the seed is not 32 bytes of hex";
    // This ties the seed to what was shown before play began; the rolls computed from it further
    // down would prove nothing without it.
    if (quindal::seedCommitment(*seed) != qjson::stringMember(*match, kSeedHashMember).value_or(""))
        return "the seed's SHA-256 is not the hash the match showed from its creation";

    // The loop follows the color index, so the list is in ascending order whatever the order of
    // the members in the file.
    std::vector<int> colors;
    for (int c = 0; c < quindal::kColorCount; ++c)
        if (const auto* e = qjson::findMember(*match, quindal::kColorNames[c]); e != nullptr && e->IsObject())
            colors.push_back(c);
    // Holds what stays the same for the whole match and is copied for each turn. Missing
    // preferences keep the defaults of ReplayInput, and a dice count other than 2 is taken as 1.
    ReplayInput base;
    if (const auto* prefs = qjson::findMember(*match, "preferences"); prefs != nullptr && prefs->IsObject()) {
        base.dice = qjson::lenientInt(*prefs, "dices").value_or(1) == 2 ? 2 : 1;
        if (const auto* v = qjson::findMember(*prefs, "unblock"); v != nullptr && v->IsBool())
            base.unblock = v->GetBool();
        if (const auto* v = qjson::findMember(*prefs, "seis"); v != nullptr && v->IsBool())
            base.seis = v->GetBool();
    }

    // The sort moves pointers into `file`, which must therefore stay alive and unchanged until the
    // loop below is done.
    std::vector<const rapidjson::Value*> ordered;
    for (const auto& t : turns->GetArray())
        if (t.IsObject()) ordered.push_back(&t);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const rapidjson::Value* a, const rapidjson::Value* b) {
                         return qjson::lenientInt(*a, "version").value_or(0) <
                                qjson::lenientInt(*b, "version").value_or(0);
                     });

    std::string state = initialState(colors).data;
    int64_t version = 0;
    int rolls = 0;
    for (const rapidjson::Value* t : ordered) {
        std::string at = "turn at version " + std::to_string(version) + ": ";
        // After the sort one comparison finds both gaps and duplicates. With versions 0, 1, 1 the
        // third turn is met when 2 is expected; with 0, 2 the second is met when 1 is expected.
        if (qjson::lenientInt(*t, "version").value_or(-1) != version)
            return at + "missing, or two turns at one version";
        int color = quindal::colorIndex(qjson::stringMember(*t, "player").value_or(""));
        if (qjson::lenientInt(*t, "type").value_or(0) == kTurnResignation) {
            // A resignation uses no rolls but takes up a version like any other turn, so the
            // counter below rises for it too.
            auto left = resign(state, color);
            if (!left) return at + "a resignation the rules cannot apply";
            state = left->data;
        } else {
            // The text is brought to the rules core's own form first, as checkTurn does, because
            // the replay compares its result with that form.
            auto claimed = readBack(qjson::stringMember(*t, "data").value_or(""));
            if (!claimed) return at + "its \"data\" is not a state text";
            ReplayInput in = base;
            in.before = state;
            in.mover = color;
            in.tiradas = tiradasOf(*t);
            in.claimed = *claimed;
            // A roll depends only on the seed, the version, its index in the turn and the number
            // of dice. All that a turn could take are dealt up front, and played.rolls then tells
            // how many it did take.
            for (int k = 0; k < kMaxRollsPerTurn; ++k)
                in.dealt.push_back(dealtRoll(*seed, version, k, in.dice));
            ReplayResult played = replayTurn(in);
            if (!played.ok) return at + played.refusal;
            state = played.data;
            rolls += played.rolls;
        }
        ++version;
    }
    // The counter has risen once per turn: turns at 0, 1 and 2 leave it at 3, which the match must
    // show. A file lacking its last turns passes the loop and is caught here.
    if (version != qjson::lenientInt(*match, "version").value_or(-1))
        return "the match's version is not its number of turns";
    if (state != qjson::stringMember(*match, "data").value_or(""))
        return "the turns do not end where the match stands";
    *summary = std::to_string(version) + " turns, " + std::to_string(rolls) + " dealt rolls, winner " +
               qjson::stringMember(*match, "turn").value_or("?");
    return "";
}

// The outcome of a check goes to standard output, while a file that cannot be read or is too large
// is reported on standard error.
int verifyMatchFile(const char* path) {
    // Binary mode hands the parser the file's bytes without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quindal-sim: cannot read %s\n", path);
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (static_cast<std::streamsize>(text.str().size()) > kMaxMatchFileBytes) {
        std::fprintf(stderr, "quindal-sim: %s is too large\n", path);
        return 2;
    }
    std::string summary;
    std::string why = verifyMatch(text.str(), &summary);
    // An empty reason is the sign of success; `summary` is filled only in that case.
    if (!why.empty()) {
        std::printf("not verified: %s\n", why.c_str());
        return 1;
    }
    std::printf("verified: %s\n", summary.c_str());
    return 0;
}

}  // namespace qserver::game
