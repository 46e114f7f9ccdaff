// Fuzzes what a request body and its headers carry: the strict JSON body parser, the profile checks,
// the credential texts and the date text of the signature.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "auth/credentials.h"
#include "auth/signature.h"
#include "common/limits.h"
#include "qjson/json.h"
#include "service/users.h"

using namespace qjson;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    rapidjson::Document doc;
    std::string error;
    if (qjson::parse(text, &doc, &error, qserver::kMaxBodyDepth)) {
        (void)qjson::toJson(doc);
        if (const auto* profile = qjson::findMember(doc, "profile"))
            (void)qserver::checkClientProfile(*profile);
        (void)qjson::lenientInt(doc, "state");
        (void)qserver::userView(text, false);
    }
    (void)qserver::parseCredentialText(text);
    std::time_t t = 0;
    (void)qserver::parseRequestDate(text, &t);
    return 0;
}
