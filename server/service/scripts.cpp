// Server scripts: "version" answers the application version players need; "coins" answers the
// player's balance after the once-a-day grant; "tirada" deals a roll of an online match.
#include "game/dice.h"
#include "qjson/json.h"
#include "service/context.h"
#include "service/users.h"

using namespace qjson;

namespace qserver {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

Response version(Context& ctx) {
    rapidjson::Document answer(rapidjson::kObjectType);
    answer.AddMember("version", textValue(ctx.settings.requiredVersion, answer.GetAllocator()),
                     answer.GetAllocator());
    return jsonResponse(toJson(answer));
}

Response coins(Context& ctx, const std::string& userId) {
    int64_t today = ctx.now() / kSecondsPerDay;
    int64_t balance = 0;
    bool missing = false;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        missing = false;
        auto user = loadUser(tx, userId);
        if (!user) {
            missing = true;
            return false;
        }
        rapidjson::Value& profile = (*user)["profile"];
        balance = std::max<int64_t>(0, lenientInt(profile, "coins").value_or(0));
        if (tx.lastCoinGrantDay(userId) >= today) return true;
        balance += ctx.settings.dailyCoins;
        setMember(profile, "coins", rapidjson::Value(static_cast<int64_t>(balance)), user->GetAllocator());
        return saveUser(tx, userId, *user) == StoreCode::Ok &&
               tx.setCoinGrantDay(userId, today) == StoreCode::Ok;
    });
    if (outcome == WriteOutcome::Failed) return storeFailure();
    if (missing) return errorResponse(404, "no such user");
    if (outcome != WriteOutcome::Committed) return storeFailure();
    return jsonResponse("{\"coins\":" + std::to_string(balance) + "}");
}

// {"game": id, "roll": k, "data": position} → {"game", "version", "roll", "dice"}: roll k of the
// current turn, k >= 1 with the sender's position after the rolls before it. Roll 0 asked again of a
// turn that went on after a six also answers "resume": {"roll", "dice", "data", "tiradas", "seises",
// "ultima"}, the last roll dealt, the position it was asked with, the rolls and counts before it and
// the mover's sixes and last moved piece, so that a reopened match goes on where it stood.
Response tirada(Context& ctx, const rapidjson::Value& body, const std::string& userId) {
    auto game = stringMember(body, "game");
    auto roll = intMember(body, "roll");
    if (!game || !roll)
        return errorResponse(400, "\"game\" (a match id) and \"roll\" (0, 1 or 2) are required");
    game::RollRequest request{*game, userId, *roll, stringMember(body, "data")};
    if (findMember(body, "data") != nullptr && !request.position)
        return errorResponse(400, "\"data\" must be a state text");
    game::PreparedDeal prepared;
    game::prepareDeal(ctx.store, request, &prepared);
    game::DealOutcome dealt;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        dealt = game::DealOutcome();
        return game::dealRoll(tx, request, &prepared, &dealt);
    });
    if (outcome == WriteOutcome::Failed) return storeFailure();
    if (dealt.status != 200) return errorResponse(dealt.status, dealt.refusal);
    if (outcome != WriteOutcome::Committed) return storeFailure();
    rapidjson::Document answer(rapidjson::kObjectType);
    auto& a = answer.GetAllocator();
    answer.AddMember("game", textValue(*game, a), a);
    answer.AddMember("version", rapidjson::Value(dealt.version), a);
    answer.AddMember("roll", rapidjson::Value(*roll), a);
    rapidjson::Value dice(rapidjson::kArrayType);
    for (int d : dealt.dice) dice.PushBack(d, a);
    answer.AddMember("dice", dice, a);
    if (dealt.resume) {
        const auto& r = *dealt.resume;
        auto list = [&](const std::vector<int>& values) {
            rapidjson::Value out(rapidjson::kArrayType);
            for (int v : values) out.PushBack(v, a);
            return out;
        };
        rapidjson::Value resume(rapidjson::kObjectType);
        resume.AddMember("roll", rapidjson::Value(r.roll), a);
        resume.AddMember("dice", list(r.dice), a);
        resume.AddMember("data", textValue(r.position, a), a);
        rapidjson::Value tiradas(rapidjson::kArrayType);
        for (const auto& t : r.tiradas) tiradas.PushBack(list(t), a);
        resume.AddMember("tiradas", tiradas, a);
        resume.AddMember("seises", rapidjson::Value(r.seises), a);
        resume.AddMember("ultima", rapidjson::Value(r.ultimaFicha), a);
        answer.AddMember("resume", resume, a);
    }
    return jsonResponse(toJson(answer));
}

}  // namespace

Response handleScript(Context& ctx, const Request& request, const Segments& s) {
    if (s.size() != 2) return errorResponse(404, "no such script");
    if (request.method != "POST") return errorResponse(405, "use POST");
    // The client always sends an object of parameters; anything else is malformed.
    rapidjson::Document body(rapidjson::kObjectType);
    if (!request.body.empty()) {
        Response reply;
        if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    }
    bool storeFailed = false;
    auto userId = sessionUser(ctx, request, &storeFailed);
    if (s[1] == "version") return version(ctx);
    // A session the store could not look up is not a wrong one: the client must not log out.
    if (storeFailed) return storeFailure();
    if (s[1] == "coins")
        return userId ? coins(ctx, *userId) : errorResponse(401, "a valid session token is required");
    if (s[1] == "tirada")
        return userId ? tirada(ctx, body, *userId) : errorResponse(401, "a valid session token is required");
    return errorResponse(404, "no such script");
}

}  // namespace qserver
