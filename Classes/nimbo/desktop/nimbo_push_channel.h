// nimbo_push_channel.h — push on desktop: a WebSocket to the game server's push endpoint, held on a
// thread of its own.
//
// Opened with the registered device id and device token once the device is registered for a player;
// each notification frame is handed to NimboPushPlatform::notificationReceived (which moves it to the
// main thread) and then acknowledged. A lost connection is opened again after a back-off that doubles
// from kFirstRetry up to kMaxRetry. Plain http:// servers only: behind TLS the channel logs a warning
// and stays closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class NimboPushChannel {
public:
    static constexpr std::chrono::milliseconds kFirstRetry{500};
    static constexpr std::chrono::milliseconds kMaxRetry{30000};
    // The connect and handshake together must finish within this long.
    static constexpr std::chrono::seconds kConnectTimeout{10};
    // Largest frame accepted from the server; a notification takes well under 1 KiB.
    static constexpr size_t kMaxFrameBytes = 64 * 1024;

    struct Endpoint {
        std::string host;
        std::string port;
        std::string target;  // "/v1/push"
        std::string apiKey;
        std::string deviceId;
        std::string token;
        // wss:// (the browser only, behind an https page).
        bool secure = false;
        bool operator==(const Endpoint&) const = default;
    };

    // A notification frame read back: its id and the payload's members as texts (a number by its
    // decimal form), as the platform entry takes them.
    struct Frame {
        int64_t id = 0;
        std::vector<std::pair<std::string, std::string>> pairs;
    };

    static NimboPushChannel& shared();

    // Desktop push, started by the application's platform side at start-up (as a phone's push service
    // would be): the device makes its own token once (16 random bytes, kept under "registration_id"),
    // reports it through NimboPushPlatform::tokenStored / tokenRegistered, and from then on every
    // registration of the device for a player opens the channel. Any thread.
    static void enableDesktopPush();
    static bool desktopPushEnabled();

    // The endpoint for a server address "http://host[:port]"; none for any other form.
    static std::optional<Endpoint> endpointFor(const std::string& serverUrl, const std::string& apiVersion,
                                               const std::string& apiKey, const std::string& deviceId,
                                               const std::string& token);
    // Reads a frame; none with a reason for anything that is not one.
    static std::optional<Frame> parseFrame(std::string_view text, std::string* error);

    // Opens (or re-opens, for another endpoint) the channel; any thread. The same endpoint again does
    // nothing.
    void start(const Endpoint& endpoint);
    // Closes it and joins its thread; any thread but the channel's.
    void stop();
    bool connected() const;

    ~NimboPushChannel();

    struct Worker;

private:
    NimboPushChannel() = default;

    mutable std::mutex mutex_;
    std::unique_ptr<Worker> worker_;
    Endpoint endpoint_;
};
