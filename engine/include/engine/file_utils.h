// file_utils.h — finding and reading files: search paths, resolution directories, the writable folder.
//
// A relative name is looked for in each search path, and within each search path in each resolution
// directory in order ("" is the search path itself); the first regular file that exists wins. Absolute
// paths are taken as they are, without searching. With no search paths the resources root is searched;
// a relative search path lies inside it. The root is $QUINDAL_RESOURCES, else "Resources" next to the
// executable, else "Resources" in the current folder. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();
    // Back to the defaults (used between tests).
    static void reset();

    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    void addSearchPath(const std::string& path, bool front = false);
    void setSearchResolutionsOrder(const std::vector<std::string>& dirs);
    const std::vector<std::string>& getSearchResolutionsOrder() const { return resolutions_; }
    // The resources root, used as the search path when the list of search paths is empty.
    void setDefaultResourceRoot(const std::string& dir);
    const std::string& getDefaultResourceRoot() const { return defaultRoot_; }

    // The full path of the first hit, or "" when none (also for an absolute path that is not a file).
    std::string fullPathForFilename(const std::string& name) const;
    // Whether fullPathForFilename finds it.
    bool isFileExist(const std::string& path) const;
    bool isAbsolutePath(const std::string& path) const;
    // The whole file, or nothing when it cannot be found or read.
    std::optional<std::string> getStringFromFile(const std::string& name) const;

    // The user's data folder for this program, ending in "/"; created (mode 0700) on first use. In order:
    // setWritablePath (tests, several players on one machine), $QUINDAL_DATA_DIR, $XDG_DATA_HOME/quindal/,
    // $HOME/.local/share/quindal/.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& dir);
    // Writes through a temporary file in the same folder, fsync and a rename (then fsyncs the folder), so
    // a crash leaves the old or the new content, never a mix. A crash may leave a stray "<path>.tmp-*".
    bool writeFileAtomically(const std::string& path, const std::string& content) const;

private:
    FileUtils();
    std::vector<std::string> searchPaths_;
    std::vector<std::string> resolutions_;
    std::string defaultRoot_;
    std::string writable_;
};

}  // namespace engine
