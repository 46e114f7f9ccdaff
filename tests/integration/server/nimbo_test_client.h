// A small blocking HTTP client for the tests that builds requests exactly as the game's backend client
// does: header lines in its order, the local-time date text, the MD5 of the body and the HMAC-SHA1
// signature over the lines joined by "\n", and its URL encoding of query texts. Its digests come
// straight from libcrypto, independently of the server's own code.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nimbotest {

// Builds signed requests as plain data and sends each one over a fresh blocking connection to a
// server on the local machine. The free functions turn bytes into lowercase hex digests, base64
// and encoded query text. The build methods combine these into a Wire, send writes that Wire as it
// stands and returns an Answer, and get, post, put and del are a build followed by a send. The
// functions at the end ask a script for rolls through post and read the dice out of its answers.
inline std::string hex(const unsigned char* p, unsigned n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

inline std::string md5(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    return hex(d, n);
}

// Takes the text first and the key second, while HMAC takes the key first; both are strings here,
// so a swap would compile and give a wrong signature.
inline std::string hmacSha1(const std::string& text, const std::string& key) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), d, &n);
    return hex(d, n);
}

inline std::string base64(const std::string& data) {
    // EVP_EncodeBlock writes four characters for every three bytes or part of them, then a
    // terminating zero, which the extra byte makes room for. Four bytes of input need 4 * 2 + 1 =
    // 9; the call returns 8 and the resize drops the zero.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(n);
    return out;
}

// Keeps "-", digits, letters, "_", "~", "&", "=", "?"; every other byte becomes %XX.
inline std::string urlEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes from 128 up positive, so the shift below gives an index from 0
    // to 15. The UTF-8 bytes C3 B1 become %C3%B1.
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

inline std::string currentDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

struct Answer {
    // Stays 0 when connecting, writing or reading fails, so a comparison with a real status fails
    // without an exception.
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A request ready to send. Its signature is not computed again later: changing the body, date or
// path after building leaves the old one in place.
struct Wire {
    std::string method;
    std::string target;  // path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class NimboTestClient {
public:
    NimboTestClient(uint16_t port, std::string apiKey, std::string secret, std::string version = "v1")
        : port_(port), apiKey_(std::move(apiKey)), secret_(std::move(secret)), version_(std::move(version)) {}

    // Overrides the date text of the following requests ("" goes back to the clock).
    void setDate(std::string date) { date_ = std::move(date); }
    std::string date() const { return date_.empty() ? currentDate() : date_; }

    // The signature covers the method, date and versioned path but not the query: for /account/me
    // it signs "GET", the date and "/v1/account/me" on three lines. The date is read once into t,
    // because a second look at the clock could differ from the signed text.
    Wire buildGet(const std::string& path, const std::string& query, const std::string& session) const {
        Wire w{"GET", "/" + version_ + path, {}, ""};
        std::string t = date();
        if (!query.empty()) w.target += "?" + urlEncode(query);
        w.headers.emplace_back("X-Nimbo-ApiKey", apiKey_);
        w.headers.emplace_back("Date", t);
        if (!session.empty()) w.headers.emplace_back("X-Nimbo-SessionToken", session);
        w.headers.emplace_back("X-Nimbo-Signature", hmacSha1("GET\n" + t + "\n/" + version_ + path, secret_));
        return w;
    }

    Wire buildBody(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& authorization, const std::string& session) const {
        Wire w{method, "/" + version_ + path, {}, ""};
        std::string t = date();
        w.headers.emplace_back("X-Nimbo-ApiKey", apiKey_);
        w.headers.emplace_back("Content-Type", "application/json");
        // Without a body, neither the signature nor the Date header is sent. With one, the MD5 is
        // taken over the same bytes that go out, so the JSON must not be reformatted afterwards.
        if (!body.empty()) {
            w.body = body;
            std::string toSign = method + "\n" + md5(body) + "\napplication/json\n" + t + "\n/" + version_ + path;
            w.headers.emplace_back("X-Nimbo-Signature", hmacSha1(toSign, secret_));
            w.headers.emplace_back("Date", t);
        }
        if (!authorization.empty()) w.headers.emplace_back("Authorization", authorization);
        if (!session.empty()) w.headers.emplace_back("X-Nimbo-SessionToken", session);
        return w;
    }

