// json.h — the JSON dictionary reader for state texts, cached records and payloads.
//
// Tolerant by design: reading a member that is missing, or of another type, gives the default (0,
// 0.0, false, "" or an empty dictionary) instead of failing; an array element past the end reads the
// same way. A number read as text gives its decimal form; a text read as an integer is parsed as a
// decimal integer (leading spaces and a sign, up to the first non-digit, clamped); a bool reads as 0 or
// 1; a fractional number read as an integer is truncated toward zero and clamped. Parsing never throws;
// a text that is not a JSON object, or nests deeper than 64 levels, gives an invalid, empty dictionary.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonValue;

class JsonDictionary {
public:
    JsonDictionary();
    ~JsonDictionary();
    JsonDictionary(const JsonDictionary&);
    JsonDictionary& operator=(const JsonDictionary&);
    JsonDictionary(JsonDictionary&&) noexcept;
    JsonDictionary& operator=(JsonDictionary&&) noexcept;

    // False when the text was not a JSON object.
    static JsonDictionary parse(std::string_view text);
    bool isValid() const;
    const std::string& getParseError() const;

    bool hasKey(const char* key) const;
    std::vector<std::string> getKeys() const;
    int getIntValue(const char* key, int def = 0) const;
    long long getInt64Value(const char* key, long long def = 0) const;
    double getFloatValue(const char* key, double def = 0) const;
    bool getBoolValue(const char* key, bool def = false) const;
    std::string getStringValue(const char* key, const std::string& def = "") const;
    JsonDictionary getSubDictionary(const char* key) const;
    bool isNumber(const char* key) const;
    bool isString(const char* key) const;
    bool isArray(const char* key) const;
    bool isObject(const char* key) const;

    // Arrays under key.
    int getArrayCount(const char* key) const;
    int getIntAt(const char* key, int index, int def = 0) const;
    double getFloatAt(const char* key, int index, double def = 0) const;
    std::string getStringAt(const char* key, int index, const std::string& def = "") const;
    JsonDictionary getDictionaryAt(const char* key, int index) const;

    // Compact JSON text of the object ("{}" when invalid).
    std::string toString() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine
