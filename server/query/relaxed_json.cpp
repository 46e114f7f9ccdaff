/*
 * Turns relaxed JSON text into a rapidjson value. The entry function checks size and UTF-8 first,
 * then a recursive-descent parser walks the text once, with one shared position that each method
 * moves past what it has read. Values, objects and arrays call each other, carrying the nesting
 * depth down. A method that cannot go on records a reason with its byte offset and returns false,
 * and its callers pass that false straight up. The result reaches the caller's document only when
 * the whole text was read.
 */
#include "query/relaxed_json.h"

#include <charconv>
#include <cstdint>
#include <unordered_set>

namespace qserver {

namespace {

// Also decides where a word or number ends: matchWord() and parseNumber() refuse one that runs
// straight on into such a character.
bool isBareKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '.' || c == '-';
}

// Checks that the text is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view s) {
    // Each round decodes one character: the lead byte gives the number of continuation bytes and
    // the top bits of the code point.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a character cut off by the end of the
        // text is refused before any byte past it is read.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Smallest code point that needs each length, indexed by the count of continuation bytes.
        // The bytes C0 80 decode to 0, below kMin[1] = 0x80, so this overlong form is refused.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// Writes one code point as one to four bytes, six bits in each continuation byte: U+00E9 becomes
// C3 A9. The caller must have ruled out surrogates, which are not checked here.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// Holds a view of the text and a reference to the allocator, so both must outlive it. One object
// reads one text, since the position and the error are never reset.
class Parser {
public:
    Parser(std::string_view text, rapidjson::Document::AllocatorType& allocator)
        : text_(text), allocator_(allocator) {}

