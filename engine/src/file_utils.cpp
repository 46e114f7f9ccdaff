// file_utils.cpp — file lookup over search paths and resolution directories, whole-file reads, the
// writable folder and atomic replacement of files.
#include "engine/file_utils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/limits.h"
#include "engine/log.h"

namespace engine {
namespace {

// Folders made for the writable path are private to the user.
constexpr mode_t kPrivateDirMode = 0700;
constexpr const char* kResourcesFolder = "Resources";
constexpr const char* kAppDataFolder = "quindal/";

std::unique_ptr<FileUtils> gInstance;

// The file builds its paths by plain concatenation, so folders carry a trailing slash: "img"
// becomes "img/", "/" stays "/". Empty stays empty, which getWritablePath relies on to see that a
// setting is absent.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "./";
    return withSlash(buffer);
}

std::string executableDirectory() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length. Where /proc is
    // not available the call fails, and the empty result sends findDefaultResourceRoot on to the
    // current directory.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// The environment value is taken without checking that it exists. The folder beside the executable
// is used only if it is there, and the last choice, under the current directory, is again returned
// unchecked.
std::string findDefaultResourceRoot() {
    std::string fromEnv = envOrEmpty("QUINDAL_RESOURCES");
    if (!fromEnv.empty()) return withSlash(fromEnv);
    const std::string exeDir = executableDirectory();
    if (!exeDir.empty() && isDirectory(exeDir + kResourcesFolder)) return exeDir + kResourcesFolder + "/";
    return currentDirectory() + kResourcesFolder + "/";
}

std::string homeDirectory() {
    std::string home = envOrEmpty("HOME");
    if (!home.empty()) return withSlash(home);
    // getpwuid returns storage that a later call may overwrite; withSlash copies the text out at
    // once.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return withSlash(pw->pw_dir);
    }
    return currentDirectory();
}

// mkdir -p; true when the folder exists afterwards.
bool makeDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    // Starting at 1 skips the leading slash of an absolute path. For "/a/b/" the loop makes "/a"
    // and "/a/b", and the last mkdir then meets EEXIST, which counts as success.
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(dir.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return false;
    // EEXIST is also reported when a plain file holds the name, so only this check proves that a
    // folder is there.
    return isDirectory(dir);
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives ".", so the result can always
// be opened as a path.
std::string parentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// write may take only part of the data, so the loop goes on from the bytes already done. A zero
// return counts as failure, since retrying it could loop forever. Empty content succeeds without a
// write.
bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool syncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // read. The size test also comes before the reserve below, so an oversized file costs no
    // memory.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileReadBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
        // The file may grow after fstat, so the limit is tested again on what was really read.
        // Exactly kMaxFileReadBytes is still accepted.
        if (static_cast<off_t>(content.size()) > kMaxFileReadBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

}  // namespace

FileUtils::FileUtils() : defaultRoot_(findDefaultResourceRoot()) {}

FileUtils* FileUtils::getInstance() {
    if (!gInstance) gInstance.reset(new FileUtils());
    return gInstance.get();
}

// Pointers handed out by getInstance dangle after this. The next getInstance builds a new object,
// which looks up the default root again and has none of the old one's settings.
void FileUtils::reset() {
    gInstance.reset();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_.clear();
    for (const auto& p : paths) {
        if (!p.empty()) searchPaths_.push_back(withSlash(p));
    }
}

// Earlier entries win in fullPathForFilename, so a front insertion overrides files of the same
// name in the paths already listed.
void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (path.empty()) return;
    const std::string dir = withSlash(path);
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), dir);
    } else {
        searchPaths_.push_back(dir);
    }
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& dirs) {
    resolutions_.clear();
    // Unlike search paths, empty entries are kept: "" means the search path itself. Once the list
    // is not empty, files outside the resolution folders are found only if it contains "".
    for (const auto& d : dirs) resolutions_.push_back(withSlash(d));
}

