// The generated art and sound, measured as the player meets them: every file against its row of
// the manifest, sprite sizes and alpha, every rock size's rims, light and shapes, the explosion
// strip at the game's timing, the font's accent inside the window and the hover box, and the
// sounds' lengths, loudness and spectra, and the peaks of those that sound together.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/assets.hpp"
#include "play/asteroidmanager.hpp"
#include "ui/button.hpp"
#include "ui/fontmanager.hpp"
#include "play/player.hpp"
#include "platform/audiomanager.hpp"
#include "platform/renderingmanager.hpp"
#include "play/scoremanager.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr double PI = 3.14159265358979323846;

std::string asset(AssetId id) {
    return asset_root() + "/" + asset_path(id);
}

// The file's name without its folder and extension, for naming a test case.
std::string case_name(AssetId id) {
    std::string name = asset_path(id);
    name = name.substr(name.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The file as SDL decodes it, converted to ARGB8888 so pixels can be read uniformly.
Surface load_argb(AssetId id, bool *had_alpha = nullptr) {
    Surface raw(SDL_LoadBMP(asset(id).c_str()));
    if (!raw)
        return nullptr;
    if (had_alpha != nullptr)
        *had_alpha = raw->format->Amask != 0;
    return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

uint32_t argb_at(SDL_Surface *s, int x, int y) {
    const auto *row = static_cast<const uint8_t *>(s->pixels) + y * s->pitch;
    return reinterpret_cast<const uint32_t *>(row)[x];
}
int alpha_at(SDL_Surface *s, int x, int y) {
    return argb_at(s, x, y) >> 24;
}
// Perceived brightness 0..255 of the colour, alpha ignored.
double luma(uint32_t argb) {
    return 0.299 * ((argb >> 16) & 0xFF) + 0.587 * ((argb >> 8) & 0xFF) + 0.114 * (argb & 0xFF);
}

// Pixels of the rectangle with alpha at least `min_alpha`.
int count_alpha(SDL_Surface *s, const SDL_Rect &r, int min_alpha) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            n += alpha_at(s, x, y) >= min_alpha ? 1 : 0;
    return n;
}

struct Point {
    double x, y;
};
double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Centroid of the rectangle's pixels, each weighted by weight(argb); {nan, nan} when all are 0.
template <typename Weight> Point centroid(SDL_Surface *s, const SDL_Rect &r, Weight weight) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            double w = weight(argb_at(s, x, y));
            sum += w;
            sx += w * (x - r.x + 0.5);
            sy += w * (y - r.y + 0.5);
        }
    return {sx / sum, sy / sum};
}

// Mean brightness of the background's window-sized part, as the player sees it behind rocks.
double background_brightness() {
    Surface bg = load_argb(ASSET_BACKGROUND);
    if (!bg)
        return NAN;
    double sum = 0;
    for (int y = 0; y < WINDOW_HEIGHT; ++y)
        for (int x = 0; x < WINDOW_WIDTH; ++x)
            sum += luma(argb_at(bg.get(), x, y));
    return sum / (WINDOW_WIDTH * WINDOW_HEIGHT);
}

// ---------------------------------------------------------------- the manifest

// The ids of the manifest's rows of one kind or another.
std::vector<AssetId> rows_where(bool (*wanted)(const AssetFile &)) {
    std::vector<AssetId> ids;
    for (const AssetFile &file : ASSET_FILES)
        if (wanted(file))
            ids.push_back(file.id);
    return ids;
}
bool is_image(const AssetFile &file) {
    return file.kind == ASSET_IMAGE;
}
bool is_sound(const AssetFile &file) {
    return file.kind != ASSET_IMAGE;
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each row a file of its own in the game's folders, of the type its kind is loaded as, with
// a shape a file can have.
TEST(Manifest, EveryRowIsAFileOfItsOwnUnderAssetsOfItsKindsType) {
    std::set<std::string> paths;
    for (const AssetFile &file : ASSET_FILES) {
        const std::string path = file.path;
        SCOPED_TRACE(path);
        EXPECT_TRUE(paths.insert(path).second) << "two rows name the file";
        EXPECT_EQ(path.rfind("assets/", 0), 0u);
        if (is_image(file)) {
            EXPECT_TRUE(ends_with(path, ".bmp"));
            EXPECT_GT(file.frames, 0);
            EXPECT_GT(file.height, 0);
            EXPECT_GT(file.width, 0);
        } else {
            EXPECT_TRUE(ends_with(path, ".wav"));
            EXPECT_GT(file.min_seconds, 0);
            EXPECT_LE(file.min_seconds, file.max_seconds);
        }
    }
}

class ManifestImage : public testing::TestWithParam<AssetId> {};

TEST_P(ManifestImage, DecodesAtItsRowsSizeOpaqueOrSeeThroughAsItsRowSays) {
    const AssetFile &file = asset_file(GetParam());
    bool had_alpha = false;
    Surface s = load_argb(file.id, &had_alpha);
    ASSERT_TRUE(s) << file.path << ": " << SDL_GetError();
    EXPECT_EQ(s->w, file.width) << file.path;
    EXPECT_EQ(s->h, file.height) << file.path;
    EXPECT_EQ(had_alpha, !file.opaque) << file.path;
}

INSTANTIATE_TEST_SUITE_P(Assets, ManifestImage, testing::ValuesIn(rows_where(is_image)),
                         [](const testing::TestParamInfo<AssetId> &info) {
                             return case_name(info.param);
                         });

// ---------------------------------------------------------------- sprites

struct SpriteCase {
    AssetId file;
    int draw_w, draw_h; // the size at which the game draws it
    double min_solid;   // least share of the area that is (nearly) opaque
};
void PrintTo(const SpriteCase &c, std::ostream *os) {
    *os << asset_path(c.file);
}

std::vector<SpriteCase> sprites() {
    std::vector<SpriteCase> cases = {
        {ASSET_SHIP, 64, 32, 0.3},         {ASSET_BULLET, 16, 8, 0.15},
        {ASSET_TITLE, 256, 37, 0.2},       {ASSET_MENU_ICON, 200, 200, 0.5},
        {ASSET_NAME_LABEL, 362, 30, 0.04},
    };
    // Every rock size, at the size the game draws it.
    for (const RockKind &kind : ROCK_KINDS)
        cases.push_back({kind.sprite, kind.width, kind.height, 0.5});
    return cases;
}

class Sprite : public testing::TestWithParam<SpriteCase> {};

TEST_P(Sprite, KeepsTheDrawnProportionsAndHasAlphaWithClearCorners) {
    const SpriteCase &c = GetParam();
    bool had_alpha = false;
    Surface s = load_argb(c.file, &had_alpha);
    const char *file = asset_path(c.file);
    ASSERT_TRUE(s) << file << ": " << SDL_GetError();
    EXPECT_TRUE(had_alpha) << file << " decodes without an alpha channel";
    EXPECT_GE(s->w, c.draw_w / 2);
    // Stretching to the drawn rectangle must not visibly squash the picture.
    double file_ratio = static_cast<double>(s->w) / s->h;
    double drawn_ratio = static_cast<double>(c.draw_w) / c.draw_h;
    EXPECT_NEAR(file_ratio / drawn_ratio, 1.0, 0.03) << s->w << "x" << s->h;
    for (auto [x, y] : {std::pair{0, 0}, {s->w - 1, 0}, {0, s->h - 1}, {s->w - 1, s->h - 1}})
        EXPECT_EQ(alpha_at(s.get(), x, y), 0) << file << " corner " << x << "," << y;
    // Something solid is drawn, not just a faint haze.
    EXPECT_GT(count_alpha(s.get(), {0, 0, s->w, s->h}, 250), c.min_solid * s->w * s->h) << file;
}

TEST_P(Sprite, DrawsBlendedThroughTheGameLoader) {
    const SpriteCase &c = GetParam();
    HeadlessRenderer target(400, 220);
    SDL_Texture *texture = load_sprite(target.context(), asset(c.file).c_str());
    ASSERT_NE(texture, nullptr) << SDL_GetError();
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(texture, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND) << asset_path(c.file);
    // Over a green field the corners must stay green and the sprite must cover something.
    const uint32_t green = 0xFF10C020;
    target.clear(0x10, 0xC0, 0x20);
    SDL_Rect dst = {10, 10, c.draw_w, c.draw_h};
    SDL_RenderCopy(target.renderer(), texture, nullptr, &dst);
    EXPECT_EQ(target.pixel(dst.x, dst.y), green);
    EXPECT_EQ(target.pixel(dst.x + dst.w - 1, dst.y + dst.h - 1), green);
    EXPECT_GT(target.count_not(dst, green), c.min_solid * dst.w * dst.h);
    SDL_DestroyTexture(texture);
}

INSTANTIATE_TEST_SUITE_P(Assets, Sprite, testing::ValuesIn(sprites()),
                         [](const testing::TestParamInfo<SpriteCase> &info) {
                             return case_name(info.param.file);
                         });

// Colours of every pixel of the target's rectangle.
std::set<uint32_t> colours_in(HeadlessRenderer &target, const SDL_Rect &r) {
    std::set<uint32_t> seen;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            seen.insert(target.pixel(x, y));
    return seen;
}

// Pixels of the rectangle whose colour is not in `known`, give or take the few steps by which
// SDL's scaled and unscaled blending round differently.
int count_unknown(HeadlessRenderer &target, const SDL_Rect &r, const std::set<uint32_t> &known) {
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((b >> shift) & 0xFF)) > 3)
                return false;
        return true;
    };
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            uint32_t p = target.pixel(x, y);
            if (known.count(p) == 0 &&
                std::none_of(known.begin(), known.end(), [&](uint32_t k) { return near(p, k); }))
                ++n;
        }
    return n;
}

