/*
 * Moves profile photos between the server and the device. avatarQueries asks for pictures newer
 * than the stored ones, avatarPictures picks the usable entries of an answer, and
 * decodeAvatarPictures hands those to the media picker. storeProfilePhoto records a photo's three
 * files, and avatarDocument later reads the resized one back to build the document that describes
 * it. Ids go through isIdentifier before they enter a query or are taken from an answer.
 */
#include "shell/profile_photos.h"

#include <cctype>
#include <fstream>

#include "Velmorix.h"
#include "engine/file_utils.h"
#include "engine/sprite.h"
#include "nimbo_crypto.h"
#include "qjson/json.h"
#include "rules/quindal.h"
#include "shell/profile_thumbnail.h"

namespace velmorix {
namespace {

// Ids name files and store keys: only the characters an id is made of.
bool isIdentifier(const std::string& text) {
    // Ids are also pasted between quotes into query text, where a quote inside one would end the
    // literal early.
    if (text.empty() || text.size() > kMaxPhotoUid) return false;
    // Read as unsigned char because std::isalnum is undefined for negative values, which bytes
    // above 127 can be in a plain char.
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// Stored times go into the query unquoted, so signs, points and spaces are refused as well as
// letters.
bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

std::optional<std::string> readSmallFile(const std::string& path, size_t maxBytes) {
    // Opened at the end so that tellg gives the size, which is checked before any memory is set
    // aside for the contents.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    // Covers a failed tellg, which gives -1, and an empty file as well as one that is too large.
    if (size <= 0 || static_cast<uint64_t>(size) > maxBytes) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

}  // namespace

std::vector<std::string> avatarQueries(
    const std::vector<std::string>& uids,
    const std::function<std::optional<std::string>(const std::string&)>& storedTime) {
    std::vector<std::string> condiciones;
    for (const std::string& uid : uids) {
        if (!isIdentifier(uid)) continue;
        // With no usable stored time, 0 asks for any picture with a positive timestamp.
        std::string ts = storedTime(uid).value_or("0");
        if (!isDigits(ts)) ts = "0";
        // For uid "u1" and stored time 1700 this matches the pictures of u1 whose timestamp is
        // above 1700.
        condiciones.push_back("{$and:[{'uid':'" + uid + "'},{'timestamp':{'$gt':" + ts + "}}]}");
    }
    std::vector<std::string> queries;
    // Splits the conditions into groups: at a limit of 2, five conditions would give queries of 2,
    // 2 and 1. With no valid uid there are no queries.
    for (size_t first = 0; first < condiciones.size(); first += kFotosPorConsulta) {
        std::string query = "{$or:[";
        for (size_t i = first; i < condiciones.size() && i < first + kFotosPorConsulta; ++i) {
            if (i > first) query += ",";
            query += condiciones[i];
        }
        queries.push_back(query + "]}");
    }
    return queries;
}

std::vector<std::string> avatarQueries(const std::vector<std::string>& uids) {
    quindal::Quindal* q = quindal::Quindal::sharedInstance();
    return avatarQueries(uids, [q](const std::string& uid) { return q->getProfileTimestamp(uid); });
}

std::optional<std::string> avatarOwnerQuery(const std::string& uid) {
    if (!isIdentifier(uid)) return std::nullopt;
    return "{'uid':'" + uid + "'}";
}

// The results point into the answer, so it must outlive them unchanged. An entry lacking a valid
// uid, a readable timestamp or a text image is skipped, and the rest are still returned.
std::vector<AvatarPicture> avatarPictures(const rapidjson::Value& answer) {
    std::vector<AvatarPicture> out;
    if (!answer.IsArray()) return out;
    for (const rapidjson::Value& avatar : answer.GetArray()) {
        if (!avatar.IsObject()) continue;
        const std::optional<std::string> uid = qjson::lenientText(avatar, "uid");
        auto image = avatar.FindMember("image");
        if (!uid || !isIdentifier(*uid) || !qjson::lenientText(avatar, "timestamp") ||
            image == avatar.MemberEnd() || !image->value.IsString())
            continue;
        out.push_back({*uid, &image->value});
    }
    return out;
}

size_t decodeAvatarPictures(const rapidjson::Value& answer) {
    const std::vector<AvatarPicture> pictures = avatarPictures(answer);
    if (pictures.empty()) return 0;
    const engine::Size thumbnail = profileThumbnailPixels();
    for (const AvatarPicture& p : pictures) {
        MediaPicker::sharedInstance()->makeImageFromBase64String(
            std::string(p.image->GetString(), p.image->GetStringLength()), thumbnail.width, thumbnail.height,
            kProfileResizedSide, kProfileResizedSide, p.uid);
    }
    // Counts the pictures handed over, not those that turned out to decode.
    return pictures.size();
}

bool storeProfilePhoto(const std::optional<std::string>& uid, const std::optional<std::string>& original,
                       const std::optional<std::string>& resized,
                       const std::optional<std::string>& thumbnail) {
    // All or nothing: one missing value leaves both the texture cache and the stored paths as they
    // were.
    if (!uid || !original || !resized || !thumbnail) return false;
    // A texture may be cached under the stored path or under the path it resolves to now; both go,
    // or an earlier picture with the same file name could still be shown.
    for (const std::string* path : {&*original, &*resized, &*thumbnail}) {
        engine::TextureCache::instance().removeTextureForKey(*path);
        engine::TextureCache::instance().removeTextureForKey(photoFilePath(*path));
    }
    quindal::Quindal::sharedInstance()->setProfileImage(*uid, *original, *resized, *thumbnail);
    return true;
}

// Keeps only the file name and looks for it in the current writable directory: "/old/dir/u1.png"
// becomes that directory plus "u1.png". No separator is added, so the directory must end in one.
// Text without a slash comes back unchanged.
std::string photoFilePath(const std::string& stored) {
    const size_t slash = stored.rfind('/');
    if (slash == std::string::npos) return stored;
    return engine::FileUtils::getInstance()->getWritablePath() + stored.substr(slash + 1);
}

std::optional<rapidjson::Document> avatarDocument(const std::string& uid, int64_t timestamp,
                                                  const std::optional<std::string>& id) {
    const std::optional<std::string> resized =
        quindal::Quindal::sharedInstance()->getProfileResizedImage(uid);
    if (!resized || resized->empty()) return std::nullopt;
    // The limit applies to the file's own bytes; base64 then turns every 3 bytes into 4
    // characters.
    const std::optional<std::string> bytes = readSmallFile(photoFilePath(*resized), kMaxAvatarFileBytes);
    if (!bytes) return std::nullopt;
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    auto text = [&a](const std::string& s) {
        return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), a);
    };
    // Without an id the document carries no "_id" member at all.
    if (id) doc.AddMember("_id", text(*id), a);
    doc.AddMember("image", text(NimboCrypto::base64Encode(*bytes)), a);
    doc.AddMember("timestamp", rapidjson::Value(static_cast<int64_t>(timestamp)), a);
    doc.AddMember("uid", text(uid), a);
    return doc;
}

}  // namespace velmorix
