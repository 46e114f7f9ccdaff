/*
 * Turns the text of a play script into a flat list of steps, or into one error that names the
 * line. parse cuts the text into lines, tokenize cuts a line into words and quoted texts, and
 * parseStep reads those through a Reader, whose methods take tokens from left to right and fill in
 * the Step. Blocks stay in the same flat list: parse links an if or repeat with its end by index,
 * using a stack of the blocks still open. The first failure ends the parse. readFile only loads
 * the bytes and leaves their meaning to parse.
 */
#include "script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/float_text.h"

namespace script {
namespace {

// The quoted flag keeps "text" in quotes apart from the bare word text: keywords, names and
// numbers count only when unquoted, so a label may read like a keyword.
struct Token {
    std::string text;
    bool quoted = false;
};

struct Error {
    std::string message;
};

// There is no '\n' here because parse has already cut the text at each one. '\r' counts as space,
// so lines that end in CRLF read the same as lines that end in LF.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '/';
}

// Splits a line into words and "quoted texts" (escapes \" \\ \n \t); a # outside quotes starts a comment.
bool tokenize(std::string_view line, std::vector<Token>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    t.text += d;
                    continue;
                }
                // A backslash as the last byte leaves closed false, so the line fails below as an
                // unclosed text instead of being read past its end.
                if (i >= line.size()) break;
                const char e = line[i++];
                switch (e) {
                    case '"':
                        t.text += '"';
                        break;
                    case '\\':
                        t.text += '\\';
                        break;
                    case 'n':
                        t.text += '\n';
                        break;
                    case 't':
                        t.text += '\t';
                        break;
                    default:
                        error = std::string("unknown escape \\") + e + " in a quoted text";
                        return false;
                }
            }
            if (!closed) {
                error = "a quoted text is not closed";
                return false;
            }
        } else {
            // A word also ends at a quote or a #, so text"Go" gives the word text and then the
            // quoted Go. The first character is none of the stops, so at least one byte is taken
            // and the outer loop moves on.
            while (i < line.size() && !isSpace(line[i]) && line[i] != '"' && line[i] != '#')
                t.text += line[i++];
        }
        // An empty pair of quotes still makes a token, so an empty text differs from a missing
        // one.
        out.push_back(std::move(t));
    }
    return true;
}

// Takes the whole token or fails: 12x stops with p before last, and -5 parses but falls to the
// range check. out may be overwritten even when this returns false, so callers must not use it
// then.
bool wholeNumber(const Token& t, int64_t max, int64_t& out) {
    if (t.quoted || t.text.empty()) return false;
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    auto [p, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && p == last && out >= 0 && out <= max;
}

// Reads a finite number within ±kMaxCoordinate that fills the whole token; out is written only on
// success. The range is checked on the double, before the value is narrowed to float.
bool coordinate(const Token& t, float& out) {
    if (t.quoted || t.text.empty()) return false;
    const char c = t.text[0];
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) return false;
    double v = 0;
    auto [p, ec] = engine::parseDouble(t.text.data(), t.text.data() + t.text.size(), v);
    if (ec != std::errc() || p != t.text.data() + t.text.size() || !std::isfinite(v) ||
        std::fabs(v) > kMaxCoordinate)
        return false;
    out = static_cast<float>(v);
    return true;
}

// Looks at the first character only, the same ones coordinate accepts. It decides that a target is
// meant as a point, so 12ab fails as a bad point and is not tried as a node name.
bool looksNumeric(const Token& t) {
    return !t.quoted && !t.text.empty() &&
           (t.text[0] == '-' || t.text[0] == '.' || (t.text[0] >= '0' && t.text[0] <= '9'));
}

bool validName(const Token& t) {
    if (t.quoted || t.text.empty()) return false;
    for (char c : t.text)
        if (!isNameChar(c)) return false;
    return true;
}

