/*
 * Plays a parsed script against the running scene, one beforeFrame call per frame. Each call runs
 * steps from pc_ until one returns true, meaning that a frame must pass first; a step that returns
 * false hands over at once. Steps that span frames keep their place in inStep_ and stepStart_,
 * repeats in loopStart_ and again_. Conditions are answered from the visible node tree or from the
 * queue pushes_, which didReceiveRemoteNotification fills after listenForPushes has registered the
 * runner. A failure sets status_ and failure_, and later calls just return that status.
 */
#include "script_runner.h"

#include <functional>

#include "engine/control.h"
#include "engine/director.h"
#include "engine/edit_box.h"
#include "engine/label.h"
#include "engine/label_bmfont.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/touch.h"
#include "engine/transition.h"

namespace {

using script::Condition;
using script::Step;
using script::Target;

// The touch id the script's fingers use.
constexpr int kScriptTouchId = 0;

// Null means that the node is neither kind of label, which is not the same as a label with an
// empty text.
const std::string* labelText(engine::Node* n) {
    if (auto* l = dynamic_cast<engine::Label*>(n)) return &l->getString();
    if (auto* b = dynamic_cast<engine::LabelBMFont*>(n)) return &b->getString();
    return nullptr;
}

bool matches(engine::Node* n, const Target& t) {
    if (t.kind == Target::Kind::Name) return n->getName() == t.text;
    const std::string* s = labelText(n);
    return s && *s == t.text;
}

// Searches depth first, a parent before its children, so the first match wins when nodes share a
// name. An invisible node closes off its whole subtree, even children that are themselves marked
// visible.
engine::Node* findIn(engine::Node* n, const Target& t) {
    if (!n->isVisible()) return nullptr;
    if (matches(n, t)) return n;
    for (engine::Node* c : n->getChildren())
        if (engine::Node* hit = findIn(c, t)) return hit;
    return nullptr;
}

// The middle is taken in the node's own space and then converted: a 100 by 40 node gives the local
// point (50, 20).
engine::Vec2 centreOf(engine::Node* n) {
    const engine::Size s = n->getContentSize();
    return n->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
}

// A node that is neither a Control nor a MenuItem counts as enabled, so for it the condition asks
// only that it be visible.
bool isEnabled(engine::Node* n) {
    if (auto* c = dynamic_cast<engine::Control*>(n)) return c->isEnabled();
    if (auto* m = dynamic_cast<engine::MenuItem*>(n)) return m->isEnabled();
    return true;
}

std::string describe(const Target& t) {
    if (t.kind == Target::Kind::Name) return "no visible node named '" + t.text + "'";
    return "no visible label reads \"" + t.text + "\"";
}

}  // namespace

// loopStart_ takes its size from the member script_, as the parameter has been moved from by then.
// This needs script_ to be declared before loopStart_.
ScriptRunner::ScriptRunner(script::Script script, Screenshot screenshot)
    : script_(std::move(script)), screenshot_(std::move(screenshot)), loopStart_(script_.steps.size(), 0) {}

void ScriptRunner::listenForPushes() {
    NimboSDKPushListener* current = NimboSDKPush::getDidReceiveRemoteNotificationCallback();
    // Without this test a second call would make next_ point at the runner itself, and a push
    // would be passed on to it without end.
    if (current == this) return;
    next_ = current;
    NimboSDKPush::setDidReceiveRemoteNotificationCallback(this);
}

void ScriptRunner::didReceiveRemoteNotification(const NimboPushDictionary& dictionary) {
    auto it = dictionary.find("type");
    // A push without a type is queued as an empty string, which only a push condition without a
    // type matches.
    const std::string type = it == dictionary.end() ? std::string() : it->second;
    ENGINE_LOG("script: push %s", type.c_str());
    pushes_.push_back(type);
    if (next_) next_->didReceiveRemoteNotification(dictionary);
}

engine::Node* ScriptRunner::find(const Target& target) {
    if (!engine::Director::exists()) return nullptr;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    // A screen still fading in is not there to be read or touched yet.
    if (!scene || dynamic_cast<engine::TransitionScene*>(scene)) return nullptr;
    return findIn(scene, target);
}

