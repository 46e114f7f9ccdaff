// nimbo_util_desktop.cpp — NimboUtil on desktop: the device identifier is a random text kept in the
// user's data folder, made on first use and the same ever after; no language, country or time zone.
#include <openssl/rand.h>

#include "engine/file_utils.h"
#include "engine/limits.h"
#include "engine/log.h"
#include "nimbo_crypto.h"
#include "nimbo_platform.h"
#include "nimbo_push_channel.h"
#include "nimbo_sdk.h"
#include "nimbo_util.h"

namespace {

// 16 random bytes: 32 hexadecimal characters, as unlikely to collide as a UUID.
constexpr size_t kDeviceIdBytes = 16;
// How often the missing-identifier warning is repeated, so it stands out in a busy log.
constexpr int kMissingIdWarnings = 5;

bool isUsableId(const std::string& text) {
    if (text.empty() || text.size() > kMaxDeviceIdLength) return false;
    for (char c : text) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

std::string readDeviceId() {
    auto text = engine::FileUtils::getInstance()->getStringFromFile(nimbo_desktop::deviceIdFilePath());
    if (!text) return {};
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' '))
        text->pop_back();
    return isUsableId(*text) ? *text : std::string();
}

std::string makeDeviceId() {
    unsigned char bytes[kDeviceIdBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    const std::string id = NimboCrypto::toHex(bytes, sizeof bytes);
    if (!engine::FileUtils::getInstance()->writeFileAtomically(nimbo_desktop::deviceIdFilePath(),
                                                               id + "\n")) {
        return {};
    }
    return id;
}

}  // namespace

std::string nimbo_desktop::deviceIdFilePath() {
    return engine::FileUtils::getInstance()->getWritablePath() + kDeviceIdFileName;
}

void NimboUtil::initOpenUDID() {
    if (!readDeviceId().empty()) return;
    if (makeDeviceId().empty())
        ENGINE_LOGE("Cannot store the device identifier in %s", nimbo_desktop::deviceIdFilePath().c_str());
}

std::string NimboUtil::getOpenUDID() {
    std::string id = readDeviceId();
    if (id.empty()) id = makeDeviceId();
    if (id.empty()) {
        for (int i = 0; i < kMissingIdWarnings; ++i) ENGINE_LOGW("******** WARNING. OpenUDID is *NULL*");
    }
    return id;
}

std::string NimboUtil::getLanguage() {
    return {};
}
std::string NimboUtil::getCountry() {
    return {};
}
int NimboUtil::getTimezone() {
    return 0;
}
void NimboUtil::enablePush() {}

// The channel opens only in a process whose platform side started desktop push.
void NimboUtil::deviceRegistered(const std::string& deviceId, const std::string& deviceToken) {
    if (!NimboPushChannel::desktopPushEnabled()) return;
    auto endpoint = NimboPushChannel::endpointFor(NimboSDK::getApiServerUrl(), NimboSDK::getApiVersion(),
                                                  NimboSDK::getApiKey(), deviceId, deviceToken);
    if (!endpoint) {
        ENGINE_LOGW("Push needs an http:// server address; no push channel for %s",
                    NimboSDK::getApiServerUrl().c_str());
        return;
    }
    NimboPushChannel::shared().start(*endpoint);
}
