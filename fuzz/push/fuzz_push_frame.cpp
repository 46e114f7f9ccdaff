// The client's reader of server frames: any bytes give a frame or a reason, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nimbo_push_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto frame =
        NimboPushChannel::parseFrame(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (frame && frame->id <= 0) __builtin_trap();
    if (!frame && error.empty()) __builtin_trap();
    return 0;
}
