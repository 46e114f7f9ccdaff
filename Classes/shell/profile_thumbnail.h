// profile_thumbnail.h — a user's photo drawn masked and framed over a placeholder sprite, on every
// screen that shows players' photos (the ranking, the lobby, the match screen).
#pragma once

#include <string>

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

// Replaces the sprite's children with the user's stored thumbnail, masked and framed, or with the bare
// frame when none is stored.
void createProfileThumbnail(engine::Node* sprite, const std::string& uid);

// The thumbnail size the platform is asked for: the mask's size in pixels.
engine::Size profileThumbnailPixels();

}  // namespace velmorix
