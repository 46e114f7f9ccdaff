// Shared fixture of the scene-file tests: a fresh director with a running scene, a temporary resource
// folder that scene files and pictures are written into, captured log lines, and probe owners that
// record what the reader hands them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/control_button.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/scene_reader.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "support/director_setup.h"

namespace scenetest {

namespace fs = std::filesystem;

struct LogLine {
    engine::LogLevel level;
    std::string text;
};

// An owner with a few fields of different kinds; records each call in order.
class ProbeOwner : public engine::Node,
                   public engine::SceneMemberBinder,
                   public engine::SceneHandlerBinder,
                   public engine::SceneLoadListener,
                   public engine::AnimationDelegate {
public:
    // The result is autoreleased: a test that needs it for longer holds it in a RefPtr or puts it
    // in a tree.
    static ProbeOwner* create() {
        auto* p = new ProbeOwner();
        p->init();
        p->autorelease();
        return p;
    }

    engine::BindResult bindSceneMember(engine::Ref* target, const std::string& name,
                                       engine::Node* node) override {
        // Recorded before the match, so a name without a field, such as "ghost", shows up in the
        // events too.
        events.push_back("member:" + name);
        lastTarget = target;
        // Each bind pairs a name with a typed field. A known name with a node of another type
        // makes the read fail, while an unknown name ends as a warning.
        return engine::MemberMatch(name, node)
            .bind("face", face)
            .bind("title", title)
            .bind("playButton", playButton)
            .bind("dado", dado)
            .bind("panel", panel)
            .result();
    }
    engine::SceneHandler resolveSceneHandler(engine::Ref*, const std::string& name) override {
        events.push_back("handler:" + name);
        // The two kinds of handler differ in their argument: onPlayPressed gets the sender,
        // onHalfway gets nothing.
        return engine::HandlerMatch(name, this)
            .bind("onPlayPressed", ENGINE_CALLFUNCO(ProbeOwner::onPlayPressed))
            .bind("onHalfway", ENGINE_CALLFUNC(ProbeOwner::onHalfway))
            .result();
    }
    void onSceneLoaded(engine::Node* node, engine::NodeLoader*) override {
        events.push_back("loaded");
        loadedNode = node;
    }
    // Filled when a test makes this object the delegate of an animation manager.
    void completedAnimationSequenceNamed(const std::string& name) override { completed.push_back(name); }

    void onPlayPressed(engine::Ref* sender) { pressedBy.push_back(sender); }
    void onHalfway() { events.push_back("halfway"); }

    // Plain pointers that own nothing: they are good for as long as the tree that was read is
    // alive.
    engine::Sprite* face = nullptr;
    engine::Label* title = nullptr;
    engine::ControlButton* playButton = nullptr;
    engine::Node* dado = nullptr;
    engine::Node* panel = nullptr;
    engine::Ref* lastTarget = nullptr;
    engine::Node* loadedNode = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> completed;
    std::vector<engine::Ref*> pressedBy;

protected:
    // Keeps outside code to create, so no probe goes without init and autorelease.
    ProbeOwner() = default;
};

// Registered as "Probe" in SetUp. A scene file whose root has that class gets a root that binds
// its own members and handlers.
class ProbeLoader : public engine::ClassLoader<ProbeOwner> {};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // The process id separates test programs running side by side, and the counter separates
        // the tests within one program.
        dir = fs::temp_directory_path() /
              ("quindal-scenes-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir / "scenes");
        scene = qtest::runFreshDirector();
        // Fetched after runFreshDirector, so that the pointer is to the director this test runs
        // with.
        director = engine::Director::getInstance();
        engine::FileUtils::reset();
        engine::FileUtils::getInstance()->setSearchPaths({dir.string()});
        library = engine::NodeLoaderLibrary::createDefault();
        library->registerNodeLoader("Probe", engine::makeNodeLoader<ProbeLoader>());
        // The sink captures this fixture, so TearDown has to reset it before the object goes.
        // Lines below Warning are dropped, which lets logs.empty() stand for a read without
        // complaints. The text is copied because a string_view does not own its characters.
        engine::setLogSink([this](engine::LogLevel level, std::string_view line) {
            if (level >= engine::LogLevel::Warning) logs.push_back({level, std::string(line)});
        });
    }

    // Reader and library go first, then the director, the caches and the pool. The sink is reset
    // after them, so warnings logged on the way still find a live fixture, and the folder is
    // deleted last.
    void TearDown() override {
        reader.reset();
        library.reset();
        engine::Director::reset();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::PoolManager::instance().drain();
        engine::resetLogSink();
        engine::FileUtils::reset();
        fs::remove_all(dir);
    }

    // The name comes without extension, and SetUp has already made the scenes folder. Writing the
    // same name again replaces the file.
    void writeScene(const std::string& name, const std::string& json) {
        std::ofstream(dir / "scenes" / (name + ".json"), std::ios::binary) << json;
    }

    // A w x h picture of one color.
    void writePicture(const std::string& name, int w = 8, int h = 8, engine::Color4B c = {200, 30, 30, 255}) {
        std::vector<uint8_t> rgba;
        for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        // The name may include a folder, which is created here.
        fs::create_directories((dir / name).parent_path());
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on and
        // is reported as failed.
        ASSERT_TRUE(engine::writeRgbaPng((dir / name).string(), w, h, rgba));
    }

    // Each call replaces the reader, so getAnimationManager afterwards speaks for the latest read.
    // The fixture keeps no reference to the tree returned: a test that ticks later adds it to the
    // scene first.
    engine::Node* read(const std::string& name, engine::Ref* owner = nullptr) {
        reader = engine::SceneReader::create(library.get());
        return reader->readNodeGraphFromFile(name, owner);
    }

    void ticks(int n, float dt) {
        for (int i = 0; i < n; ++i) director->tick(dt);
    }

    // Lines at or above the level that contain every fragment.
    size_t countLogs(engine::LogLevel level, std::initializer_list<std::string> fragments) const {
        size_t n = 0;
        for (const auto& l : logs) {
            // Levels are compared by order, so counting warnings counts errors too. The fragments
            // must share one line, and with an empty list the level alone decides, which is how
            // errorCount works.
            bool all = l.level >= level;
            for (const auto& f : fragments) all = all && l.text.find(f) != std::string::npos;
            n += all;
        }
        return n;
    }
    size_t errorCount() const { return countLogs(engine::LogLevel::Error, {}); }
    std::string allLogs() const {
        std::string s;
        for (const auto& l : logs) s += l.text + "\n";
        return s;
    }

    fs::path dir;
    // Not owned, and not to be used once TearDown has reset the director.
    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    engine::RefPtr<engine::NodeLoaderLibrary> library;
    engine::RefPtr<engine::SceneReader> reader;
    std::vector<LogLine> logs;
};

}  // namespace scenetest
