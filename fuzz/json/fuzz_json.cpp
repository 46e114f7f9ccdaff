// Fuzzes the JSON helper: any text parses or is refused with a reason, every lenient and strict read of
// every member and element answers, and what parses writes back to a text that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qjson/json.h"

namespace {

// Values visited per input: a wide document would otherwise make the walk, not the reader, slow.
constexpr int kMaxVisits = 2000;

void readEverything(const qjson::Value& v, int& budget) {
    if (--budget < 0) return;
    (void)qjson::lenientText(v);
    (void)qjson::lenientInt(v);
    (void)qjson::lenientNumber(v);
    (void)qjson::lenientBool(v);
    if (v.IsArray()) {
        for (const auto& item : v.GetArray()) readEverything(item, budget);
        if (qjson::findElement(v, v.Size()) != nullptr) std::abort();
        return;
    }
    if (!v.IsObject()) return;
    for (const auto& m : v.GetObject()) {
        const std::string_view name(m.name.GetString(), m.name.GetStringLength());
        // Names are unique once parsed, so a member is found as itself.
        if (qjson::findMember(v, name) != &m.value) std::abort();
        (void)qjson::lenientText(v, name);
        (void)qjson::lenientInt(v, name);
        (void)qjson::stringMember(v, name);
        (void)qjson::intMember(v, name);
        readEverything(m.value, budget);
    }
    (void)qjson::lenientInt(v, "missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qjson::Document d;
    std::string error;
    if (!qjson::parse(text, &d, &error)) {
        if (error.empty() || !d.IsNull()) std::abort();
        return 0;
    }
    int budget = kMaxVisits;
    readEverything(d, budget);
    const std::string written = qjson::toJson(d);
    qjson::Document again;
    if (!qjson::parse(written, &again, &error)) std::abort();
    return 0;
}
