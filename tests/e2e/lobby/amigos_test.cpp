// The lobby's friends and profile as data: the queries of friends and of a search, the profile
// updates, the coins script's answer and the label-fitting rule, as tables of cases.
#include <gtest/gtest.h>

#include "lobby_docs.h"

#include "engine/node.h"
#include "lobby/amigos.h"
#include "lobby/lobby_ui.h"
#include "lobby/partidas.h"
#include "qjson/json.h"
#include "shell/nb.h"

namespace {

using lobbytest::doc;

// The expected scale is the smaller of the base and width / content: 400 into 160 gives 0.4, under
// the base of 0.5, while 200 into 160 would give 0.8 and so stays at 0.5. An empty label, content
// 0, keeps its base, so no case divides by zero.
TEST(LabelFitting, a_label_keeps_its_base_scale_while_it_fits_and_shrinks_to_the_width_when_not) {
    const struct {
        float content, width, base, scale;
    } cases[] = {
        {100, 50, 1, 0.5f},
        {100, 200, 1, 1},
        {100, 100, 1, 1},
        {200, 160, 0.5f, 0.5f},
        {400, 160, 0.5f, 0.4f},
        {100, 95, 0.5f, 0.5f},
        {300, 95, 0.5f, 95.0f / 300},
        {0, 50, 1, 1},
        // No room: the label vanishes rather than turning over.
        {100, 0, 1, 0},
        {100, -20, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(lobby::escalaAjustada(c.content, c.width, c.base), c.scale)
            << c.content << " into " << c.width << " at " << c.base;
        // The same numbers go through a real node, to hold adaptWidth to the pure rule. The label
        // starts hidden because adaptWidth must also show it, even where the scale comes out as 0.
        engine::Node* label = engine::Node::create();
        label->setContentSize({c.content, 10});
        label->setVisible(false);
        lobbyui::adaptWidth(label, c.width, c.base);
        EXPECT_FLOAT_EQ(label->getScale(), c.scale);
        EXPECT_TRUE(label->isVisible());
    }
}

// The room is the parent's width less the label's x: 150 - 75 leaves 75, which halves a label of
// 150, and 300 - 20 leaves 280 for one of 560. A label placed past the parent's edge, 100 - 120,
// has negative room and gets scale 0.
TEST(LabelFitting, adapt_size_fits_a_label_into_what_its_parent_leaves_right_of_it) {
    const struct {
        float parentWidth, x, content, base, scale;
    } cases[] = {{150, 75, 150, 1, 0.5f}, {150, 75, 60, 1, 1}, {300, 20, 560, 1, 0.5f}, {100, 120, 10, 1, 0}};
    for (const auto& c : cases) {
        engine::Node* parent = engine::Node::create();
        parent->setContentSize({c.parentWidth, 40});
        engine::Node* label = engine::Node::create();
        label->setContentSize({c.content, 10});
        label->setPosition({c.x, 20});
        parent->addChild(label);
        lobbyui::adaptSize(label, c.base);
        EXPECT_FLOAT_EQ(label->getScale(), c.scale) << c.parentWidth << " " << c.x << " " << c.content;
    }
    // With no parent there is no width to fit into, which counts as no room: scale 0, and no null
    // parent followed.
    engine::Node* orphan = engine::Node::create();
    orphan->setContentSize({10, 10});
    lobbyui::adaptSize(orphan, 1);
    EXPECT_FLOAT_EQ(orphan->getScale(), 0);
}

// Letters, digits and hyphens pass as an id; a quote, a space or an empty text drops that entry
// and keeps the others. When no id is left there is no query at all, rather than one with an empty
// $in list, so callers must test the optional.
TEST(AmigosQuery, names_each_friend_by_object_id_and_leaves_out_what_is_not_an_id) {
    EXPECT_EQ(lobby::amigosQuery({"a1", "b-2"}).value_or(""), "{_id:{$in:[{$oid:'a1'},{$oid:'b-2'}]}}");
    EXPECT_EQ(lobby::amigosQuery({"a1", "x'}]}},{a:'", ""}).value_or(""), "{_id:{$in:[{$oid:'a1'}]}}");
    EXPECT_FALSE(lobby::amigosQuery({}));
    EXPECT_FALSE(lobby::amigosQuery({"a b"}));
}

TEST(BusquedaQuery, the_typed_text_enters_only_as_an_escaped_literal) {
    const struct {
        std::string typed, pattern;
    } cases[] = {
        {"be", "be"},
        {"O'Brien", "O\\'Brien"},
        {"a[b]c", "a\\\\[b\\\\]c"},
        {"x&y=z%_", "x&y=z%_"},
        {"niño", "niño"},
        {".*", "\\\\.\\\\*"},
        {"a\\b", "a\\\\\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"(a|b)+?{2}^$", "\\\\(a\\\\|b\\\\)\\\\+\\\\?\\\\{2\\\\}\\\\^\\\\$"},
        {"a\nb", "a\\u000ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lobby::busquedaQuery(c.typed, {"me1", "f2"}),
                  "{$and:[{'profile.nickname':{$regex:'" + c.pattern +
                      "',$options:'i'}},{_id:{$nin:[{$oid:'me1'},{$oid:'f2'}]}}]}")
            << c.typed;
    // An id that is not one cannot reach the query.
    EXPECT_EQ(lobby::busquedaQuery("a", {"me1", "'}]}"}),
              "{$and:[{'profile.nickname':{$regex:'a',$options:'i'}},{_id:{$nin:[{$oid:'me1'}]}}]}");
}

TEST(ProfileUpdates, only_friends_or_the_panels_fields_or_the_version_are_written) {
    // An empty list is still written as [], so removing the last friend clears the stored list
    // instead of leaving it unchanged.
    EXPECT_EQ(qjson::toJson(lobby::documentoAmigos({})), R"({"profile":{"friends":[]}})");
    EXPECT_EQ(qjson::toJson(lobby::documentoAmigos({"a", "b"})), R"({"profile":{"friends":["a","b"]}})");
    // The three switches are given in the order chat, own turn, others' turn. A location of
    // nullopt leaves its key out of the update altogether, unlike a text, which is written.
    EXPECT_EQ(
        qjson::toJson(lobby::documentoPerfil("Ana", std::nullopt, {true, false, true})),
        R"({"profile":{"nickname":"Ana","notifications":{"chat":true,"myTurn":false,"otherTurn":true}}})");
    EXPECT_EQ(qjson::toJson(lobby::documentoPerfil("Ana", "Sevilla", {})),
              R"({"profile":{"nickname":"Ana","location":"Sevilla","notifications":)"
              R"({"chat":false,"myTurn":false,"otherTurn":false}}})");
    // An update exists only when the stored version differs from the running one. A missing
    // version or one that is not text, such as the number 12, counts as different.
    rapidjson::Document same = doc(R"({"app":"1.2"})");
    EXPECT_FALSE(lobby::documentoVersion(&same, "1.2"));
    for (const char* text : {R"({"app":"1.1"})", R"({})", R"({"app":12})"}) {
        rapidjson::Document me = doc(text);
        auto update = lobby::documentoVersion(&me, "1.2");
        ASSERT_TRUE(update) << text;
        EXPECT_EQ(qjson::toJson(*update), R"({"profile":{"app":"1.2"}})");
    }
}

// Stored switches are read as stored; a profile that never stored them shows what the server
// sends it (chat and the player's own turns), so saving the panel unchanged keeps those on.
TEST(ProfileUpdates, switches_read_from_the_cached_record_are_as_stored_or_the_servers_defaults) {
    // What decides is whether notificaciones is an object. If it is, a switch that is absent or
    // not a real boolean (1, "true") reads as off; if it is missing or of another type, the
    // defaults apply to all three.
    const struct {
        std::string me;
        bool chat, mine, others;
    } cases[] = {
        {R"({"notificaciones":{"chat":true,"miTurno":true,"otroTurno":false}})", true, true, false},
        {R"({"notificaciones":{"otroTurno":true}})", false, false, true},
        {R"({"notificaciones":{"chat":1,"miTurno":"true"}})", false, false, false},
        {R"({})", true, true, false},
        {R"({"notificaciones":"yes"})", true, true, false},
    };
    for (const auto& c : cases) {
        rapidjson::Document me = doc(c.me);
        const lobby::Interruptores s = lobby::interruptoresDe(&me);
        EXPECT_EQ(s.chat, c.chat) << c.me;
        EXPECT_EQ(s.miTurno, c.mine) << c.me;
        EXPECT_EQ(s.otroTurno, c.others) << c.me;
    }
    // No record at all is not the same as an empty one: null reads chat as off, while {} reads it
    // as on.
    EXPECT_FALSE(lobby::interruptoresDe(nullptr).chat);
}

TEST(CoinsScript, a_number_or_a_text_becomes_decimal_text_and_reads_back_as_the_same_number) {
    const struct {
        std::string answer;
        std::optional<std::string> coins;
    } cases[] = {
        {R"({"coins":120})", "120"},         {R"({"coins":"120"})", "120"},      {R"({"coins":0})", "0"},
        {R"({"coins":null})", std::nullopt}, {R"({"coins":[1]})", std::nullopt}, {R"({})", std::nullopt},
        {R"([120])", std::nullopt}};
    // Null, an array, a missing member or an answer that is not an object all give no value, which
    // stays distinct from a true balance of "0".
    for (const auto& c : cases) {
        rapidjson::Document a = doc(c.answer);
        EXPECT_EQ(lobby::monedasDeRespuesta(&a), c.coins) << c.answer;
    }
    EXPECT_FALSE(lobby::monedasDeRespuesta(nullptr));

    // Stored as the text 120 in the cached profile, every reader sees 120.
    velmorix::nb::reset();
    // The cache is a shared singleton, so it is reset before use and again at the end to keep this
    // profile out of other tests. It starts with 5 coins so that a reader still seeing the old
    // value would fail.
    velmorix::nb* cache = velmorix::nb::sharedInstance();
    cache->buildMe(R"({"_id":"7","profile":{"nickname":"Ana","coins":5}})");
    rapidjson::Document text;
    text.SetString("120", text.GetAllocator());
    cache->setMeMember("coins", text);
    const rapidjson::Value* me = cache->getMe();
    ASSERT_TRUE((*me)["coins"].IsString());
    EXPECT_EQ(qjson::lenientInt(*me, "coins").value_or(0), 120);
    EXPECT_EQ(lobby::monedas(me), 120);
    EXPECT_EQ(lobby::apuestaMaxima(me), 100);
    lobby::Huecos huecos{me, nullptr, nullptr, nullptr};
    rapidjson::Document beto = doc(R"({"uid":"8","nickname":"Beto"})");
    huecos[2] = &beto;
    // Ana sits in the first place, red. With 20 passed, her coins come out as 120 - 20 = 100,
    // which needs the text read as a number; the random request below passes 0 and keeps 120.
    EXPECT_EQ(lobby::documentoPartida(huecos, me, 1, 20, "")["red"]["coins"].GetInt64(), 100);
    EXPECT_EQ(lobby::peticionAleatoria(me, "", 0)["sender"]["coins"].GetInt64(), 120);
    velmorix::nb::reset();
}

}  // namespace
