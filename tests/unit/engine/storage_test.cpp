// The preference store and the key/value store on real files: reopening, hostile keys and values,
// corrupt files, and child processes killed in the middle of a run of writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_utils.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/user_default.h"

namespace {

namespace fs = std::filesystem;
using engine::FileUtils;
using engine::KeyValueStore;
using engine::UserDefault;

// Owns a unique folder and deletes it with its contents on destruction. The path ends in a slash,
// so callers append names directly; it is empty when the folder could not be made.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "quindal-storage-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Collects warning and error lines while alive.
class LogCapture {
public:
    // The old level is saved before it is changed, so the destructor can put it back.
    LogCapture() : savedLevel_(engine::getLogLevel()) {
        engine::setLogLevel(engine::LogLevel::Warning);
        // The sink points at this object, so it must be removed before the object dies, as the
        // destructor does.
        engine::setLogSink([this](engine::LogLevel level, std::string_view line) {
            if (level >= engine::LogLevel::Warning) lines_.emplace_back(line);
        });
    }
    ~LogCapture() {
        engine::resetLogSink();
        engine::setLogLevel(savedLevel_);
    }
    bool contains(const std::string& part) const {
        for (const auto& l : lines_) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    bool empty() const { return lines_.empty(); }

private:
    engine::LogLevel savedLevel_;
    std::vector<std::string> lines_;
};

// Checks the file over its own read-only connection, independent of KeyValueStore. SQLite answers
// "ok" for a sound database and otherwise describes a problem; "cannot open" also covers a check
// that could not be run.
std::string integrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            // The text belongs to the statement, so it is copied into the string before the
            // finalize.
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        // The statement has to go before the connection, because sqlite3_close refuses to close
        // while one is still open. Finalizing a null statement does nothing.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// The hostile keys and values every store must keep byte for byte.
const std::vector<std::pair<std::string, std::string>> kAwkwardPairs = {
    {"plain", "value"},
    {"'; DROP TABLE kv; --", "\"quoted\" 'single' \\back"},
    {"empty value", ""},
    {"", "empty key"},
    {std::string("nul\0key", 7), std::string("nul\0value", 9)},
    {"dado0-5f3a", "¡Turno enviado! ñ €"},
    {"big", std::string(100 * 1024, 'z')},
};

// ----- crashes -----

enum class ChildEnd { ExitWithoutClosing, KillsItself, KilledByParent };

// Forks a writer that reports each finished write (its index) on a pipe. The parent returns the highest
// index reported; the child ends as asked, after kStopAfter writes or when the parent kills it.
constexpr int kStopAfter = 25;
// The child never writes more than this, so a stuck parent cannot leave it running for ever.
constexpr int kMaxChildWrites = 100000;

// Returns -2 when the pipe or fork fails, and -1 when the child ended in another way than asked or
// reported nothing. Callers therefore only need to check that the result is at least kStopAfter -
// 1. writeOne runs in the child alone, so whatever it changes in memory is never seen by the
// parent.
template <typename WriteOne>
int runChildWriter(ChildEnd end, WriteOne writeOne) {
    int fds[2];
    if (::pipe(fds) != 0) return -2;
    const pid_t pid = ::fork();
    if (pid < 0) return -2;
    if (pid == 0) {
        ::close(fds[0]);
        // Every way out of this branch is a signal or _exit. Returning would let the child go on
        // running the rest of the tests as a second copy of the process.
        for (int i = 0; i < kMaxChildWrites; ++i) {
            if (!writeOne(i)) ::_exit(3);
            // The index is sent only after writeOne has succeeded, so each number the parent reads
            // stands for a finished write. The codes 3, 4 and 5 differ from the 0 the parent
            // accepts, so a failed child comes back as -1.
            if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
            // With kStopAfter at 25 this fires on index 24, after that index has been reported.
            if (end != ChildEnd::KilledByParent && i + 1 == kStopAfter) {
                if (end == ChildEnd::KillsItself) ::raise(SIGKILL);
                ::_exit(0);  // no destructors, no close: as abrupt as a power cut for our process
            }
        }
        ::_exit(5);
    }
    ::close(fds[1]);
    // Stays -1 if the child dies before its first report.
    int last = -1;
    int index = 0;
    bool killed = false;
    // The loop ends when read finds the pipe closed, which happens only because the parent has
    // closed its own write end above.
    while (::read(fds[0], &index, sizeof index) == sizeof index) {
        last = index;
        // Reading goes on after the kill, because reports already in the pipe also count as
        // finished writes. So last can be well above 24 here.
        if (end == ChildEnd::KilledByParent && !killed && index + 1 >= kStopAfter) {
            ::kill(pid, SIGKILL);  // lands wherever the child is, often inside a write
            killed = true;
        }
    }
    ::close(fds[0]);
    // Waiting reaps the child and tells how it ended: exit code 0 for a plain exit, SIGKILL for
    // both kinds of kill.
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool expectedEnd = end == ChildEnd::ExitWithoutClosing
                                 ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                                 : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return expectedEnd ? last : -1;
}

std::string keyFor(int i) {
    return "key" + std::to_string(i);
}
// Values big enough that a write takes a while, so a kill often lands inside one.
std::string valueFor(int i) {
    // The index at the front makes each value different, so a value stored under the wrong key is
    // noticed.
    return std::to_string(i) + std::string(2000, 'v');
}

const char* endName(ChildEnd end) {
    switch (end) {
        case ChildEnd::ExitWithoutClosing:
            return "exit without closing";
        case ChildEnd::KillsItself:
            return "kills itself";
        case ChildEnd::KilledByParent:
            return "killed by parent";
    }
    return "";
}

// ----- KeyValueStore -----

TEST(KeyValueStoreTest, values_survive_reopening_byte_for_byte) {
    TempFolder tmp;
    // The first store lives in an inner scope, so it is closed before the second one opens the
    // same file.
    const std::string path = tmp.path() + "quindal_db";
    {
        KeyValueStore store(path);
        ASSERT_TRUE(store.isOpen());
        EXPECT_EQ(store.getPath(), path);
        for (const auto& [k, v] : kAwkwardPairs) EXPECT_TRUE(store.setItem(k, v));
        EXPECT_TRUE(store.setItem("plain", "replaced"));
        EXPECT_TRUE(store.setItem("gone", "soon"));
        EXPECT_TRUE(store.removeItem("gone"));
        // Removing a key that does not exist counts as success.
        EXPECT_TRUE(store.removeItem("never there"));
    }
    KeyValueStore store(path);
    ASSERT_TRUE(store.isOpen());
    for (const auto& [k, v] : kAwkwardPairs) {
        // This key was overwritten after the loop and is checked on its own below.
        if (k == "plain") continue;
        EXPECT_EQ(store.getItem(k), v) << k;
    }
    EXPECT_EQ(store.getItem("plain"), "replaced");
    EXPECT_EQ(store.getItem("gone"), std::nullopt);
    EXPECT_EQ(store.getItem("never there"), std::nullopt);
    EXPECT_EQ(integrityOf(path), "ok");
}

TEST(KeyValueStoreTest, a_file_that_is_not_a_database_is_reported_and_left_alone) {
    TempFolder tmp;
    const std::string path = tmp.path() + "quindal_db";
    std::string garbage;
    // About 5,000 bytes of text, well past SQLite's 100-byte header, so the file is refused for
    // its content and not for being too short.
    for (int i = 0; i < 200; ++i) garbage += "this is not a database " + std::to_string(i) + "\n";
    writeFile(path, garbage);
    LogCapture log;
    KeyValueStore store(path);
    EXPECT_FALSE(store.isOpen());
    EXPECT_TRUE(log.contains(path)) << "the error names the file";
    // A store that did not open still answers calls: reads find nothing and writes report failure.
    EXPECT_EQ(store.getItem("any"), std::nullopt);
    EXPECT_FALSE(store.setItem("any", "x"));
    EXPECT_FALSE(store.removeItem("any"));
    EXPECT_EQ(readFile(path), garbage);
}

TEST(KeyValueStoreTest, a_path_in_a_missing_folder_does_not_open) {
    TempFolder tmp;
    LogCapture log;
    // SQLite can create a database file, but not the folders above it.
    KeyValueStore store(tmp.path() + "missing/folder/db");
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(log.empty());
}

TEST(KeyValueStoreTest, a_crash_in_a_run_of_writes_keeps_every_finished_write) {
    for (ChildEnd end : {ChildEnd::ExitWithoutClosing, ChildEnd::KillsItself, ChildEnd::KilledByParent}) {
        TempFolder tmp;
        const std::string path = tmp.path() + "quindal_db";
        {
            // The seeding store closes before the fork, since an SQLite connection must not be
            // carried into a child process.
            KeyValueStore seed(path);
            ASSERT_TRUE(seed.setItem("before", "kept"));
        }
        // Opened on the first write, so only the child holds a connection.
        std::unique_ptr<KeyValueStore> store;
        const int last = runChildWriter(end, [&](int i) {
            if (!store) store = std::make_unique<KeyValueStore>(path);
            // These are two separate writes, and the index is reported only after both, so a crash
            // can fall between them.
            return store->setItem(keyFor(i), valueFor(i)) && store->setItem("last", std::to_string(i));
        });
        // The child reports indexes 0 to 24 before it stops or the parent kills it, so anything
        // below 24 means the run itself went wrong.
        ASSERT_GE(last, kStopAfter - 1) << endName(end);

        KeyValueStore reopened(path);
        ASSERT_TRUE(reopened.isOpen()) << endName(end);
        EXPECT_EQ(integrityOf(path), "ok") << endName(end);
        EXPECT_EQ(reopened.getItem("before"), "kept") << endName(end);
        for (int i = 0; i <= last; ++i) {
            ASSERT_EQ(reopened.getItem(keyFor(i)), valueFor(i)) << endName(end) << " " << i;
        }
        // The write in flight when it died is either all there or not there at all.
        const int recorded = std::stoi(reopened.getItem("last").value_or("-1"));
        EXPECT_TRUE(recorded == last || recorded == last + 1) << endName(end) << " last " << recorded;
        // This key can be there while "last" still holds the older index, because it is written
        // first. If it is there, its value must be whole.
        if (auto extra = reopened.getItem(keyFor(last + 1))) {
            EXPECT_EQ(*extra, valueFor(last + 1)) << endName(end);
        }
        // Write last + 2 could start only after last + 1 was reported, so it cannot have left a
        // trace.
        EXPECT_EQ(reopened.getItem(keyFor(last + 2)), std::nullopt) << endName(end);
        // A writer that died must not leave the store locked or read-only.
        EXPECT_TRUE(reopened.setItem("after", "works")) << endName(end);
    }
}

// ----- UserDefault -----

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path, "data" would be a relative folder in the working directory, so the
        // test stops here.
        ASSERT_FALSE(tmp.path().empty());
        FileUtils::reset();
        FileUtils::getInstance()->setWritablePath(tmp.path() + "data");
        // Dropped after the writable path is set, so the next getInstance loads from the temporary
        // folder.
        UserDefault::reset();
    }
    void TearDown() override {
        // The preferences go first, while the path they were loaded from is still set.
        UserDefault::reset();
        FileUtils::reset();
    }
    std::string filePath() const { return tmp.path() + "data/UserDefault.json"; }

