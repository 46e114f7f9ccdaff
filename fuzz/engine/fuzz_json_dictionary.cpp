// Fuzzes the JSON dictionary reader: any text parses or fails cleanly, and every read of every member
// (and of members that are not there) returns without crashing, recursing without bound or overflowing.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json.h"

namespace {

// Sub-dictionaries followed below the top level; enough to reach nested records.
constexpr int kMaxWalkDepth = 4;
// Array elements read per array; the reads past the end are tried separately.
constexpr int kMaxElements = 8;
// Dictionaries walked per input: duplicate keys and repeated sub-objects would otherwise make the walk,
// not the reader, exponential.
constexpr int kMaxDictionaries = 200;

void readEverything(const engine::JsonDictionary& d, int depth, int& budget) {
    if (--budget < 0) return;
    std::set<std::string> keys;
    for (auto& k : d.getKeys()) keys.insert(std::move(k));
    keys.insert({"missing", "", "estado", "turno", "red.c"});
    for (const auto& key : keys) {
        const char* k = key.c_str();
        (void)d.hasKey(k);
        (void)d.getIntValue(k, -1);
        (void)d.getInt64Value(k);
        (void)d.getFloatValue(k);
        (void)d.getBoolValue(k);
        (void)d.getStringValue(k);
        (void)d.isNumber(k);
        (void)d.isString(k);
        (void)d.isArray(k);
        (void)d.isObject(k);
        const int count = d.getArrayCount(k);
        for (int i = -1; i < count && i < kMaxElements; ++i) {
            (void)d.getIntAt(k, i);
            (void)d.getFloatAt(k, i);
            (void)d.getStringAt(k, i);
            const engine::JsonDictionary element = d.getDictionaryAt(k, i);
            if (element.isValid() && depth < kMaxWalkDepth) readEverything(element, depth + 1, budget);
        }
        (void)d.getIntAt(k, count);
        (void)d.getFloatAt(k, count + 1);
        const engine::JsonDictionary sub = d.getSubDictionary(k);
        if (sub.isValid() && depth < kMaxWalkDepth) readEverything(sub, depth + 1, budget);
    }
    (void)d.toString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::JsonDictionary d = engine::JsonDictionary::parse(text);
    (void)d.getParseError();
    int budget = kMaxDictionaries;
    readEverything(d, 0, budget);
    // A copy reads the same document.
    const engine::JsonDictionary copy = d;
    budget = 1;
    readEverything(copy, kMaxWalkDepth, budget);
    return 0;
}
