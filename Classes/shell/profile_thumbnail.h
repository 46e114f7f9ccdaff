// profile_thumbnail.h — a user's photo drawn masked and framed over a placeholder sprite, on every
// screen that shows players' photos (the ranking, the lobby, the match screen).
#pragma once

#include <string>

#include <rapidjson/document.h>

#include "engine/node.h"

namespace velmorix {

constexpr const char* kProfileMaskPicture = "profile_mask.png";
constexpr const char* kProfileFramePicture = "profile_marco.png";
// The masked photo fills a little less than the mask; the whole photo a little more than its place.
constexpr float kProfilePhotoScale = 0.95f;
constexpr float kProfileContainerScale = 1.05f;
constexpr float kProfileMaskAlphaThreshold = 0.5f;
// The photo size the platform makes besides the thumbnail, in pixels.
constexpr float kProfileResizedSide = 664;

// The built-in pictures ("avatars1.png" … "avatars40.png") a player may choose as their face.
constexpr int kAvatares = 40;
// The name of the drawn photo among the container's nodes (a built-in picture is named by its file).
constexpr const char* kProfilePhotoName = "foto";
std::string avatarPicture(int avatar);
// The built-in picture a user chose (the "avatar" of their record in the session cache, or of the
// entry given), 0 when none.
int avatarElegido(const std::string& uid, const rapidjson::Value* entry = nullptr);
// The built-in picture of a user who chose neither a picture nor a photo: always the same for one id.
int avatarPorId(const std::string& uid);

// Replaces the sprite's children with the user's face, masked and framed: the built-in picture they
// chose, else their stored photo, else the built-in picture of their id; the bare frame for no user.
// `entry` (a match entry, a user record) may name the chosen picture.
void createProfileThumbnail(engine::Node* sprite, const std::string& uid,
                            const rapidjson::Value* entry = nullptr);

// The thumbnail size the platform is asked for: the mask's size in pixels.
engine::Size profileThumbnailPixels();

}  // namespace velmorix