// Reads tokens in order; every read names what it expected when it fails.
class Reader {
public:
    // Keeps a reference, so the token vector must outlive the Reader.
    explicit Reader(const std::vector<Token>& tokens) : tokens_(tokens) {}

    bool done() const { return pos_ >= tokens_.size(); }
    const Token* peek() const { return done() ? nullptr : &tokens_[pos_]; }
    bool peekWord(const char* w) const {
        const Token* t = peek();
        return t && !t->quoted && t->text == w;
    }
    // Has no bounds check: callers must know that done() is false first.
    const Token& next() { return tokens_[pos_++]; }

    bool word(const char* w, std::string& error) {
        if (peekWord(w)) {
            ++pos_;
            return true;
        }
        error = std::string("expected '") + w + "'" + found();
        return false;
    }

    // Takes any token, quoted or bare, and lets an empty text through; a caller that needs more
    // checks it itself, as the screenshot step does.
    bool text(std::string& out, const char* what, std::string& error) {
        if (done()) {
            error = std::string("expected ") + what;
            return false;
        }
        out = next().text;
        return true;
    }

    bool name(std::string& out, std::string& error) {
        if (done() || !validName(*peek())) {
            error = "expected a node name (letters, digits, _ - . /)" + found();
            return false;
        }
        out = next().text;
        return true;
    }

    // Reads one of three forms, tried in this order: the word text and a label, a point, a node
    // name. Since the word text is taken first, a node of that name cannot be reached here. points
    // is false for visible and hidden, which accept no point.
    bool target(Target& t, bool points, std::string& error) {
        if (done()) {
            error = points ? "expected a node name, a point (x y) or text \"…\""
                           : "expected a node name or text \"…\"";
            return false;
        }
        if (peekWord("text")) {
            ++pos_;
            t.kind = Target::Kind::Text;
            return text(t.text, "the text of a label", error);
        }
        if (looksNumeric(*peek())) {
            if (!points) {
                error = "a point cannot be " + std::string("visible or hidden; name a node") + found();
                return false;
            }
            t.kind = Target::Kind::Point;
            // The order of the tests matters: done() is asked between the two reads, so "tap 10"
            // fails with the message instead of reading past the last token.
            if (!coordinate(next(), t.x) || done() || !coordinate(next(), t.y)) {
                error = "a point is two numbers within ±" + std::to_string(static_cast<long>(kMaxCoordinate));
                return false;
            }
            return true;
        }
        t.kind = Target::Kind::Name;
        return name(t.text, error);
    }

    bool condition(Condition& c, std::string& error) {
        if (done()) {
            error = "expected a condition (visible, hidden, enabled, label, text, push)";
            return false;
        }
        const Token& kind = next();
        // A quoted word must not act as a keyword, so it is compared as an empty string and ends
        // in the unknown condition error, which still shows its text.
        const std::string& k = kind.quoted ? std::string() : kind.text;
        if (k == "visible" || k == "hidden") {
            c.kind = k == "visible" ? Condition::Kind::Visible : Condition::Kind::Hidden;
            return target(c.target, false, error);
        }
        // A short form: text "Go" gives the same condition as visible text "Go".
        if (k == "text") {
            c.kind = Condition::Kind::Visible;
            c.target.kind = Target::Kind::Text;
            return text(c.target.text, "the text of a label", error);
        }
        if (k == "enabled") {
            c.kind = Condition::Kind::Enabled;
            return name(c.target.text, error);
        }
        if (k == "label") {
            c.kind = Condition::Kind::Label;
            return name(c.target.text, error) && text(c.text, "the text the label reads", error);
        }
        if (k == "push") {
            c.kind = Condition::Kind::Push;
            // The push type is optional, so the words that may follow a condition have to be ruled
            // out first. In "push or visible menu" the type stays empty and or is left for
            // conditions to read.
            if (!done() && !peekWord("or") && !peekWord("within")) {
                if (!validName(*peek())) {
                    error = "expected a push type" + found();
                    return false;
                }
                c.text = next().text;
            }
            return true;
        }
        error = "unknown condition '" + kind.text + "' (visible, hidden, enabled, label, text, push)";
        return false;
    }

