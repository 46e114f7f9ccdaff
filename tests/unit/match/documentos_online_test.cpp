// The documents of an online match: the turn and chat documents as the backend receives them, and
// the readers of what comes back (chat documents, turns for the replay, push payloads), which take
// anything without crashing.
#include <gtest/gtest.h>

#include "match/documentos_online.h"
#include "qjson/json.h"

namespace {

// The result of parse is ignored: text that is refused leaves a null document, so a slip in a
// test's JSON shows up only as a reader that finds nothing. Keep that in mind for the tests that
// expect no result.
rapidjson::Document parse(const char* text) {
    rapidjson::Document d;
    qjson::parse(text, &d);
    return d;
}

TEST(DocumentosOnline, a_turn_document_lists_every_roll_and_bonus_in_order) {
    online::Turno t;
    t.version = 7;
    t.game = "42";
    t.player = "red";
    t.turn = "yellow";
    t.state = 1;
    t.xp = 2;
    // The state travels as a string, not as nested JSON, so its odd spacing must survive and its
    // quotes come out escaped.
    t.data = "{ \"estado\" : 1}";
    t.initialData = "{}";
    // Each entry holds the dice first and the state text second, while the document writes "data"
    // before "dice".
    t.tiradas = {{{5}, "{\"a\":1}"}, {{20}, "{\"b\":2}"}};
    EXPECT_EQ(qjson::toJson(online::documentoTurno(t)),
              R"({"version":7,"app":true,"game":"42","player":"red","turn":"yellow","state":1,"xp":2,)"
              R"("data":"{ \"estado\" : 1}","initial_data":"{}","tiradas":[{"data":"{\"a\":1}","dice":[5]},)"
              R"({"data":"{\"b\":2}","dice":[20]}]})");
}

TEST(DocumentosOnline, a_resignation_carries_type_one_and_no_experience) {
    online::Turno t;
    t.game = "g";
    t.player = "blue";
    t.turn = "blue";
    // No type is set here, so documentoTurno has to derive it from the other fields. Compared with
    // the turn above, "type" appears, while "xp" and "initial_data" are left out and not written
    // as 0 or empty; "tiradas" stays, as an empty array.
    t.state = 8;
    t.data = "x";
    EXPECT_EQ(
        qjson::toJson(online::documentoTurno(t)),
        R"({"version":0,"app":true,"game":"g","player":"blue","turn":"blue","state":8,"type":1,"data":"x","tiradas":[]})");
}

TEST(DocumentosOnline, a_chat_document_names_every_color_of_the_match) {
    // Each color becomes a member of its own, so the "player" value is also the key under which
    // the sender's nickname stands. leeMensajesChat follows that link when it reads a document
    // back.
    rapidjson::Document d =
        online::documentoChat(3, "1.2", "m1", "red", "hola", {{"blue", "u2", "Bea"}, {"red", "u1", "Ana"}});
    EXPECT_EQ(qjson::toJson(d),
              R"({"version":3,"app":"1.2","game":"m1","player":"red","text":"hola",)"
              R"("blue":{"uid":"u2","nickname":"Bea"},"red":{"uid":"u1","nickname":"Ana"}})");
}

TEST(DocumentosOnline, names_are_shortened_by_characters_and_kept_as_typed) {
    // A name longer than max is cut to its first keep characters and gets three dots; one of
    // exactly max is left whole. In chat 11 letters become 7 plus the dots, 10 in all, so a cut
    // name still fits the limit.
    struct Case {
        const char* name;
        size_t max, keep;
        const char* want;
    } cases[] = {
        {"Fernandezgarcia", kMaxNombreChat, kCorteNombreChat, "Fernand..."},  // 15 letters
        {"Fernandezgar", kMaxNombreChat, kCorteNombreChat, "Fernand..."},     // 12
        {"AnaBelenSol", kMaxNombreChat, kCorteNombreChat, "AnaBele..."},
        {"AnaBelenSo", kMaxNombreChat, kCorteNombreChat, "AnaBelenSo"},     // exactly 10: kept
        {"ÁngelesÑuñezá", kMaxNombreChat, kCorteNombreChat, "Ángeles..."},  // UTF-8 cut on characters
        {"MaximilianoPerez", kMaxNombreTurno, kCorteNombreTurno, "Maximilia..."},
        {"Maximilianoxx", kMaxNombreTurno, kCorteNombreTurno, "Maximilianoxx"},
    };
    for (const Case& c : cases) EXPECT_EQ(online::nombreCorto(c.name, c.max, c.keep), c.want) << c.name;
}

