// script.h — the text of a play script for `quindal --script FILE` (docs/scripting.md): steps that tap,
// drag, type, press back, wait for what the screen shows or for a push, take screenshots, and the two
// blocks (if … end, repeat until … end) that let one script play a whole match.
//
// The reader is total: any bytes give either a script or an error that names the line; nothing it
// builds can make the runner loop without frames (every repeat ends its round with a frame).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace script {

// Largest script file read, in bytes.
constexpr size_t kMaxScriptBytes = 256 * 1024;
// Longest line, in bytes.
constexpr size_t kMaxLineBytes = 4096;
// Most steps (blocks and their ends included) one script holds.
constexpr size_t kMaxSteps = 4096;
// Deepest nesting of if / repeat blocks.
constexpr int kMaxDepth = 16;
// Most alternatives of one condition ("a or b or …").
constexpr size_t kMaxAlternatives = 8;
// Frames a wait or a repeat lasts without "within N".
constexpr int64_t kDefaultWithinFrames = 600;
// Longest wait, repeat or pause, in frames (a day at 60 frames a second).
constexpr int64_t kMaxFrames = 60LL * 60 * 60 * 24;
// Largest coordinate of a tapped point.
constexpr double kMaxCoordinate = 100000;

// What a step points at: a node by its scene name, a point, or the visible label that reads a text.
struct Target {
    enum class Kind { Name, Point, Text };
    Kind kind = Kind::Name;
    std::string text;  // the name or the label's text
    float x = 0;
    float y = 0;
};

// One thing that holds or not on a frame.
struct Condition {
    enum class Kind { Visible, Hidden, Enabled, Label, Push };
    Kind kind = Kind::Visible;
    Target target;     // Visible, Hidden, Enabled, Label
    std::string text;  // Label: the text it must read; Push: the push "type" ("" any)
};

struct Step {
    enum class Kind { Tap, Drag, Type, Back, Frames, Wait, Screenshot, If, Repeat, End };
    Kind kind = Kind::Tap;
    int line = 0;
    // The line as written, trimmed, for messages.
    std::string source;
    Target target;     // Tap, Drag (from)
    Target to;         // Drag
    std::string text;  // Type: the text; Screenshot: the file
    // Wait, If, Repeat: holds when any alternative holds.
    std::vector<Condition> when;
    // Wait, Repeat: frames allowed; Frames: frames to run.
    int64_t frames = 0;
    // If, Repeat: index of the matching End; End: index of its block's step.
    size_t partner = 0;
};

struct Script {
    std::vector<Step> steps;
};

struct ParseResult {
    bool ok = false;
    Script script;
    // "line N: what is wrong" when !ok.
    std::string error;
};

ParseResult parse(std::string_view text);

// The text of a file, or an error line when it cannot be read or is too large.
bool readFile(const std::string& path, std::string& text, std::string& error);

}  // namespace script