    // Sends the date but no signature.
    Wire buildDelete(const std::string& path, const std::string& session) const {
        Wire w{"DELETE", "/" + version_ + path, {}, ""};
        w.headers.emplace_back("X-Nimbo-ApiKey", apiKey_);
        w.headers.emplace_back("Date", date());
        if (!session.empty()) w.headers.emplace_back("X-Nimbo-SessionToken", session);
        return w;
    }

    Answer get(const std::string& path, const std::string& query = "", const std::string& session = "") const {
        return send(buildGet(path, query, session));
    }
    // The session comes before the authorization here and after it in buildBody; both are strings,
    // so the compiler would not notice a swap.
    Answer post(const std::string& path, const std::string& body, const std::string& session = "",
                const std::string& authorization = "") const {
        return send(buildBody("POST", path, body, authorization, session));
    }
    Answer put(const std::string& path, const std::string& body, const std::string& session = "") const {
        return send(buildBody("PUT", path, body, "", session));
    }
    Answer del(const std::string& path, const std::string& session) const { return send(buildDelete(path, session)); }

    // Search and count texts as the users and data APIs build them.
    static std::string searchText(const std::string& query, int limit = 0, const std::string& sort = "", int skip = 0) {
        // The text stays unencoded because buildGet encodes the whole query; encoding it here too
        // would turn each % into %25. A limit of 10 and a skip of 20 on {} give
        // query={}&limit=10&skip=20.
        std::string q = "query=" + query;
        if (limit > 0) q += "&limit=" + std::to_string(limit);
        if (!sort.empty()) q += "&sort=" + sort;
        if (skip > 0) q += "&skip=" + std::to_string(skip);
        return q;
    }

    Answer send(const Wire& w) const {
        namespace beast = boost::beast;
        namespace http = beast::http;
        boost::asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        beast::error_code ec;
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_), ec);
        if (ec) return {};
        http::request<http::string_body> req(http::string_to_verb(w.method), w.target, 11);
        req.set(http::field::host, "127.0.0.1");
        // insert appends where set would replace, so the headers keep the order of the Wire and a
        // repeated name is sent twice.
        for (const auto& [k, v] : w.headers) req.insert(k, v);
        req.body() = w.body;
        // Sets Content-Length from the body. An empty POST or PUT needs it too, so that it goes
        // out with an explicit length of 0.
        if (!w.body.empty() || w.method == "POST" || w.method == "PUT") req.prepare_payload();
        http::write(stream, req, ec);
        if (ec) return {};
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // Beast's default limit is lower, and a body above the limit ends the read with an error,
        // which would come back as status 0.
        parser.body_limit(64 * 1024 * 1024);
        http::read(stream, buffer, parser, ec);
        if (ec) return {};
        Answer a;
        a.status = parser.get().result_int();
        a.body = parser.get().body();
        for (const auto& f : parser.get()) a.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        return a;
    }

private:
    uint16_t port_;
    std::string apiKey_;
    std::string secret_;
    std::string version_;
    std::string date_;
};

// The "dice" of an answer of the "tirada" script.
inline std::vector<int> diceOf(const std::string& answer) {
    std::vector<int> dice;
    size_t at = answer.find("\"dice\":[");
    if (at == std::string::npos) return dice;
    // The 8 skips the length of the text searched for. Characters are read one by one, so each die
    // must be a single digit: [3,5] gives 3 and 5, the comma being passed over.
    for (size_t i = at + 8; i < answer.size() && answer[i] != ']'; ++i)
        if (answer[i] >= '1' && answer[i] <= '6') dice.push_back(answer[i] - '0');
    return dice;
}

inline std::string tiradaBody(const std::string& game, int roll) {
    return "{\"game\":\"" + game + "\",\"roll\":" + std::to_string(roll) + "}";
}

// The rolls the server deals the player to move for the current turn of a match, as many as one turn
// can use (fewer when a request is refused).
inline std::vector<std::vector<int>> dealtRolls(const NimboTestClient& api, const std::string& token,
                                                const std::string& game, int most = 3) {
    std::vector<std::vector<int>> rolls;
    // The roll index counts from 0, so the default asks for rolls 0, 1 and 2. A refusal of roll 0
    // gives an empty list.
    for (int k = 0; k < most; ++k) {
        Answer a = api.post("/run/tirada", tiradaBody(game, k), token);
        if (a.status != 200) break;
        rolls.push_back(diceOf(a.body));
    }
    return rolls;
}

}  // namespace nimbotest
