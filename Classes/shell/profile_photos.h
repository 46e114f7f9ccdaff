// profile_photos.h — players' photos through the backend's "Avatars" collection, shared by every screen
// that downloads or uploads them: the queries for photos newer than the stored ones, the picker's
// decoding of what they find, storing a photo's three files, and the document of an upload. Total over
// any answer: an avatar that is not as expected is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/limits.h"

namespace velmorix {

constexpr const char* kAvatarsCollection = "Avatars";
// Photos are asked for this many players per request, so the query stays well within what a request
// line may carry.
constexpr size_t kFotosPorConsulta = 25;

// The "Avatars" queries for photos newer than the stored ones, kFotosPorConsulta players each. Ids and
// times that are not made of what such values are made of stay out of the query text.
std::vector<std::string> avatarQueries(
    const std::vector<std::string>& uids,
    const std::function<std::optional<std::string>(const std::string&)>& storedTime);
// The same over the photo times of the local store.
std::vector<std::string> avatarQueries(const std::vector<std::string>& uids);

// The query of the uid's own avatars, "{'uid':'<uid>'}"; nothing for a uid that is not an id.
std::optional<std::string> avatarOwnerQuery(const std::string& uid);

// An avatar of a search answer worth decoding: one with "uid" (an id), "timestamp" and "image".
struct AvatarPicture {
    std::string uid;
    const rapidjson::Value* image = nullptr;
};
// The avatars of a search answer worth decoding, in answer order; none when it is not an array.
std::vector<AvatarPicture> avatarPictures(const rapidjson::Value& answer);
// Asks the picker to decode each of them into the thumbnail and resized sizes; how many were asked.
size_t decodeAvatarPictures(const rapidjson::Value& answer);

// The three files of a decoded or chosen photo: dropped from the texture cache (their pictures
// changed) and stored as the uid's photo record. False, storing nothing, when any is missing.
bool storeProfilePhoto(const std::optional<std::string>& uid, const std::optional<std::string>& original,
                       const std::optional<std::string>& resized,
                       const std::optional<std::string>& thumbnail);

// A stored photo path in this install's writable folder: photo files live there, and a path stored by
// another install keeps only its file name.
std::string photoFilePath(const std::string& stored);

// The avatar document of an upload from the uid's stored resized file: "_id" (when an existing avatar
// is overwritten), "image" (standard Base64 of the file), "timestamp" and "uid". Nothing when the file
// is missing, empty or larger than kMaxAvatarFileBytes.
std::optional<rapidjson::Document> avatarDocument(const std::string& uid, int64_t timestamp,
                                                  const std::optional<std::string>& id);

}  // namespace velmorix
