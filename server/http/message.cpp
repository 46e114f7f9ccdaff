/*
 * Scans a request's header list and builds JSON answers; whatever the builders don't set keeps its
 * Response default, so jsonResponse answers 200.
 */
#include "http/message.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <strings.h>

namespace qserver {

// The pointer refers into `headers` and holds only while that vector is unchanged.
const std::string* Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The sizes must match first: strncasecmp alone would accept a longer key that merely
        // starts with the name.
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return &value;
    }
    return nullptr;
}

Response errorResponse(int status, std::string_view message) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("error");
    writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
    writer.Key("code");
    writer.Int(status);
    writer.EndObject();
    Response r;
    r.status = status;
    r.body.assign(buffer.GetString(), buffer.GetSize());
    return r;
}

Response jsonResponse(std::string body) {
    Response r;
    r.body = std::move(body);
    return r;
}

}  // namespace qserver
