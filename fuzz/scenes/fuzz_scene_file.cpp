// Fuzzes the scene-file reader: any bytes read as a scene file give a tree or null with an error line,
// never a crash, a hang or unbounded recursion; a tree that loads also runs its timelines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/director.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/scene_reader.h"
#include "engine/timeline.h"

namespace {

// Frames stepped after a successful read, so timelines and their easing run too.
constexpr int kFramesAfterLoad = 4;
constexpr float kFrameSeconds = 0.25f;

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::setLogLevel(engine::LogLevel::None);
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize({480, 320});
    director->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::ShowAll);
    director->runWithScene(engine::Scene::create());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpOnce();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::SceneReader* reader = engine::SceneReader::create(nullptr);
    engine::Node* root = reader->readNodeGraphFromString(text, "fuzz.json");
    engine::Director* director = engine::Director::getInstance();
    if (root) {
        director->getRunningScene()->addChild(root);
        if (engine::AnimationManager* anim = engine::AnimationManager::forNode(root)) {
            for (const auto& name : anim->getSequenceNames()) anim->runAnimationsForSequenceNamed(name);
        }
        for (int i = 0; i < kFramesAfterLoad; ++i) director->tick(kFrameSeconds);
        root->removeFromParent();
    }
    director->tick(0);
    return 0;
}
