// The friends' side of the lobby: any bytes typed into the search box give a query the server's
// parser accepts, whose pattern matches the typed text itself and not the text with one of its
// punctuation characters changed; any bytes read as the player's record or the coins script's answer
// give friend ids, switches and coins, never a crash or a hang.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include <rapidjson/document.h>
#include <re2/re2.h>

#include "lobby/amigos.h"
#include "qjson/json.h"
#include "query/query.h"

namespace {

// What a search box can hold: valid UTF-8 without NUL, and no more than it lets through.
constexpr size_t kMaxTyped = 64;

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (n == 0 || i + n > s.size() || c == 0 || (n == 2 && c < 0xc2)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

const qserver::Condition* regexOf(const qserver::QueryNode& node) {
    if (node.kind == qserver::QueryNode::Kind::Leaf)
        return node.condition.op == qserver::QueryOp::Regex ? &node.condition : nullptr;
    for (const auto& child : node.children)
        if (const qserver::Condition* c = regexOf(child)) return c;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    rapidjson::Document doc;
    qjson::parse(bytes, &doc);  // null when refused
    (void)lobby::idsAmigos(&doc);
    (void)lobby::interruptoresDe(&doc);
    (void)lobby::documentoVersion(&doc, "1.2");
    if (auto coins = lobby::monedasDeRespuesta(&doc))
        if (coins->empty()) __builtin_trap();
    if (auto q = lobby::amigosQuery(lobby::idsAmigos(&doc))) {
        qserver::QueryNode node;
        std::string error;
        if (!qserver::parseQuery(*q, &node, &error)) __builtin_trap();
    }

    if (size > kMaxTyped || !validUtf8(bytes)) return 0;
    const std::string query = lobby::busquedaQuery(bytes, {"u1", "f-2"});
    qserver::QueryNode node;
    std::string error;
    if (!qserver::parseQuery(query, &node, &error)) __builtin_trap();
    const qserver::Condition* regex = regexOf(node);
    if (!regex) __builtin_trap();
    RE2 re(regex->pattern);
    if (!re.ok() || !RE2::PartialMatch(bytes, re)) __builtin_trap();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80 || !std::ispunct(c) || c == 'x') continue;
        std::string changed = bytes;
        changed[i] = 'x';
        // The pattern is the text: it never matches the text with a character changed.
        if (RE2::FullMatch(changed, re)) __builtin_trap();
    }
    return 0;
}
