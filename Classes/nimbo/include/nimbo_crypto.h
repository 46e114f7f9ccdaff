// nimbo_crypto.h — digests, signatures and encodings of the backend client, over OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <string>

class NimboCrypto {
public:
    // RFC 1321 digest of the bytes as 32 lowercase hexadecimal characters.
    static std::string MD5(const char* data, size_t length);
    // RFC 2104 HMAC-SHA1 of text under key as 40 lowercase hexadecimal characters.
    static std::string HMAC_SHA1(const char* text, size_t textLength, const char* key, size_t keyLength);
    static std::string toHex(const unsigned char* bytes, size_t count);
    // RFC 4648 standard alphabet with "=" padding.
    static std::string base64Encode(const std::string& bytes);
    // The bytes of a standard Base64 text; false for a text that is not one.
    static bool base64Decode(const std::string& text, std::string* bytes);

    // The lines that are signed, joined by "\n": with a body the method, the body's MD5, the content
    // type, the date and the signed path; without one the method, the date and the signed path.
    static std::string stringToSign(const std::string& method, const std::string& body,
                                    const std::string& contentType, const std::string& date,
                                    const std::string& signedPath);
    static std::string stringToSign(const std::string& method, const std::string& date,
                                    const std::string& signedPath);
    // HMAC_SHA1 of the string-to-sign under the configured API secret.
    static std::string sign(const std::string& method, const std::string& body,
                            const std::string& contentType, const std::string& date,
                            const std::string& signedPath);
    static std::string sign(const std::string& method, const std::string& date,
                            const std::string& signedPath);
};