// Nearest-pixel sampling can only repeat the sprite's own colours, so a turned edge
// stair-steps; filtered sampling mixes neighbours into colours the sprite never had.
TEST(SpriteSampling, ATurnedShipMixesNeighbouringPixelsAlongItsEdges) {
    HeadlessRenderer target(200, 200);
    SDL_Texture *ship = load_sprite(target.context(), asset(ASSET_SHIP).c_str());
    ASSERT_NE(ship, nullptr) << SDL_GetError();
    const SDL_Rect area = {0, 0, 200, 200};
    SDL_Rect upright = {60, 80, 64, 32};
    SDL_RenderCopy(target.renderer(), ship, nullptr, &upright);
    const std::set<uint32_t> own = colours_in(target, area);
    target.clear();
    SDL_RenderCopyEx(target.renderer(), ship, nullptr, &upright, 33.0, nullptr, SDL_FLIP_NONE);
    const int drawn = target.count_not(area, 0xFF000000);
    ASSERT_GT(drawn, 600);
    EXPECT_GT(count_unknown(target, area, own), drawn / 10)
        << "the turned ship repeats the sprite's own pixels: nearest-pixel sampling";
    SDL_DestroyTexture(ship);
}

TEST(SpriteSampling, ThePixelFontStaysCrispWhenScaled) {
    HeadlessRenderer target(700, 40);
    SDL_Texture *atlas = nullptr;
    load_font_manager(&atlas, target.context(), asset(ASSET_FONT_ATLAS).c_str());
    ASSERT_NE(atlas, nullptr) << SDL_GetError();
    int w = 0, h = 0;
    SDL_QueryTexture(atlas, nullptr, nullptr, &w, &h);
    SDL_Rect plain = {0, 0, w, h};
    SDL_RenderCopy(target.renderer(), atlas, nullptr, &plain);
    const std::set<uint32_t> own = colours_in(target, {0, 0, target.width(), target.height()});
    target.clear();
    SDL_Rect doubled = {0, 0, 2 * std::min(w, 340), 2 * h};
    SDL_Rect source = {0, 0, std::min(w, 340), h};
    SDL_RenderCopy(target.renderer(), atlas, &source, &doubled);
    EXPECT_EQ(count_unknown(target, doubled, own), 0) << "scaled letters are blurred";
    SDL_DestroyTexture(atlas);
}

// ---------------------------------------------------------------- background

TEST(Background, CoversTheWindowOpaqueWithDarkSkyAndStars) {
    Surface s = load_argb(ASSET_BACKGROUND);
    ASSERT_TRUE(s) << SDL_GetError();
    ASSERT_GE(s->w, WINDOW_WIDTH);
    ASSERT_GE(s->h, WINDOW_HEIGHT);
    int bright = 0;
    double luminance = 0;
    for (int y = 0; y < WINDOW_HEIGHT; ++y)
        for (int x = 0; x < WINDOW_WIDTH; ++x) {
            uint32_t p = argb_at(s.get(), x, y);
            ASSERT_EQ(p >> 24, 0xFFu) << "see-through background at " << x << "," << y;
            int l = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            luminance += l;
            bright += l > 160 ? 1 : 0;
        }
    // Dark enough for the light text, yet with stars in it.
    EXPECT_LT(luminance / (WINDOW_WIDTH * WINDOW_HEIGHT), 40.0);
    EXPECT_GT(bright, 100);
}

// ---------------------------------------------------------------- rocks

// Every rock size's sprite, and the menu's rock.
std::vector<AssetId> rock_images() {
    std::vector<AssetId> rocks;
    for (const RockKind &kind : ROCK_KINDS)
        rocks.push_back(kind.sprite);
    rocks.push_back(ASSET_MENU_ICON);
    return rocks;
}

