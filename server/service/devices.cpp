// Device registration. A device is bound to a player only by a request that carries a valid session
// of that player; without one it is stored unbound, and a device already bound is left as it is. A
// bound device that has a push token moves to another player only when the request also carries that
// token (the same phone, another account), so nobody can take over another player's notifications by
// naming their device.
#include "common/crypto.h"
#include "common/limits.h"
#include "qjson/json.h"
#include "service/context.h"

using namespace qjson;

namespace qserver {

namespace {

bool readField(const rapidjson::Value& body, const char* name, std::string* out, Response* reply) {
    const auto* v = findMember(body, name);
    if (v == nullptr) return true;
    if (!v->IsString() || v->GetStringLength() > kMaxDeviceField) {
        *reply = errorResponse(400, std::string("\"") + name + "\" must be a short text");
        return false;
    }
    *out = v->GetString();
    return true;
}

Response registerDevice(Context& ctx, const Request& request) {
    rapidjson::Document body;
    Response reply;
    if (!parseObjectBodyOrReply(request, &body, &reply)) return reply;
    std::string deviceId, uid;
    Device device;
    if (!readField(body, "deviceId", &deviceId, &reply) ||
        !readField(body, "deviceToken", &device.token, &reply) || !readField(body, "uid", &uid, &reply) ||
        !readField(body, "deviceType", &device.type, &reply) ||
        !readField(body, "language", &device.language, &reply) ||
        !readField(body, "country", &device.country, &reply))
        return reply;
    if (deviceId.empty()) return errorResponse(400, "\"deviceId\" is required");
    device.idHash = sha256Hex(deviceId);
    // The token opens the device's push socket: kept as its hash, like a password.
    if (!device.token.empty()) device.token = sha256Hex(device.token);

    bool storeFailed = false;
    auto session = sessionUser(ctx, request, &storeFailed);
    // Registered without its player, the device would miss every notification.
    if (storeFailed) return storeFailure();
    if (session && !uid.empty() && uid != *session)
        return errorResponse(403, "a device is bound only to the player whose session it carries");
    device.userId = session && uid == *session ? uid : "";

    bool taken = false;
    WriteOutcome outcome = ctx.store.write([&](StoreTx& tx) {
        auto existing = tx.getDevice(device.idHash);
        bool bound = existing && !existing->userId.empty();
        if (!session && bound) return true;  // bound: unchanged
        // A device without a token receives nothing, so only one with a token is worth keeping.
        if (bound && existing->userId != device.userId && !existing->token.empty() &&
            !constantTimeEquals(existing->token, device.token)) {
            taken = true;
            return false;
        }
        return tx.putDevice(device) == StoreCode::Ok;
    });
    if (taken)
        return errorResponse(403, "this device is another player's: register it with its own device token");
    if (outcome != WriteOutcome::Committed) return storeFailure();
    return jsonResponse("{}");
}

}  // namespace

Response handleDevice(Context& ctx, const Request& request, const Segments& s) {
    if (s.size() != 2 || s[1] != "register") return errorResponse(404, "no such path");
    if (request.method != "POST") return errorResponse(405, "use POST");
    return registerDevice(ctx, request);
}

}  // namespace qserver
