// A device's end of the push socket for the tests: opens GET /v1/push with a device id and token,
// reads notification frames with a time-out and acknowledges them. Boost.Beast, independent of the
// server's code; it stays in the .cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nimbotest {

struct PushFrame {
    int64_t id = 0;
    std::string type, gameId, alert;
};

class PushTestClient {
public:
    PushTestClient();
    ~PushTestClient();
    PushTestClient(const PushTestClient&) = delete;
    PushTestClient& operator=(const PushTestClient&) = delete;

    // The HTTP status of the handshake: 101 when the socket is open. inQuery sends the credentials in
    // the target's query, as a browser must, instead of headers.
    int connect(uint16_t port, const std::string& apiKey, const std::string& deviceId,
                const std::string& token, bool inQuery = false);
    // The status a refused handshake gets, asked as plain HTTP.
    static int refusalStatus(uint16_t port, const std::string& apiKey, const std::string& deviceId,
                             const std::string& token, bool inQuery = false);

    // The next notification, or none when nothing arrives within `timeout` (or the socket closed; then
    // closedNormally() tells how).
    std::optional<PushFrame> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    bool ack(int64_t id);
    bool send(const std::string& text);
    void close();

    bool closedNormally() const;
    uint16_t closeCode() const;

private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
};

}  // namespace nimbotest
