/*
 * Converts loosely typed JSON values to text or to integers. memberText() and memberInt() look up
 * a key and pass what they find to valueText() or valueInt(), which choose by the value's actual
 * type.
 */
#include "shell/lenient.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace velmorix {

std::optional<std::string> valueText(const rapidjson::Value& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsDouble()) {
        double d = v.GetDouble();
        // Whole numbers keep their integer form ("42", not "42.000000").
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly and the cast
            // cannot overflow.
            return std::to_string(static_cast<long long>(d));
        }
        // Fractions and larger numbers take the JSON writer's form, so 2.5 gives "2.5".
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        v.Accept(w);
        return std::string(buffer.GetString(), buffer.GetSize());
    }
    return std::nullopt;
}

long long valueInt(const rapidjson::Value& v) {
    if (v.IsInt64()) return v.GetInt64();
    if (v.IsUint64())
        return v.GetUint64() > static_cast<uint64_t>(LLONG_MAX) ? LLONG_MAX
                                                                : static_cast<long long>(v.GetUint64());
    if (v.IsDouble()) {
        double d = v.GetDouble();
        if (!std::isfinite(d)) return 0;
        // Both limits lie just inside the range of long long, about 9.22e18 either way, because
        // casting a double from outside it is undefined.
        if (d >= 9.2e18) return LLONG_MAX;
        if (d <= -9.2e18) return LLONG_MIN;
        // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<long long>(d);
    }
    if (v.IsString()) {
        errno = 0;
        // Parsing stops at the first character that does not fit: "12abc" gives 12 and "abc" gives
        // 0. A number out of range gives LLONG_MAX or LLONG_MIN.
        long long n = std::strtoll(v.GetString(), nullptr, 10);
        return n;
    }
    return 0;
}

std::optional<std::string> memberText(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return std::nullopt;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return std::nullopt;
    return valueText(it->value);
}

long long memberInt(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return 0;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return 0;
    return valueInt(it->value);
}

std::string toJson(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    v.Accept(w);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace velmorix
