// json.h — the JSON dictionary reader for state texts, cached records and payloads.
//
// Tolerant by design: reading a member that is missing, or that the JSON helper's lenient readers
// cannot read as the type asked for (qjson/json.h holds the table of odd inputs), gives the default
// (0, 0.0, false, "" or an empty dictionary) instead of failing; an array element past the end reads
// the same way, and so does an integer outside the range of the type read. Parsing never throws; a text
// that is not a JSON object, or that the helper refuses (too deep, a repeated name), gives an invalid,
// empty dictionary.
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