TEST(DocumentosOnline, outside_text_is_shown_as_valid_utf8_on_one_line_and_cut) {
    EXPECT_EQ(online::textoSeguro("hola\nqué\ttal", 100), "hola qué tal");
    EXPECT_EQ(online::textoSeguro(std::string("a\xff\xc3(b", 5), 100),
              "a?"
              "?(b");
    EXPECT_EQ(online::textoSeguro("\xed\xa0\x80", 100), "???");  // a surrogate is no character
    EXPECT_EQ(online::textoSeguro("ñññññ", 3), "ñññ...");
    // Each x is one byte, so the size in bytes equals the count of characters, plus the three
    // dots.
    EXPECT_EQ(online::textoSeguro(std::string(5000, 'x'), kMaxCaracteresMensaje).size(),
              kMaxCaracteresMensaje + 3);
}

TEST(DocumentosOnline, chat_documents_without_text_sender_or_nickname_are_skipped) {
    rapidjson::Document d = parse(R"([
        {"player":"red","text":"hola","red":{"nickname":"AnaBelenSol"}},
        {"player":"red","red":{"nickname":"Ana"}},
        {"player":"green","text":"x","red":{"nickname":"Ana"}},
        {"player":"red","text":"x","red":{}},
        {"player":"blue","text":42,"blue":{"nickname":7}},
        5, null, "text"])");
    // The first and the fifth entry survive. The second has no text, the third names a color with
    // no member, the fourth has no nickname, and the rest are no objects; one bad entry does not
    // cost the others.
    std::optional<std::vector<_ChatMessage>> m = online::leeMensajesChat(d);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), 2u);
    EXPECT_EQ((*m)[0].color, "red");
    EXPECT_EQ((*m)[0].nombre, "AnaBele...");
    EXPECT_EQ((*m)[0].texto, "hola");
    // Numbers are taken as their text, so the nickname 7 and the message 42 are shown and not
    // dropped.
    EXPECT_EQ((*m)[1].nombre, "7");
    EXPECT_EQ((*m)[1].texto, "42");
    // A root that is no array gives no value at all, which a caller can tell from an empty chat.
    EXPECT_FALSE(online::leeMensajesChat(parse(R"({"a":1})")));
}

TEST(DocumentosOnline, turns_read_back_skip_resignations_and_read_numbers_leniently) {
    rapidjson::Document d = parse(R"([
        {"version":3,"initial_data":"I1","tiradas":[{"data":"P1","dice":[6]},{"data":"P2","dice":["20"]}]},
        {"version":4,"type":1,"tiradas":[]},
        {"version":5,"type":"0","tiradas":[{"dice":[1,2]}]},
        {"version":6,"initial_data":12,"tiradas":"none"}])");
    std::optional<std::vector<_Turno>> t = online::leeTurnos(d);
    ASSERT_TRUE(t);
    // Only version 4 is dropped, for its type 1; the type "0" of version 5 is text but reads as
    // zero, so that turn stays.
    ASSERT_EQ(t->size(), 3u);
    EXPECT_EQ((*t)[0].initialData, "I1");
    ASSERT_EQ((*t)[0].tiradas.size(), 2u);
    EXPECT_EQ((*t)[0].tiradas[1].dice, std::vector<int>{20});
    EXPECT_EQ((*t)[0].tiradas[1].data, "P2");
    // An absent initial state reads as empty text, and the roll of this turn is kept although it
    // has no data.
    EXPECT_EQ((*t)[1].initialData, "");
    EXPECT_EQ((*t)[1].tiradas[0].dice, (std::vector<int>{1, 2}));
    EXPECT_EQ((*t)[2].initialData, "12");
    // Rolls that are no array leave the turn in the list with none, so the replay still gets its
    // initial state.
    EXPECT_TRUE((*t)[2].tiradas.empty());
    EXPECT_FALSE(online::leeTurnos(parse("{}")));
}