    // Built before SetUp and destroyed after TearDown, so the folder outlasts every use of it.
    TempFolder tmp;
};

TEST_F(UserDefaultTest, flushed_values_survive_a_restart_and_unflushed_ones_do_not) {
    UserDefault* prefs = UserDefault::getInstance();
    EXPECT_EQ(prefs->getFilePath(), filePath());
    for (const auto& [k, v] : kAwkwardPairs) prefs->setStringForKey(k, v);
    prefs->setStringForKey("nb_session_token", "old");
    prefs->setStringForKey("nb_session_token", "new");
    prefs->setStringForKey("removed", "x");
    prefs->removeKey("removed");
    ASSERT_TRUE(prefs->flush());
    prefs->setStringForKey("not flushed", "lost");

    // Dropping the instance stands in for a restart: it does not flush, and the next getInstance
    // reads the file again. The old pointer is no longer valid, so it is fetched anew.
    UserDefault::reset();
    prefs = UserDefault::getInstance();
    // findStringForKey tells a missing key from one stored with an empty value, which
    // getStringForKey cannot do without a fallback.
    for (const auto& [k, v] : kAwkwardPairs) EXPECT_EQ(prefs->findStringForKey(k), v) << k;
    EXPECT_EQ(prefs->getStringForKey("nb_session_token"), "new");
    EXPECT_EQ(prefs->findStringForKey("removed"), std::nullopt);
    EXPECT_EQ(prefs->findStringForKey("not flushed"), std::nullopt);
    EXPECT_EQ(prefs->getStringForKey("missing", "fallback"), "fallback");
    EXPECT_EQ(prefs->getStringForKey("missing"), "");
}