    bool conditions(std::vector<Condition>& out, std::string& error) {
        for (;;) {
            Condition c;
            if (!condition(c, error)) return false;
            out.push_back(std::move(c));
            if (!peekWord("or")) return true;
            // Checked only once another or follows, so eight alternatives pass and the or that
            // would start a ninth fails.
            if (out.size() >= kMaxAlternatives) {
                error = "more than " + std::to_string(kMaxAlternatives) + " alternatives";
                return false;
            }
            ++pos_;
        }
    }

    // Sets the default first, so a step without a within clause gets kDefaultWithinFrames. The
    // word frames after the number is optional: "within 90" and "within 90 frames" mean the same.
    // Zero is refused here, though the frames step accepts it.
    bool within(int64_t& frames, std::string& error) {
        frames = kDefaultWithinFrames;
        if (!peekWord("within")) return true;
        ++pos_;
        if (done() || !wholeNumber(next(), kMaxFrames, frames) || frames == 0) {
            error = "'within' takes a number of frames from 1 to " + std::to_string(kMaxFrames);
            return false;
        }
        if (peekWord("frames")) ++pos_;
        return true;
    }

    bool end(std::string& error) {
        if (done()) return true;
        error = "unexpected '" + peek()->text + "' at the end of the step";
        return false;
    }

private:
    // Gives the tail of an error message, or nothing when the line has run out of tokens.
    std::string found() const { return done() ? "" : ", found '" + peek()->text + "'"; }

    const std::vector<Token>& tokens_;
    size_t pos_ = 0;
};

// Needs at least one token, since the first is read without a check; parse skips empty lines
// before calling. In each && chain the reads run in the order of the words on the line and stop at
// the first failure, so error keeps that first message. For "drag 10 20 to 30 40" that is the
// point 10,20, the word to, the point 30,40, then the end of the line.
bool parseStep(const std::vector<Token>& tokens, Step& s, std::string& error) {
    Reader r(tokens);
    const Token& head = r.next();
    const std::string k = head.quoted ? std::string() : head.text;
    if (k == "tap") {
        s.kind = Step::Kind::Tap;
        return r.target(s.target, true, error) && r.end(error);
    }
    if (k == "drag") {
        s.kind = Step::Kind::Drag;
        return r.target(s.target, true, error) && r.word("to", error) && r.target(s.to, true, error) &&
               r.end(error);
    }
    if (k == "type") {
        s.kind = Step::Kind::Type;
        return r.text(s.text, "the text to type", error) && r.end(error);
    }
    if (k == "back") {
        s.kind = Step::Kind::Back;
        return r.end(error);
    }
    if (k == "frames") {
        s.kind = Step::Kind::Frames;
        if (r.done() || !wholeNumber(r.next(), kMaxFrames, s.frames)) {
            error = "'frames' takes a number of frames from 0 to " + std::to_string(kMaxFrames);
            return false;
        }
        return r.end(error);
    }
    if (k == "screenshot") {
        s.kind = Step::Kind::Screenshot;
        if (!r.text(s.text, "a file name", error)) return false;
        if (s.text.empty()) {
            error = "the screenshot's file name is empty";
            return false;
        }
        return r.end(error);
    }
    if (k == "wait") {
        s.kind = Step::Kind::Wait;
        return r.conditions(s.when, error) && r.within(s.frames, error) && r.end(error);
    }
    if (k == "if") {
        s.kind = Step::Kind::If;
        return r.conditions(s.when, error) && r.end(error);
    }
    if (k == "repeat") {
        s.kind = Step::Kind::Repeat;
        return r.word("until", error) && r.conditions(s.when, error) && r.within(s.frames, error) &&
               r.end(error);
    }
    if (k == "end") {
        s.kind = Step::Kind::End;
        return r.end(error);
    }
    error =
        "unknown step '" + head.text + "' (tap, drag, type, back, frames, wait, screenshot, if, repeat, end)";
    return false;
}

