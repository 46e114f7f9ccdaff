// script_runner.h — runs a play script (script.h) on the running game, one frame at a time.
//
// Before each frame the runner carries out steps until one needs the frame: a tap, a drag phase, a
// wait whose condition does not hold yet, the last round of a repeat. A wait that runs out of frames,
// a tap on something not on the screen, typing with no focused field or a failed screenshot stops the
// script with a line that names the step and its line number. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "engine/node.h"
#include "nimbo_sdk_push.h"
#include "script.h"

class ScriptRunner : public NimboSDKPushListener {
public:
    enum class Status { Running, Passed, Failed };
    // Writes the frame as it stands to a PNG file; false when it cannot.
    using Screenshot = std::function<bool(const std::string& path)>;

    ScriptRunner(script::Script script, Screenshot screenshot);

    // Runs steps up to the next one that needs a frame. Call once before every frame.
    Status beforeFrame();
    Status status() const { return status_; }
    // "line N: STEP: what went wrong" once Failed.
    const std::string& failure() const { return failure_; }

    // Takes the game's push notifications, counts them for "push" conditions and passes each on.
    void listenForPushes();
    void didReceiveRemoteNotification(const NimboPushDictionary& dictionary) override;

    // The first visible node of the running screen with that scene name (or label text); null when
    // none shows. A node is visible when it and every parent are, outside screen transitions.
    static engine::Node* find(const script::Target& target);
    static bool holds(const script::Condition& c, const std::deque<std::string>& pushes);

private:
    bool runStep(const script::Step& s);  // true when the step needs this frame
    bool holdsAny(const std::vector<script::Condition>& when, bool consume);
    bool fail(const script::Step& s, const std::string& why);

    script::Script script_;
    Screenshot screenshot_;
    NimboSDKPushListener* next_ = nullptr;
    Status status_ = Status::Running;
    std::string failure_;
    size_t pc_ = 0;
    long long frame_ = 0;
    // The step under way that spans frames (a wait, a pause, a drag) and when it began.
    bool inStep_ = false;
    long long stepStart_ = 0;
    // Push types received and not yet used by a condition, oldest first.
    std::deque<std::string> pushes_;
    // Each repeat's first frame, by step index (set when the repeat is entered from above).
    std::vector<long long> loopStart_;
    // A repeat reached from its end (another round) rather than from above.
    bool again_ = false;
};