TEST_F(UserDefaultTest, a_corrupt_file_is_reported_and_read_as_empty) {
    struct Case {
        std::string name;
        std::string content;
        std::vector<std::pair<std::string, std::string>> kept;
    };
    // In the last case the file is valid JSON with mixed values: the text under "a" is kept, while
    // the number, object and null are dropped and reported. The 200,000 nested brackets would
    // exhaust the stack of a parser that recurses without a limit.
    const std::vector<Case> cases = {
        {"not json", "registration_id=abc", {}},
        {"cut short", "{\"registration_id\":\"ab", {}},
        {"empty file", "", {}},
        {"an array", "[\"a\",\"b\"]", {}},
        {"binary", std::string("\0\xff\xfe{", 4), {}},
        {"deep nesting", std::string(200000, '[') + std::string(200000, ']'), {}},
        {"values that are not texts", "{\"a\":\"x\",\"b\":1,\"c\":{\"d\":\"e\"},\"f\":null}", {{"a", "x"}}},
    };
    for (const auto& c : cases) {
        fs::create_directories(tmp.path() + "data");
        writeFile(filePath(), c.content);
        // Loading happens inside getInstance, so the old instance is dropped and the log captured
        // before that call.
        UserDefault::reset();
        LogCapture log;
        UserDefault* prefs = UserDefault::getInstance();
        EXPECT_TRUE(log.contains(filePath())) << c.name;
        for (const auto& [k, v] : c.kept) EXPECT_EQ(prefs->findStringForKey(k), v) << c.name;
        // "cut short" does hold this key, but a file that fails to parse must not yield part of
        // its content.
        EXPECT_EQ(prefs->findStringForKey("registration_id"), std::nullopt) << c.name;
        EXPECT_EQ(prefs->findStringForKey("b"), std::nullopt) << c.name;

        // The next flush replaces the bad file with a good one.
        prefs->setStringForKey("registration_id", "fresh");
        ASSERT_TRUE(prefs->flush()) << c.name;
        // Reloading proves that the value came from the file and not from memory.
        UserDefault::reset();
        EXPECT_EQ(UserDefault::getInstance()->getStringForKey("registration_id"), "fresh") << c.name;
    }
}

