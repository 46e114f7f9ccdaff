// The scene-file reader: building trees through loaders, binding members and handlers, owners of
// sub-files, and failing cleanly on bad files.
#include <gtest/gtest.h>

#include "engine/control_button.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "scene_fixture.h"

using namespace engine;
using scenetest::ProbeOwner;

namespace {

class SceneReaderTest : public scenetest::SceneTest {};

// The root is a Probe and so binds its own names. "ghost" and "onGhostPressed" are names
// ProbeOwner does not know, there to cause the two warnings. The order of the children matters, as
// the test takes the Menu by its index, 3.
const char* const kProbeScene = R"({
  "format": 1,
  "root": {"class": "Probe", "name": "probe", "contentSize": [200, 100], "children": [
    {"class": "Sprite", "member": "face", "spriteFrame": "face.png", "position": [10, 20], "tag": 1},
    {"class": "Label", "member": "title", "text": "Hola", "fontName": "Arial", "fontSize": 20,
     "hAlignment": "left", "color": [10, 20, 30]},
    {"class": "ControlButton", "member": "playButton", "handler": "onPlayPressed", "title": "Jugar",
     "background": "button.png"},
    {"class": "Menu", "children": [
      {"class": "MenuItemImage", "normalSpriteFrame": "button.png", "handler": "onPlayPressed"}
    ]},
    {"class": "Node", "member": "ghost"},
    {"class": "ControlButton", "handler": "onGhostPressed"}
  ]}
})";

TEST_F(SceneReaderTest, binds_members_and_handlers_then_reports_loading_once) {
    writePicture("face.png", 16, 8);
    writePicture("button.png", 40, 20);
    writeScene("Probe", kProbeScene);

    // No owner is passed, so the names can reach nobody but the root itself.
    auto* root = dynamic_cast<ProbeOwner*>(read("Probe"));
    ASSERT_NE(root, nullptr) << allLogs();
    ASSERT_NE(root->face, nullptr);
    EXPECT_EQ(root->face->getPosition(), Vec2(10, 20));
    // The file gives the sprite no size; 16 x 8 is that of the picture written above.
    EXPECT_EQ(root->face->getContentSize(), Size(16, 8));
    EXPECT_EQ(root->face->getTag(), 1);
    ASSERT_NE(root->title, nullptr);
    EXPECT_EQ(root->title->getString(), "Hola");
    EXPECT_EQ(root->title->getFontSize(), 20);
    EXPECT_EQ(root->title->getHorizontalAlignment(), TextHAlignment::Left);
    EXPECT_EQ(root->title->getColor(), (Color3B{10, 20, 30}));
    ASSERT_NE(root->playButton, nullptr);
    // The target is the root of the file, not the parent of the node being bound.
    EXPECT_EQ(root->lastTarget, root);

    // Loading finished comes once, after every member and handler.
    ASSERT_FALSE(root->events.empty());
    EXPECT_EQ(root->events.back(), "loaded");
    EXPECT_EQ(std::count(root->events.begin(), root->events.end(), "loaded"), 1);
    EXPECT_EQ(root->loadedNode, root);

    // The bound handlers reach the owner with the widget as sender.
    root->playButton->sendActionsForControlEvents(kControlEventTouchUpInside);
    auto* menu = dynamic_cast<Menu*>(root->getChildren()[3]);
    ASSERT_NE(menu, nullptr);
    auto* item = dynamic_cast<MenuItem*>(menu->getChildren().at(0));
    ASSERT_NE(item, nullptr);
    item->activate();
    EXPECT_EQ(root->pressedBy, (std::vector<Ref*>{root->playButton, item}));

    // Unknown names are warnings that name the member or handler and the file.
    EXPECT_EQ(countLogs(LogLevel::Warning, {"\"ghost\"", "scenes/Probe.json"}), 1u) << allLogs();
    EXPECT_EQ(countLogs(LogLevel::Warning, {"\"onGhostPressed\"", "scenes/Probe.json"}), 1u) << allLogs();
    // Names nobody knows leave the read successful, unlike a member of the wrong type.
    EXPECT_EQ(errorCount(), 0u) << allLogs();
}