// The outline ring: pixels at least half opaque with a neighbour (or the sprite's edge) that is
// less than half opaque. Each is measured as seen over the background's mean brightness.
std::vector<double> outline_brightness(SDL_Surface *s, double background) {
    auto solid = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < s->w && y < s->h && alpha_at(s, x, y) >= 128;
    };
    std::vector<double> ring;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            if (!solid(x, y) ||
                (solid(x - 1, y) && solid(x + 1, y) && solid(x, y - 1) && solid(x, y + 1)))
                continue;
            uint32_t p = argb_at(s, x, y);
            double a = (p >> 24) / 255.0;
            ring.push_back(a * luma(p) + (1 - a) * background);
        }
    return ring;
}

TEST(Rocks, EveryOutlineStaysVisibleOverTheBackground) {
    const double background = background_brightness();
    ASSERT_GT(background, 0.0);
    for (AssetId rock : rock_images()) {
        const char *file = asset_path(rock);
        Surface s = load_argb(rock);
        ASSERT_TRUE(s) << file;
        std::vector<double> ring = outline_brightness(s.get(), background);
        ASSERT_GT(ring.size(), 20u) << file;
        std::sort(ring.begin(), ring.end());
        const size_t tenth = std::max<size_t>(1, ring.size() / 10);
        double darkest = std::accumulate(ring.begin(), ring.begin() + tenth, 0.0) / tenth;
        EXPECT_GE(darkest, 6.0 * background)
            << file << ": darkest tenth of the rim " << darkest << ", background " << background;
    }
}

// Each rock size drawn as play draws it (render_asteroid, turned, over the background), its rim
// measured on screen: the darkest tenth of the outline's pixels against the sky's mean. Where
// the rock covers is found by drawing it once more over a flat field no rock pixel has.
double rim_contrast_on_screen(const RockKind &kind) {
    const int side = 200;
    HeadlessRenderer target(side, side);
    SDL_Texture *rock_texture = load_sprite(target.context(), asset(kind.sprite).c_str());
    SDL_Texture *sky = load_sprite(target.context(), asset(ASSET_BACKGROUND).c_str());
    if (rock_texture == nullptr || sky == nullptr)
        return NAN;
    const double background = background_brightness();
    std::vector<double> rim;
    for (double angle : {0.0, 23.0, 47.0, 71.0, 113.0}) {
        Asteroid rock{rock_texture, {0, 0}, {70.4, 70.7}, kind.size, false, angle, 0.0, nullptr};
        // How much of each pixel the rock covers, from its draws over two flat fields.
        std::vector<double> green(side * side), coverage(side * side);
        target.clear(0, 255, 0);
        render_asteroid(&rock, target.context());
        for (int i = 0; i < side * side; ++i)
            green[i] = (target.pixel(i % side, i / side) >> 8) & 0xFF;
        target.clear(255, 0, 255);
        render_asteroid(&rock, target.context());
        for (int i = 0; i < side * side; ++i)
            coverage[i] = 1 - (green[i] - ((target.pixel(i % side, i / side) >> 8) & 0xFF)) / 255;
        SDL_Rect from = {300, 200, side, side};
        SDL_RenderCopy(target.renderer(), sky, &from, nullptr);
        render_asteroid(&rock, target.context());
        auto solid = [&](int x, int y) { return coverage[y * side + x] >= 0.5; };
        for (int y = 1; y + 1 < side; ++y)
            for (int x = 1; x + 1 < side; ++x)
                if (solid(x, y) &&
                    !(solid(x - 1, y) && solid(x + 1, y) && solid(x, y - 1) && solid(x, y + 1)))
                    rim.push_back(luma(target.pixel(x, y)));
    }
    std::sort(rim.begin(), rim.end());
    const size_t tenth = std::max<size_t>(1, rim.size() / 10);
    return std::accumulate(rim.begin(), rim.begin() + tenth, 0.0) / tenth / background;
}

// A smaller rock is as easy to see against the sky as the large one, turned as in play.
TEST(Rocks, EverySizeOutlinesItselfOnScreenAsClearlyAsTheLargeRock) {
    const double large = rim_contrast_on_screen(*rock_kind(ASTEROID_LARGE));
    ASSERT_GE(large, 6.0) << "the large rock's rim";
    for (const RockKind &kind : ROCK_KINDS) {
        const double contrast = rim_contrast_on_screen(kind);
        std::printf("%s: darkest tenth of the rim on screen %.1f x the sky\n",
                    asset_path(kind.sprite), contrast);
        EXPECT_GE(contrast, 0.9 * large) << asset_path(kind.sprite);
    }
}