bool ScriptRunner::holds(const Condition& c, const std::deque<std::string>& pushes) {
    switch (c.kind) {
        case Condition::Kind::Visible:
            return find(c.target) != nullptr;
        // find also gives null with no running scene or during a transition, so Hidden holds then
        // too.
        case Condition::Kind::Hidden:
            return find(c.target) == nullptr;
        case Condition::Kind::Enabled: {
            // Judges only the first visible node of that name, unlike Label below, which goes on
            // to others with the same name.
            engine::Node* n = find(c.target);
            return n && isEnabled(n);
        }
        case Condition::Kind::Label: {
            // Any visible node of that name whose text is the one asked for.
            std::function<bool(engine::Node*)> reads = [&](engine::Node* n) {
                if (!n->isVisible()) return false;
                if (n->getName() == c.target.text) {
                    const std::string* s = labelText(n);
                    if (s && *s == c.text) return true;
                }
                for (engine::Node* ch : n->getChildren())
                    if (reads(ch)) return true;
                return false;
            };
            // This walk does not go through find, so it repeats find's tests for a director, a
            // scene and a transition.
            engine::Scene* scene =
                engine::Director::exists() ? engine::Director::getInstance()->getRunningScene() : nullptr;
            return scene && !dynamic_cast<engine::TransitionScene*>(scene) && reads(scene);
        }
        case Condition::Kind::Push:
            for (const std::string& p : pushes)
                if (c.text.empty() || p == c.text) return true;
            return false;
    }
    return false;
}

// The first alternative that holds decides, and only its push is used up. With turn, move, turn
// queued, "push turn" removes the first turn and leaves move, turn. Pushes that came before the
// step was reached still count.
bool ScriptRunner::holdsAny(const std::vector<Condition>& when, bool consume) {
    for (const Condition& c : when) {
        if (!holds(c, pushes_)) continue;
        if (consume && c.kind == Condition::Kind::Push) {
            for (auto it = pushes_.begin(); it != pushes_.end(); ++it) {
                if (c.text.empty() || *it == c.text) {
                    pushes_.erase(it);
                    break;
                }
            }
        }
        return true;
    }
    return false;
}

// Returns true so that runStep can return it directly and stop the loop in beforeFrame. pc_ stays
// on the failed step.
bool ScriptRunner::fail(const Step& s, const std::string& why) {
    status_ = Status::Failed;
    failure_ = "line " + std::to_string(s.line) + ": " + s.source + ": " + why;
    return true;
}

ScriptRunner::Status ScriptRunner::beforeFrame() {
    if (status_ != Status::Running) return status_;
    // This ends because a step that returns false has moved pc_ forward; the one jump back, at the
    // end of a repeat, returns true.
    while (pc_ < script_.steps.size()) {
        if (runStep(script_.steps[pc_])) break;
    }
    if (status_ == Status::Running && pc_ >= script_.steps.size()) status_ = Status::Passed;
    // Counted after the steps, so steps run in the same call see the same frame_.
    ++frame_;
    return status_;
}

