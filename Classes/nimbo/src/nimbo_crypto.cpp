// nimbo_crypto.cpp — MD5, HMAC-SHA1, hex and Base64 through libcrypto's EVP and one-shot interfaces.
#include "nimbo_crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "nimbo_sdk.h"

// Writes two lowercase digits per byte, high half first, so 0x0a becomes "0a" and the result is
// always twice as long as the input.
std::string NimboCrypto::toHex(const unsigned char* bytes, size_t count) {
    static constexpr char kAlphabet[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(kAlphabet[bytes[i] >> 4]);
        out.push_back(kAlphabet[bytes[i] & 0x0f]);
    }
    return out;
}

// Gives 32 hex digits, or the empty text if libcrypto refuses the digest. Null data counts as
// empty input, whatever length was passed.
std::string NimboCrypto::MD5(const char* data, size_t length) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    static const char kEmpty[] = "";
    if (EVP_Digest(data ? data : kEmpty, data ? length : 0, digest, &size, EVP_md5(), nullptr) != 1)
        return {};
    return toHex(digest, size);
}

// Gives 40 hex digits, or the empty text on failure. A null key or text is replaced by an empty
// buffer with length 0, so libcrypto always gets a valid pointer.
std::string NimboCrypto::HMAC_SHA1(const char* text, size_t textLength, const char* key, size_t keyLength) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    static const unsigned char kEmpty[] = "";
    const auto* keyBytes = key ? reinterpret_cast<const unsigned char*>(key) : kEmpty;
    const auto* textBytes = text ? reinterpret_cast<const unsigned char*>(text) : kEmpty;
    if (!HMAC(EVP_sha1(), keyBytes, static_cast<int>(key ? keyLength : 0), textBytes, text ? textLength : 0,
              digest, &size)) {
        return {};
    }
    return toHex(digest, size);
}

std::string NimboCrypto::base64Encode(const std::string& bytes) {
    // Each started group of three bytes takes four characters, and the extra one is for the NUL
    // that EVP_EncodeBlock appends. Four bytes give 4 * 2 + 1 = 9; the call returns 8 and resize
    // drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// Leaves *bytes untouched when it returns false. The empty text decodes to empty bytes and counts
// as success.
bool NimboCrypto::base64Decode(const std::string& text, std::string* bytes) {
    if (text.size() % 4 != 0) return false;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    // For "TWE=" the call reports 3 bytes; one '=' is subtracted, which leaves the 2 real bytes
    // "Ma".
    out.resize(static_cast<size_t>(written) - padding);
    *bytes = std::move(out);
    return true;
}

// The form for requests with a body: five parts joined by newlines, with the body represented by
// its MD5. Order and separators are part of the signature, so any change here changes every
// signature.
std::string NimboCrypto::stringToSign(const std::string& method, const std::string& body,
                                      const std::string& contentType, const std::string& date,
                                      const std::string& signedPath) {
    return method + "\n" + MD5(body.data(), body.size()) + "\n" + contentType + "\n" + date + "\n" +
           signedPath;
}

std::string NimboCrypto::stringToSign(const std::string& method, const std::string& date,
                                      const std::string& signedPath) {
    return method + "\n" + date + "\n" + signedPath;
}

// The date and content type passed in must be the very texts sent in the headers, or the signature
// will not belong to the request. The secret is read from NimboSDK at each call.
std::string NimboCrypto::sign(const std::string& method, const std::string& body,
                              const std::string& contentType, const std::string& date,
                              const std::string& signedPath) {
    const std::string text = stringToSign(method, body, contentType, date, signedPath);
    const std::string& secret = NimboSDK::getSecret();
    return HMAC_SHA1(text.data(), text.size(), secret.data(), secret.size());
}

// The form without a body, used for GET: no MD5 and no content type, just three lines.
std::string NimboCrypto::sign(const std::string& method, const std::string& date,
                              const std::string& signedPath) {
    const std::string text = stringToSign(method, date, signedPath);
    const std::string& secret = NimboSDK::getSecret();
    return HMAC_SHA1(text.data(), text.size(), secret.data(), secret.size());
}
