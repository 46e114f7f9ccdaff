// sounds.cpp — the game's four sound effects, synthesised: a button click, a die rattling on wood, the
// "poof" of a captured piece and the chime of experience points; and a quiet looping tune for the
// background. 16-bit mono WAV files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "artgen.h"

namespace artgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSampleRate = 22050;
// Each effect's peak: two effects and the music sounding at once (a button and the die) still stay
// below full scale, so the mixer never clips.
constexpr double kPeak = 0.4;
// The music's peak, under the effects.
constexpr double kMusicPeak = 0.15;
// The tune: chords of kChordSeconds each, arpeggiated in eighths.
constexpr double kChordSeconds = 2.0;
constexpr int kNotesPerChord = 8;
// A fixed seed: the same clips on every build.
constexpr unsigned kNoiseSeed = 20240611;

using Clip = std::vector<double>;

Clip silence(double seconds) {
    return Clip(static_cast<size_t>(seconds * kSampleRate), 0.0);
}

double envelope(double t, double attack, double decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// A short tick: a falling sine with a little noise on its attack.
void addClick(Clip& clip, double at, double freq, double gain, std::mt19937& rng) {
    std::uniform_real_distribution<double> noise(-1, 1);
    const size_t start = static_cast<size_t>(at * kSampleRate);
    const size_t length = static_cast<size_t>(0.05 * kSampleRate);
    double phase = 0;
    for (size_t i = 0; i < length && start + i < clip.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double f = freq * (1.0 - 0.35 * t / 0.05);
        phase += 2 * kPi * f / kSampleRate;
        const double body = std::sin(phase) * envelope(t, 0.0008, 0.012);
        const double grit = noise(rng) * envelope(t, 0.0002, 0.002) * 0.5;
        clip[start + i] += gain * (body + grit);
    }
}

Clip buttonClip(std::mt19937& rng) {
    Clip clip = silence(0.09);
    addClick(clip, 0.0, 1400, 0.9, rng);
    addClick(clip, 0.018, 900, 0.35, rng);
    return clip;
}

// A die bouncing and rolling: clicks that come closer together and softer, in bright wood tones.
Clip diceClip(std::mt19937& rng) {
    Clip clip = silence(0.65);
    std::uniform_real_distribution<double> pitch(1600, 3200), jitter(0.7, 1.3);
    double t = 0.0, gap = 0.075, gain = 1.0;
    while (t < 0.55) {
        addClick(clip, t, pitch(rng), gain, rng);
        if (gain > 0.5) addClick(clip, t + 0.004, pitch(rng) * 0.6, gain * 0.5, rng);
        t += gap * jitter(rng);
        gap *= 0.9;
        gain *= 0.88;
    }
    return clip;
}

// Filtered noise that opens and closes, over a soft low thump.
Clip poofClip(std::mt19937& rng) {
    Clip clip = silence(0.45);
    std::uniform_real_distribution<double> noise(-1, 1);
    double low = 0, phase = 0;
    for (size_t i = 0; i < clip.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double cutoff = 0.02 + 0.25 * envelope(t, 0.02, 0.08);
        low += cutoff * (noise(rng) - low);
        phase += 2 * kPi * (110 - 60 * t) / kSampleRate;
        clip[i] = 1.6 * low * envelope(t, 0.015, 0.12) + 0.5 * std::sin(phase) * envelope(t, 0.005, 0.07);
    }
    return clip;
}

// Two bright bell notes a fourth apart.
Clip pickupClip() {
    Clip clip = silence(0.4);
    const double notes[2][2] = {{0.0, 987.77}, {0.07, 1318.51}};
    for (const auto& n : notes) {
        const size_t start = static_cast<size_t>(n[0] * kSampleRate);
        for (size_t i = start; i < clip.size(); ++i) {
            const double t = static_cast<double>(i - start) / kSampleRate;
            const double e = envelope(t, 0.003, 0.09);
            clip[i] += 0.5 * e * (std::sin(2 * kPi * n[1] * t) + 0.3 * std::sin(2 * kPi * n[1] * 2.01 * t));
        }
    }
    return clip;
}

// A plucked note: a sine with a little octave, decaying; what rings past the end wraps to the start, so
// the loop has no seam.
void addPluck(Clip& clip, double at, double freq, double gain) {
    const size_t start = static_cast<size_t>(at * kSampleRate);
    const size_t length = static_cast<size_t>(1.2 * kSampleRate);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double e = envelope(t, 0.01, 0.35);
        clip[(start + i) % clip.size()] +=
            gain * e * (std::sin(2 * kPi * freq * t) + 0.25 * std::sin(2 * kPi * freq * 2 * t));
    }
}

// Eight chords (C, Am, F, G, twice with a turn), each arpeggiated, over a soft bass note.
Clip musicClip() {
    const double chords[8][3] = {{261.63, 329.63, 392.00}, {220.00, 261.63, 329.63}, {174.61, 220.00, 261.63},
                                 {196.00, 246.94, 293.66}, {261.63, 329.63, 392.00}, {220.00, 261.63, 329.63},
                                 {174.61, 220.00, 261.63}, {196.00, 246.94, 293.66}};
    const int order[kNotesPerChord] = {0, 1, 2, 1, 0, 1, 2, 1};
    Clip clip = silence(kChordSeconds * 8);
    for (int c = 0; c < 8; ++c) {
        const double at = c * kChordSeconds;
        addPluck(clip, at, chords[c][0] / 2, 0.6);
        for (int n = 0; n < kNotesPerChord; ++n) {
            const double freq = chords[c][order[n]] * (c >= 4 && n >= 4 ? 2 : 1);
            addPluck(clip, at + n * kChordSeconds / kNotesPerChord, freq, 0.35);
        }
    }
    return clip;
}

void put16(std::vector<char>& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::vector<char>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

bool writeWav(const std::string& path, const Clip& clip, double targetPeak = kPeak, bool fadeTail = true) {
    double peak = 1e-9;
    for (double s : clip) peak = std::fmax(peak, std::fabs(s));
    const uint32_t dataBytes = static_cast<uint32_t>(clip.size() * 2);
    std::vector<char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (size_t i = 0; i < clip.size(); ++i) {
        // A few milliseconds of fade at the end so no clip stops on a click.
        const double tail =
            fadeTail ? std::fmin(1.0, static_cast<double>(clip.size() - i) / (0.004 * kSampleRate)) : 1.0;
        const double s = clip[i] / peak * targetPeak * tail;
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
    }
    std::ofstream f(path, std::ios::binary);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (f) return true;
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

bool writeSounds(const std::string& folder) {
    std::mt19937 rng(kNoiseSeed);
    const std::filesystem::path dir(folder);
    bool ok = writeWav((dir / "button.wav").string(), buttonClip(rng));
    ok = writeWav((dir / "dado.wav").string(), diceClip(rng)) && ok;
    ok = writeWav((dir / "poof.wav").string(), poofClip(rng)) && ok;
    ok = writeWav((dir / "pickup.wav").string(), pickupClip()) && ok;
    // A loop: no fade at its end, where it joins its start.
    ok = writeWav((dir / "musica.wav").string(), musicClip(), kMusicPeak, false) && ok;
    return ok;
}

}  // namespace artgen
