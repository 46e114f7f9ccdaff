// nimbo_secret_box.cpp — AES-256-GCM sealing of secrets at rest, the key in a 0600 file.
//
// The key file is made with O_EXCL so two processes starting at once cannot each write a different
// key; the loser reads the winner's. A key file of the wrong size is never replaced: that would make
// every value sealed under the old key unreadable for good.
#include "nimbo_secret_box.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/file_utils.h"
#include "engine/limits.h"
#include "engine/log.h"
#include "nimbo_crypto.h"

namespace {

constexpr size_t kKeyBytes = 32;    // AES-256
constexpr size_t kNonceBytes = 12;  // the GCM standard nonce
constexpr size_t kTagBytes = 16;    // full-length GCM tag
// Used twice: as the mode when createKey makes the file, and to tighten an existing file in
// readKey.
constexpr mode_t kKeyFileMode = 0600;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// True only when the descriptor yields exactly size bytes and then end of file. For a 32-byte key,
// a 31-byte file fails in the loop and a 33-byte file fails on the extra read. After a failure,
// out may be partly filled.
bool readExactly(int fd, unsigned char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    unsigned char extra = 0;
    return ::read(fd, &extra, 1) == 0;  // the file holds the key and nothing else
}

// A write may take fewer bytes than asked, so each pass resumes at done. The fsync belongs to the
// result: a key lost after values were sealed under it would leave them unreadable.
bool writeExactly(int fd, const unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

bool readKey(const std::string& path, unsigned char* key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    // The mask picks the group and other bits: 0644 gives 044 and is tightened, 0600 gives 0 and
    // is left alone. The key is still read afterwards.
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) {
        ENGINE_LOGW("NimboSecretBox: %s was readable by others; restricting it to the user", path.c_str());
        ::fchmod(fd, kKeyFileMode);
    }
    const bool ok = readExactly(fd, key, kKeyBytes);
    ::close(fd);
    if (!ok) ENGINE_LOGE("NimboSecretBox: %s does not hold a %zu-byte key", path.c_str(), kKeyBytes);
    return ok;
}

// The key is generated straight into the caller's buffer, so after success it matches the file
// without reading it back.
bool createKey(const std::string& path, unsigned char* key) {
    if (RAND_bytes(key, static_cast<int>(kKeyBytes)) != 1) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kKeyFileMode);
    if (fd < 0) return false;
    const bool ok = writeExactly(fd, key, kKeyBytes);
    ::close(fd);
    // A partial file must go: readKey would reject its size and loadKey never replaces a file that
    // exists, so sealing would stay blocked.
    if (!ok) {
        ::unlink(path.c_str());
        ENGINE_LOGE("NimboSecretBox: cannot write %s", path.c_str());
    }
    return ok;
}

bool loadKey(unsigned char* key) {
    const std::string path = NimboSecretBox::keyFilePath();
    if (readKey(path, key)) return true;
    if (::access(path.c_str(), F_OK) == 0) return false;  // there, but not usable
    if (createKey(path, key)) return true;
    // Another process may have just made it.
    return errno == EEXIST && readKey(path, key);
}

}  // namespace

std::string NimboSecretBox::keyFilePath() {
    return engine::FileUtils::getInstance()->getWritablePath() + kKeyFileName;
}

// With a start position of 0, rfind can match only at the beginning, so the rest of the string is
// not searched.
bool NimboSecretBox::isSealed(const std::string& stored) {
    return stored.rfind(kSealedPrefix, 0) == 0;
}

// The result is the prefix plus the base64 of nonce, ciphertext and tag. A 20-byte secret makes a
// 48-byte blob, with ciphertext at 12 and the tag at 32. The label is authenticated but not
// stored, so open needs the same one.
std::optional<std::string> NimboSecretBox::seal(const std::string& plain, const std::string& label) {
    if (plain.size() > kMaxSealedBytes) return std::nullopt;
    unsigned char key[kKeyBytes];
    if (!loadKey(key)) {
        ENGINE_LOGE("NimboSecretBox: no key in %s; the value is not stored", keyFilePath().c_str());
        return std::nullopt;
    }
    std::string blob(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    auto* cipher = nonce + kNonceBytes;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    // The chain stops at the first failure. Each call draws a fresh nonce, because repeating one
    // under the same key breaks GCM. The label goes in with a null output, before the data, and
    // the tag exists only after the final step.
    const bool ok =
        ctx && RAND_bytes(nonce, static_cast<int>(kNonceBytes)) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(label.data()),
                          static_cast<int>(label.size())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            cipher + plain.size()) == 1;
    // Wiped before the result is tested, so both outcomes clear the key from the stack.
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) return std::nullopt;
    return std::string(kSealedPrefix) + NimboCrypto::base64Encode(blob);
}

// A value without the prefix comes back unchanged with wasClear set, which lets the caller tell it
// from a decrypted one.
std::optional<std::string> NimboSecretBox::open(const std::string& stored, const std::string& label,
                                                bool* wasClear) {
    if (wasClear) *wasClear = false;
    if (!isSealed(stored)) {
        if (wasClear) *wasClear = true;
        return stored;
    }
    std::string blob;
    const std::string encoded = stored.substr(std::strlen(kSealedPrefix));
    // The 28-byte minimum keeps the cipherSize subtraction from wrapping; exactly 28 is a sealed
    // empty string.
    if (encoded.size() > kMaxSealedBytes * 2 || !NimboCrypto::base64Decode(encoded, &blob) ||
        blob.size() < kNonceBytes + kTagBytes) {
        ENGINE_LOGW("NimboSecretBox: a sealed value is malformed");
        return std::nullopt;
    }
    unsigned char key[kKeyBytes];
    if (!loadKey(key)) return std::nullopt;
    const size_t cipherSize = blob.size() - kNonceBytes - kTagBytes;
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    auto* cipher = nonce + kNonceBytes;
    auto* tag = cipher + cipherSize;
    std::string plain(cipherSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(label.data()),
                          static_cast<int>(label.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, cipher, static_cast<int>(cipherSize)) == 1;
    // Kept apart because the final call overwrites len.
    total = len;
    // The tag must be set before the final call, which succeeds only if key, label, nonce and
    // ciphertext all match it. Until then plain holds unverified bytes.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), out + total, &len) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) {
        ENGINE_LOGW("NimboSecretBox: a sealed value does not open under this device's key");
        return std::nullopt;
    }
    return plain;
}