// The outline of a sprite as points round its centre, a ray a degree, where its alpha falls
// through half (read between pixels, so a small sprite's outline is not a staircase).
std::vector<Point> outline_points(SDL_Surface *s) {
    auto alpha = [&](double x, double y) {
        x -= 0.5;
        y -= 0.5;
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        double fx = x - x0, fy = y - y0;
        auto a = [&](int px, int py) {
            return px < 0 || py < 0 || px >= s->w || py >= s->h ? 0.0 : alpha_at(s, px, py);
        };
        return (a(x0, y0) * (1 - fx) + a(x0 + 1, y0) * fx) * (1 - fy) +
               (a(x0, y0 + 1) * (1 - fx) + a(x0 + 1, y0 + 1) * fx) * fy;
    };
    const Point c = {s->w / 2.0, s->h / 2.0};
    std::vector<Point> points;
    for (int i = 0; i < 360; ++i) {
        double t = i * PI / 180, r = std::max(s->w, s->h);
        while (r > 0 && alpha(c.x + r * std::cos(t), c.y + r * std::sin(t)) < 128)
            r -= 0.01;
        points.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    return points;
}

// The longest stretch of the outline, in degrees round the centre, that stays within a
// fiftieth of the rock's radius of the straight line between its ends. A circle keeps so close
// to a chord for 23 degrees; a cut face, straight, for all its length.
int longest_straight_stretch(const std::vector<Point> &outline) {
    const int n = static_cast<int>(outline.size());
    Point centre{0, 0};
    for (Point p : outline)
        centre = {centre.x + p.x / n, centre.y + p.y / n};
    double radius = 0;
    for (Point p : outline)
        radius += distance(p, centre) / n;
    const double tolerance = radius / 50;
    auto straight = [&](int start, int length) {
        Point a = outline[start], b = outline[(start + length) % n];
        double chord = distance(a, b);
        for (int k = 1; k < length; ++k) {
            Point p = outline[(start + k) % n];
            double off = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / chord;
            if (std::fabs(off) > tolerance)
                return false;
        }
        return true;
    };
    int longest = 0;
    for (int start = 0; start < n; ++start)
        while (longest < n / 2 && straight(start, longest + 1))
            ++longest;
    return longest;
}

// Rocks are rounded all round: a cut face, a long straight edge, reads as a broken block. (The
// rocks' bumps leave stretches of 25 to 45 degrees; the six-sided chunks the smaller sizes once
// were had faces of 56 and 60.)
TEST(Rocks, NoOutlineRunsStraight) {
    for (AssetId rock : rock_images()) {
        Surface s = load_argb(rock);
        ASSERT_TRUE(s) << asset_path(rock);
        const int stretch = longest_straight_stretch(outline_points(s.get()));
        std::printf("%s: longest straight stretch %d degrees\n", asset_path(rock), stretch);
        EXPECT_LE(stretch, 50) << asset_path(rock) << " has a straight edge";
    }
}

// A light from one side bakes a bright side into the sprite, which then swings round as the rock
// turns; lit from the viewer, the brightness is centred on the rock's own middle.
TEST(Rocks, LightComesFromTheViewerSoNoSideIsBrighter) {
    for (AssetId rock : rock_images()) {
        const char *file = asset_path(rock);
        Surface s = load_argb(rock);
        ASSERT_TRUE(s) << file;
        const SDL_Rect all = {0, 0, s->w, s->h};
        Point shape =
            centroid(s.get(), all, [](uint32_t p) { return (p >> 24) >= 250 ? 1.0 : 0.0; });
        Point light =
            centroid(s.get(), all, [](uint32_t p) { return (p >> 24) >= 250 ? luma(p) : 0.0; });
        const double radius = std::sqrt(count_alpha(s.get(), all, 250) / PI);
        EXPECT_LT(distance(shape, light), 0.05 * radius)
            << file << ": the light's centre is " << distance(shape, light) << " px off";
    }
}

// A rock in polar form about its centre: the outline radius per degree, divided by its mean,
// and the brightness on rings at fractions of that radius, as z-scores about each ring's own
// mean: every rock is lit alike from the middle out, and only what lies round the rings (its
// craters and bumps) tells one rock from another.
struct PolarRock {
    static constexpr int ANGLES = 360;
    static constexpr int RINGS = 8;
    std::vector<double> outline;              // [ANGLES]
    std::vector<std::vector<double>> shading; // [RINGS][ANGLES]
};

PolarRock polar(SDL_Surface *s) {
    const SDL_Rect all = {0, 0, s->w, s->h};
    Point c = centroid(s, all, [](uint32_t p) { return (p >> 24) >= 128 ? 1.0 : 0.0; });
    // Rays in the sprite's own proportions, so a copy stretched to another size reads alike.
    const double sx = s->w / 2.0, sy = s->h / 2.0;
    auto at = [&](double t, double r) {
        return Point{c.x + r * sx * std::cos(t), c.y + r * sy * std::sin(t)};
    };
    auto inside = [&](Point p) {
        int ix = static_cast<int>(std::floor(p.x)), iy = static_cast<int>(std::floor(p.y));
        return ix >= 0 && iy >= 0 && ix < s->w && iy < s->h && alpha_at(s, ix, iy) >= 128;
    };
    PolarRock rock;
    rock.outline.resize(PolarRock::ANGLES);
    for (int i = 0; i < PolarRock::ANGLES; ++i) {
        double t = i * PI / 180, r = 0;
        while (inside(at(t, r + 0.005)))
            r += 0.005;
        rock.outline[i] = r;
    }
    double mean =
        std::accumulate(rock.outline.begin(), rock.outline.end(), 0.0) / PolarRock::ANGLES;
    rock.shading.assign(PolarRock::RINGS, std::vector<double>(PolarRock::ANGLES));
    double var = 0;
    for (int k = 0; k < PolarRock::RINGS; ++k) {
        std::vector<double> &ring = rock.shading[k];
        for (int i = 0; i < PolarRock::ANGLES; ++i) {
            double t = i * PI / 180;
            Point p = at(t, (k + 0.5) / PolarRock::RINGS * rock.outline[i]);
            int x = std::clamp(static_cast<int>(p.x), 0, s->w - 1);
            int y = std::clamp(static_cast<int>(p.y), 0, s->h - 1);
            ring[i] = luma(argb_at(s, x, y));
        }
        double ring_mean = std::accumulate(ring.begin(), ring.end(), 0.0) / PolarRock::ANGLES;
        for (double &v : ring) {
            v -= ring_mean;
            var += v * v;
        }
    }
    for (double &r : rock.outline)
        r /= mean;
    double sd = std::sqrt(var / (PolarRock::RINGS * PolarRock::ANGLES)) + 1e-9;
    for (auto &ring : rock.shading)
        for (double &v : ring)
            v /= sd;
    return rock;
}

struct Likeness {
    double outline_rms;   // least RMS difference of the outlines, 0 for the same outline
    double shading_match; // best correlation of the shading, 1 for the same picture
};

// The closest the second rock comes to the first when turned by any whole degree or mirrored.
Likeness likeness(const PolarRock &a, const PolarRock &b) {
    Likeness best{1e9, -1};
    const int n = PolarRock::ANGLES;
    for (int mirror = 0; mirror < 2; ++mirror)
        for (int shift = 0; shift < n; ++shift) {
            auto at = [&](int i) { return ((mirror ? n - i : i) + shift) % n; };
            double d = 0, corr = 0;
            for (int i = 0; i < n; ++i) {
                double diff = a.outline[i] - b.outline[at(i)];
                d += diff * diff;
                for (int k = 0; k < PolarRock::RINGS; ++k)
                    corr += a.shading[k][i] * b.shading[k][at(i)];
            }
            best.outline_rms = std::min(best.outline_rms, std::sqrt(d / n));
            best.shading_match = std::max(best.shading_match, corr / (n * PolarRock::RINGS));
        }
    return best;
}

// The large rock shrunk to `size`'s drawn size: what a lazy smaller rock would be.
Surface shrunk_large_rock(SDL_Surface *large, const RockKind &size) {
    Surface shrunk(
        SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_SetSurfaceBlendMode(large, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(large, nullptr, shrunk.get(), nullptr);
    return shrunk;
}

// All three sizes are one kind of rock, but each is a rock of its own, not another size's
// picture scaled: any two sizes are further apart than the large rock is from itself shrunk
// to a smaller size (which only loses detail).
TEST(Rocks, NoRockSizeIsACopyOfAnother) {
    Surface large = load_argb(ASSET_LARGE_ROCK);
    ASSERT_TRUE(large);
    const PolarRock a = polar(large.get());
    // The measure itself: a rock is a perfect copy of itself, and the large rock shrunk to each
    // smaller size is still a near copy.
    Likeness self = likeness(a, a);
    ASSERT_LT(self.outline_rms, 1e-9);
    ASSERT_GT(self.shading_match, 0.999);
    Likeness loosest_copy = self;
    for (const RockKind &size : ROCK_KINDS) {
        if (size.sprite == ASSET_LARGE_ROCK)
            continue;
        Likeness copy = likeness(a, polar(shrunk_large_rock(large.get(), size).get()));
        ASSERT_LT(copy.outline_rms, 0.04) << asset_path(size.sprite);
        ASSERT_GT(copy.shading_match, 0.55) << asset_path(size.sprite);
        loosest_copy.outline_rms = std::max(loosest_copy.outline_rms, copy.outline_rms);
        loosest_copy.shading_match = std::min(loosest_copy.shading_match, copy.shading_match);
    }
    for (size_t i = 0; i < std::size(ROCK_KINDS); ++i)
        for (size_t j = i + 1; j < std::size(ROCK_KINDS); ++j) {
            SCOPED_TRACE(std::string(asset_path(ROCK_KINDS[i].sprite)) + " and " +
                         asset_path(ROCK_KINDS[j].sprite));
            Surface first = load_argb(ROCK_KINDS[i].sprite);
            Surface second = load_argb(ROCK_KINDS[j].sprite);
            ASSERT_TRUE(first && second);
            Likeness pair = likeness(polar(first.get()), polar(second.get()));
            EXPECT_GT(pair.outline_rms, 1.25 * loosest_copy.outline_rms) << "outlines alike";
            EXPECT_LT(pair.shading_match, 0.6 * loosest_copy.shading_match) << "craters alike";
        }
}

// ---------------------------------------------------------------- font

class FontAtlas : public testing::Test {
  protected:
    void SetUp() override {
        atlas_ = load_argb(ASSET_FONT_ATLAS, &had_alpha_);
        ASSERT_TRUE(atlas_) << SDL_GetError();
    }
    SDL_Rect cell(int i) const { return {i * GLYPH_SIZE, 0, GLYPH_SIZE, GLYPH_SIZE}; }
    // Topmost and bottom-most rows of a cell holding visible pixels (-1 when empty).
    std::pair<int, int> rows(int i) const {
        int top = -1, bottom = -1;
        for (int y = 0; y < GLYPH_SIZE; ++y)
            if (count_alpha(atlas_.get(), {i * GLYPH_SIZE, y, GLYPH_SIZE, 1}, 1) > 0) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        return {top, bottom};
    }
    Surface atlas_;
    bool had_alpha_ = false;
};

TEST_F(FontAtlas, IsOneRowOfDistinctNonEmptyCells) {
    EXPECT_TRUE(had_alpha_);
    EXPECT_GE(atlas_->w, (ACCENT_GLYPH + 1) * GLYPH_SIZE);
    EXPECT_EQ(atlas_->h, GLYPH_SIZE);
    std::set<std::vector<uint32_t>> seen;
    for (int i = 0; i <= ACCENT_GLYPH; ++i) {
        SDL_Rect r = cell(i);
        EXPECT_GT(count_alpha(atlas_.get(), r, 250), 4) << "cell " << i << " is empty";
        // Transparent around the glyph: neighbours must not bleed into each other.
        EXPECT_EQ(alpha_at(atlas_.get(), r.x, 0), 0) << "cell " << i;
        EXPECT_EQ(alpha_at(atlas_.get(), r.x + 15, 15), 0) << "cell " << i;
        std::vector<uint32_t> pixels;
        for (int y = 0; y < GLYPH_SIZE; ++y)
            for (int x = r.x; x < r.x + GLYPH_SIZE; ++x)
                pixels.push_back(argb_at(atlas_.get(), x, y));
        EXPECT_TRUE(seen.insert(pixels).second) << "cell " << i << " repeats an earlier one";
    }
}

TEST_F(FontAtlas, AccentLandsAboveTheVowelsWithoutTouchingThem) {
    auto [accent_top, accent_bottom] = rows(ACCENT_GLYPH);
    ASSERT_GE(accent_top, 0);
    // The accent is small: a mark, not a letter.
    EXPECT_LE(accent_bottom - accent_top, 6);
    for (char vowel : {'a', 'e', 'i', 'o', 'u'}) {
        auto [letter_top, letter_bottom] = rows(vowel - 'a');
        // Raised by the draw, the accent's lowest row must stay above the letter...
        EXPECT_LT(accent_bottom - ACCENT_RISE, letter_top) << vowel;
        // ...and close enough to read as belonging to it.
        EXPECT_GE(accent_bottom - ACCENT_RISE, letter_top - 5) << vowel;
    }
}

TEST_F(FontAtlas, LettersShareOneBaselineAndCapHeight) {
    auto [ref_top, ref_bottom] = rows(0);
    for (int i = 0; i < 36; ++i) {
        auto [top, bottom] = rows(i);
        EXPECT_EQ(top, ref_top) << "cell " << i;
        EXPECT_EQ(bottom, ref_bottom) << "cell " << i;
    }
}

// An accented text drawn by the game's own code with the real atlas.
class AccentOnScreen : public testing::Test {
  protected:
    void SetUp() override {
        load_font_manager(&atlas, target.context(), asset(ASSET_FONT_ATLAS).c_str());
        ASSERT_NE(atlas, nullptr) << SDL_GetError();
    }
    FontSurface *text(Vec2 at, const char *s) {
        auto *surface = static_cast<FontSurface *>(std::malloc(sizeof(FontSurface) + 40));
        surface->position = at;
        std::strncpy(surface->text, s, 39);
        surface->text[39] = '\0';
        texts.emplace_back(surface, std::free);
        return surface;
    }
    int drawn(const SDL_Rect &area, uint32_t background) {
        return target.count_not(area, background);
    }
    HeadlessRenderer target{400, 120};
    SDL_Texture *atlas = nullptr;
    std::vector<std::unique_ptr<FontSurface, void (*)(void *)>> texts;
};

// The HUD line is drawn at y 4: the accent, raised 14 pixels over its letter, must not lose a
// row to the window's top edge. Drawn lower, nothing is cut; both must show the same pixels.
TEST_F(AccentOnScreen, TheHudAccentLosesNoRowToTheWindowTop) {
    const SDL_Rect everything = {0, 0, target.width(), target.height()};
    draw_letters(target.context(), &atlas, text({4, 4}, "e'"));
    const int at_top = drawn(everything, 0xFF000000);
    target.clear();
    draw_letters(target.context(), &atlas, text({4, 60}, "e'"));
    const int lower = drawn(everything, 0xFF000000);
    ASSERT_GT(lower, 20);
    EXPECT_EQ(at_top, lower) << "accent cut by the window's top edge";
}

// A hovered button's white box reaches 4 pixels above its label; the accent must stay in it.
TEST_F(AccentOnScreen, AHoveredButtonKeepsItsAccentInsideTheWhiteBox) {
    const uint32_t sky = 0xFF102030;
    target.clear(0x10, 0x20, 0x30);
    Button button{};
    button.position = {40, 50};
    button.size = {320, 16};
    button.type = BUTTON_LABEL;
    button.hovered = true;
    button.label = text({40, 50}, "nehe'zseg: mente's");
    draw_button(&button, target.context(), &atlas);
    // Everything above and beside the box is still the sky.
    const int box_top = 50 - 4;
    EXPECT_EQ(drawn({0, 0, target.width(), box_top}, sky), 0) << "accent above the white box";
    EXPECT_GT(drawn({40, box_top, 320, 24}, 0xFFFFFFFF), 20) << "no text in the box";
}

// ---------------------------------------------------------------- bullet, name label

// The glow must fall to nothing before the sprite's edge, or a faint box shows around it.
TEST(Bullet, GlowFadesOutInsideTheSprite) {
    Surface s = load_argb(ASSET_BULLET);
    ASSERT_TRUE(s) << SDL_GetError();
    int edge = 0, next_ring = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            int from_edge = std::min(std::min(x, s->w - 1 - x), std::min(y, s->h - 1 - y));
            if (from_edge == 0)
                edge = std::max(edge, alpha_at(s.get(), x, y));
            else if (from_edge == 1)
                next_ring = std::max(next_ring, alpha_at(s.get(), x, y));
        }
    EXPECT_EQ(edge, 0) << "glow cut by the sprite's border";
    EXPECT_LE(next_ring, 40) << "glow ends in a step one pixel inside the border";
    // The bolt itself is still there, bright and opaque.
    EXPECT_GT(count_alpha(s.get(), {0, 0, s->w, s->h}, 250), 12);
}

// The death screen draws the label at x 32..394 and the typed name from x 400: the underline
// runs from under the first letter of the prompt to the label's right end, next to the name.
TEST(NameLabel, UnderlineRunsFromThePromptToTheNameField) {
    Surface s = load_argb(ASSET_NAME_LABEL);
    ASSERT_TRUE(s) << SDL_GetError();
    ASSERT_EQ(s->w, 362);
    // The prompt's letters are opaque; the underline is the lowest row with a long light run.
    int first_letter = s->w;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (alpha_at(s.get(), x, y) >= 250)
                first_letter = std::min(first_letter, x);
    ASSERT_LT(first_letter, s->w / 2);
    int underline = -1;
    for (int y = s->h - 1; y >= 0 && underline < 0; --y)
        if (count_alpha(s.get(), {first_letter, y, s->w - 2 - first_letter, 1}, 60) ==
            s->w - 2 - first_letter)
            underline = y;
    ASSERT_GE(underline, 0) << "no row is lit from the prompt to the right end";
    EXPECT_GT(underline, 20) << "the line runs under the letters, not through them";
}

// ---------------------------------------------------------------- explosion

class ExplosionStrip : public testing::Test {
  protected:
    void SetUp() override {
        strip = load_argb(ASSET_EXPLOSION);
        ASSERT_TRUE(strip) << SDL_GetError();
        ASSERT_EQ(strip->h, 64);
        ASSERT_EQ(strip->w % 64, 0);
        frames = strip->w / 64;
    }
    SDL_Rect frame(int f) const { return {f * 64, 0, 64, 64}; }
    Surface strip;
    int frames = 0;
};

TEST_F(ExplosionStrip, IsARowOfFramesThatStartBrightAndFadeOut) {
    ASSERT_GE(frames, 5);
    std::vector<int> solid;
    for (int f = 0; f < frames; ++f) {
        SDL_Rect r = frame(f);
        for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 0}, {0, 32}})
            EXPECT_EQ(alpha_at(strip.get(), r.x + x, y), 0)
                << "frame " << f << " edge " << x << "," << y;
        solid.push_back(count_alpha(strip.get(), r, 128));
    }
    // Frame 1 is on screen longest: a big fireball. It may still swell in frame 2, then the
    // cloud thins out until the last frames are nearly gone.
    EXPECT_GT(solid[1], 64 * 64 / 5);
    EXPECT_LT(solid[frames - 1], solid[1] / 10);
    for (int f = 3; f < frames; ++f)
        EXPECT_LE(solid[f], solid[f - 1] * 11 / 10 + 20) << "frame " << f << " grows denser";
}

