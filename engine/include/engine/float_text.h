// float_text.h — std::from_chars and std::to_chars for a double, also where the standard library
// lacks their floating-point forms (the browser build's). Same contract: no leading spaces or '+',
// the C locale, the shortest text that reads back to the same double.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace engine {

#if defined(__cpp_lib_to_chars)
inline std::from_chars_result parseDouble(const char* first, const char* last, double& out) {
    return std::from_chars(first, last, out);
}
inline std::to_chars_result formatDouble(char* first, char* last, double value) {
    return std::to_chars(first, last, value);
}
#else
inline std::from_chars_result parseDouble(const char* first, const char* last, double& out) {
    // The decimal grammar of from_chars, found first, so strtod never sees hex or spaces.
    const char* p = first;
    auto digits = [&] {
        const char* start = p;
        while (p < last && *p >= '0' && *p <= '9') ++p;
        return p - start;
    };
    if (p < last && *p == '-') ++p;
    long whole = digits(), fraction = 0;
    if (p < last && *p == '.') {
        ++p;
        fraction = digits();
    }
    if (whole + fraction == 0) return {first, std::errc::invalid_argument};
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* mark = p++;
        if (p < last && (*p == '+' || *p == '-')) ++p;
        if (digits() == 0) p = mark;
    }
    const std::string text(first, p);
    out = std::strtod(text.c_str(), nullptr);
    return {p, std::errc()};
}
inline std::to_chars_result formatDouble(char* first, char* last, double value) {
    char buffer[40];
    int n = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        n = std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    if (n <= 0 || n > last - first) return {last, std::errc::value_too_large};
    for (int i = 0; i < n; ++i) first[i] = buffer[i];
    return {first + n, std::errc()};
}
#endif

}  // namespace engine
