// The web game's files served beside the API: content types, the compressed twins, revalidation, the
// page's settings, and nothing outside the folder; off unless "webRoot" names a folder.
#include <filesystem>
#include <fstream>

#include "support/server_fixture.h"
#include "support/temp_dir.h"

namespace nimbotest {
namespace {

namespace fs = std::filesystem;

// Replaces a file that exists, which the revalidation test uses to stand for a new release. The
// stream closes on return, so the bytes are written out before the next request, and binary mode
// keeps them unchanged.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Header names are compared without regard to case, as HTTP requires. Returns the first match or
// null; the pointer leads into the answer and is valid only as long as that answer lives.
const std::string* headerOf(const Answer& a, const std::string& name) {
    for (const auto& [k, v] : a.headers) {
        // Sizes are compared first because std::equal takes its length from the first range and
        // would run past a shorter name.
        if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) ==
                       std::tolower(static_cast<unsigned char>(y));
            }))
            return &v;
    }
    return nullptr;
}

class WebFiles : public ServerTest {
protected:
    // The served folder sits one level below the temporary one, which leaves room for a file that
    // exists but must stay out of reach.
    void adjust(qserver::Settings& s) override {
        site_ = std::make_unique<qtest::TempDir>("web-site");
        const fs::path root = site_->path() / "site";
        fs::create_directories(root);
        writeFile(root / "index.html", "<!doctype html><title>Quindál</title>");
        // The length is given because the text begins with a zero byte: without it the string
        // would be empty.
        writeFile(root / "quindal.wasm", std::string("\0asm\1\0\0\0", 8));
        // Not real gzip data, just text that differs from the plain file, so the body shows which
        // of the two was sent. No other file here has a twin.
        writeFile(root / "quindal.wasm.gz", "gzipped wasm");
        writeFile(root / "quindal.js", "var Module;");
        writeFile(root / "quindal.data", "packed");
        writeFile(site_->path() / "secret.txt", "outside");
        s.webRoot = root.string();
    }
    // Sends only the headers given, with no key or signature, as a browser fetching a page would.
    Answer get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
        return api().send(Wire{"GET", target, std::move(headers), ""});
    }
    std::unique_ptr<qtest::TempDir> site_;
};

TEST_F(WebFiles, files_go_with_their_content_type_and_the_compressed_twin_when_accepted) {
    struct Case {
        const char* target;
        const char* encoding;  // Accept-Encoding sent, or null
        const char* type;
        // Null stands for the eight bytes of the wasm file, which a plain C string cannot carry
        // because of their zeros.
        const char* body;
        bool gzip;
    };
    // Accepting gzip is not enough: quindal.data has no twin and goes out plain. The wasm file has
    // one, but a browser that accepts only deflate gets the original.
    const Case cases[] = {
        {"/", nullptr, "text/html; charset=utf-8", "<!doctype html><title>Quindál</title>", false},
        {"/index.html", "gzip", "text/html; charset=utf-8", "<!doctype html><title>Quindál</title>", false},
        {"/quindal.js", nullptr, "text/javascript; charset=utf-8", "var Module;", false},
        {"/quindal.data", "gzip, br", "application/octet-stream", "packed", false},
        {"/quindal.wasm", "gzip, deflate, br", "application/wasm", "gzipped wasm", true},
        {"/quindal.wasm", "deflate", "application/wasm", nullptr, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (c.encoding) headers.emplace_back("Accept-Encoding", c.encoding);
        Answer a = get(c.target, headers);
        ASSERT_EQ(a.status, 200) << c.target;
        ASSERT_NE(headerOf(a, "Content-Type"), nullptr);
        EXPECT_EQ(*headerOf(a, "Content-Type"), c.type) << c.target;
        const std::string wasm("\0asm\1\0\0\0", 8);
        EXPECT_EQ(a.body, c.body ? std::string(c.body) : wasm) << c.target;
        EXPECT_EQ(headerOf(a, "Content-Encoding") != nullptr, c.gzip) << c.target << " " << c.encoding;
        ASSERT_NE(headerOf(a, "Cache-Control"), nullptr);
        EXPECT_EQ(*headerOf(a, "Cache-Control"), "no-cache") << "a new release must load at once";
        EXPECT_NE(headerOf(a, "ETag"), nullptr);
    }
}

TEST_F(WebFiles, a_second_visit_revalidates_and_a_changed_file_comes_anew) {
    Answer first = get("/quindal.js");
    ASSERT_EQ(first.status, 200);
    const std::string tag = *headerOf(first, "ETag");
    // Sends back the tag of the first answer. The file is unchanged, so a 304 without a body tells
    // the browser to use its copy.
    Answer again = get("/quindal.js", {{"If-None-Match", tag}});
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    // A new release: the same name, other bytes.
    writeFile(site_->path() / "site" / "quindal.js", "var Module = {release: 2};");
    // The old tag no longer fits: the file grew from 11 to 26 bytes, so the whole new text must
    // come with a 200.
    Answer fresh = get("/quindal.js", {{"If-None-Match", tag}});
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body, "var Module = {release: 2};");
    // The compressed twin has a tag of its own.
    Answer zipped = get("/quindal.wasm", {{"Accept-Encoding", "gzip"}});
    Answer plain = get("/quindal.wasm");
    // With one tag for both, a cache holding the compressed bytes could be told that they are
    // current for a request that wants the plain ones.
    EXPECT_NE(*headerOf(zipped, "ETag"), *headerOf(plain, "ETag"));
}

