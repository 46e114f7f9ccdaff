// The sample scene file: every class of the default library, a sub-file and timelines, loaded whole
// from Resources/scenes and drawn.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <typeinfo>

#include "engine/clipping_node.h"
#include "engine/control_slider.h"
#include "engine/control_switch.h"
#include "engine/edit_box.h"
#include "engine/loaders.h"
#include "engine/particle_system.h"
#include "engine/progress_timer.h"
#include "engine/scale9_sprite.h"
#include "engine/table_view.h"
#include "engine_sdl/sdl_loaders.h"
#include "scene_fixture.h"

using namespace engine;
using scenetest::ProbeOwner;

namespace {

// Adds to the base fixture what the full sample needs: picture and font loaders, the real scene
// files and made-up pictures for them.
class SampleSceneTest : public scenetest::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        sdl::installLoaders();
        // Pictures come from the temporary folder, the scene files from the resources.
        FileUtils::getInstance()->setSearchPaths(
            {dir.string(), std::string(QUINDAL_SOURCE_DIR) + "/Resources"});
        // One size and one color do for these pictures, as the test checks neither; the pixel it
        // reads lies on the background.
        for (const char* name :
             {"dado1.png", "dado2.png", "panel.png", "button-green.png", "button-green-down.png",
              "profile_mask.png", "profile_black.png", "switch-mask.png", "switch-on.png", "switch-off.png",
              "switch-thumb.png", "sliderTrack.png", "sliderProgress.png", "sliderThumb.png"}) {
            writePicture(name, 32, 24, {230, 230, 230, 255});
        }
        std::ofstream(dir / "pickup.plist") << R"({"totalParticles": 20, "life": 1, "speed": 30})";
    }
    void TearDown() override {
        // The renderer is a local of the test body and already gone, so the director drops its
        // pointer before the base class resets the director.
        director->setRenderer(nullptr);
        SceneTest::TearDown();
        setImageLoader(nullptr);
        setFontLoader(nullptr);
    }
};

// Every node of the tree, stencils and menu item pictures included.
void walk(Node* n, const std::function<void(Node*)>& fn) {
    fn(n);
    // The stencil is reached through its own getter. Should a node be visited twice, hasA would
    // give the same answer.
    if (auto* clip = dynamic_cast<ClippingNode*>(n); clip && clip->getStencil()) walk(clip->getStencil(), fn);
    for (Node* c : n->getChildren()) walk(c, fn);
}

template <class T>
bool hasA(Node* root) {
    // The walk has no early exit; after the first hit the || merely skips the cast. Subclasses of
    // T count as well.
    bool found = false;
    walk(root, [&](Node* n) { found = found || dynamic_cast<T*>(n) != nullptr; });
    return found;
}

TEST_F(SampleSceneTest, loads_whole_with_every_class_and_draws) {
    // The owner is not part of the tree, so this reference keeps it for the length of the test.
    RefPtr<ProbeOwner> owner(ProbeOwner::create());
    reader = SceneReader::create(library.get());
    Scene* s = reader->createSceneWithNodeGraphFromFile("sample", owner.get());
    ASSERT_NE(s, nullptr) << allLogs();
    // The sink keeps warnings and errors, so a single unknown property or name in the sample fails
    // here.
    EXPECT_TRUE(logs.empty()) << allLogs();
    Node* root = s->getChildren().at(0);

    EXPECT_TRUE(hasA<LayerColor>(root));
    EXPECT_TRUE(hasA<Sprite>(root));
    EXPECT_TRUE(hasA<Label>(root));
    EXPECT_TRUE(hasA<ProgressTimer>(root));
    EXPECT_TRUE(hasA<Scale9Sprite>(root));
    EXPECT_TRUE(hasA<ClippingNode>(root));
    EXPECT_TRUE(hasA<ParticleSystem>(root));
    EXPECT_TRUE(hasA<Menu>(root));
    EXPECT_TRUE(hasA<MenuItemImage>(root));
    EXPECT_TRUE(hasA<MenuItemSprite>(root));
    EXPECT_TRUE(hasA<ControlButton>(root));
    EXPECT_TRUE(hasA<ControlSwitch>(root));
    EXPECT_TRUE(hasA<ControlSlider>(root));
    EXPECT_TRUE(hasA<EditBox>(root));
    EXPECT_TRUE(hasA<ScrollView>(root));
    EXPECT_TRUE(hasA<TableView>(root));

    // Members reach the owner given, the die's timelines stay with the die.
    ASSERT_NE(owner->face, nullptr);
    ASSERT_NE(owner->title, nullptr);
    ASSERT_NE(owner->playButton, nullptr);
    ASSERT_NE(owner->dado, nullptr);
    EXPECT_EQ(owner->loadedNode, root);
    // The sub-file has a manager of its own, while the reader's manager, asked below, is the one
    // running "Intro".
    AnimationManager* die = AnimationManager::forNode(owner->dado);
    ASSERT_NE(die, nullptr);
    EXPECT_EQ(die->getSequenceNames(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(reader->getAnimationManager()->getRunningSequenceName(), "Intro");

    director->replaceScene(s);
    SoftwareRenderer renderer(1);
    // Magenta differs from the expected background color, so a spot that nothing painted would
    // fail the pixel check at the end.
    renderer.setClearColor({255, 0, 255, 255});
    director->setRenderer(&renderer);
    std::vector<std::string> ends;
    die->setCompletedCallback([&](const std::string& name) { ends.push_back(name); });
    director->tick(0.1f);  // the sample takes over
    die->runAnimationsForSequenceNamed("2");
    // Twelve ticks make 1.2 seconds, enough for sequence "2" to end. The list must hold that one
    // name, so a second ending would fail too, and "Intro" of the outer file must not reach the
    // die's callback.
    for (int i = 0; i < 12; ++i) director->tick(0.1f);
    EXPECT_EQ(ends, std::vector<std::string>{"2"});
    EXPECT_EQ(owner->title->getOpacity(), 255);

    // Somewhere nothing but the background lies.
    EXPECT_EQ(renderer.pixelAtPoint({460, 150}), (Color4B{24, 60, 40, 255}));
}

}  // namespace
