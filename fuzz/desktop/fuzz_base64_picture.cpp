// Base64 picture text from the backend → the three photo files: any bytes, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_photos.h"
#include "engine/log.h"

namespace {

// Larger inputs only repeat what small ones reach and would make each run slow.
constexpr size_t kMaxFuzzInput = 16 * 1024;
// Small targets keep the scaling cheap; the limits on the decoded picture still apply in full.
constexpr desktop::PhotoSizes kFuzzSizes{8, 6, 16, 16};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFuzzInput) return 0;
    engine::setLogLevel(engine::LogLevel::None);
    const std::string text(reinterpret_cast<const char*>(data), size);
    desktop::makePhotoFilesFromBase64(text, kFuzzSizes, folder(), text);
    // The same bytes as a picture file's content, past the Base64 step.
    desktop::makePhotoFiles(text, kFuzzSizes, folder(), "fuzz");
    return 0;
}