bool ScriptRunner::runStep(const Step& s) {
    engine::Director* director = engine::Director::getInstance();
    engine::TouchDispatcher* touches = director->getTouchDispatcher();
    // Steps that span frames start here; a later frame goes on from stepStart_.
    if (!inStep_) {
        inStep_ = true;
        stepStart_ = frame_;
    }
    const long long elapsed = frame_ - stepStart_;
    // Clearing inStep_ makes the next step take its own stepStart_.
    auto done = [&](bool needsFrame) {
        inStep_ = false;
        ++pc_;
        return needsFrame;
    };
    switch (s.kind) {
        case Step::Kind::Tap: {
            if (s.target.kind == Target::Kind::Point) {
                touches->tap(engine::Vec2(s.target.x, s.target.y), kScriptTouchId);
                return done(true);
            }
            engine::Node* n = find(s.target);
            if (!n) return fail(s, describe(s.target));
            touches->tap(centreOf(n), kScriptTouchId);
            return done(true);
        }
        case Step::Kind::Drag: {
            // Down on the first frame, across on the second, up on the third.
            auto at = [&](const Target& t, engine::Vec2& p) {
                if (t.kind == Target::Kind::Point) {
                    p = engine::Vec2(t.x, t.y);
                    return true;
                }
                engine::Node* n = find(t);
                if (!n) return false;
                p = centreOf(n);
                return true;
            };
            engine::Vec2 from, to;
            // Both ends are looked up again on each frame of the drag, so a node that moves is
            // followed.
            if (!at(s.target, from)) return fail(s, describe(s.target));
            if (!at(s.to, to)) {
                // After the first frame the finger is already down, so the touch is cancelled
                // before the step fails.
                if (elapsed > 0) touches->touchCancelled(kScriptTouchId, from);
                return fail(s, describe(s.to));
            }
            if (elapsed == 0) {
                touches->touchBegan(kScriptTouchId, from);
                return true;
            }
            if (elapsed == 1) {
                // Halfway first: from (0, 0) to (200, 100) this moves to (100, 50), and the next
                // frame covers the rest.
                touches->touchMoved(kScriptTouchId, engine::Vec2((from.x + to.x) / 2, (from.y + to.y) / 2));
                return true;
            }
            touches->touchMoved(kScriptTouchId, to);
            touches->touchEnded(kScriptTouchId, to);
            return done(true);
        }
        case Step::Kind::Type: {
            engine::EditBox* box = engine::EditBox::getFocused();
            if (!box) return fail(s, "no text field is focused (tap one first)");
            box->insertText(s.text);
            return done(true);
        }
        case Step::Kind::Back:
            director->getBackKeyDispatcher()->dispatchBackKey();
            return done(true);
        case Step::Kind::Frames:
            // With 3 frames, elapsed 0, 1 and 2 each let a frame pass, and at 3 the next step
            // starts in the same call. With 0 no frame passes.
            if (elapsed >= s.frames) return done(false);
            return true;
        case Step::Kind::Wait:
            // Tested before the limit, so a condition that comes true on the last look still
            // passes. "within 1" gives two looks, at elapsed 0 and 1.
            if (holdsAny(s.when, true)) return done(false);
            if (elapsed >= s.frames) return fail(s, "not so within " + std::to_string(s.frames) + " frames");
            return true;
        case Step::Kind::Screenshot:
            if (!screenshot_ || !screenshot_(s.text)) return fail(s, "cannot write the screenshot " + s.text);
            return done(false);
        case Step::Kind::If:
            inStep_ = false;
            // When nothing holds, the jump lands after the matching end: an if at 4 with its end
            // at 7 goes on at 8.
            pc_ = holdsAny(s.when, true) ? pc_ + 1 : s.partner + 1;
            return false;
        case Step::Kind::Repeat: {
            inStep_ = false;
            const size_t self = pc_;
            // again_ is set only by the jump back from this block's end. Entering afresh restarts
            // the count, so an inner repeat gets its full time in each round of an outer one.
            if (!again_) loopStart_[self] = frame_;
            again_ = false;
            if (holdsAny(s.when, true)) {
                pc_ = s.partner + 1;
                return false;
            }
            // The limit includes the frames of the body but is tested only between rounds. With
            // "within 100" and rounds of 30 frames, the looks come at 0, 30, 60, 90 and 120, and
            // the last one fails.
            if (frame_ - loopStart_[self] >= s.frames)
                return fail(s, "not so within " + std::to_string(s.frames) + " frames");
            ++pc_;
            return false;
        }
        case Step::Kind::End: {
            inStep_ = false;
            const Step& block = script_.steps[s.partner];
            if (block.kind != Step::Kind::Repeat) {
                ++pc_;
                return false;
            }
            // Every round of a repeat takes at least a frame, so no script spins without one.
            pc_ = s.partner;
            again_ = true;
            return true;
        }
    }
    return done(false);
}
