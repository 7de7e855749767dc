#pragma once

// Shared pieces of the asset generator: a seeded random source, a float RGBA canvas with
// anti-aliased shape drawing, value noise, and BMP / PNG / WAV writers. Everything here is
// deterministic so that a rebuild produces the same bytes.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/assets.hpp"

namespace gen {

constexpr double PI = 3.14159265358979323846;

// splitmix64: small, fast, and the same sequence on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

  private:
    uint64_t state_;
};

struct Rgba {
    double r, g, b, a;
};

inline double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
inline double mix(double a, double b, double t) {
    return a + (b - a) * t;
}
inline double smoothstep(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}
inline Rgba mix(const Rgba &a, const Rgba &b, double t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
inline Rgba rgb(int r, int g, int b, double a = 1.0) {
    return {r / 255.0, g / 255.0, b / 255.0, a};
}

// A canvas of premultiplied RGBA in [0, 1]; (0, 0) is the top-left pixel.
class Image {
  public:
    Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
    int w, h;
    std::vector<Rgba> px; // premultiplied

    Rgba &at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const Rgba &at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Composites a straight-alpha colour over pixel (x, y) with extra coverage.
    void blend(int x, int y, const Rgba &c, double coverage = 1.0);
    // Adds light (premultiplied, additive), as glows do.
    void add(int x, int y, double r, double g, double b);
    // Renders a shader over the rectangle with n x n samples per pixel; the shader returns a
    // straight-alpha colour at a point given in pixel units (pixel centres at +0.5).
    void shade(const std::function<Rgba(double, double)> &shader, int samples = 4, int x0 = 0,
               int y0 = 0, int x1 = -1, int y1 = -1);
    // Copies another image over this one at (dx, dy).
    void draw(const Image &src, int dx, int dy);
};

// Signed distances (negative inside).
double sd_circle(double x, double y, double cx, double cy, double r);
double sd_segment(double x, double y, double ax, double ay, double bx, double by);
double sd_polygon(double x, double y, const std::vector<std::pair<double, double>> &points);

// Smooth value noise in [0, 1] on a lattice of the given seed; fbm sums octaves.
double value_noise(double x, double y, uint32_t seed);
double fbm(double x, double y, uint32_t seed, int octaves, double lacunarity = 2.0,
           double gain = 0.5);

// Writes a 32-bit BMP with an alpha mask (or 24-bit when opaque); false on failure.
bool save_bmp(const Image &image, const std::string &path, bool opaque = false);

// Writes an 8-bit RGBA PNG, compressed (tools/deflate.hpp); false on failure.
bool save_png(const Image &image, const std::string &path);
// The image as the PNG holds it: 8-bit straight-alpha RGBA, row by row from the top.
std::vector<uint8_t> rgba_bytes(const Image &image);

// 8-bit unsigned mono PCM at the game's rate; samples in [-1, 1], written with 128 as silence.
constexpr int SAMPLE_RATE = SOUND_SAMPLE_RATE;
bool save_wav_u8(const std::vector<double> &samples, const std::string &path, uint64_t seed);

// How a file of the manifest is made: a picture drawn for its row, or samples with the seed
// of their dither.
struct ImageMaker {
    AssetId id;
    std::function<Image(const AssetFile &file)> make;
};
struct SoundMaker {
    AssetId id;
    std::function<std::vector<double>()> make;
    uint64_t dither_seed;
};
// The makers of each group of art, one for each of its files.
std::vector<ImageMaker> font_makers();
std::vector<ImageMaker> sprite_makers();
std::vector<SoundMaker> sound_makers();
// The ship, nose to the upper right, on a transparent square of `side` pixels.
Image make_ship_icon(int side);

// Pixel font shared by the atlas and the name label.
namespace font {
constexpr int CELL = 16;
constexpr int GLYPHS = 39;
constexpr int ACCENT = 38;
constexpr int ACCENT_RISE = 14;
// Draws glyph cell `glyph` with its top-left at (x, y).
void draw_glyph(Image &image, int glyph, int x, int y);
// Lays out a text with the game's rules: 16-px pen steps, an apostrophe puts the accent over
// the previous cell.
void draw_text(Image &image, const std::string &text, int x, int y);
int glyph_of(char c);
} // namespace font

} // namespace gen
