// Shared fixture of the engine tests: a fresh director with a running scene, and a probe node that
// records the events it receives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/layer.h"
#include "engine/ref.h"
#include "support/director_setup.h"

namespace enginetest {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = qtest::runFreshDirector();
        director = engine::Director::getInstance();
    }
    void TearDown() override { qtest::dropDirector(); }
    void ticks(int n, float dt) {
        for (int i = 0; i < n; ++i) director->tick(dt);
    }

    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    // Probe nodes log here; it outlives the teardown, in which they still report their exit.
    std::vector<std::string> events;
};

// Records every event in one shared log, prefixed with its name, before passing it to its children.
class ProbeNode : public engine::Node {
public:
    static ProbeNode* create(std::vector<std::string>* log, const std::string& name) {
        auto* n = new ProbeNode();
        n->log_ = log;
        n->setName(name);
        n->autorelease();
        return n;
    }
    void onEnter() override {
        add("enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        add("enterDone");
        Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        add("exitStart");
        Node::onExitTransitionDidStart();
    }
    void onExit() override {
        add("exit");
        Node::onExit();
    }
    void update(float) override { add("update"); }
    void tock(float) { add("tock"); }

private:
    void add(const std::string& what) {
        if (log_) log_->push_back(getName() + ":" + what);
    }
    std::vector<std::string>* log_ = nullptr;
};

}  // namespace enginetest
