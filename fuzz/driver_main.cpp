// Stand-alone driver for fuzz targets when libFuzzer is not linked: replays every file of the given
// corpus folders, then a bounded number of random mutations of them. Deterministic (fixed seed), so a
// failure in CI repeats on any machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Feeds inputs to the target linked with it, through the entry point declared here. Files named on
// the command line are loaded into memory and passed on whole, followed by an empty input and then
// by mutated copies of them. One random generator picks both the base input and its edits, so each
// mutated input depends on every draw before it. The target's return value is ignored: a failure
// shows only by the target ending the process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Largest input the driver builds; parsers must cope with more, but the driver keeps runs short.
constexpr size_t kMaxInput = 4096;

// Files are read in binary and at full length, so an entry may exceed kMaxInput.
std::vector<std::string> readCorpus(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) {
            std::ifstream in(p, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            continue;
        }
        // A path that is neither a regular file nor a folder adds nothing to the corpus.
        if (!std::filesystem::is_directory(p, ec)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return out;
}

// Applies one to six random edits to its own copy of the input, so the corpus entry stays as
// loaded.
std::string mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& corpus) {
    const int steps = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < steps; ++i) {
        switch (rng() % 6) {
            case 0:  // flip a byte
                if (!s.empty()) s[rng() % s.size()] = static_cast<char>(rng());
                break;
            case 1:  // insert a byte
                if (s.size() < kMaxInput)
                    s.insert(s.begin() + (s.empty() ? 0 : rng() % (s.size() + 1)), static_cast<char>(rng()));
                break;
            case 2:  // erase a range
                if (!s.empty()) {
                    size_t at = rng() % s.size();
                    // The length is at least 1 and stops at the end of the string: with 10 bytes
                    // and at = 7 it is 1 to 3.
                    s.erase(at, 1 + rng() % (s.size() - at));
                }
                break;
            case 3:  // splice in part of another input
                if (!corpus.empty()) {
                    const std::string& o = corpus[rng() % corpus.size()];
                    if (!o.empty()) {
                        size_t at = rng() % o.size();
                        std::string part = o.substr(at, 1 + rng() % (o.size() - at));
                        // The + 1 lets the part land after the last byte too.
                        s.insert(s.empty() ? 0 : rng() % (s.size() + 1), part);
                    }
                }
                break;
            case 4: {  // duplicate a range
                if (!s.empty() && s.size() < kMaxInput) {
                    size_t at = rng() % s.size();
                    s.insert(at, s.substr(at, 1 + rng() % (s.size() - at)));
                }
                break;
            }
            default: {  // interesting bytes
                static const char* kTokens[] = {"{",       "}",  "[", "]",          "\"",    ":",
                                                ",",       "-1", "0", "2147483648", "1e999", "null",
                                                "\\u0000", "'",  "$", "\n",         "%",     "\xff"};
                const char* t = kTokens[rng() % (sizeof(kTokens) / sizeof(kTokens[0]))];
                s.insert(s.empty() ? 0 : rng() % (s.size() + 1), t);
                break;
            }
        }
        // Cutting after each step keeps growth from piling up: 4000 bytes plus a 200-byte splice
        // drop back to 4096.
        if (s.size() > kMaxInput) s.resize(kMaxInput);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 10000;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // With 0, or text that is not a number, only the corpus and the empty input run.
            runs = std::strtol(argv[++i], nullptr, 10);
        } else {
            paths.emplace_back(argv[i]);
        }
    }
    std::vector<std::string> corpus = readCorpus(paths);
    for (const auto& c : corpus) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(c.data()), c.size());
    // Targets must accept a null pointer when the size is 0.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::mt19937 rng(20261223);
    for (long i = 0; i < runs; ++i) {
        // Each run starts from a fresh corpus entry, so edits do not build up between runs;
        // without a corpus it starts from an empty string.
        std::string base = corpus.empty() ? std::string() : corpus[rng() % corpus.size()];
        std::string input = mutate(base, rng, corpus);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::printf("fuzz driver: %zu corpus inputs, %ld mutations, no crash\n", corpus.size(), runs);
    return 0;
}