TEST(DocumentosOnline, a_turn_the_server_played_is_read_back_as_played_by_the_computer) {
    rapidjson::Document d = parse(
        R"([{"player":"red","playedBy":"server","tiradas":[]},{"player":"yellow","playedBy":"me","tiradas":[]},)"
        R"({"player":"green","tiradas":[]}])");
    std::optional<std::vector<_Turno>> t = online::leeTurnos(d);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 3u);
    // The turns are told apart by "playedBy" alone; a missing mark reads the same as one that
    // names somebody else.
    EXPECT_TRUE((*t)[0].porOrdenador);
    EXPECT_EQ((*t)[0].jugador, "red");
    EXPECT_FALSE((*t)[1].porOrdenador) << "only the server's mark counts";
    EXPECT_FALSE((*t)[2].porOrdenador);
}

TEST(DocumentosOnline, the_time_left_on_a_turn_reads_in_its_largest_units) {
    // The full form has at most two units and leaves out a zero one. 86399 is 23 * 3600 + 59 * 60
    // + 59; its last 59 seconds are dropped, as seconds appear only below a minute. 3659 is one
    // hour and 59 seconds, so it reads just "1 h". A negative time counts as 0.
    struct Case {
        long long seconds;
        const char* full;
        const char* brief;
    } cases[] = {
        {86399, "23 h 59 min", "23 h"},
        {3600, "1 h", "1 h"},
        {3659, "1 h", "1 h"},
        {3660, "1 h 1 min", "1 h"},
        {59 * 60, "59 min", "59 min"},
        {61, "1 min", "1 min"},
        {59, "59 s", "59 s"},
        {0, "0 s", "0 s"},
        {-30, "0 s", "0 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(online::textoPlazo(c.seconds), c.full) << c.seconds;
        // The second argument asks for the brief form, which keeps the largest unit alone and
        // rounds down: 23 h 59 min becomes 23 h.
        EXPECT_EQ(online::textoPlazo(c.seconds, true), c.brief) << c.seconds;
    }
    EXPECT_EQ(online::plazoTurno(parse(R"({"state":1,"turnDeadline":1767000000})")), 1767000000);
    // The deadline may also arrive as text and gives the same number.
    EXPECT_EQ(online::plazoTurno(parse(R"({"state":1,"turnDeadline":"1767000000"})")), 1767000000);
    EXPECT_FALSE(online::plazoTurno(parse(R"({"state":32,"turnDeadline":1767000000})"))) << "over";
    EXPECT_FALSE(online::plazoTurno(parse(R"({"state":1})"))) << "a match without deadlines";
    EXPECT_FALSE(online::plazoTurno(parse(R"([1])")));
}

TEST(DocumentosOnline, a_chat_notification_starts_its_message_at_text_and_never_reads_out_of_range) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"5", "hola"},  // "ana: " is the sender's part
        {"0", "ana: hola"},
        {"9", ""},            // exactly the end
        {"10", "ana: hola"},  // past the end
        {"-3", "ana: hola"},
        {"abc", "ana: hola"},
        {"99999999999999999999999", "ana: hola"},
        {"", "ana: hola"},
    };
    for (const Case& c : cases) {
        // The alert has 9 bytes. Offset 5 skips the sender's part and 9 leaves nothing, but a
        // larger, negative or unreadable offset falls back to the whole alert.
        NimboPushDictionary p{
            {"type", "newChatMessage"}, {"gameId", "m"}, {"alert", "ana: hola"}, {"player", "red"}};
        // The last row leaves the key out of the payload altogether instead of sending an empty
        // value.
        if (*c.text) p["text"] = c.text;
        EXPECT_EQ(online::leeNotificacion(p).mensaje, c.want) << "text " << c.text;
    }
    // An offset inside a character shows what is left as valid UTF-8.
    NimboPushDictionary p{{"alert", "é!"}, {"text", "1"}};
    // Offsets count bytes, not characters: é takes two, so offset 1 lands on its second byte,
    // which alone is invalid and becomes a question mark before the "!".
    EXPECT_EQ(online::leeNotificacion(p).mensaje, "?!");
}

