// The frames of the push WebSocket. The server sends one text frame per notification,
// {"id": N, "notification": {…payload…}}, oldest first; the device answers {"ack": N} once it has
// taken it, which deletes N and everything older for that device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/limits.h"

namespace qserver {

// The request path after "/<apiVersion>/" and the headers a device opens the socket with.
inline constexpr const char* kPushPath = "push";
inline constexpr const char* kPushDeviceIdHeader = "X-Nimbo-DeviceId";
inline constexpr const char* kPushDeviceTokenHeader = "X-Nimbo-DeviceToken";

std::string pushFrame(int64_t id, std::string_view payloadJson);
// The id of an acknowledgement, or none with a reason for anything else.
std::optional<int64_t> parsePushAck(std::string_view frame, std::string* error);

}  // namespace qserver