// The game shows frame trunc(1 / timer) of a timer that starts at 1 and loses 20 ms per frame
// before the first draw; frames past the strip draw nothing.
TEST_F(ExplosionStrip, EveryFrameOfTheStripIsOnScreenForAtLeastOneGameFrame) {
    std::vector<int> shown(frames, 0);
    for (double timer = 1.0 - 0.02; timer > 0; timer -= 0.02) {
        double index = std::trunc(1 / timer);
        if (index < frames)
            ++shown[static_cast<int>(index)];
    }
    EXPECT_EQ(shown[0], 0) << "frame 0 is never drawn";
    for (int f = 1; f < frames; ++f)
        EXPECT_GE(shown[f], 1) << "frame " << f << " is skipped at 50 frames a second";
}

// Frame 1 stays on screen for half a second where a rock just was.
TEST_F(ExplosionStrip, FirstShownFrameIsALargeFireballWithAHotCore) {
    const SDL_Rect first = frame(1);
    const double area = count_alpha(strip.get(), first, 128);
    EXPECT_GE(2 * std::sqrt(area / PI), 54.0) << "fireball smaller than the 64 px rock";
    Point middle =
        centroid(strip.get(), first, [](uint32_t p) { return (p >> 24) / 255.0 * luma(p); });
    EXPECT_LT(distance(middle, {32, 32}), 1.5) << "fireball off the frame's centre";
    // A white-hot core: the middle is opaque and near white.
    double core = 0;
    for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x) {
            uint32_t p = argb_at(strip.get(), 64 + x, y);
            EXPECT_EQ(p >> 24, 255u) << x << "," << y;
            core += luma(p) / 64;
        }
    EXPECT_GT(core, 225.0);
}