// Where a turn stood when its first roll is asked again: read only when every part is well formed.
TEST(DocumentosOnline, a_resumed_turn_is_read_whole_or_not_at_all) {
    const std::string ok =
        R"({"dice":[3],"resume":{"roll":1,"dice":[4],"data":"{ \"estado\" : 1 }","tiradas":[[6],[20]],)"
        R"("seises":1,"ultima":2}})";
    auto r = online::leeReanudacion(parse(ok.c_str()));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tirada, 1);
    // The dice come from inside "resume": the 3 beside it in the same document must not be
    // mistaken for them.
    EXPECT_EQ(r->dados, std::vector<int>{4});
    EXPECT_EQ(r->estado, "{ \"estado\" : 1 }");
    EXPECT_EQ(r->tiradas, (std::vector<std::vector<int>>{{6}, {20}}));
    EXPECT_EQ(r->seises, 1);
    EXPECT_EQ(r->ultimaFicha, 2);
    // The first two have no resume object; the others spoil its parts: roll 0, a die of 7, an
    // empty state, a past roll of 21, three dice in one roll, an "ultima" of 5, and a state that
    // is no text. Past rolls may hold a 20, as the good document shows, so their range is wider
    // than that of the pending dice.
    const char* const malos[] = {
        R"({"dice":[3]})",
        R"({"resume":[]})",
        R"({"resume":{"roll":0,"dice":[4],"data":"x","tiradas":[],"seises":1,"ultima":2}})",
        R"({"resume":{"roll":1,"dice":[7],"data":"x","tiradas":[],"seises":1,"ultima":2}})",
        R"({"resume":{"roll":1,"dice":[4],"data":"","tiradas":[],"seises":1,"ultima":2}})",
        R"({"resume":{"roll":1,"dice":[4],"data":"x","tiradas":[[21]],"seises":1,"ultima":2}})",
        R"({"resume":{"roll":1,"dice":[4],"data":"x","tiradas":[[1,2,3]],"seises":1,"ultima":2}})",
        R"({"resume":{"roll":1,"dice":[4],"data":"x","tiradas":[],"seises":1,"ultima":5}})",
        R"({"resume":{"roll":1,"dice":[4],"data":7,"tiradas":[],"seises":1}})",
    };
    for (const char* m : malos) EXPECT_FALSE(online::leeReanudacion(parse(m)).has_value()) << m;
}

TEST(DocumentosOnline, queries_keep_ids_inside_their_quotes) {
    // The query is text in which an id stands between single quotes. $ne leaves out the player's
    // own turns, and $gte takes version 7 itself as well as the later ones.
    EXPECT_EQ(online::consultaTurnos("42", "red", 7),
              "{$and:[{'game':'42'},{'player':{$ne:'red'}},{'version':{$gte:7}}]}");
    EXPECT_EQ(online::consultaChat("a'b\\"), "{'game':'a\\'b\\\\'}");
}

}  // namespace

namespace {

// What the match screen says a player plays for: their own risk, never the others'.
TEST(DocumentosOnline, a_player_plays_for_what_their_coins_cover) {
    auto partida = parse(R"({"players":3,"preferences":{"reward":30},"red":{"uid":"a","stake":10},
        "green":{"uid":"b","stake":4},"yellow":{"uid":"c"}})");
    struct Case {
        const char* color;
        long long monedas;
        long long esperado;
    };
    // A recorded stake decides alone: red's 10 times 3 players is 30 even with 0 coins, and
    // green's 4 gives 12 in spite of its 100. Without one, a player's share is 30 / 3 = 10, capped
    // by their coins and not below zero: yellow with 6 gives 6 * 3 = 18, and with -5 gives 0. Blue
    // is not in the match and is worked out like a player without a stake.
    for (const Case& c : {Case{"red", 0, 30}, Case{"green", 100, 12}, Case{"yellow", 100, 30},
                          Case{"yellow", 6, 18}, Case{"yellow", -5, 0}, Case{"blue", 100, 30}}) {
        SCOPED_TRACE(std::string(c.color) + " with " + std::to_string(c.monedas));
        EXPECT_EQ(online::monedasEnJuego(partida, c.color, c.monedas), c.esperado);
    }
    EXPECT_EQ(online::monedasEnJuego(parse(R"({"players":2})"), "red", 50), 0) << "no stake";
    EXPECT_EQ(online::monedasEnJuego(parse(R"([1])"), "red", 50), 0);
    // Players and reward given as text would make 2 * 10 = 20 if the stake were merely absent; the
    // expected 0 shows that an unreadable stake counts as zero, not as missing.
    EXPECT_EQ(online::monedasEnJuego(
                  parse(R"({"players":"2","preferences":{"reward":"20"},"red":{"stake":"x"}})"), "red", 50),
              0)
        << "a stake that is no number was taken as nothing";
}

}  // namespace
