// amigos.h — the lobby's friends and profile as data: the queries of the friends and of a user search,
// the documents that update the player's profile (friends, nickname, place, switches, version), the
// coins script's answer and the label-fitting rule. Total over any input: an odd member reads as none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace lobby {

// The friend ids of the player's record, in order (text items only).
std::vector<std::string> idsAmigos(const rapidjson::Value* me);
// The "uid" of each record, in order; records without one are left out.
std::vector<std::string> uidsDe(const std::vector<const rapidjson::Value*>& records);

// The users with these ids: "{_id:{$in:[{$oid:'a'},…]}}". Ids that are not made of what ids are made
// of are left out; nothing when none is left.
std::optional<std::string> amigosQuery(const std::vector<std::string>& ids);

// A regular expression that matches exactly the text: every character special to a regular
// expression is escaped.
std::string regexLiteral(const std::string& text);
// The text as the inside of a single-quoted string of a query text: quotes, backslashes and control
// characters escaped.
std::string textoEnComillas(const std::string& text);
// Users whose nickname contains the typed text, in any case, that are none of the excluded ids (the
// player and the friends). The text enters the query only as a literal.
std::string busquedaQuery(const std::string& texto, const std::vector<std::string>& excluidos);

// The update of the player's profile that sets only "friends".
rapidjson::Document documentoAmigos(const std::vector<std::string>& ids);

// The three notification switches.
struct Interruptores {
    bool chat = false;
    bool miTurno = false;
    bool otroTurno = false;
};
// From the record's "notificaciones". A profile that never stored its switches is notified by the
// server of chat and of the player's own turns, so the panel shows those on: saving it unchanged must
// not silence them.
Interruptores interruptoresDe(const rapidjson::Value* me);
// The profile update of the save button: "nickname", "location" only when one was located, and
// "notifications" under the backend's names.
rapidjson::Document documentoPerfil(const std::string& nickname, const std::optional<std::string>& location,
                                    const Interruptores& s);
// The profile update of the application's version, or nothing when the profile already names it.
std::optional<rapidjson::Document> documentoVersion(const rapidjson::Value* me, const std::string& version);

// The coins script's "coins" as decimal text, from a number or a text; nothing otherwise.
std::optional<std::string> monedasDeRespuesta(const rapidjson::Value* answer);

// The scale that fits a label of this content width into maxWidth at baseScale: baseScale, or less
// when the label would be wider.
float escalaAjustada(float contentWidth, float maxWidth, float baseScale);

}  // namespace lobby
