// documentos_online.h — the documents of an online match that the match screen writes and reads: the
// turn document, the chat document, the turns read back for the replay, and the push payload.
//
// Everything read here comes from the backend or from another player, so every reader is total: any
// value of any type gives a clear result (or nothing), never a crash, and texts shown to the player
// are valid UTF-8 cut to what a row can show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "nimbo_sdk_push.h"
#include "rules/tirada.h"

// Longest name in the turn label before it is shortened, and what is kept of it.
constexpr size_t kMaxNombreTurno = 13;
constexpr size_t kCorteNombreTurno = 9;
// Longest sender name in a chat row before it is shortened, and what is kept of it.
constexpr size_t kMaxNombreChat = 10;
constexpr size_t kCorteNombreChat = 7;
// Characters of a message a chat row or bubble shows; the rest is cut (a message may be 1000 bytes).
constexpr size_t kMaxCaracteresMensaje = 140;
// The player status of one who left the match, and the turn type of a resignation.
constexpr int kTipoAbandono = 1;

// One chat message as the screen shows it.
struct _ChatMessage {
    std::string color;
    std::string nombre;
    std::string texto;
};

// One turn of another player read back: its rolls and the position before it.
// `_Turno` is the name the game's documents give this record; C++ reserves the form, kept on purpose.
struct _Turno {
    std::vector<quindal::_Tirada> tiradas;
    std::string initialData;
    std::string jugador;  // the color that played it
    // The server played it for a player who let the deadline pass ("playedBy": "server").
    bool porOrdenador = false;
};

namespace online {

// The characters of a text, each a valid UTF-8 sequence or "?" for a byte that starts none.
std::vector<std::string_view> caracteres(std::string_view text);
// A name cut to `keep` characters plus "..." when longer than `max`, otherwise as the player typed it.
std::string nombreCorto(std::string_view nickname, size_t max, size_t keep);
// A text from outside made fit to show: invalid UTF-8 bytes and control characters become "?" and
// spaces, and it is cut to `maxCharacters` characters (with "..." when cut).
std::string textoSeguro(std::string_view text, size_t maxCharacters);

// The turn document of an ordinary turn (xp given) or of a resignation (xp none).
struct Turno {
    long long version = 0;
    std::string game;
    std::string player;
    std::string turn;
    int state = 0;
    std::optional<int> xp;
    std::string data;
    std::optional<std::string> initialData;
    std::vector<quindal::_Tirada> tiradas;
};
rapidjson::Document documentoTurno(const Turno& turno);

// One player's part of a chat document: color, "uid" and "nickname" of that color's entry.
struct JugadorChat {
    std::string color;
    std::string uid;
    std::string nickname;
};
rapidjson::Document documentoChat(long long version, const std::string& app, const std::string& game,
                                  const std::string& player, const std::string& text,
                                  const std::vector<JugadorChat>& jugadores);
// A stored chat document as a message; none when it lacks "text", the sender's color member or its
// "nickname".
std::optional<_ChatMessage> leeMensajeChat(const rapidjson::Value& document);
// The messages of an answer that is an array of chat documents (none when it is not an array).
std::optional<std::vector<_ChatMessage>> leeMensajesChat(const rapidjson::Value& answer);

// The turns of a search answer for the replay, resignations left out; none when it is not an array.
std::optional<std::vector<_Turno>> leeTurnos(const rapidjson::Value& answer);

// When the current turn of a match under way must be played by, in seconds since 1970 (its
// "turnDeadline"); none for a finished match or one without deadlines.
std::optional<long long> plazoTurno(const rapidjson::Value& partida);
// The time left as players read it: "23 h 5 min", "12 min", "40 s"; "0 s" once it has run out. Short,
// only the largest unit ("23 h"), for a lobby row.
std::string textoPlazo(long long segundos, bool corto = false);

// The search of the other players' turns of a match since a version, and of a match's chat.
std::string consultaTurnos(const std::string& game, const std::string& color, long long version);
std::string consultaChat(const std::string& game);

// Dice values 1 to 6 only (not a bonus count, not the replay's closing 0).
bool sonDados(const std::vector<int>& dice);
// The dice of a dealt roll ({"dice": [one or two values]}); empty unless every value is a die's.
std::vector<int> leeDados(const rapidjson::Value& answer);
// Where a turn stood when its first roll was asked again after a six (the answer's "resume"): the
// roll to play and its dice, the state text it was asked with, the rolls and counts played before
// it, and the mover's sixes and last moved piece (1 to 4, 0 for none). None unless every part is
// well formed.
struct Reanudacion {
    int tirada = 0;
    std::vector<int> dados;
    std::string estado;
    std::vector<std::vector<int>> tiradas;
    int seises = 0;
    int ultimaFicha = 0;
};
std::optional<Reanudacion> leeReanudacion(const rapidjson::Value& answer);

// A push payload of the game.
struct Notificacion {
    std::string type;
    std::string gameId;
    std::string alert;
    std::string player;
    // The message of a "newChatMessage": "alert" from the "text" offset, or the whole alert when the
    // offset is missing, not a number, negative or past its end.
    std::string mensaje;
};
Notificacion leeNotificacion(const NimboPushDictionary& payload);

// The coins a player plays for in a match: what they put at risk (the stake their entry shows as
// taken, else the stake per player or, when they have less, all their coins) and as much again from
// each opponent at most, since nobody wins from another more than they risked.
long long monedasEnJuego(const rapidjson::Value& partida, const std::string& color, long long monedas);

}  // namespace online