// Where the game draws the strip for a shattered rock of each size, measured on screen: the
// fireball's centre against the centre of the rock as it was drawn.
TEST(ExplosionOnScreen, FireballLandsOnTheCentreOfAShatteredLargeRock) {
    ScopedWorkDir dir(true);
    HeadlessRenderer target;
    AsteroidManager field{};
    setup_asteroid_spawner(&field, target.context(), DIFFICULTY_BASIC);
    ASSERT_NE(field.explosion_manager, nullptr);
    ASSERT_NE(field.explosion_manager->texture, nullptr);
    ScoreManager scores{};
    Player player{};
    Game game{};
    game.delta_time = 0.02;
    struct Case {
        int size;
        SDL_Texture *texture;
        double tolerance;
    };
    // Every explosion is drawn at its rock's top-left corner at 64 x 64, whatever the rock's
    // size, so one picture can centre on one size only: the large rock, which fills the frame.
    // The smaller rocks' centres lie 14.6 and 28.6 px up and left of it.
    const Case cases[] = {{ASTEROID_LARGE, field.large_texture, 2.0}};
    const Vec2 at = {400.6, 250.3};
    auto drawn_centre = [&]() {
        double sum = 0, sx = 0, sy = 0;
        for (int y = 150; y < 400; ++y)
            for (int x = 300; x < 560; ++x) {
                double w = luma(target.pixel(x, y));
                sum += w;
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
            }
        return Point{sx / sum, sy / sum};
    };
    for (const Case &c : cases) {
        target.clear();
        Asteroid rock{c.texture, {0, 0}, at, c.size, false, 0.0, 0.0, nullptr};
        render_asteroid(&rock, target.context());
        Point rock_centre = drawn_centre();
        target.clear();
        CaptureStdout();
        shatter_asteroid(&field, c.size, at, &scores, &player);
        GetCapturedStdout();
        update_explosions(&field, &game);
        render_explosions(&field, target.context());
        Point fire_centre = drawn_centre();
        EXPECT_LE(distance(fire_centre, rock_centre), c.tolerance)
            << "size " << c.size << ": fireball at " << fire_centre.x << "," << fire_centre.y
            << ", rock at " << rock_centre.x << "," << rock_centre.y;
        clear_asteroids(&field);
    }
    free_markers(&scores);
    cleanup_asteroid_manager(&field);
}

