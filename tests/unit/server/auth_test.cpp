// Signature lines and dates, credential texts, the login back-off.
#include <gtest/gtest.h>

#include "auth/credentials.h"
#include "auth/signature.h"
#include "auth/throttle.h"
#include "common/crypto.h"

namespace qserver {
namespace {

// Pins the text a request signature is made from, the reading of request dates and credential
// texts, and the waits after failed logins. The signature tests build on each other: stringToSign
// and hmacSha1Hex are first held to fixed texts, then used to sign requests that checkSignature
// must accept or refuse. Time is passed in as a number throughout, so nothing sleeps or depends on
// the clock of the machine.
TEST(Signature, string_to_sign_has_the_lines_of_the_client) {
    EXPECT_EQ(stringToSign("GET", "", "2013-05-01 10:00:00", "/v1/account/me"),
              "GET\n2013-05-01 10:00:00\n/v1/account/me");
    EXPECT_EQ(
        stringToSign("POST", "99914b932bd37a50b983c5e7c90ae93b", "2013-05-01 10:00:00", "/v1/run/version"),
        "POST\n99914b932bd37a50b983c5e7c90ae93b\napplication/json\n2013-05-01 10:00:00\n/v1/run/version");
    // Ties the digest in the POST text above to its body: it is the MD5 of the two bytes {}. A GET
    // passes an empty digest, and both the digest line and the content type line then drop out.
    EXPECT_EQ(md5Hex("{}"), "99914b932bd37a50b983c5e7c90ae93b");
    // RFC 2202, test case 2.
    EXPECT_EQ(hmacSha1Hex("what do ya want for nothing?", "Jefe"),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(Signature, date_texts_are_read_strictly) {
    std::time_t t = 0;
    EXPECT_TRUE(parseRequestDate("2013-05-01 10:00:00", &t));
    // The text is read as UTC, not local time: that day's midnight is 1367366400, and ten hours
    // add 36000.
    EXPECT_EQ(t, 1367402400);
    // Each text breaks one rule: separator, two-digit fields, real calendar day, hour below 24,
    // seconds present, digits only. A reader that normalised February 30 to March 2 would fail
    // here.
    for (const char* bad : {"2013-05-01T10:00:00", "2013-5-01 10:00:00", "2013-02-30 10:00:00",
                            "2013-05-01 24:00:00", "2013-05-01 10:00", "", "abcd-ef-gh ij:kl:mn"})
        EXPECT_FALSE(parseRequestDate(bad, &t)) << bad;
}

TEST(Signature, checks_method_body_path_date_and_secret) {
    const std::string secret = "00112233445566778899aabbccddeeff";
    const std::time_t now = 1367402400;
    auto signedRequest = [&](const std::string& method, const std::string& path, const std::string& body) {
        Request r;
        r.method = method;
        r.path = path;
        r.body = body;
        std::string date = "2013-05-01 10:00:00";
        // Must mirror the choice checkSignature makes for a GET, or the signed texts differ and
        // valid requests are refused.
        std::string md5 = method == "GET" ? "" : md5Hex(body);
        r.headers = {{"X-Nimbo-ApiKey", "k"},
                     {"Content-Type", "application/json"},
                     {"X-Nimbo-Signature", hmacSha1Hex(stringToSign(method, md5, date, path), secret)},
                     {"Date", date}};
        return r;
    };
    EXPECT_EQ(checkSignature(signedRequest("GET", "/v1/account/me", ""), secret, now), "");
    EXPECT_EQ(checkSignature(signedRequest("POST", "/v1/run/version", "{}"), secret, now), "");
    // The window includes its last second: exactly kDateWindowSeconds late passes, one second more
    // is refused.
    EXPECT_EQ(
        checkSignature(signedRequest("POST", "/v1/run/version", "{}"), secret, now + kDateWindowSeconds), "");
    EXPECT_NE(
        checkSignature(signedRequest("POST", "/v1/run/version", "{}"), secret, now + kDateWindowSeconds + 1),
        "");
    EXPECT_NE(checkSignature(signedRequest("POST", "/v1/run/version", "{}"),
                             "ffeeddccbbaa99887766554433221100", now),
              "");

    // Changed after signing, so the old signature stays. Both bodies are the same JSON, which
    // shows that the raw bytes are signed, not the parsed value.
    Request otherBody = signedRequest("POST", "/v1/run/version", "{}");
    otherBody.body = "{ }";
    EXPECT_EQ(checkSignature(otherBody, secret, now), "bad signature");
    Request otherPath = signedRequest("GET", "/v1/account/me", "");
    otherPath.path = "/v1/account/search";
    EXPECT_EQ(checkSignature(otherPath, secret, now), "bad signature");

    Request get;
    get.method = "GET";
    EXPECT_TRUE(needsSignature(get));
    Request emptyPost;
    emptyPost.method = "POST";
    EXPECT_FALSE(needsSignature(emptyPost));
    Request del;
    del.method = "DELETE";
    EXPECT_FALSE(needsSignature(del));
}

TEST(Credentials, credential_texts_of_each_kind) {
    auto silent = parseCredentialText(base64Encode("silent|abc"));
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->kind, "silent");
    EXPECT_EQ(silent->fields, std::vector<std::string>{"abc"});
    // Only the first two bars split an email text; the rest, bars included, is the password.
    auto email = parseCredentialText(base64Encode("email|a@b.c|pa|ss"));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->fields, (std::vector<std::string>{"a@b.c", "pa|ss"})) << "a password may hold |";
    auto twitter = parseCredentialText(base64Encode("twitter|1|2|3"));
    ASSERT_TRUE(twitter);
    EXPECT_EQ(twitter->fields.size(), 3u);
    // Refused in turn for an empty field, a missing password, an unknown kind, no bar at all, and
    // an empty first field.
    for (const char* bad : {"silent|", "email|a@b.c", "unknown|x", "nothing", "facebook||t"})
        EXPECT_FALSE(parseCredentialText(base64Encode(bad))) << bad;
    EXPECT_FALSE(parseCredentialText("c2lsZW50fGFiYw"));  // no padding
    // Sixteen characters, so the length is a multiple of four; the = before the end is what makes
    // it invalid.
    EXPECT_FALSE(parseCredentialText("c2jbAW17cPOc=Jp="));
    EXPECT_EQ(base64Decode("c2lsZW50fGFiYw=="), "silent|abc");
}

TEST(Throttle, free_failures_then_a_doubling_back_off) {
    // Two free failures, then a first wait of 10 seconds.
    LoginThrottle t(2, 10);
    EXPECT_EQ(t.retryAfter("k", 1000), 0);
    t.recordFailure("k", 1000);
    t.recordFailure("k", 1000);
    EXPECT_EQ(t.retryAfter("k", 1000), 0);
    t.recordFailure("k", 1000);
    EXPECT_EQ(t.retryAfter("k", 1000), 10);
    // The first wait has just run out at 1010, yet the count is kept: this fourth failure doubles
    // the wait from 10 to 20.
    t.recordFailure("k", 1010);
    EXPECT_EQ(t.retryAfter("k", 1010), 20);
    EXPECT_EQ(t.retryAfter("other", 1010), 0);
    t.recordSuccess("k");
    EXPECT_EQ(t.retryAfter("k", 1010), 0);
    // Failures long ago are forgotten.
    t.recordFailure("old", 0);
    t.recordFailure("old", 0);
    // If the two failures at 0 still counted, this would be the third and cost 10 seconds; it
    // counts as a first one instead.
    t.recordFailure("old", kThrottleMemorySeconds + 10);
    EXPECT_EQ(t.retryAfter("old", kThrottleMemorySeconds + 10), 0);
}

}  // namespace
}  // namespace qserver