TEST_F(SceneReaderTest, the_owner_given_binds_when_the_root_does_not) {
    writePicture("face.png");
    writeScene("Plain", R"({"root": {"class": "Node", "children": [
        {"class": "Sprite", "member": "face", "spriteFrame": "face.png"}]}})");
    // The owner stays outside the tree, so the test holds it itself.
    RefPtr<ProbeOwner> owner(ProbeOwner::create());

    Node* root = read("Plain", owner.get());
    ASSERT_NE(root, nullptr) << allLogs();
    EXPECT_EQ(owner->face, root->getChildren().at(0));
    // Although another object does the binding, the target handed over is still the root of the
    // file.
    EXPECT_EQ(owner->lastTarget, root);
    // The full list in order: one member, no handlers in this file, then the end of loading.
    EXPECT_EQ(owner->events, (std::vector<std::string>{"member:face", "loaded"}));
    EXPECT_EQ(owner->loadedNode, root);
}

TEST_F(SceneReaderTest, a_member_of_the_wrong_kind_fails_the_read) {
    writeScene("Wrong", R"({"root": {"class": "Probe", "children": [
        {"class": "Label", "member": "face", "text": "not a sprite"}]}})");

    // face is a Sprite pointer and the file has a Label there. The mismatch costs the whole tree,
    // not just the one field, and the error names the file, the member and the class found.
    EXPECT_EQ(read("Wrong"), nullptr);
    EXPECT_EQ(countLogs(LogLevel::Error, {"scenes/Wrong.json", "\"face\"", "Label"}), 1u) << allLogs();
}

TEST_F(SceneReaderTest, unknown_and_unusable_properties_are_warnings_and_the_rest_applies) {
    // Three entries are unusable in different ways: a name no loader knows, a number out of range
    // and text in place of a pair. rotation and scale come after them, so they show that reading
    // goes on.
    writeScene("Props", R"({"root": {"class": "Node", "name": "n", "sparkle": 3, "opacity": 300,
        "position": "left", "rotation": 45, "scale": [2, 3]}})");

    Node* root = read("Props");
    ASSERT_NE(root, nullptr) << allLogs();
    EXPECT_EQ(root->getRotation(), 45);
    EXPECT_EQ(root->getScaleX(), 2);
    EXPECT_EQ(root->getScaleY(), 3);
    EXPECT_EQ(root->getOpacity(), 255);
    EXPECT_EQ(countLogs(LogLevel::Warning, {"\"sparkle\"", "unknown property"}), 1u) << allLogs();
    // The message has to quote the rejected value along with the property, so that the entry can
    // be found in the file.
    EXPECT_EQ(countLogs(LogLevel::Warning, {"\"opacity\"", "300"}), 1u) << allLogs();
    EXPECT_EQ(countLogs(LogLevel::Warning, {"\"position\"", "\"left\""}), 1u) << allLogs();
    EXPECT_EQ(errorCount(), 0u);
}

TEST_F(SceneReaderTest, positions_and_sizes_can_follow_the_parent) {
    writeScene("Percent", R"({"root": {"class": "Layer", "children": [
        {"class": "Node", "positionPercent": [0.5, 0.25], "contentSizePercent": [1, 0.5]}]}})");

    Node* root = read("Percent");
    ASSERT_NE(root, nullptr) << allLogs();
    Node* child = root->getChildren().at(0);
    // The Layer states no size and measures 480 x 320 here. The child lands at 0.5 * 480 = 240 and
    // 0.25 * 320 = 80, and its size is 480 by 0.5 * 320 = 160.
    EXPECT_EQ(child->getPosition(), Vec2(240, 80));
    EXPECT_EQ(child->getContentSize(), Size(480, 160));
}