TEST_F(UserDefaultTest, a_crash_in_a_run_of_flushes_keeps_every_finished_flush) {
    for (ChildEnd end : {ChildEnd::ExitWithoutClosing, ChildEnd::KillsItself, ChildEnd::KilledByParent}) {
        // Each way of dying gets its own folder, so keys from an earlier round cannot satisfy the
        // checks.
        TempFolder folder;
        FileUtils::getInstance()->setWritablePath(folder.path());
        UserDefault::reset();
        UserDefault::getInstance()->setStringForKey("before", "kept");
        ASSERT_TRUE(UserDefault::getInstance()->flush());
        // Dropped before the fork, so the child loads the seeded file itself and its flushes must
        // carry "before" along.
        UserDefault::reset();

        const int last = runChildWriter(end, [](int i) {
            UserDefault* prefs = UserDefault::getInstance();
            prefs->setStringForKey(keyFor(i), valueFor(i));
            return prefs->flush();
        });
        ASSERT_GE(last, kStopAfter - 1) << endName(end);

        UserDefault::reset();
        LogCapture log;
        UserDefault* prefs = UserDefault::getInstance();
        // Loading a damaged file logs a warning, so silence here means that the file parsed in
        // full.
        EXPECT_TRUE(log.empty()) << endName(end) << ": the file must not be corrupt";
        EXPECT_EQ(prefs->getStringForKey("before"), "kept") << endName(end);
        for (int i = 0; i <= last; ++i) {
            ASSERT_EQ(prefs->findStringForKey(keyFor(i)), valueFor(i)) << endName(end) << " " << i;
        }
        // Key last + 1 is left unchecked, as its flush may have finished just before the child
        // died; last + 2 was never begun.
        EXPECT_EQ(prefs->findStringForKey(keyFor(last + 2)), std::nullopt) << endName(end);
    }
}

}  // namespace
