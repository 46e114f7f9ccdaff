/*
 * Checks the text helpers and both directions of the bridge to the platform. Outgoing calls look
 * up a registered function by class, name and signature, and do nothing or answer empty when there
 * is none. Incoming answers arrive through the entry functions, which pass them to the media
 * picker's subscribers or to the screen on show. The registrations and the picker's subscriptions
 * outlive a single call, so the tests that add them also take them away.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "Velmorix.h"
#include "engine/layer.h"
#include "qjson/json.h"
#include "shell_fixture.h"

using shelltest::ShellTest;
using namespace velmorix;

TEST(VelmorixTextTest, trimming_emptiness_and_equality) {
    std::string s = " \t hola \n";
    EXPECT_EQ(trim(s), "hola");
    std::string l = "  a ";
    EXPECT_EQ(ltrim(l), "a ");
    std::string r = "  a ";
    EXPECT_EQ(rtrim(r), "  a");
    // The expected text is split after \x81 because a hex escape swallows every hex digit that
    // follows it, and the "b" is one.
    EXPECT_EQ(toLowerCase("ÁBC Def"),
              "\xc3\x81"
              "bc def");  // bytes above 127 are left alone
    EXPECT_TRUE(isEmpty(std::nullopt));
    EXPECT_TRUE(isEmpty(std::string(" \t ")));
    EXPECT_FALSE(isEmpty(std::string(" x ")));
    // Two absent texts do not count as equal: equality needs a text on both sides.
    EXPECT_FALSE(isEqualToString(std::nullopt, std::nullopt));
    EXPECT_FALSE(isEqualToString(std::string("a"), std::nullopt));
    EXPECT_TRUE(isEqualToString(std::string("a"), std::string("a")));
}

TEST_F(ShellTest, platform_methods_are_found_by_class_name_and_signature_or_answer_empty) {
    clearPlatformMethods();
    EXPECT_EQ(guestName(), "");
    openURL("http://example.org");  // a missing command does nothing
    std::vector<PlatformArg> seen;
    // The signature is part of the key and is written in JNI form: no arguments, a String
    // returned.
    registerPlatformMethod(kDeviceLibraryClass, "getDeviceName", "()Ljava/lang/String;",
                           [](const std::vector<PlatformArg>&) { return std::string("portatil"); });
    // The signature announces a String and four floats, which arrive as five PlatformArg values in
    // that order. V means no result, so the function answers an empty string.
    registerPlatformMethod(kActivityClass, "takePhotoFromGalleryStatic", "(Ljava/lang/String;FFFF)V",
                           [&](const std::vector<PlatformArg>& args) {
                               seen = args;
                               return std::string();
                           });
    EXPECT_EQ(guestName(), "portatil");
    MediaPicker::sharedInstance()->takePhotoFromGallery(nullptr, 90, 90, 664, 664, "uid7");
    // Asserted first, because the lines below index into the arguments.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(std::get<std::string>(seen[0]), "uid7");
    EXPECT_EQ(std::get<float>(seen[1]), 664);  // second size first, as the platform expects
    EXPECT_EQ(std::get<float>(seen[3]), 90);
    // The registered function refers to the local "seen", so it has to be gone before this test
    // returns.
    clearPlatformMethods();
}

namespace {

// Counts the cancels and keeps the three paths of the latest finish, so a test can tell how many
// times it was told and with what.
class Listener : public MediaPickerListener {
public:
    int cancels = 0;
    std::vector<std::optional<std::string>> finished;
    void mediaPickerDidMadeImage(const std::optional<std::string>&, const std::optional<std::string>&,
                                 const std::optional<std::string>&,
                                 const std::optional<std::string>&) override {}
    void mediaPickerDidFinish(const std::optional<std::string>& a, const std::optional<std::string>& b,
                              const std::optional<std::string>& c) override {
        finished = {a, b, c};
    }
    void mediaPickerDidCancel() override { ++cancels; }
};

// A layer that is also a location delegate, which is what lets the scene on show receive the
// answer. It keeps the failure text for parsing.
class LocatingLayer : public engine::Layer, public LocationDelegate {
public:
    std::string failure;
    void didLocate(const std::optional<std::string>&) override {}
    void didFailToLocate(const std::string& json) override { failure = json; }
};

}  // namespace

TEST_F(ShellTest, a_listener_subscribed_twice_hears_twice_until_one_unsubscribe) {
    Listener l;
    MediaPicker* p = MediaPicker::sharedInstance();
    // Subscriptions form a list, not a set: two of them make one cancel count twice. Removing one
    // leaves the other, so the next cancel brings the count from 2 to 3.
    p->subscribeForNotifications(&l);
    p->subscribeForNotifications(&l);
    entryMediaPickerDidCancel();
    EXPECT_EQ(l.cancels, 2);
    EXPECT_TRUE(logged("Java_com_velmorix_vizidu_quindal_Quindal_mediaPickerDidCancel"));
    p->unsubscribeForNotifications(&l);
    entryMediaPickerDidCancel();
    EXPECT_EQ(l.cancels, 3);
    // An empty path from the platform reaches the listener as an absent one.
    entryMediaPickerDidFinish("a", "", "c");
    EXPECT_EQ(l.finished,
              (std::vector<std::optional<std::string>>{std::string("a"), std::nullopt, std::string("c")}));
    // The listener is a local while the picker is shared, so its last subscription must end before
    // it goes out of scope.
    p->unsubscribeForNotifications(&l);
    EXPECT_EQ(p->listenerCount(), 0u);
}

TEST_F(ShellTest, location_answers_go_to_the_screen_on_show_or_are_dropped) {
    engine::Director* d = engine::Director::getInstance();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::Layer::create());
    d->runWithScene(scene);
    entryDidFailToLocate("no \"gps\"");
    EXPECT_TRUE(logged("Location delegate scene *NOT* found"));

    // Built by hand because the type has no create function of its own. After autorelease the pool
    // gives up its reference later, and the scene keeps the layer alive.
    auto* screen = new LocatingLayer();
    screen->init();
    screen->autorelease();
    engine::Scene* other = engine::Scene::create();
    other->addChild(screen);
    d->replaceScene(other);
    // One frame is run so that the new scene is on show before the answer comes.
    d->tick(0.016f);
    entryDidFailToLocate("no \"gps\"");
    rapidjson::Document json;
    // The description contains quotes, so parsing the text back proves that they were escaped.
    qjson::parse(screen->failure, &json);
    ASSERT_TRUE(json.IsObject()) << screen->failure;
    EXPECT_EQ(json["error"].GetInt(), 500);
    EXPECT_STREQ(json["description"].GetString(), "no \"gps\"");
}
