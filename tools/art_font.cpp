// The pixel font: 5 x 7 bitmaps drawn with 2 x 2 pixel dots, so every stroke is two pixels
// bold, with a dark one-pixel rim that keeps the light letters readable on the white hover
// box of the buttons as well as on the starfield.

#include "assetgen.hpp"
#include "core/glyphs.hpp"

#include <array>

namespace gen {
namespace font {

namespace {

using Bitmap = std::array<const char *, 7>;

// Cells 0..37 in atlas order: a-z, 0-9, ':', '!'. The accent (cell 38) is drawn separately.
const Bitmap GLYPH_BITMAPS[38] = {
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, // a
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}, // b
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}, // c
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}, // d
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}, // e
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}, // f
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}, // g
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, // h
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}, // i
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}, // j
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}, // k
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}, // l
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}, // m
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}, // n
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // o
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}, // p
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}, // q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}, // r
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."}, // s
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, // t
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // u
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}, // v
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}, // w
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}, // x
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}, // y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}, // z
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}, // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}, // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}, // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}, // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}, // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}, // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}, // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}, // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}, // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}, // 9
    {".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."}, // :
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}, // !
};

constexpr int DOT = 2;  // pixels per bitmap dot
constexpr int LEFT = 3; // first glyph column inside the cell
constexpr int TOP = 1;  // first glyph row inside the cell
constexpr int ROWS = 7 * DOT;

// The accent: a short slanted stroke, low in its cell so that, raised by 14 pixels, it sits
// just above the letter. With its rim it fills cell rows 10 to 13: drawn over a HUD line at
// y 4 its top row is the window's first, and over a hovered button it starts on the white
// box's top row, 4 pixels above the label.
const char *const ACCENT_PIXELS[2] = {"........###.....", ".......###......"};
constexpr int ACCENT_ROWS = 2;
constexpr int ACCENT_TOP = 11;

using Mask = std::array<std::array<bool, CELL>, CELL>;

Mask glyph_mask(int glyph) {
    Mask m{};
    if (glyph == ACCENT) {
        for (int r = 0; r < ACCENT_ROWS; ++r)
            for (int c = 0; c < CELL; ++c)
                m[ACCENT_TOP + r][c] = ACCENT_PIXELS[r][c] == '#';
        return m;
    }
    const Bitmap &b = GLYPH_BITMAPS[glyph];
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (b[r][c] == '#')
                for (int dy = 0; dy < DOT; ++dy)
                    for (int dx = 0; dx < DOT; ++dx)
                        m[TOP + r * DOT + dy][LEFT + c * DOT + dx] = true;
    return m;
}

} // namespace

// The game reads the atlas with these numbers; a drift here would draw the wrong cells.
static_assert(CELL == GLYPH_SIZE, "atlas cell size");
static_assert(ACCENT == ACCENT_GLYPH, "accent cell");
static_assert(ACCENT_RISE == ::ACCENT_RISE, "accent rise");
static_assert(::glyph_of('!') + 1 == ACCENT && ACCENT + 1 == GLYPHS, "atlas cell count");

int glyph_of(char c) {
    return ::glyph_of(c);
}

void draw_glyph(Image &image, int glyph, int x, int y) {
    const Mask m = glyph_mask(glyph);
    const Rgba rim = rgb(14, 10, 34, 0.92);
    for (int r = 0; r < CELL; ++r)
        for (int c = 0; c < CELL; ++c) {
            if (m[r][c]) {
                // Cool white, a touch bluer toward the foot of the letter.
                double t = clamp01((r - TOP) / static_cast<double>(ROWS - 1));
                Rgba fill = mix(rgb(255, 255, 255), rgb(176, 212, 255), t);
                image.blend(x + c, y + r, fill);
                continue;
            }
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    int rr = r + dy, cc = c + dx;
                    near = rr >= 0 && rr < CELL && cc >= 0 && cc < CELL && m[rr][cc];
                }
            if (near)
                image.blend(x + c, y + r, rim);
        }
}

void draw_text(Image &image, const std::string &text, int x, int y) {
    int pen = x;
    for (char ch : text) {
        if (ch == '\'') {
            pen -= CELL;
            draw_glyph(image, ACCENT, pen, y - ACCENT_RISE);
        } else {
            int g = glyph_of(ch);
            if (g >= 0)
                draw_glyph(image, g, pen, y);
        }
        pen += CELL;
    }
}

} // namespace font

namespace {

Image make_atlas() {
    Image atlas(font::CELL * font::GLYPHS, font::CELL);
    for (int g = 0; g < font::GLYPHS; ++g)
        font::draw_glyph(atlas, g, g * font::CELL, 0);
    return atlas;
}

// The invitation left of the typed name, in the same letters, its baseline level with the
// name drawn 10 pixels lower than the image's top, and ending near the name.
Image make_name_label() {
    Image label(362, 30);
    const std::string text = "i'rd be a neved:";
    const int width = static_cast<int>(text.size() - 1) * font::CELL;
    const int left = 362 - width - 2;
    // An underline under the whole prompt that runs on to the label's right end, where the
    // typed name begins, brightening toward it to lead the eye there.
    label.shade([&](double px, double py) -> Rgba {
        double along = clamp01((px - left) / (362.0 - left));
        double band = smoothstep(1.3, 0.7, std::fabs(py - 27.5));
        double fade_in = smoothstep(left - 10.0, left + 2.0, px);
        return {0.62, 0.8, 1.0, (0.45 + 0.4 * along) * band * fade_in};
    });
    font::draw_text(label, text, left, 10);
    return label;
}

} // namespace

std::vector<ImageMaker> font_makers() {
    return {
        {ASSET_FONT_ATLAS, [](const AssetFile &) { return make_atlas(); }},
        {ASSET_NAME_LABEL, [](const AssetFile &) { return make_name_label(); }},
    };
}

} // namespace gen
