// A small blocking HTTP client for the tests that builds requests exactly as the game's backend client
// does: header lines in its order, the local-time date text, the MD5 of the body and the HMAC-SHA1
// signature over the lines joined by "\n", and its URL encoding of query texts. Its digests come
// straight from libcrypto, independently of the server's own code. Boost.Beast stays in the .cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nimbotest {

// Lower-case hex of n bytes.
std::string hex(const unsigned char* p, unsigned n);
std::string md5(const std::string& data);
std::string hmacSha1(const std::string& text, const std::string& key);
std::string base64(const std::string& data);
// Keeps "-", digits, letters, "_", "~", "&", "=", "?"; every other byte becomes %XX.
std::string urlEncode(const std::string& text);
// The local time as the client writes it in the Date header.
std::string currentDate();

struct Answer {
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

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
        if (!body.empty()) {
            w.body = body;
            std::string toSign =
                method + "\n" + md5(body) + "\napplication/json\n" + t + "\n/" + version_ + path;
            w.headers.emplace_back("X-Nimbo-Signature", hmacSha1(toSign, secret_));
            w.headers.emplace_back("Date", t);
        }
        if (!authorization.empty()) w.headers.emplace_back("Authorization", authorization);
        if (!session.empty()) w.headers.emplace_back("X-Nimbo-SessionToken", session);
        return w;
    }

    Wire buildDelete(const std::string& path, const std::string& session) const {
        Wire w{"DELETE", "/" + version_ + path, {}, ""};
        w.headers.emplace_back("X-Nimbo-ApiKey", apiKey_);
        w.headers.emplace_back("Date", date());
        if (!session.empty()) w.headers.emplace_back("X-Nimbo-SessionToken", session);
        return w;
    }

    Answer get(const std::string& path, const std::string& query = "",
               const std::string& session = "") const {
        return send(buildGet(path, query, session));
    }
    Answer post(const std::string& path, const std::string& body, const std::string& session = "",
                const std::string& authorization = "") const {
        return send(buildBody("POST", path, body, authorization, session));
    }
    Answer put(const std::string& path, const std::string& body, const std::string& session = "") const {
        return send(buildBody("PUT", path, body, "", session));
    }
    Answer del(const std::string& path, const std::string& session) const {
        return send(buildDelete(path, session));
    }

    // Search and count texts as the users and data APIs build them.
    static std::string searchText(const std::string& query, int limit = 0, const std::string& sort = "",
                                  int skip = 0) {
        std::string q = "query=" + query;
        if (limit > 0) q += "&limit=" + std::to_string(limit);
        if (!sort.empty()) q += "&sort=" + sort;
        if (skip > 0) q += "&skip=" + std::to_string(skip);
        return q;
    }

    // One request on a fresh connection; status 0 when the connection or the exchange failed.
    Answer send(const Wire& w) const;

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
    for (size_t i = at + 8; i < answer.size() && answer[i] != ']'; ++i)
        if (answer[i] >= '1' && answer[i] <= '6') dice.push_back(answer[i] - '0');
    return dice;
}

// The "tirada" request for roll `roll`, with the position before it (the state text) when given.
inline std::string tiradaBody(const std::string& game, int roll, const std::string& position = "") {
    std::string body = "{\"game\":\"" + game + "\",\"roll\":" + std::to_string(roll);
    if (!position.empty()) {
        body += ",\"data\":\"";
        for (char c : position) {
            if (c == '"' || c == '\\') body += '\\';
            if (static_cast<unsigned char>(c) < 0x20)
                body += ' ';
            else
                body += c;
        }
        body += '"';
    }
    return body + "}";
}

// Each roll of the current turn asked of the server at the moment it is made, with the position then
// (for roll 0 none is needed); empty dice when a request is refused.
inline std::function<std::vector<int>(int, const std::string&)> serverRolls(const NimboTestClient& api,
                                                                            const std::string& token,
                                                                            const std::string& game) {
    return [&api, token, game](int roll, const std::string& position) {
        Answer a = api.post("/run/tirada", tiradaBody(game, roll, roll > 0 ? position : ""), token);
        return a.status == 200 ? diceOf(a.body) : std::vector<int>();
    };
}

// The rolls the server deals the player to move for the current turn of a match, as many as one turn
// can use (fewer when a request is refused).
inline std::vector<std::vector<int>> dealtRolls(const NimboTestClient& api, const std::string& token,
                                                const std::string& game, int most = 3) {
    std::vector<std::vector<int>> rolls;
    for (int k = 0; k < most; ++k) {
        Answer a = api.post("/run/tirada", tiradaBody(game, k), token);
        if (a.status != 200) break;
        rolls.push_back(diceOf(a.body));
    }
    return rolls;
}

}  // namespace nimbotest
