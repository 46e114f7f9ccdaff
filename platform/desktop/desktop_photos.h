// desktop_photos.h — the photo picker's far end on desktop: turns a picture (a file, or Base64 text from
// the backend) into the three files the lobby keeps per player: the original, a resized copy and a
// thumbnail. Safe to call from any thread; one picture is worked on at a time.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// A picture larger than this (encoded) is refused: it would only be shrunk anyway.
constexpr size_t kMaxPictureBytes = 8 * 1024 * 1024;
// Decoded pixels are held twice while converting; this keeps that under about 128 MiB.
constexpr long long kMaxPicturePixels = 16LL * 1024 * 1024;
// Longest side of a decoded picture (a 1 × 16M strip is not a photo).
constexpr int kMaxPictureSide = 16384;
// Largest resized or thumbnail side the game may ask for.
constexpr int kMaxPhotoSide = 2048;
// Longest file-name stem kept from a tag.
constexpr size_t kMaxPhotoStem = 64;

// Target sizes in pixels, as the game passes them: first = thumbnail, second = resized (664 × 664).
struct PhotoSizes {
    float firstWidth = 0;
    float firstHeight = 0;
    float secondWidth = 0;
    float secondHeight = 0;
};

struct PhotoFiles {
    std::string original;
    std::string resized;
    std::string thumbnail;
};

struct PhotoResult {
    bool ok = false;
    PhotoFiles files;
    // Why the picture was refused, for the log.
    std::string error;
};

// The file-name stem for a tag: only [A-Za-z0-9_-] are kept (at most kMaxPhotoStem), so a tag can never
// name a folder; "photo" when nothing is left.
std::string photoStem(std::string_view tag);

// Writes "photo_<stem>_original.png", "..._resized.png" and "..._thumbnail.png" into folder (which must
// exist and end in "/"). The resized and thumbnail images fill their size exactly: the picture is scaled
// to cover it and the overflow cut evenly from both sides. PNG and JPEG only. Nothing is left behind
// when it fails.
PhotoResult makePhotoFiles(std::string_view encoded, const PhotoSizes& sizes, const std::string& folder,
                           std::string_view tag);
// The same from a file on disk (the one the player chose).
PhotoResult makePhotoFilesFromPath(const std::string& path, const PhotoSizes& sizes,
                                   const std::string& folder, std::string_view tag);
// The same from standard Base64 text (line breaks allowed).
PhotoResult makePhotoFilesFromBase64(std::string_view base64, const PhotoSizes& sizes,
                                     const std::string& folder, std::string_view tag);

}  // namespace desktop
