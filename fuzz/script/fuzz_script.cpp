// Play script text → steps or an error line: any bytes, never a crash or a hang, and what it accepts
// is well formed (every block has its end, every step a line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const script::ParseResult r = script::parse(text);
    if (r.ok == !r.error.empty()) std::abort();
    for (size_t i = 0; i < r.script.steps.size(); ++i) {
        const script::Step& s = r.script.steps[i];
        if (s.line < 1) std::abort();
        const bool block = s.kind == script::Step::Kind::If || s.kind == script::Step::Kind::Repeat;
        if (block || s.kind == script::Step::Kind::End) {
            if (s.partner >= r.script.steps.size()) std::abort();
            if (r.script.steps[s.partner].partner != i) std::abort();
            if (block && s.partner <= i) std::abort();
        }
    }
    return 0;
}