void FileUtils::setDefaultResourceRoot(const std::string& dir) {
    defaultRoot_ = dir.empty() ? findDefaultResourceRoot() : withSlash(dir);
}

// Search paths form the outer loop, so an earlier path wins over an earlier resolution in a later
// path. With root "/r/", path "img/" and resolution "hd/", "a.png" is tried as "/r/img/hd/a.png".
// An empty result means not found.
std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    if (isAbsolutePath(name)) return isRegularFile(name) ? name : std::string();

    static const std::vector<std::string> kRootOnly{""};
    const std::vector<std::string> rootList{defaultRoot_};
    // The default root is searched by itself only while no search paths are set; after that it
    // serves just as the base for relative ones.
    const auto& paths = searchPaths_.empty() ? rootList : searchPaths_;
    const auto& dirs = resolutions_.empty() ? kRootOnly : resolutions_;
    for (const auto& path : paths) {
        // A relative search path is taken inside the resources root.
        const std::string base = isAbsolutePath(path) ? path : defaultRoot_ + path;
        for (const auto& dir : dirs) {
            std::string candidate = base + dir + name;
            if (isRegularFile(candidate)) return candidate;
        }
    }
    return {};
}

bool FileUtils::isFileExist(const std::string& path) const {
    return !fullPathForFilename(path).empty();
}

bool FileUtils::isAbsolutePath(const std::string& path) const {
    return !path.empty() && path[0] == '/';
}

std::optional<std::string> FileUtils::getStringFromFile(const std::string& name) const {
    const std::string full = fullPathForFilename(name);
    if (full.empty()) return std::nullopt;
    auto content = readWholeFile(full);
    if (!content) ENGINE_LOGW("FileUtils: cannot read %s", full.c_str());
    return content;
}

// The order is setWritablePath, QUINDAL_DATA_DIR, XDG_DATA_HOME, then the home directory. The
// folder is created on each call if needed, and the path is returned even when that fails, so
// callers learn of it when they write.
std::string FileUtils::getWritablePath() const {
    std::string dir = writable_;
    if (dir.empty()) dir = withSlash(envOrEmpty("QUINDAL_DATA_DIR"));
    if (dir.empty()) {
        // Relative XDG values are invalid by the XDG rules and are skipped.
        const std::string xdg = envOrEmpty("XDG_DATA_HOME");
        if (isAbsolutePath(xdg)) dir = withSlash(xdg) + kAppDataFolder;
    }
    if (dir.empty()) dir = homeDirectory() + ".local/share/" + kAppDataFolder;
    if (!makeDirectories(dir)) {
        ENGINE_LOGW("FileUtils: cannot create the writable folder %s: %s", dir.c_str(), std::strerror(errno));
    }
    return dir;
}

void FileUtils::setWritablePath(const std::string& dir) {
    // An empty string brings back the environment-based choice in getWritablePath.
    writable_ = withSlash(dir);
}

bool FileUtils::writeFileAtomically(const std::string& path, const std::string& content) const {
    if (path.empty() || path.back() == '/') return false;
    const std::string folder = parentFolder(path);
    // The temporary file lies beside the target because rename cannot cross file systems. mkostemp
    // replaces the X characters in place, so this string then holds the real name.
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        ENGINE_LOGW("FileUtils: cannot create a temporary file for %s: %s", path.c_str(),
                    std::strerror(errno));
        return false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on incomplete content.
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    // Saved before close, which may change errno, so that a failed write or fsync is logged with
    // its own cause.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ENGINE_LOGW("FileUtils: cannot write %s: %s", path.c_str(),
                    std::strerror(written && closed ? errno : writeErrno));
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is only durable once the folder's entry is on disk.
    if (!syncFolder(folder)) ENGINE_LOGW("FileUtils: cannot sync the folder %s", folder.c_str());
    // A failed folder sync is only logged, because the new content is already in place under the
    // final name.
    return true;
}

}  // namespace engine
