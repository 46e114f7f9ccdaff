/*
 * Turns a notification into the text frame sent to a device by splicing its JSON in unparsed, so
 * the payload must already be valid JSON, and reads the device's answer strictly, refusing
 * anything but one positive id.
 */
#include "push/push_protocol.h"

#include <rapidjson/document.h>

#include "common/limits.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver {

std::string pushFrame(int64_t id, std::string_view payloadJson) {
    std::string frame = "{\"id\":" + std::to_string(id) + ",\"notification\":";
    frame.append(payloadJson.data(), payloadJson.size());
    return frame + "}";
}

std::optional<int64_t> parsePushAck(std::string_view frame, std::string* error) {
    // Checked before parsing, so that an oversized frame costs no parse.
    if (frame.size() > kMaxPushClientFrame) {
        *error = "frame too large";
        return std::nullopt;
    }
    rapidjson::Document doc;
    if (!qjson::parse(frame, &doc, error, kMaxBodyDepth)) return std::nullopt;
    if (!doc.IsObject() || doc.MemberCount() != 1) {
        *error = "expected {\"ack\": id}";
        return std::nullopt;
    }
    auto id = intMember(doc, "ack");
    if (!id || *id <= 0) {
        *error = "\"ack\" must be a positive integer";
        return std::nullopt;
    }
    return id;
}

}  // namespace qserver
