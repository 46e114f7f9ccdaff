// The server's reader of device frames: any bytes give an id or a reason, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "push/push_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto id = qserver::parsePushAck(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (id && *id <= 0) __builtin_trap();
    if (!id && error.empty()) __builtin_trap();
    return 0;
}
