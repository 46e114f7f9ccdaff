// limits.h — every size, length, depth and count the game client holds what it reads to (scene files,
// fonts, particle descriptors, settings, saved matches, push frames, photos), in one place. Each is
// far above what the game's own files and the backend's answers hold, and low enough that a broken or
// hostile one cannot exhaust memory, the stack or a frame's time.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace engine {

// Files and answers

// Largest file getStringFromFile reads; our resources are far smaller, this only stops runaway reads.
constexpr off_t kMaxFileReadBytes = off_t{256} * 1024 * 1024;
// Header lines of one HTTP answer, together; curl's own limit per line is far below this.
constexpr size_t kMaxResponseHeaderBytes = 256 * 1024;

// Scene files

// Largest scene file read, in bytes.
constexpr size_t kMaxSceneFileBytes = 4 * 1024 * 1024;
// Deepest chain of sub-files (a file inside a file inside …).
constexpr int kMaxSubFileDepth = 8;
// Most nodes one read builds, sub-files included.
constexpr size_t kMaxSceneNodes = 20000;
// Largest coordinate, size or scale a scene file may give; keeps numbers far from overflow.
constexpr float kMaxSceneNumber = 1.0e6f;
// Longest timeline a scene file may declare, in seconds.
constexpr double kMaxTimelineLength = 3600;

// Bitmap fonts

// Largest descriptor read, in bytes.
constexpr size_t kMaxBMFontDescriptorBytes = 1024 * 1024;
// Most glyphs and kerning pairs one font may describe.
constexpr size_t kMaxBMFontGlyphs = 4096;
constexpr size_t kMaxBMFontKerningPairs = 16384;
// Largest magnitude of any pixel coordinate or metric; no atlas is wider than this.
constexpr int kMaxBMFontCoordinate = 16384;
// Largest pixels-per-point a descriptor may declare (the densest picture directory is 4).
constexpr float kMaxBMFontScale = 16;

// Particle effects

// Most particles one system keeps alive, whatever its descriptor asks.
constexpr int kMaxParticles = 10000;
// Largest descriptor file read, in bytes.
constexpr size_t kMaxParticleDescriptorBytes = 64 * 1024;
// Nesting of objects and arrays accepted; a descriptor is one flat object.
constexpr int kMaxParticleDescriptorDepth = 8;
// Largest magnitude of any number in a descriptor; keeps every product finite in float.
constexpr double kMaxParticleDescriptorNumber = 1e6;

}  // namespace engine

namespace velmorix {

// A settings file larger than this is not a settings file.
constexpr size_t kMaxGameSettingsBytes = 64 * 1024;
// Longest user id whose photos are kept: the id names the photo files, and the desktop picker keeps
// at most this many characters of it.
constexpr size_t kMaxPhotoUid = 64;
// Largest resized photo file sent: its Base64 text (a third more) keeps the avatar under the 3 MiB the
// backend stores. A 664 x 664 picture never comes near it.
constexpr size_t kMaxAvatarFileBytes = 2 * 1024 * 1024;

}  // namespace velmorix

// The backend client and the screens outside a namespace.

// A saved match's state text longer than this is not one this game wrote.
constexpr size_t kMaxSavedStateBytes = 4096;
// Longest nickname the profile panel lets a player type.
constexpr int kMaxNicknameLength = 30;
// Deepest nesting accepted in a push frame; a notification nests two levels.
constexpr int kMaxPushFrameDepth = 8;
// A stored device identifier longer than this is not one we wrote.
constexpr size_t kMaxDeviceIdLength = 128;
// Sealed secrets are tokens and passwords; anything longer is not one of ours.
constexpr size_t kMaxSealedBytes = 64 * 1024;
