// quindal-artgen — draws every picture, sound and particle effect the game names into a resources
// folder, one picture directory per screen class.
//
//   quindal-artgen --out DIR [--check DIR] [--sheet FILE]
//
// --check also writes the board's square map (see writeBoardMap) there for the placement tests;
// --sheet draws every picture at 2× on one contact sheet, for looking them over.
// Exits non-zero when anything cannot be drawn or written, or when the board's squares do not hold the
// points the board node draws pieces at.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "artgen.h"

namespace fs = std::filesystem;

namespace artgen {

const std::vector<Density>& densities() {
    static const std::vector<Density> kDensities = {
        {"", 1, false},
        {"resources-iphonehd", 2, false},
        {"resources-ipad", 2, false},
        {"resources-ipadhd", 4, false},
        {"resources-iphonewidehd", 2, true},
    };
    return kDensities;
}

}  // namespace artgen

namespace {

// Density of the board map written for the tests.
constexpr double kBoardMapScale = 2;

// A real directory, even where an earlier link into the source tree stood.
bool makeDirectory(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_symlink(dir, ec)) fs::remove(dir, ec);
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir)) return true;
    std::fprintf(stderr, "artgen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return false;
}

bool drawAll(const std::vector<artgen::Picture>& pictures, const fs::path& dir, double scale) {
    if (!makeDirectory(dir)) return false;
    bool ok = true;
    for (const artgen::Picture& p : pictures) {
        artgen::Canvas canvas(p.width, p.height, scale);
        p.draw(canvas);
        ok = canvas.writePng((dir / p.name).string()) && ok;
    }
    return ok;
}

// A contact sheet: the pictures in rows, each over a checkerboard so transparency shows, named below.
bool writeSheet(const std::vector<artgen::Picture>& pictures, const std::string& path) {
    constexpr double kScale = 2, kSheetWidth = 900, kGap = 10, kLabel = 12;
    double x = kGap, y = kGap, rowHeight = 0;
    struct Place {
        double x, y;
    };
    std::vector<Place> places;
    for (const artgen::Picture& p : pictures) {
        if (x + p.width > kSheetWidth && x > kGap) x = kGap, y += rowHeight + kLabel + kGap, rowHeight = 0;
        places.push_back({x, y});
        x += std::max(p.width, 60.0) + kGap;
        rowHeight = std::max(rowHeight, p.height);
    }
    artgen::Canvas sheet(kSheetWidth, y + rowHeight + kLabel + kGap, kScale);
    cairo_t* cr = sheet.cr();
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.32);
    cairo_paint(cr);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const artgen::Picture& p = pictures[i];
        for (double cy = 0; cy < p.height; cy += 4) {
            for (double cx = 0; cx < p.width; cx += 4) {
                const bool dark = (static_cast<int>(cx / 4) + static_cast<int>(cy / 4)) % 2 != 0;
                cairo_rectangle(cr, places[i].x + cx, places[i].y + cy, std::min(4.0, p.width - cx),
                                std::min(4.0, p.height - cy));
                cairo_set_source_rgb(cr, dark ? 0.55 : 0.65, dark ? 0.55 : 0.65, dark ? 0.58 : 0.68);
                cairo_fill(cr);
            }
        }
        artgen::Canvas one(p.width, p.height, kScale);
        p.draw(one);
        cairo_save(cr);
        cairo_translate(cr, places[i].x, places[i].y);
        cairo_scale(cr, 1 / kScale, 1 / kScale);
        cairo_set_source_surface(cr, one.surface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        artgen::centredText(cr, p.name, places[i].x + std::max(p.width, 60.0) / 2,
                            places[i].y + p.height + kLabel / 2, 7, false, artgen::Rgb{1, 1, 1});
    }
    return sheet.writePng(path);
}

int usage() {
    std::fprintf(stderr, "usage: quindal-artgen --out DIR [--check DIR] [--sheet FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, check, sheet;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--check") == 0 && i + 1 < argc) {
            check = argv[++i];
        } else if (std::strcmp(argv[i], "--sheet") == 0 && i + 1 < argc) {
            sheet = argv[++i];
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();

    std::vector<artgen::Picture> pictures;
    artgen::addPiecePictures(pictures);
    artgen::addDicePictures(pictures);
    artgen::addInterfacePictures(pictures);
    artgen::addAvatarPictures(pictures);
    artgen::addParticlePictures(pictures);
    if (!artgen::addBoardPictures(pictures)) return 1;
    std::vector<artgen::Picture> wide;
    artgen::addWidePictures(wide);

    const fs::path root(out);
    bool ok = makeDirectory(root);
    // One thread a density: each draws on surfaces of its own, and a fresh build waits on this.
    std::vector<std::thread> workers;
    std::vector<char> drawn(artgen::densities().size(), 0);
    for (size_t i = 0; ok && i < artgen::densities().size(); ++i) {
        const artgen::Density& d = artgen::densities()[i];
        workers.emplace_back([&, i, d] {
            const fs::path dir = root / d.directory;
            drawn[i] = drawAll(d.wideOnly ? wide : pictures, dir, d.scale) &&
                       (d.wideOnly || artgen::writeBitmapFonts(dir.string(), d.scale));
        });
    }
    for (std::thread& t : workers) t.join();
    for (char d : drawn) ok = ok && d;
    ok = ok && artgen::writeSounds(out) && artgen::writeParticles(out);
    if (ok && !check.empty()) {
        ok = makeDirectory(check) &&
             artgen::writeBoardMap((fs::path(check) / "tablero-map.png").string(), kBoardMapScale);
    }
    if (ok && !sheet.empty()) ok = writeSheet(pictures, sheet);
    return ok ? 0 : 1;
}