// One broken file, the name it is read under, and a piece of text that must turn up in an error
// line.
struct BadFile {
    const char* what;
    const char* name;
    std::string text;  // empty: no file is written
    const char* fragment;
};

TEST_F(SceneReaderTest, bad_files_give_one_clear_error_and_null) {
    // The brackets balance, so this is valid JSON and the depth of 200 is what gets it refused.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // The cases go from files that cannot be opened or parsed, through a wrong shape and unknown
    // classes, to faults reached by way of a sub-file or a stencil. The last two kinds show that a
    // failure further down also makes the whole read return null.
    const BadFile cases[] = {
        {"missing file", "Nowhere", "", "not found"},
        {"not JSON", "Broken", "{\"root\": {\"class\": \"Node\",}", "not valid JSON"},
        {"no root", "NoRoot", "{\"nodes\": []}", "\"root\""},
        {"root not an object", "RootArray", "{\"root\": [1, 2]}", "\"root\""},
        {"top level not an object", "TopArray", "[]", "\"root\""},
        {"unknown class", "Unknown", R"({"root": {"class": "Node", "children": [{"class": "Dragon"}]}})",
         "unknown class \"Dragon\""},
        {"class and file both", "Both", R"({"root": {"class": "Node", "file": "Other"}})",
         "\"class\" or a \"file\""},
        {"neither class nor file", "Neither", R"({"root": {"name": "x"}})", "\"class\" or a \"file\""},
        {"child not an object", "ChildNumber", R"({"root": {"class": "Node", "children": [7]}})",
         "must be an object"},
        {"nesting too deep", "Deep", "{\"root\": " + deep + "}", "nests deeper"},
        {"sub-file includes itself", "Loop", R"({"root": {"class": "Node", "children": [{"file": "Loop"}]}})",
         "includes itself"},
        {"missing sub-file", "Holey", R"({"root": {"class": "Node", "children": [{"file": "Absent"}]}})",
         "not found"},
        {"newer format", "Future", R"({"format": 2, "root": {"class": "Node"}})", "format"},
        {"stencil of unknown class", "Stencil",
         R"({"root": {"class": "ClippingNode", "stencil": {"class": "Dragon"}}})",
         "unknown class \"Dragon\""},
    };
    for (const auto& c : cases) {
        // Adds the description of the case to a failure message, since the cases share the same
        // checks.
        SCOPED_TRACE(c.what);
        // Without this an error from an earlier case could satisfy the count: "not found", for
        // one, is expected twice.
        logs.clear();
        if (!c.text.empty()) writeScene(c.name, c.text);
        EXPECT_EQ(read(c.name), nullptr);
        EXPECT_GE(countLogs(LogLevel::Error, {c.fragment}), 1u) << allLogs();
        director->tick(0.1f);  // whatever was half built is freed here
    }
}

TEST_F(SceneReaderTest, names_become_files_under_scenes) {
    // The folder and the extension are added where they are missing, so the first three spellings
    // meet in one path. An absolute path keeps its own folder.
    EXPECT_EQ(SceneReader::scenePathForName("Dado"), "scenes/Dado.json");
    EXPECT_EQ(SceneReader::scenePathForName("Dado.json"), "scenes/Dado.json");
    EXPECT_EQ(SceneReader::scenePathForName("scenes/Dado"), "scenes/Dado.json");
    EXPECT_EQ(SceneReader::scenePathForName("/abs/Dado.json"), "/abs/Dado.json");
}

