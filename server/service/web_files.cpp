// The web game's files, served from the folder the "webRoot" setting names, on the same origin as the
// API and the push socket, and the page's settings.
//
// Only plain file names directly inside that folder are served (no "/", no leading dot), so a request
// can never reach outside it. A file with a ".gz" twin goes compressed to a client that accepts gzip.
// Every answer is revalidated (no-cache with an ETag of size and time): a second visit costs a few
// 304s, and a new release is loaded at once.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "common/limits.h"
#include "qjson/json.h"
#include "service/context.h"

using namespace qjson;

namespace qserver {
namespace {

struct ContentType {
    std::string_view extension;
    const char* type;
};
constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".json", "application/json"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

const char* contentTypeOf(std::string_view name) {
    for (const auto& c : kContentTypes) {
        if (endsWith(name, c.extension)) return c.type;
    }
    return "application/octet-stream";
}

bool plainFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxWebFileName || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool regularFile(const std::string& path, struct stat* st) {
    return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode) && st->st_size <= kMaxWebFileBytes;
}

bool readWhole(const std::string& path, std::string* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[64 * 1024];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool acceptsGzip(const Request& request) {
    const std::string* accepted = request.header("Accept-Encoding");
    return accepted != nullptr && accepted->find("gzip") != std::string::npos;
}

// The page's settings: what the game needs to sign its requests, which the desktop game reads from
// server.json. The page takes its own origin as the server's address (it may sit behind a proxy).
Response settingsResponse(const Settings& s) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& a = doc.GetAllocator();
    doc.AddMember("apiKey", rapidjson::Value(s.apiKey.c_str(), a), a);
    doc.AddMember("apiSecret", rapidjson::Value(s.apiSecret.c_str(), a), a);
    doc.AddMember("apiVersion", rapidjson::Value(s.apiVersion.c_str(), a), a);
    Response r = jsonResponse(toJson(doc));
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

}  // namespace

bool isWebFileRequest(const Context& ctx, const Request& request) {
    return !ctx.settings.webRoot.empty() && request.method == "GET";
}

Response handleWebFile(Context& ctx, const Request& request) {
    std::string_view path = request.path;
    if (path == "/") path = "/index.html";
    const std::string_view name = path.substr(1);
    if (name == "game-settings.json") return settingsResponse(ctx.settings);
    if (!plainFileName(name)) return errorResponse(404, "no such file");
    const std::string file = ctx.settings.webRoot + "/" + std::string(name);
    struct stat st {};
    if (!regularFile(file, &st)) return errorResponse(404, "no such file");
    std::string chosen = file;
    bool gzip = false;
    struct stat zst {};
    if (!endsWith(name, ".gz") && acceptsGzip(request) && regularFile(file + ".gz", &zst)) {
        chosen = file + ".gz";
        st = zst;
        gzip = true;
    }
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%s\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ULL +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec),
                  gzip ? "-gz" : "");
    Response r;
    r.contentType = contentTypeOf(name);
    r.headers = {{"Cache-Control", "no-cache"},
                 {"ETag", tag},
                 {"Vary", "Accept-Encoding"},
                 {"X-Content-Type-Options", "nosniff"}};
    if (gzip) r.headers.emplace_back("Content-Encoding", "gzip");
    const std::string* known = request.header("If-None-Match");
    if (known != nullptr && *known == tag) {
        r.status = 304;
        return r;
    }
    if (!readWhole(chosen, &r.body)) return errorResponse(500, "cannot read the file");
    return r;
}

}  // namespace qserver
