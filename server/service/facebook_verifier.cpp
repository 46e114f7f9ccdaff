/*
 * Asks an HTTP endpoint whether an access token belongs to a user id. The factory splits the URL
 * once into host, port and path, and the verifier only reads these afterwards. Each check opens
 * its own connection, sends one GET and blocks the calling thread until it has an answer or an
 * error. A network failure gives the same false as a refused token; only the log tells them apart.
 */
#include "service/facebook_verifier.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>

#include "common/limits.h"
#include "common/log.h"
#include "qjson/json.h"

using namespace qjson;

namespace qserver {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string urlEncode(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte above 127 gives kHex an index from 0 to 15 and not a negative one.
    // '&' (0x26) becomes "%26" and cannot start another parameter.
    for (unsigned char c : s) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

class HttpFacebookVerifier final : public FacebookVerifier {
public:
    HttpFacebookVerifier(std::string host, std::string port, std::string path)
        : host_(std::move(host)), port_(std::move(port)), path_(std::move(path)) {}

    bool verify(const std::string& uid, const std::string& token) override {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        beast::error_code ec;
        tcp::resolver resolver(ioc);
        auto results = resolver.resolve(host_, port_, ec);
        if (ec) return fail("resolve", ec);
        stream.expires_after(std::chrono::seconds(kFacebookVerifierTimeoutSeconds));
        stream.connect(results, ec);
        if (ec) return fail("connect", ec);
        // The configured path may carry a query already: "/check?a=1" goes on with "&uid=",
        // "/check" with "?uid=".
        std::string target = path_ + (path_.find('?') == std::string::npos ? "?" : "&") +
                             "uid=" + urlEncode(uid) + "&token=" + urlEncode(token);
        http::request<http::empty_body> req(http::verb::get, target, 11);
        req.set(http::field::host, host_);
        http::write(stream, req, ec);
        if (ec) return fail("write", ec);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // A longer body makes the read end with an error, so the answer counts as a refusal.
        parser.body_limit(kMaxVerifierAnswer);
        http::read(stream, buffer, parser, ec);
        if (ec) return fail("read", ec);
        const auto& res = parser.get();
        if (res.result_int() != 200) return false;
        rapidjson::Document doc;
        std::string error;
        if (!qjson::parse(res.body(), &doc, &error, kMaxBodyDepth) || !doc.IsObject()) return false;
        // A 200 is not enough: a token of another user answers with that user's id and is refused
        // here.
        return stringMember(doc, "id").value_or("") == uid;
    }

private:
    // Logs the step and the error text but not the target, which contains the token.
    bool fail(const char* step, const beast::error_code& ec) {
        QLOG_WARN("facebook verifier: %s: %s", step, ec.message().c_str());
        return false;
    }

    std::string host_, port_, path_;
};

}  // namespace

std::unique_ptr<FacebookVerifier> makeHttpFacebookVerifier(const std::string& url) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return nullptr;
    std::string rest = url.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t colon = hostPort.rfind(':');
    std::string host = colon == std::string::npos ? hostPort : hostPort.substr(0, colon);
    std::string port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
    if (host.empty() || port.empty()) return nullptr;
    return std::make_unique<HttpFacebookVerifier>(host, port, path);
}

}  // namespace qserver
