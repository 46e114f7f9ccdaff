// nimbo_secret_box.h — secrets at rest: AES-256-GCM under a key kept in a file only the user can read.
//
// A sealed value is kSealedPrefix followed by Base64 of nonce, cipher text and tag. The label is bound
// into the tag as associated data, so a value sealed for one key cannot be passed off as another's.
// Values that older versions stored in the clear do not carry the prefix and are read as they are.
#pragma once

#include <optional>
#include <string>

class NimboSecretBox {
public:
    static constexpr const char* kSealedPrefix = "nbsealed1:";
    // The key file lives in the user's data folder; created on first use with mode 0600.
    static constexpr const char* kKeyFileName = "secrets.key";

    static std::string keyFilePath();
    // Nothing when no key can be read or made; the caller must then not store the value at all.
    static std::optional<std::string> seal(const std::string& plain, const std::string& label);
    // The clear text of a stored value. wasClear tells that it was an unsealed value of an older
    // version. Nothing when a sealed value cannot be opened (other key, tampered, truncated).
    static std::optional<std::string> open(const std::string& stored, const std::string& label,
                                           bool* wasClear = nullptr);
    static bool isSealed(const std::string& stored);
};
