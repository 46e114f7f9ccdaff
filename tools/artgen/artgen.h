// artgen.h — the catalogue of pictures, sounds and effect files the game names, and the drawing entry
// of each part of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

namespace artgen {

// One picture: its file name, its size in points (the same at every density) and how to draw it.
struct Picture {
    std::string name;
    double width = 0, height = 0;
    std::function<void(Canvas&)> draw;
};

// A picture directory and the pixels per point of the pictures in it.
struct Density {
    const char* directory;
    double scale;
    // Only pictures that need their own wide-screen variant go into this directory.
    bool wideOnly;
};

// The directories of every screen class, "" first.
const std::vector<Density>& densities();

// The color names in color order, in English (piece files) and in Spanish (highlight frames).
extern const char* const kColorNames[4];
extern const char* const kSpanishColorNames[4];
// Piece body colors in color order.
Rgb colorOf(int color);
// A glossy piece of radius r centred on (cx, cy), as on the piece pictures.
void drawPiece(cairo_t* cr, int color, double cx, double cy, double r);

// Each part of the catalogue appends its pictures.
void addPiecePictures(std::vector<Picture>& out);
void addDicePictures(std::vector<Picture>& out);
void addInterfacePictures(std::vector<Picture>& out);
void addAvatarPictures(std::vector<Picture>& out);
// The particle pictures the effect files name.
void addParticlePictures(std::vector<Picture>& out);
// The board needs the board geometry; false (with the reason on stderr) when a square's centre or a
// piece slot does not fall inside the square drawn for it.
bool addBoardPictures(std::vector<Picture>& out);
// Pictures drawn only for the wide screen class (splash, backgrounds), at the wide design size.
void addWidePictures(std::vector<Picture>& out);

// A map of the board with every square's area filled with a color that encodes its number
// (red = number, green = kBoardMapMarker, blue 0; transparent elsewhere), for the placement tests.
constexpr unsigned kBoardMapMarker = 0xA5;
bool writeBoardMap(const std::string& path, double scale);

// Short synthesised clips ("button.wav" …) into the folder; false when one cannot be written.
bool writeSounds(const std::string& folder);
// Particle descriptors ("explosion2.plist" …) into the folder.
bool writeParticles(const std::string& folder);
// The bitmap font ("quindal-bold.fnt" and its atlas) into one picture directory at its density.
bool writeBitmapFonts(const std::string& folder, double scale);

}  // namespace artgen