TEST_F(SceneReaderTest, a_sub_file_has_its_own_owner_and_timelines) {
    writePicture("face.png");
    // The die binds its face; the board binds the die by the name of the file node.
    writeScene("Dado", R"({"root": {"class": "Probe", "name": "die", "children": [
        {"class": "Sprite", "tag": 1, "name": "face", "member": "face", "spriteFrame": "face.png"}]},
      "timelines": [{"name": "1", "length": 0.5,
        "tracks": [{"node": "face", "property": "rotation", "keyframes": [{"time": 0.5, "value": 90}]}]}]})");
    writeScene("Tablero", R"({"root": {"class": "Probe", "name": "board", "children": [
        {"file": "Dado", "member": "dado", "position": [50, 60]},
        {"class": "Node", "name": "face", "member": "panel"}]},
      "timelines": [{"name": "Intro", "length": 1,
        "tracks": [{"node": "face", "property": "opacity", "keyframes": [{"time": 0, "value": 0}]}]}]})");

    // Reading the board also reads Dado, through the "file" entry among its children.
    auto* board = dynamic_cast<ProbeOwner*>(read("Tablero"));
    ASSERT_NE(board, nullptr) << allLogs();
    // The node bound as "dado" is the root of the sub-file itself, not a wrapper around it, so it
    // can be cast to ProbeOwner.
    auto* die = dynamic_cast<ProbeOwner*>(board->dado);
    ASSERT_NE(die, nullptr);
    // The file node gives no name, so the one from Dado.json stays.
    EXPECT_EQ(die->getName(), "die");
    EXPECT_EQ(die->getPosition(), Vec2(50, 60));  // the file node's properties win
    EXPECT_EQ(die->face, die->getChildByTag(1));
    // The die's "face" member went to the die. The board's own node called "face" is bound as
    // "panel", because binding goes by member and not by name.
    EXPECT_EQ(board->face, nullptr);
    EXPECT_EQ(die->events, (std::vector<std::string>{"member:face", "loaded"}));
    // Members follow the order of the children, and nothing from inside the sub-file appears in
    // the board's list.
    EXPECT_EQ(board->events, (std::vector<std::string>{"member:dado", "member:panel", "loaded"}));

    AnimationManager* dieAnim = AnimationManager::forNode(die);
    AnimationManager* boardAnim = AnimationManager::forNode(board);
    ASSERT_NE(dieAnim, nullptr);
    ASSERT_NE(boardAnim, nullptr);
    // Of the two managers, the reader hands out that of the file it was asked for.
    EXPECT_EQ(reader->getAnimationManager(), boardAnim);
    EXPECT_EQ(dieAnim->getSequenceNames(), std::vector<std::string>{"1"});
    EXPECT_EQ(boardAnim->getSequenceNames(), std::vector<std::string>{"Intro"});

    // Each file's names stay its own: the board's "face" track moves its panel, not the die's face.
    scene->addChild(board);
    boardAnim->runAnimationsForSequenceNamed("Intro");
    // No tick has passed yet: the keyframe at time 0 applies as soon as the sequence starts.
    EXPECT_EQ(board->panel->getOpacity(), 0);
    EXPECT_EQ(die->face->getOpacity(), 255);

    dieAnim->setDelegate(die);
    dieAnim->runAnimationsForSequenceNamed("1");
    // Five ticks of 0.1 add up to the 0.5 seconds of sequence "1", so it ends and the rotation
    // arrives at its keyframe of 90. "Intro" lasts 1 second and is just half done, so the board
    // has nothing completed.
    ticks(5, 0.1f);
    EXPECT_EQ(die->completed, std::vector<std::string>{"1"});
    EXPECT_FLOAT_EQ(die->face->getRotation(), 90);
    EXPECT_TRUE(board->completed.empty());
}

TEST_F(SceneReaderTest, a_scene_holds_the_root_of_the_file) {
    writeScene("Menu", R"({"root": {"class": "Layer", "name": "menu"}})");
    // Made by hand because the fixture's read returns the bare root, without a scene around it.
    reader = SceneReader::create(library.get());
    Scene* s = reader->createSceneWithNodeGraphFromFile("Menu");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getChildrenCount(), 1u);
    EXPECT_EQ(s->getChildren()[0]->getName(), "menu");
    // A file that cannot be found gives null, not an empty scene.
    EXPECT_EQ(reader->createSceneWithNodeGraphFromFile("Nothing"), nullptr);
}

}  // namespace
