// Checks a Facebook user id against an access token. The service refuses Facebook credentials unless
// a verifier is configured ("facebookVerifierUrl"): an HTTP endpoint asked with
// GET <url>?uid=<id>&token=<token>, which answers 200 and {"id": "<id>"} for a token of that user.
#pragma once

#include <memory>
#include <string>

namespace qserver {

// How long the service waits for the verifier.
constexpr int kFacebookVerifierTimeoutSeconds = 5;

class FacebookVerifier {
public:
    virtual ~FacebookVerifier() = default;
    virtual bool verify(const std::string& uid, const std::string& token) = 0;
};

// A verifier over plain HTTP ("http://host:port/path"); null when the URL is not of that form.
std::unique_ptr<FacebookVerifier> makeHttpFacebookVerifier(const std::string& url);

}  // namespace qserver