    // The text must hold exactly one value with nothing but white space around it; empty text
    // fails with "unexpected end of text".
    bool parseDocument(rapidjson::Value* out) {
        skipSpace();
        if (!parseValue(out, 0)) return false;
        skipSpace();
        if (pos_ != text_.size()) return fail("unexpected text after the end");
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // Keeps only the first reason, and always returns false so that callers can fail in one
    // statement. The offset is where reading stood, which may be just past the offending
    // character.
    bool fail(const std::string& what) {
        if (error_.empty()) error_ = what + " at offset " + std::to_string(pos_);
        return false;
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // Gives NUL at the end, so callers can compare the next character without a bounds check. A
    // NUL byte in the text looks the same, which is why parseValue() asks atEnd() to tell the two
    // apart.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    void skipSpace() {
        while (!atEnd() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Picks the reader from the first character; the caller has already skipped white space. The
    // depth counts the containers around this value: inside sixteen it is still read, inside
    // seventeen it is refused, which bounds the recursion.
    bool parseValue(rapidjson::Value* out, int depth) {
        if (depth > kMaxRelaxedJsonDepth) return fail("query nests too deeply");
        char c = peek();
        if (c == '{') return parseObject(out, depth + 1);
        if (c == '[') return parseArray(out, depth + 1);
        if (c == '\'' || c == '"') {
            std::string s;
            if (!parseString(&s)) return false;
            // Passing the allocator makes rapidjson copy the bytes, which is needed because s ends
            // with this block.
            out->SetString(s.data(), static_cast<rapidjson::SizeType>(s.size()), allocator_);
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return parseNumber(out);
        if (matchWord("true")) {
            out->SetBool(true);
            return true;
        }
        if (matchWord("false")) {
            out->SetBool(false);
            return true;
        }
        if (matchWord("null")) {
            out->SetNull();
            return true;
        }
        if (atEnd()) return fail("unexpected end of text");
        return fail("unexpected character");
    }

    // Moves on only when the whole word matches and ends there, so "nullable" is not read as null
    // followed by stray text.
    bool matchWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        size_t after = pos_ + word.size();
        if (after < text_.size() && isBareKeyChar(text_[after])) return false;
        pos_ = after;
        return true;
    }

    bool parseObject(rapidjson::Value* out, int depth) {
        ++pos_;  // '{'
        out->SetObject();
        // AddMember() does not look for duplicates, so names are tracked here. They are compared
        // after unescaping, so a bare name and the same name in quotes count as repeated.
        std::unordered_set<std::string> seen;
        skipSpace();
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            std::string key;
            // Also reached after a comma, so a trailing comma fails here: '}' cannot start a
            // member name.
            if (!parseKey(&key)) return false;
            if (!seen.insert(key).second) return fail("member name repeated");
            skipSpace();
            if (peek() != ':') return fail("expected ':'");
            ++pos_;
            skipSpace();
            rapidjson::Value value;
            if (!parseValue(&value, depth)) return false;
            // The name is copied into the allocator because key is local to this round; the value
            // is moved, not copied.
            out->AddMember(
                rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator_), value,
                allocator_);
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    // Same shape as parseObject(): an empty list is accepted up front, and after a comma another
    // value must follow, so "[1,]" is refused.
    bool parseArray(rapidjson::Value* out, int depth) {
        ++pos_;  // '['
        out->SetArray();
        skipSpace();
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            rapidjson::Value value;
            if (!parseValue(&value, depth)) return false;
            out->PushBack(value, allocator_);
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // A quoted name may hold any text a string can, even none; a bare one needs at least one
    // character and ends at the first that isBareKeyChar() refuses.
    bool parseKey(std::string* out) {
        char c = peek();
        if (c == '\'' || c == '"') return parseString(out);
        size_t start = pos_;
        while (!atEnd() && isBareKeyChar(text_[pos_])) ++pos_;
        if (pos_ == start) return fail("expected a member name");
        out->assign(text_.substr(start, pos_ - start));
        return true;
    }

    bool parseHex4(uint32_t* out) {
        if (pos_ + 4 > text_.size()) return fail("short \\u escape");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text_[pos_ + i];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= h - '0';
            else if (h >= 'a' && h <= 'f')
                v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                v |= h - 'A' + 10;
            else
                return fail("bad \\u escape");
        }
        pos_ += 4;
        *out = v;
        return true;
    }

    bool parseString(std::string* out) {
        // Remembers which quote opened the string; the other kind is then an ordinary character
        // and needs no escape.
        char quote = text_[pos_++];
        out->clear();
        while (true) {
            if (atEnd()) return fail("unterminated string");
            char c = text_[pos_++];
            if (c == quote) return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (atEnd()) return fail("unterminated escape");
            char e = text_[pos_++];
            switch (e) {
                // Two backslashes become one, so \\d and \d both leave \d in the result, the
                // second by way of the default case.
                case '\\':
                    *out += '\\';
                    break;
                case '\'':
                    *out += '\'';
                    break;
                case '"':
                    *out += '"';
                    break;
                case '/':
                    *out += '/';
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!parseHex4(&cp)) return false;
                    if (cp >= 0xd800 && cp <= 0xdbff) {
                        uint32_t low = 0;
                        if (text_.substr(pos_, 2) != "\\u") return fail("lone surrogate");
                        pos_ += 2;
                        if (!parseHex4(&low)) return false;
                        if (low < 0xdc00 || low > 0xdfff) return fail("lone surrogate");
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                    } else if (cp >= 0xdc00 && cp <= 0xdfff) {
                        return fail("lone surrogate");
                    }
                    if (cp == 0) return fail("NUL in string");
                    appendUtf8(*out, cp);
                    break;
                }
                default:
                    // Any other escape is kept as written, backslash included, so a regular-expression
                    // escape such as \( reaches $regex whole whichever order the client escaped in.
                    *out += '\\';
                    *out += e;
                    break;
            }
        }
    }

    // Follows the JSON number grammar by hand before converting, since from_chars() alone would
    // accept forms such as "01" or "1.".
    bool parseNumber(rapidjson::Value* out) {
        size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (peek() == '0') {
            ++pos_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') ++pos_;
        } else {
            return fail("bad number");
        }
        bool integral = true;
        if (peek() == '.') {
            integral = false;
            ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return fail("bad number");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return fail("bad number");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        // Refuses "01", "12abc" and "1.2.3" as a whole. A '-' is left for the caller, which then
        // misses its comma or closing bracket.
        if (!atEnd() && isBareKeyChar(peek()) && peek() != '-') return fail("bad number");
        std::string_view digits = text_.substr(start, pos_ - start);
        if (integral) {
            int64_t n = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            // A whole number beyond int64_t falls through and is read as a double:
            // 9223372036854775808 is kept as about 9.22e18, with less precision.
            if (ec == std::errc() && ptr == digits.data() + digits.size()) {
                out->SetInt64(n);
                return true;
            }
        }
        double d = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
        // Reached for values a double cannot hold, such as 1e400.
        if (ec != std::errc() || ptr != digits.data() + digits.size()) return fail("number out of range");
        out->SetDouble(d);
        return true;
    }

    std::string_view text_;
    rapidjson::Document::AllocatorType& allocator_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// On failure sets the error and leaves the value in out as it was.
bool parseRelaxedJson(std::string_view text, rapidjson::Document* out, std::string* error) {
    if (text.size() > kMaxRelaxedJsonBytes) {
        *error = "query text too long";
        return false;
    }
    // Checked before parsing, because the parser copies bytes above 0x7f into strings unchanged.
    if (!isValidUtf8(text)) {
        *error = "query text is not UTF-8";
        return false;
    }
    // Uses the document's own allocator, so the names and strings live as long as the document
    // that receives them.
    Parser parser(text, out->GetAllocator());
    rapidjson::Value root;
    if (!parser.parseDocument(&root)) {
        *error = parser.error();
        return false;
    }
    // The cast selects the assignment of a plain value, which moves the tree in and leaves root
    // null.
    static_cast<rapidjson::Value&>(*out) = root;
    return true;
}

}  // namespace qserver