std::string trimmed(std::string_view line) {
    size_t a = 0, b = line.size();
    while (a < b && isSpace(line[a])) ++a;
    while (b > a && isSpace(line[b - 1])) --b;
    return std::string(line.substr(a, b - a));
}

}  // namespace

// An empty text, or one with only comments, is a valid script with no steps.
ParseResult parse(std::string_view text) {
    ParseResult result;
    // Clears the steps already read, so a failed result never carries half a script.
    auto fail = [&](int line, const std::string& message) {
        result.ok = false;
        result.script.steps.clear();
        result.error = "line " + std::to_string(line) + ": " + message;
        return result;
    };
    if (text.size() > kMaxScriptBytes)
        return fail(1, "the script is longer than " + std::to_string(kMaxScriptBytes) + " bytes");
    // Holds indices rather than pointers because the steps vector may move its elements as it
    // grows. The innermost block is last.
    std::vector<size_t> open;  // indices of the blocks not yet ended
    size_t start = 0;
    int line = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view raw = text.substr(start, nl - start);
        ++line;
        start = nl + 1;
        if (raw.size() > kMaxLineBytes)
            return fail(line, "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        if (raw.find('\0') != std::string_view::npos) return fail(line, "the line holds a NUL byte");
        std::vector<Token> tokens;
        std::string error;
        if (!tokenize(raw, tokens, error)) return fail(line, error);
        if (tokens.empty()) continue;
        Step s;
        s.line = line;
        s.source = trimmed(raw);
        if (!parseStep(tokens, s, error)) return fail(line, s.source + ": " + error);
        if (result.script.steps.size() >= kMaxSteps)
            return fail(line, "more than " + std::to_string(kMaxSteps) + " steps");
        // The position this step will have once it is pushed below; no step may be added in
        // between, or the partner links would be off.
        const size_t index = result.script.steps.size();
        if (s.kind == Step::Kind::If || s.kind == Step::Kind::Repeat) {
            if (static_cast<int>(open.size()) >= kMaxDepth)
                return fail(line, "blocks nested deeper than " + std::to_string(kMaxDepth));
            open.push_back(index);
        } else if (s.kind == Step::Kind::End) {
            if (open.empty()) return fail(line, "'end' without an 'if' or 'repeat' to close");
            // Links both ways. For repeat, tap, end at indices 0, 1 and 2, the end gets partner 0
            // and the repeat gets partner 2.
            s.partner = open.back();
            result.script.steps[open.back()].partner = index;
            open.pop_back();
        }
        result.script.steps.push_back(std::move(s));
    }
    // Names the innermost open block and its own line, not the last line of the text. The message
    // is built before fail clears the steps that b refers to.
    if (!open.empty()) {
        const Step& b = result.script.steps[open.back()];
        return fail(b.line, b.source + ": the block has no 'end'");
    }
    result.ok = true;
    return result;
}

// Fills text only on success; on failure the caller's string stays as it was.
bool readFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    std::string data;
    char buf[8192];
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count, hence the gcount test. The next read then gets nothing and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<size_t>(in.gcount()));
        // Tested after each chunk, so a huge file is given up at most one buffer past the limit
        // instead of being loaded whole.
        if (data.size() > kMaxScriptBytes) {
            error = "the script " + path + " is longer than " + std::to_string(kMaxScriptBytes) + " bytes";
            return false;
        }
    }
    // The loop ends the same way at the end of the file and on a read error; bad() tells the error
    // apart.
    if (in.bad()) {
        error = "cannot read the script " + path;
        return false;
    }
    text = std::move(data);
    return true;
}

}  // namespace script