// ---------------------------------------------------------------- sounds

struct Wav {
    SDL_AudioSpec spec{};
    std::vector<uint8_t> bytes;
    // Samples in [-1, 1), 128 as 0, the scale sox and most editors use.
    std::vector<double> samples() const {
        std::vector<double> s(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i)
            s[i] = (bytes[i] - 128.0) / 128.0;
        return s;
    }
    double seconds() const { return bytes.size() / 44100.0; }
};

Wav load_wav(AssetId id) {
    Wav wav;
    uint8_t *data = nullptr;
    uint32_t length = 0;
    if (SDL_LoadWAV(asset(id).c_str(), &wav.spec, &data, &length) == nullptr)
        return wav;
    wav.bytes.assign(data, data + length);
    SDL_FreeWAV(data);
    return wav;
}

double mean(const std::vector<double> &s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += s[i];
    return to > from ? sum / (to - from) : 0;
}
double energy(const std::vector<double> &s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += s[i] * s[i];
    return sum;
}
double db(double ratio) {
    return 10 * std::log10(ratio);
}
double rms_db(const std::vector<double> &s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    return db(energy(s, from, to) / (to - from));
}
size_t at_ms(double ms) {
    return static_cast<size_t>(ms * 44.1);
}

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power per bin of n samples from `from` (zero-padded past the end), Hann-windowed when asked;
// bin k is k * 44100 / n Hz. Also gives the window's sum of squares for calibration.
std::vector<double> power_spectrum(const std::vector<double> &s, size_t from, size_t n, bool hann,
                                   double *window_power = nullptr) {
    std::vector<std::complex<double>> a(n);
    double wp = 0;
    for (size_t i = 0; i < n; ++i) {
        double w = hann ? 0.5 - 0.5 * std::cos(2 * PI * i / n) : 1.0;
        wp += w * w;
        a[i] = from + i < s.size() ? s[from + i] * w : 0.0;
    }
    fft(a);
    std::vector<double> p(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        p[k] = std::norm(a[k]);
    if (window_power != nullptr)
        *window_power = wp;
    return p;
}
double hz_of_bin(size_t k, size_t n) {
    return k * 44100.0 / n;
}
// Share of the spectrum's power at or above `hz` (DC excluded).
double share_above(const std::vector<double> &p, size_t n, double hz) {
    double all = 0, above = 0;
    for (size_t k = 1; k < p.size(); ++k) {
        all += p[k];
        above += hz_of_bin(k, n) >= hz ? p[k] : 0;
    }
    return above / all;
}
// Power-weighted mean frequency of the samples between two times.
double spectral_centroid(const std::vector<double> &s, size_t from, size_t to) {
    size_t n = 1;
    while (n < to - from)
        n <<= 1;
    std::vector<double> part(s.begin() + from, s.begin() + to);
    std::vector<double> p = power_spectrum(part, 0, n, true);
    double sum = 0, weighted = 0;
    for (size_t k = 1; k < p.size(); ++k) {
        sum += p[k];
        weighted += p[k] * hz_of_bin(k, n);
    }
    return weighted / sum;
}

// Every sound of the manifest, for as long as its row says.
class Sound : public testing::TestWithParam<AssetId> {};

TEST_P(Sound, IsUnsigned8BitMonoAt44100WithoutClicksOrClipping) {
    const AssetFile &c = asset_file(GetParam());
    Wav wav = load_wav(c.id);
    ASSERT_FALSE(wav.bytes.empty()) << c.path << ": " << SDL_GetError();
    EXPECT_EQ(wav.spec.format, AUDIO_U8);
    EXPECT_EQ(wav.spec.channels, 1);
    EXPECT_EQ(wav.spec.freq, 44100);
    EXPECT_GE(wav.seconds(), c.min_seconds) << c.path;
    EXPECT_LE(wav.seconds(), c.max_seconds) << c.path;
    // Starts and ends on silence, so queued sounds join without a click.
    EXPECT_EQ(wav.bytes.front(), 128) << c.path;
    EXPECT_EQ(wav.bytes.back(), 128) << c.path;
    const std::vector<double> s = wav.samples();
    for (uint8_t b : wav.bytes)
        ASSERT_TRUE(b > 0 && b < 255) << c.path << " reaches the rails";
    // An offset makes a thump when the sound starts and stops on a shared device.
    EXPECT_LT(std::fabs(mean(s)), 0.005) << c.path;
    EXPECT_GT(rms_db(s), -28.0) << c.path << " is nearly silent";
}

INSTANTIATE_TEST_SUITE_P(Assets, Sound, testing::ValuesIn(rows_where(is_sound)),
                         [](const testing::TestParamInfo<AssetId> &info) {
                             return case_name(info.param);
                         });

double peak_of(const std::vector<double> &s) {
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// The effects' one loudness (RMS over the whole sound, in dB under full scale) and how far
// each may stray from it.
constexpr double EFFECT_LOUDNESS_DB = -16.0;
constexpr double EFFECT_LOUDNESS_SPREAD_DB = 2.0;

// Effects are heard alike, however peaky or short each is, and all well over the music: at
// least 5 dB (before, they stood 2.9 to 5.6 dB over it, the explosion the least).
TEST(Mix, EveryEffectIsAboutEquallyLoudAndWellOverTheMusic) {
    const double music = rms_db(load_wav(ASSET_MENU_MUSIC).samples());
    ASSERT_LT(music, 0.0);
    for (AssetId effect : rows_where([](const AssetFile &f) { return f.kind == ASSET_EFFECT; })) {
        SCOPED_TRACE(asset_path(effect));
        const double loudness = rms_db(load_wav(effect).samples());
        std::printf("%s: RMS %.1f dBFS, %.1f dB over the music\n", asset_path(effect), loudness,
                    loudness - music);
        EXPECT_NEAR(loudness, EFFECT_LOUDNESS_DB, EFFECT_LOUDNESS_SPREAD_DB);
        EXPECT_GE(loudness - music, 5.0);
    }
}

// The sound server adds up every device of the game. At once there may sound the music, one
// of the ship's sounds (its device plays them one after another, the engine hum only where no
// effect is) and a button's click (a click on START and the game's first shot, fire held with
// it, come within a frame): together their peaks stay under full scale.
TEST(Mix, TheLoudestSoundsThatCanPlayAtOnceAddUpToLessThanFullScale) {
    double ship = 0;
    for (AssetId effect :
         {ASSET_SHOOT_SOUND, ASSET_EXPLOSION_SOUND, ASSET_SPAWN_SOUND, ASSET_POWERUP_SOUND})
        ship = std::max(ship, peak_of(load_wav(effect).samples()));
    AudioManager hum{};
    std::vector<uint8_t> hum_bytes(44100);
    make_engine_hum(&hum, hum_bytes.data(), static_cast<uint32_t>(hum_bytes.size()));
    for (uint8_t b : hum_bytes)
        ship = std::max(ship, std::fabs((b - 128.0) / 128.0));
    const double click = peak_of(load_wav(ASSET_CLICK_SOUND).samples());
    const double music = peak_of(load_wav(ASSET_MENU_MUSIC).samples());
    ASSERT_GT(ship * click * music, 0.0);
    std::printf("peaks: music %.3f, ship %.3f, click %.3f; together %.3f\n", music, ship, click,
                music + ship + click);
    EXPECT_LT(music + ship + click, 0.95);
}

// Rocks burst in quick runs on the ship's device, and a shot cuts a blast to about 80 ms:
// those first 80 ms hold most of it, with a thump under the noise (a quarter of the energy and
// more below 200 Hz), louder than a click.
TEST(Effects, ExplosionHasItsWeightInItsFirst80Ms) {
    const std::vector<double> s = load_wav(ASSET_EXPLOSION_SOUND).samples();
    const std::vector<double> click = load_wav(ASSET_CLICK_SOUND).samples();
    ASSERT_FALSE(s.empty());
    ASSERT_FALSE(click.empty());
    const std::vector<double> first(s.begin(), s.begin() + at_ms(80));
    EXPECT_GT(energy(first) / energy(s), 0.5) << "body after the first 80 ms";
    auto low_share = [](const std::vector<double> &part) {
        size_t n = 1;
        while (n < part.size())
            n <<= 1;
        return 1 - share_above(power_spectrum(part, 0, n, false), n, 200.0);
    };
    std::printf("below 200 Hz: %.2f of the whole, %.2f of the first 80 ms\n", low_share(s),
                low_share(first));
    EXPECT_GE(low_share(s), 0.25) << "no thump";
    EXPECT_GE(low_share(first), 0.25) << "no thump in the first 80 ms";
    EXPECT_GT(rms_db(s), rms_db(click) + 1) << "quieter than a click";
    EXPECT_GT(rms_db(first), rms_db(click) + 1) << "its first 80 ms quieter than a click";
}

// Played at every lost life: a hit first, then the ship shimmering back into being.
TEST(Effects, ShipSpawnIsAHitFollowedByARisingShimmer) {
    const std::vector<double> s = load_wav(ASSET_SPAWN_SOUND).samples();
    ASSERT_GT(s.size(), at_ms(250));
    // The loudest 10 ms come at the very start: the hit.
    size_t loudest = 0;
    double most = 0;
    for (size_t i = 0; i + at_ms(10) < s.size(); i += at_ms(5)) {
        double e = energy(s, i, i + at_ms(10));
        if (e > most) {
            most = e;
            loudest = i;
        }
    }
    EXPECT_LT(loudest, at_ms(50)) << "the hit does not lead";
    // After it, a shimmer that is clearly heard and climbs in pitch.
    const size_t shimmer = at_ms(120), end = s.size() - at_ms(20);
    EXPECT_GT(rms_db(s, shimmer, end), rms_db(s, 0, at_ms(60)) - 18) << "no shimmer after the hit";
    const size_t third = (end - shimmer) / 3;
    EXPECT_GT(spectral_centroid(s, shimmer + 2 * third, end),
              1.15 * spectral_centroid(s, shimmer, shimmer + third))
        << "the shimmer does not rise";
}

// Every second but the fade-out at the end carries sound: a real piece, not a loop with gaps.
TEST(Music, HasNoLongSilenceBeforeItsEnd) {
    const std::vector<double> s = load_wav(ASSET_MENU_MUSIC).samples();
    ASSERT_FALSE(s.empty());
    const size_t second = 44100;
    for (size_t start = 0; start + 4 * second < s.size(); start += second)
        EXPECT_GT(rms_db(s, start, start + second), -36.0) << "quiet at " << start / second << " s";
}

// Plain 8-bit dither leaves a flat hiss at about -48 dB, loud in the quiet passages; shaped,
// it moves up out of the band where hearing is keenest. The noise floor (the median bin, which
// passes over the music's tones) of every quiet stretch is measured there against the flat one.
TEST(Music, QuietPassagesCarryNoHissWhereTheEarIsKeenest) {
    const std::vector<double> s = load_wav(ASSET_MENU_MUSIC).samples();
    ASSERT_FALSE(s.empty());
    const size_t n = 4096;
    int quiet_windows = 0;
    for (size_t from = 0; from + n < s.size(); from += n) {
        if (rms_db(s, from, from + n) > -30)
            continue;
        ++quiet_windows;
        double window_power = 0;
        std::vector<double> p = power_spectrum(s, from, n, true, &window_power);
        // Rounding and triangular dither of one step: a quarter of a step squared, spread flat.
        const double lsb = 1.0 / 128;
        const double flat = 0.25 * lsb * lsb * window_power;
        std::vector<double> band;
        for (size_t k = 0; k < p.size(); ++k)
            if (hz_of_bin(k, n) >= 2000 && hz_of_bin(k, n) <= 6000)
                band.push_back(p[k]);
        std::nth_element(band.begin(), band.begin() + band.size() / 2, band.end());
        EXPECT_LT(db(band[band.size() / 2] / flat), -10.0) << "hiss at " << from / 44100.0 << " s";
    }
    EXPECT_GT(quiet_windows, 3) << "the measure found no quiet passage";
}

} // namespace
