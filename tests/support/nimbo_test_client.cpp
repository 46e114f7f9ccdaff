/*
 * Computes the digests, encodings and date text that requests are built from, and carries one
 * built request over its own TCP connection to this machine. Sending blocks and keeps nothing
 * between calls: connect, write and read run in turn, and the first to fail ends the call with a
 * default Answer, whose status is 0.
 */
#include "support/nimbo_test_client.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <ctime>

namespace nimbotest {

namespace {

// Largest answer body the client reads: a search over every document of a test.
constexpr uint64_t kMaxAnswerBytes = 64 * 1024 * 1024;

}  // namespace

std::string hex(const unsigned char* p, unsigned n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string md5(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    return hex(d, n);
}

std::string hmacSha1(const std::string& text, const std::string& key) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), d, &n);
    return hex(d, n);
}

// Each started group of 3 bytes gives 4 characters, and EVP_EncodeBlock adds a final NUL. For 5
// bytes the buffer is 4 * 2 + 1 = 9, the call returns 8, and the resize drops the NUL.
std::string base64(const std::string& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(n);
    return out;
}

// Takes a whole query text, not a single value: "&", "=" and "?" pass through so its structure
// survives. A space becomes %20 and a dot %2E.
std::string urlEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool keep = c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '_' || c == '~' || c == '&' || c == '=' || c == '?';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string currentDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

Answer NimboTestClient::send(const Wire& w) const {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    beast::error_code ec;
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_), ec);
    if (ec) return {};
    http::request<http::string_body> req(http::string_to_verb(w.method), w.target, 11);
    req.set(http::field::host, "127.0.0.1");
    // insert() keeps repeated names as separate lines, where set() would replace the earlier one.
    for (const auto& [k, v] : w.headers) req.insert(k, v);
    req.body() = w.body;
    // Adds the Content-Length. An empty POST or PUT gets one too, stating 0, while a GET or DELETE
    // without a body goes out with none.
    if (!w.body.empty() || w.method == "POST" || w.method == "PUT") req.prepare_payload();
    http::write(stream, req, ec);
    if (ec) return {};
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Set before reading, because the parser's default limit is smaller and a large search answer
    // would end in an error.
    parser.body_limit(kMaxAnswerBytes);
    http::read(stream, buffer, parser, ec);
    if (ec) return {};
    Answer a;
    a.status = parser.get().result_int();
    a.body = parser.get().body();
    for (const auto& f : parser.get())
        a.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    return a;
}

}  // namespace nimbotest
