// File lookup over search paths and resolution directories, file reads, the writable folder and
// atomic writes, on real folders made for each test.
#include "engine/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::FileUtils;

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    // mkdtemp rewrites the six X's inside pattern, so once it succeeds pattern holds the real
    // folder name. On failure path_ is left empty, which the fixture's SetUp turns into a fatal
    // failure.
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quindal-files-XXXXXX").string();
        // The added slash lets tests append a relative name to path() without a separator.
        path_ = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports filesystem errors through ec instead of throwing out of
        // the destructor.
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Creates the missing parents, so write("a/hd/pic.png", ...) works in an empty folder. The
    // name must be relative: appending an absolute path with fs::path's / would replace the base
    // folder.
    std::string write(const std::string& relative, const std::string& content) const {
        const fs::path full = fs::path(path_) / relative;
        fs::create_directories(full.parent_path());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test can read it.
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }

private:
    std::string path_;
};

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because the pointer from getenv may be invalidated
        // by the setenv or unsetenv below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    // Empty optional means the variable was not set, which the destructor restores with unsetenv;
    // a variable set to "" is restored as "".
    std::optional<std::string> old_;
};

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // base path.
        ASSERT_FALSE(tmp.path().empty());
        FileUtils::reset();
        // Fetched after the reset. Tests that reset again ask for the instance anew instead of
        // using this pointer.
        files = FileUtils::getInstance();
    }
    void TearDown() override { FileUtils::reset(); }

    TempFolder tmp;
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsTest, first_hit_in_search_path_then_resolution_order_wins) {
    struct Case {
        std::vector<std::string> present;  // files named "pic.png" under these folders of tmp
        std::vector<std::string> searchPaths;
        std::vector<std::string> resolutions;
        std::string expected;  // folder of the hit, "" for none
    };
    const std::vector<Case> cases = {
        {{"a/hd/", "a/sd/", "a/"}, {"a"}, {"hd", "sd", ""}, "a/hd/"},
        {{"a/sd/", "a/"}, {"a"}, {"hd", "sd", ""}, "a/sd/"},
        {{"a/"}, {"a"}, {"hd", "sd", ""}, "a/"},
        {{"a/hd/", "a/"}, {"a"}, {"", "hd"}, "a/"},
        {{"a/hd/"}, {"a"}, {}, ""},  // no list: only the search path itself
        // Search paths come first: a root hit in the first path beats a better directory in the second.
        {{"a/", "b/hd/"}, {"a", "b"}, {"hd", ""}, "a/"},
        {{"b/hd/"}, {"a", "b"}, {"hd", ""}, "b/hd/"},
        {{"a/sd/"}, {"a"}, {"hd"}, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Each case gets its own root, so files left by an earlier row cannot produce a hit. The
        // FileUtils instance is shared by the rows, which is why both lists are set again each
        // time.
        TempFolder root;
        for (const auto& dir : c.present) root.write(dir + "pic.png", dir);
        std::vector<std::string> paths;
        for (const auto& p : c.searchPaths) paths.push_back(root.path() + p);
        files->setSearchPaths(paths);
        files->setSearchResolutionsOrder(c.resolutions);
        // Row 0 expects root + "a/hd/" + "pic.png". The search path was given as "a" and the
        // directory as "hd", both without a slash, so the lookup has to insert the separators
        // itself.
        const std::string expected = c.expected.empty() ? "" : root.path() + c.expected + "pic.png";
        EXPECT_EQ(files->fullPathForFilename("pic.png"), expected) << "case " << i;
        EXPECT_EQ(files->isFileExist("pic.png"), !c.expected.empty()) << "case " << i;
    }
}

TEST_F(FileUtilsTest, empty_search_list_uses_the_resource_root_and_relative_paths_sit_inside_it) {
    tmp.write("Resources/hd/board.png", "hd");
    tmp.write("Resources/extra/font.ttf", "font");
    files->setDefaultResourceRoot(tmp.path() + "Resources");
    files->setSearchPaths({});
    files->setSearchResolutionsOrder({"hd/", ""});
    EXPECT_EQ(files->fullPathForFilename("board.png"), tmp.path() + "Resources/hd/board.png");
    // font.ttf lies in Resources/extra, which is neither the root nor its hd directory; the lookup
    // does not descend into other subfolders.
    EXPECT_EQ(files->fullPathForFilename("font.ttf"), "");

    // A relative search path is resolved against the resource root, so "extra" means
    // Resources/extra and not a folder of the working directory.
    files->addSearchPath("extra");
    EXPECT_EQ(files->fullPathForFilename("font.ttf"), tmp.path() + "Resources/extra/font.ttf");
    // Once a list exists the root is not searched unless it is in the list.
    EXPECT_EQ(files->fullPathForFilename("board.png"), "");
    // The second argument puts the path in front of "extra". The next check also shows that the
    // stored path gains a trailing slash.
    files->addSearchPath(tmp.path() + "Resources", true);
    EXPECT_EQ(files->getSearchPaths().front(), tmp.path() + "Resources/");
    EXPECT_EQ(files->fullPathForFilename("board.png"), tmp.path() + "Resources/hd/board.png");
}

TEST_F(FileUtilsTest, a_folder_with_the_name_is_not_a_hit) {
    // The folder takes the name in "hd", the directory tried first, so a lookup that tests mere
    // existence would return it instead of the regular file in the root.
    fs::create_directories(tmp.path() + "hd/pic.png");
    tmp.write("pic.png", "root");
    files->setSearchPaths({tmp.path()});
    files->setSearchResolutionsOrder({"hd", ""});
    EXPECT_EQ(files->fullPathForFilename("pic.png"), tmp.path() + "pic.png");
}

TEST_F(FileUtilsTest, absolute_names_are_taken_as_they_are) {
    const std::string outside = tmp.write("elsewhere/photo.jpg", "jpg");
    // A decoy with the same file name in the search path: looking up just the last path component
    // would find this one.
    tmp.write("search/hd/photo.jpg", "other");
    files->setSearchPaths({tmp.path() + "search"});
    files->setSearchResolutionsOrder({"hd", ""});
    EXPECT_TRUE(files->isAbsolutePath(outside));
    EXPECT_FALSE(files->isAbsolutePath("photo.jpg"));
    EXPECT_EQ(files->fullPathForFilename(outside), outside);
    EXPECT_EQ(files->getStringFromFile(outside), "jpg");
    EXPECT_EQ(files->fullPathForFilename(tmp.path() + "elsewhere/missing.jpg"), "");
}

TEST_F(FileUtilsTest, reads_whole_files_and_reports_missing_ones) {
    // The length is given because construction from the bare literal would stop at the NUL. The
    // five bytes are a, NUL, b, 0xff and a newline.
    const std::string binary("a\0b\xff\n", 5);
    tmp.write("data.bin", binary);
    tmp.write("empty.txt", "");
    files->setSearchPaths({tmp.path()});
    EXPECT_EQ(files->getStringFromFile("data.bin"), binary);
    // An empty file yields an optional that holds "", unlike the nullopt of a missing file below.
    EXPECT_EQ(files->getStringFromFile("empty.txt"), "");
    EXPECT_EQ(files->getStringFromFile("missing.txt"), std::nullopt);
    EXPECT_EQ(files->getStringFromFile(""), std::nullopt);
    EXPECT_EQ(files->fullPathForFilename("missing.txt"), "");
}

TEST_F(FileUtilsTest, resource_root_comes_from_the_environment_when_set) {
    ScopedEnv env("QUINDAL_RESOURCES", (tmp.path() + "res").c_str());
    // The variable is already set here, so the instance created after the reset sees it.
    FileUtils::reset();
    EXPECT_EQ(FileUtils::getInstance()->getDefaultResourceRoot(), tmp.path() + "res/");
}

TEST_F(FileUtilsTest, writable_path_precedence_and_creation) {
    struct Case {
        const char* name;
        bool useOverride;
        const char* dataDir;
        const char* xdg;
        const char* expected;  // relative to tmp
    };
    // Each row removes the strongest remaining source, so the next one in the order has to win.
    // The first row sets all of them at once.
    const std::vector<Case> cases = {
        {"override wins", true, "data", "xdg", "override/"},
        {"QUINDAL_DATA_DIR", false, "data", "xdg", "data/"},
        {"XDG_DATA_HOME", false, nullptr, "xdg", "xdg/quindal/"},
        {"HOME", false, nullptr, nullptr, "home/.local/share/quindal/"},
    };
    for (const auto& c : cases) {
        TempFolder root;
        const std::string data = root.path() + (c.dataDir ? c.dataDir : "");
        const std::string xdg = root.path() + (c.xdg ? c.xdg : "");
        // HOME points into the temporary root in every row, so no row can create folders in the
        // real home directory.
        ScopedEnv home("HOME", (root.path() + "home").c_str());
        // Without a dataDir the variable is cleared, so a value from the developer's own
        // environment cannot decide the result. The next line does the same for xdg.
        ScopedEnv dataEnv("QUINDAL_DATA_DIR", c.dataDir ? data.c_str() : nullptr);
        ScopedEnv xdgEnv("XDG_DATA_HOME", c.xdg ? xdg.c_str() : nullptr);
        FileUtils::reset();
        FileUtils* f = FileUtils::getInstance();
        if (c.useOverride) f->setWritablePath(root.path() + "override");
        const std::string writable = f->getWritablePath();
        EXPECT_EQ(writable, root.path() + c.expected) << c.name;
        struct stat st {};
        // Nothing created this folder beforehand, so its existence shows that getWritablePath made
        // it, with intermediate levels such as home/.local/share.
        ASSERT_EQ(::stat(writable.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        // The mask strips the file type bits from st_mode; what remains must grant access to the
        // owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    }
}

TEST_F(FileUtilsTest, atomic_write_replaces_content_and_leaves_no_temporary_file) {
    const std::string path = tmp.path() + "state.json";
    EXPECT_TRUE(files->writeFileAtomically(path, "first"));
    EXPECT_TRUE(files->writeFileAtomically(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(files->getStringFromFile(path), std::string("sec\0ond", 7));
    std::vector<std::string> names;
    // Listing the whole folder catches a leftover temporary file whatever its name is.
    for (const auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"state.json"});

    // Missing parent folders are not created for the caller; the write fails instead.
    EXPECT_FALSE(files->writeFileAtomically(tmp.path() + "no/such/folder/x.json", "x"));
    EXPECT_FALSE(files->writeFileAtomically("", "x"));
    // A folder in the way of the rename: the write fails and the folder is left alone.
    fs::create_directories(tmp.path() + "taken/inner");
    EXPECT_FALSE(files->writeFileAtomically(tmp.path() + "taken", "x"));
    EXPECT_TRUE(fs::is_directory(tmp.path() + "taken/inner"));
    names.clear();
    for (const auto& e : fs::directory_iterator(tmp.path())) names.push_back(e.path().filename().string());
    // directory_iterator gives no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"state.json", "taken"}));
}

}  // namespace
