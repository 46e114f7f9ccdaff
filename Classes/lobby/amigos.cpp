/*
 * Builds the texts and JSON documents that the friends panel sends, and reads the parts of a
 * player record that it needs. Queries are assembled as text, so ids pass through oids and typed
 * text through regexLiteral and textoEnComillas before they are joined in. The profile documents
 * are built on their own allocator and wrapped by perfil under "profile". The functions share no
 * state, and the readers give an empty or default result for a record that is null or not an
 * object.
 */
#include "lobby/amigos.h"

#include <cstdio>
#include <cstring>

#include "lobby/partidas.h"
#include "qjson/json.h"

namespace lobby {

namespace {

// Characters with a meaning in RE2 and in PostgreSQL's regular expressions.
constexpr const char* kRegexEspeciales = "\\^$.|?*+()[]{}";
// "\u00XX" and its NUL.
constexpr size_t kEscapeUnicode = 7;

// The allocator makes rapidjson copy the characters, so the value outlives s; the explicit size
// keeps a NUL inside the text.
rapidjson::Value texto(const std::string& s, rapidjson::Document::AllocatorType& a) {
    return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
}

// An id that esIdSeguro refuses is dropped, because ids go between quotes unescaped. The ids a and
// b give {$oid:'a'},{$oid:'b'}; an empty result means that no id was usable.
std::string oids(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) {
        if (!esIdSeguro(id)) continue;
        if (!out.empty()) out += ",";
        out += "{$oid:'" + id + "'}";
    }
    return out;
}

// The profile must have been built with doc's own allocator: its memory moves along with doc.
rapidjson::Document perfil(rapidjson::Value profile, rapidjson::Document doc) {
    doc.AddMember("profile", profile, doc.GetAllocator());
    return doc;
}

}  // namespace

std::vector<std::string> idsAmigos(const rapidjson::Value* me) {
    std::vector<std::string> out;
    if (!me || !me->IsObject()) return out;
    auto it = me->FindMember("friends");
    if (it == me->MemberEnd() || !it->value.IsArray()) return out;
    for (const rapidjson::Value& id : it->value.GetArray())
        if (id.IsString()) out.emplace_back(id.GetString(), id.GetStringLength());
    return out;
}

std::vector<std::string> uidsDe(const std::vector<const rapidjson::Value*>& records) {
    std::vector<std::string> out;
    for (const rapidjson::Value* r : records)
        if (auto uid = r ? qjson::lenientText(*r, "uid") : std::nullopt) out.push_back(*uid);
    return out;
}

std::optional<std::string> amigosQuery(const std::vector<std::string>& ids) {
    const std::string lista = oids(ids);
    if (lista.empty()) return std::nullopt;
    return "{_id:{$in:[" + lista + "]}}";
}

std::string regexLiteral(const std::string& text) {
    std::string out;
    for (char c : text) {
        // strchr also finds the terminating NUL of the list, so without the first test a NUL in
        // the text would count as special.
        if (c != '\0' && std::strchr(kRegexEspeciales, c)) out += '\\';
        out += c;
    }
    return out;
}

std::string textoEnComillas(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[kEscapeUnicode];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string busquedaQuery(const std::string& texto, const std::vector<std::string>& excluidos) {
    // The order matters: the pattern is escaped first, then its backslashes for the quoted string.
    // Typed a.b becomes a\.b and then a\\.b, which the query parser reads back as a\.b.
    return "{$and:[{'profile.nickname':{$regex:'" + textoEnComillas(regexLiteral(texto)) +
           "',$options:'i'}},{_id:{$nin:[" + oids(excluidos) + "]}}]}";
}

rapidjson::Document documentoAmigos(const std::vector<std::string>& ids) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    rapidjson::Value lista(rapidjson::kArrayType);
    for (const std::string& id : ids) lista.PushBack(texto(id, a), a);
    rapidjson::Value profile(rapidjson::kObjectType);
    profile.AddMember("friends", lista, a);
    return perfil(std::move(profile), std::move(doc));
}

Interruptores interruptoresDe(const rapidjson::Value* me) {
    Interruptores s;
    if (!me || !me->IsObject()) return s;
    auto it = me->FindMember("notificaciones");
    // Only a missing or malformed switches object gets these defaults; inside an object that is
    // there, a missing or non-boolean key reads as off.
    if (it == me->MemberEnd() || !it->value.IsObject()) {
        s.chat = true;
        s.miTurno = true;
        return s;
    }
    auto flag = [&](const char* key) {
        auto f = it->value.FindMember(key);
        return f != it->value.MemberEnd() && f->value.IsBool() && f->value.GetBool();
    };
    s.chat = flag("chat");
    s.miTurno = flag("miTurno");
    s.otroTurno = flag("otroTurno");
    return s;
}

rapidjson::Document documentoPerfil(const std::string& nickname, const std::optional<std::string>& location,
                                    const Interruptores& s) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    rapidjson::Value profile(rapidjson::kObjectType);
    profile.AddMember("nickname", texto(nickname, a), a);
    if (location) profile.AddMember("location", texto(*location, a), a);
    rapidjson::Value notes(rapidjson::kObjectType);
    notes.AddMember("chat", s.chat, a);
    notes.AddMember("myTurn", s.miTurno, a);
    notes.AddMember("otherTurn", s.otroTurno, a);
    profile.AddMember("notifications", notes, a);
    return perfil(std::move(profile), std::move(doc));
}

std::optional<rapidjson::Document> documentoVersion(const rapidjson::Value* me, const std::string& version) {
    // A null record, or one without "app", differs from the version and so gets the update.
    if (me && qjson::lenientText(*me, "app") == version) return std::nullopt;
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    rapidjson::Value profile(rapidjson::kObjectType);
    profile.AddMember("app", texto(version, a), a);
    return perfil(std::move(profile), std::move(doc));
}

std::optional<std::string> monedasDeRespuesta(const rapidjson::Value* answer) {
    if (!answer || !answer->IsObject()) return std::nullopt;
    auto it = answer->FindMember("coins");
    // Other types, such as true or null, are refused here before lenientText can turn them into
    // text.
    if (it == answer->MemberEnd() || !(it->value.IsNumber() || it->value.IsString())) return std::nullopt;
    return qjson::lenientText(*answer, "coins");
}

float escalaAjustada(float contentWidth, float maxWidth, float baseScale) {
    const float width = contentWidth * baseScale;
    // No room at all leaves the label at scale 0 rather than mirrored.
    if (width > 0 && maxWidth <= width) return maxWidth > 0 ? baseScale * maxWidth / width : 0;
    return baseScale;
}

}  // namespace lobby
