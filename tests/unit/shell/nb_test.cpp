/*
 * Checks the cache behind nb::sharedInstance(): how nested user documents become flat records, how
 * friend changes reach the me record, and in what order matches are listed. The tests feed it JSON
 * text, through buildMe or the parse helper, and compare serialised records or lists of ids.
 * Serialised records are compared as text, so the order of their members counts too. The match
 * test calls buildMe first, because a match is placed by comparing uids with the me record.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "qjson/json.h"
#include "shell/nb.h"
#include "shell_fixture.h"

using shelltest::ShellTest;
using velmorix::nb;

namespace {

// A rapidjson Document cannot be copied, but it can be moved out together with the allocator that
// owns its values.
rapidjson::Document parse(const char* text) {
    rapidjson::Document d;
    qjson::parse(text, &d);
    return d;
}

// A value without readable text under the key becomes "?", so it still takes its place in the
// compared list.
std::vector<std::string> ids(const std::vector<const rapidjson::Value*>& list, const char* key) {
    std::vector<std::string> out;
    for (const auto* v : list) out.push_back(qjson::lenientText(*v, key).value_or("?"));
    return out;
}

}  // namespace

TEST_F(ShellTest, user2data_flattens_a_user_document_leniently) {
    struct Case {
        const char* doc;
        const char* expected;
    };
    // Numbers and texts are converted both ways: coins "15" gives 15, _id 42 gives "42". With a
    // profile, absent counters become 0 and guest false; without one, the uid stands alone.
    const Case cases[] = {
        {R"({"_id":"u1","profile":{"nickname":"Ana","coins":"15","xp":7,"guest":true}})",
         R"({"uid":"u1","nickname":"Ana","coins":15,"xp":7,"wins":0,"guest":true})"},
        {R"({"_id":42,"profile":{"nickname":1234,"location":"Sevilla"}})",
         R"({"uid":"42","nickname":"1234","location":"Sevilla","coins":0,"xp":0,"wins":0,"guest":false})"},
        {R"({"_id":"u3"})", R"({"uid":"u3"})"},
        // The chosen face and the service's record come along when the profile has them.
        {R"({"_id":"u4","profile":{"avatar":"7","stats":{"won":[1,0,0]}}})",
         R"({"uid":"u4","coins":0,"xp":0,"wins":0,"guest":false,"avatar":7,"stats":{"won":[1,0,0]}})"},
    };
    for (const Case& c : cases) {
        auto d = parse(c.doc);
        EXPECT_EQ(nb::sharedInstance()->user2data(d), c.expected) << c.doc;
    }
}

TEST_F(ShellTest, buildMe_keeps_friends_and_notifications_only_when_present) {
    nb* cache = nb::sharedInstance();
    // The friend 3 is dropped because it is not text. The notification keys change name on the
    // way, otherTurn to otroTurno, and the absent one comes out as false.
    cache->buildMe(
        R"({"_id":"me","profile":{"friends":["a","b",3],"notifications":{"chat":true,"otherTurn":true}}})");
    ASSERT_NE(cache->getMe(), nullptr);
    EXPECT_EQ(qjson::toJson(*cache->getMe()),
              R"({"uid":"me","coins":0,"xp":0,"wins":0,"guest":false,"friends":["a","b"],)"
              R"("notificaciones":{"chat":true,"miTurno":false,"otroTurno":true}})");
    // Building again replaces the earlier record, and an empty friends list leaves the member out
    // altogether.
    cache->buildMe(R"({"_id":"me","profile":{"friends":[]}})");
    EXPECT_FALSE(cache->getMe()->HasMember("friends"));
    EXPECT_FALSE(cache->getMe()->HasMember("notificaciones"));
}

TEST_F(ShellTest, friends_rebuild_the_me_record_even_when_nothing_was_removed) {
    nb* cache = nb::sharedInstance();
    cache->buildMe(R"({"_id":"me","profile":{"friends":["x"]}})");
    cache->addFriend(parse(R"({"uid":"f1"})"));
    cache->addFriend(parse(R"({"uid":2})"));
    // "x" came with the document but has no friend record. The list is rebuilt from the added
    // records, so it disappears, and the numeric uid 2 is listed as "2".
    EXPECT_EQ(qjson::toJson((*cache->getMe())["friends"]), R"(["f1","2"])");
    EXPECT_NE(cache->getFriend(std::string("2")), nullptr);
    EXPECT_EQ(cache->getFriend(std::nullopt), nullptr);
    cache->removeFriend(std::string("nobody"));
    EXPECT_EQ(cache->getFriends().size(), 2u);
    EXPECT_EQ(qjson::toJson((*cache->getMe())["friends"]), R"(["f1","2"])");
    cache->removeFriend(std::string("f1"));
    EXPECT_EQ(qjson::toJson((*cache->getMe())["friends"]), R"(["2"])");
}

TEST_F(ShellTest, matches_the_player_must_move_come_first_newest_at_the_front) {
    nb* cache = nb::sharedInstance();
    cache->buildMe(R"({"_id":"me"})");
    cache->addPartida(parse(R"({"_id":"m1","turn":"red","state":8,"red":{"uid":"other"}})"));
    cache->addPartida(parse(R"({"_id":"m2","turn":"red","state":8,"red":{"uid":"me"}})"));
    cache->addPartida(parse(R"({"_id":"m3","turn":"blue","state":"2","blue":{"uid":"me"}})"));
    cache->addPartida(parse(R"({"_id":"m4","turn":"green","state":32,"green":{"uid":"me"}})"));  // finished
    cache->addPartida(parse(R"({"_id":"m5","turn":"yellow","state":8})"));  // names no member
    // The turn names a member whose uid is compared with "me". m2 goes to the front, then m3 ahead
    // of it, its state "2" being read as a number. m1 waits for another player, m4 is finished and
    // m5 has no yellow member, so these three follow in order of arrival.
    EXPECT_EQ(ids(cache->getPartidas(), "_id"), (std::vector<std::string>{"m3", "m2", "m1", "m4", "m5"}));
    EXPECT_TRUE(logged("Adding new partida. Total: 5"));
    // Removing the player also empties the match list.
    cache->removeMe();
    EXPECT_EQ(cache->getMe(), nullptr);
    EXPECT_TRUE(cache->getPartidas().empty());
}