TEST_F(WebFiles, nothing_outside_the_folder_or_hidden_is_served_and_the_api_is_untouched) {
    // Climbing out is tried with plain and with percent-encoded dots. /site/index.html fails
    // because the address already starts inside that folder, and the last target holds an encoded
    // zero byte.
    for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/site/index.html", "/.hidden",
                               "/index.html/", "/nofile.js", "/a%00b"}) {
        EXPECT_EQ(get(target).status, 404) << target;
    }
    EXPECT_EQ(api().send(Wire{"POST", "/index.html", {}, "x"}).status, 404) << "only GET reads files";
    // A keyless request under /v1 is stopped by the key check, so it gets 401 rather than the 404
    // of a file not found.
    EXPECT_EQ(get("/v1/index.html").status, 401) << "paths of the API stay the API's";
    EXPECT_EQ(get("/healthz").status, 200);
}

TEST_F(WebFiles, the_page_gets_the_settings_the_game_signs_with_and_never_caches_them) {
    Answer a = get("/game-settings.json");
    ASSERT_EQ(a.status, 200);
    rapidjson::Document d = parse(a.body);
    ASSERT_TRUE(d.IsObject());
    EXPECT_EQ(std::string(d["apiKey"].GetString()), kApiKey);
    EXPECT_EQ(std::string(d["apiVersion"].GetString()), "v1");
    // Only the length is compared, which keeps the secret itself out of this test.
    EXPECT_EQ(std::string(d["apiSecret"].GetString()).size(), 32u);
    EXPECT_FALSE(d.HasMember("database")) << "only what the game needs";
    EXPECT_FALSE(d.HasMember("apiServerUrl")) << "the page takes its own origin";
    // Stricter than the no-cache of the files: those may be stored and revalidated, while this
    // answer may not be stored at all.
    EXPECT_EQ(*headerOf(a, "Cache-Control"), "no-store");
}

// Does not override adjust, so webRoot stays as the base fixture leaves it.
class NoWebFiles : public ServerTest {};

TEST_F(NoWebFiles, without_a_web_folder_nothing_but_the_api_answers) {
    // The settings address is in the list because it too must vanish without a web folder;
    // otherwise a server that hosts no page would still hand them out.
    for (const char* target : {"/", "/index.html", "/game-settings.json"}) {
        EXPECT_EQ(api().send(Wire{"GET", target, {}, ""}).status, 404) << target;
    }
}

}  // namespace
}  // namespace nimbotest
