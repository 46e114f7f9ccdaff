/*
 * Writes JSON for requests and reads JSON from server answers on behalf of the rest of the client.
 * The functions keep no state, and failures are told by a return value, not by an exception. The
 * readers are lenient about types: numbers and decimal texts can stand in for each other. An
 * answer is first judged by isSuccess, then parsed by parseDocument, and its members are then
 * picked out by textMember or integerMember, which accept any value and simply find nothing in one
 * that is not an object.
 */
#include "nimbo_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cstdlib>

namespace nimbo_detail {

std::string toJsonText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string textObject(std::initializer_list<std::pair<const char*, std::string>> members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : members) {
        writer.Key(name);
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Any valid JSON counts, not just an object. The size bounds the read, so data needs no closing
// NUL; null data is parsed as empty text and fails.
bool parseDocument(const char* data, size_t size, rapidjson::Document* document) {
    static const char kEmpty[] = "";
    document->Parse<kParseFlags>(data ? data : kEmpty, data ? size : 0);
    if (!document->HasParseError()) return true;
    document->SetNull();
    return false;
}

bool isSuccess(const engine::HttpResponse* response) {
    return response && response->getResponseCode() == 200;
}

std::string bodyText(const engine::HttpResponse* response) {
    if (!response) return {};
    const auto& data = response->getResponseData();
    return std::string(data.begin(), data.end());
}

// 42 gives "42"; a missing member, a fraction, a boolean or null gives the empty text, just as an
// empty text member does.
std::string textMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return {};
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return {};
    const auto& value = it->value;
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    if (value.IsInt64()) return std::to_string(value.GetInt64());
    if (value.IsUint64()) return std::to_string(value.GetUint64());
    return {};
}

// Writes *value only when it returns true, so a caller's default survives a failure.
bool integerMember(const rapidjson::Value& object, const char* name, long* value) {
    if (!object.IsObject()) return false;
    auto it = object.FindMember(name);
    if (it == object.MemberEnd()) return false;
    const auto& member = it->value;
    if (member.IsInt64()) {
        *value = static_cast<long>(member.GetInt64());
        return true;
    }
    if (!member.IsString() || member.GetStringLength() == 0) return false;
    const std::string text(member.GetString(), member.GetStringLength());
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would look like a new
    // one. The check on end refuses "12a", where parsing stops after two characters.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    *value = parsed;
    return true;
}

}  // namespace nimbo_detail
