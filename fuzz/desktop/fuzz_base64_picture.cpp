// Another player's photo, from the backend's answer to the files the screens draw: any bytes, never a
// crash; a refused picture writes nothing, an accepted one gives three files of exactly the sizes asked.
// The input is taken three ways: as an "Avatars" search answer (each picture of it through the rest
// of the path), as Base64 text, and as a picture file's content.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <rapidjson/document.h>

#include "desktop_photos.h"
#include "engine/log.h"
#include "qjson/json.h"
#include "shell/profile_photos.h"

namespace {

// Larger inputs only repeat what small ones reach and would make each run slow.
constexpr size_t kMaxFuzzInput = 16 * 1024;
// Small targets keep the scaling cheap; the limits on the decoded picture still apply in full.
constexpr desktop::PhotoSizes kFuzzSizes{8, 6, 16, 16};
// Avatars of one answer worked on; more only repeat the same path.
constexpr size_t kMaxAvatars = 4;

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/quindal-fuzz-photos-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return std::string(made) + "/";
    }();
    static const int cleanup = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder(), ec);
    });
    (void)cleanup;
    return dir;
}

// Files of the tag's stem, finished or half written.
size_t filesOf(const std::string& stem) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder()))
        if (e.path().filename().string().rfind("photo_" + stem + "_", 0) == 0) ++n;
    return n;
}

void removeFilesOf(const std::string& stem) {
    for (const auto& e : std::filesystem::directory_iterator(folder()))
        if (e.path().filename().string().rfind("photo_" + stem + "_", 0) == 0)
            std::filesystem::remove(e.path());
}

// The width and height a written PNG declares.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[24] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return {0, 0};
    auto at = [&](int i) {
        return (uint32_t(b[i]) << 24) | (uint32_t(b[i + 1]) << 16) | (uint32_t(b[i + 2]) << 8) |
               uint32_t(b[i + 3]);
    };
    return {at(16), at(20)};
}

// What every picture of the path must hold, accepted or not.
void check(const desktop::PhotoResult& r, const std::string& stem) {
    if (!r.ok) {
        if (r.error.empty() || filesOf(stem) != 0) __builtin_trap();
        return;
    }
    if (filesOf(stem) != 3) __builtin_trap();
    if (pngSize(r.files.resized) !=
        std::make_pair(uint32_t(kFuzzSizes.secondWidth), uint32_t(kFuzzSizes.secondHeight)))
        __builtin_trap();
    if (pngSize(r.files.thumbnail) !=
        std::make_pair(uint32_t(kFuzzSizes.firstWidth), uint32_t(kFuzzSizes.firstHeight)))
        __builtin_trap();
    removeFilesOf(stem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    engine::setLogLevel(engine::LogLevel::None);
    const std::string text(reinterpret_cast<const char*>(data), size);

    // As the backend's answer: the avatars the screens would ask the picker to decode.
    rapidjson::Document answer;
    if (qjson::parse(text, &answer)) {
        size_t n = 0;
        for (const velmorix::AvatarPicture& p : velmorix::avatarPictures(answer)) {
            if (n++ == kMaxAvatars) break;
            // Only ids reach the picker: they name the files.
            if (desktop::photoStem(p.uid) != p.uid) __builtin_trap();
            removeFilesOf(p.uid);
            const std::string image(p.image->GetString(), p.image->GetStringLength());
            check(desktop::makePhotoFilesFromBase64(image, kFuzzSizes, folder(), p.uid), p.uid);
        }
    }
    // As Base64 text, and the same bytes as a picture file's content past the Base64 step.
    removeFilesOf("fuzz");
    check(desktop::makePhotoFilesFromBase64(text, kFuzzSizes, folder(), "fuzz"), "fuzz");
    check(desktop::makePhotoFiles(text, kFuzzSizes, folder(), "fuzz"), "fuzz");
    return 0;
}
