#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fontmanager.hpp"
#include "renderingmanager.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

namespace {

std::string asset(const std::string &name) {
    return asset_root() + "/assets/" + name;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The file as SDL decodes it, converted to ARGB8888 so pixels can be read uniformly.
Surface load_argb(const std::string &name, bool *had_alpha = nullptr) {
    Surface raw(SDL_LoadBMP(asset(name).c_str()));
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

// Pixels of the rectangle with alpha at least `min_alpha`.
int count_alpha(SDL_Surface *s, const SDL_Rect &r, int min_alpha) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            n += alpha_at(s, x, y) >= min_alpha ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- sprites

struct SpriteCase {
    const char *file;
    int draw_w, draw_h; // the size at which the game draws it
    double min_solid;   // least share of the area that is (nearly) opaque
};
void PrintTo(const SpriteCase &c, std::ostream *os) {
    *os << c.file;
}

const std::vector<SpriteCase> SPRITES = {
    {"urhajo.bmp", 64, 32, 0.3},          {"bullet.bmp", 16, 8, 0.15},
    {"asteroid_large.bmp", 64, 64, 0.5},  {"asteroid_middle.bmp", 46, 41, 0.5},
    {"asteroid_small.bmp", 23, 24, 0.5},  {"title.bmp", 256, 37, 0.2},
    {"asteroid_icon.bmp", 200, 200, 0.5}, {"name_label.bmp", 362, 30, 0.04},
};

class Sprite : public testing::TestWithParam<SpriteCase> {};

TEST_P(Sprite, KeepsTheDrawnProportionsAndHasAlphaWithClearCorners) {
    const SpriteCase &c = GetParam();
    bool had_alpha = false;
    Surface s = load_argb(c.file, &had_alpha);
    ASSERT_TRUE(s) << c.file << ": " << SDL_GetError();
    EXPECT_TRUE(had_alpha) << c.file << " decodes without an alpha channel";
    EXPECT_GE(s->w, c.draw_w / 2);
    // Stretching to the drawn rectangle must not visibly squash the picture.
    double file_ratio = static_cast<double>(s->w) / s->h;
    double drawn_ratio = static_cast<double>(c.draw_w) / c.draw_h;
    EXPECT_NEAR(file_ratio / drawn_ratio, 1.0, 0.03) << s->w << "x" << s->h;
    for (auto [x, y] : {std::pair{0, 0}, {s->w - 1, 0}, {0, s->h - 1}, {s->w - 1, s->h - 1}})
        EXPECT_EQ(alpha_at(s.get(), x, y), 0) << c.file << " corner " << x << "," << y;
    // Something solid is drawn, not just a faint haze.
    EXPECT_GT(count_alpha(s.get(), {0, 0, s->w, s->h}, 250), c.min_solid * s->w * s->h) << c.file;
}

TEST_P(Sprite, DrawsBlendedThroughTheGameLoader) {
    const SpriteCase &c = GetParam();
    HeadlessRenderer target(400, 220);
    SDL_Texture *texture = load_sprite(target.context(), asset(c.file).c_str());
    ASSERT_NE(texture, nullptr) << SDL_GetError();
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetTextureBlendMode(texture, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND) << c.file;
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

INSTANTIATE_TEST_SUITE_P(Assets, Sprite, testing::ValuesIn(SPRITES),
                         [](const testing::TestParamInfo<SpriteCase> &info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// ---------------------------------------------------------------- background

TEST(Background, CoversTheWindowOpaqueWithDarkSkyAndStars) {
    Surface s = load_argb("bg.bmp");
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

// ---------------------------------------------------------------- font

class FontAtlas : public testing::Test {
  protected:
    void SetUp() override {
        atlas_ = load_argb("font_atlas.bmp", &had_alpha_);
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

// ---------------------------------------------------------------- explosion

TEST(ExplosionStrip, IsARowOfFramesThatStartBrightAndFadeOut) {
    Surface s = load_argb("explosion.bmp");
    ASSERT_TRUE(s) << SDL_GetError();
    ASSERT_EQ(s->h, 64);
    ASSERT_EQ(s->w % 64, 0);
    const int frames = s->w / 64;
    ASSERT_GE(frames, 8);
    std::vector<int> solid;
    for (int f = 0; f < frames; ++f) {
        SDL_Rect r = {f * 64, 0, 64, 64};
        for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 0}, {0, 32}})
            EXPECT_EQ(alpha_at(s.get(), r.x + x, y), 0)
                << "frame " << f << " edge " << x << "," << y;
        solid.push_back(count_alpha(s.get(), r, 128));
    }
    // Frame 1 is on screen longest: a big fireball. It may still swell in frame 2, then the
    // cloud thins out until the last frames are nearly gone.
    EXPECT_GT(solid[1], 64 * 64 / 5);
    EXPECT_LT(solid[frames - 1], solid[1] / 10);
    for (int f = 3; f < frames; ++f)
        EXPECT_LE(solid[f], solid[f - 1] * 11 / 10 + 20) << "frame " << f << " grows denser";
}

// ---------------------------------------------------------------- sounds

struct SoundCase {
    const char *file;
    double min_seconds, max_seconds;
};
void PrintTo(const SoundCase &c, std::ostream *os) {
    *os << c.file;
}

const std::vector<SoundCase> SOUNDS = {
    {"sfx/shoot.wav", 0.08, 0.3},      {"sfx/explosion.wav", 0.3, 1.0},
    {"sfx/ship_spawn.wav", 0.25, 0.8}, {"sfx/powerup.wav", 0.25, 0.8},
    {"sfx/uiclick.wav", 0.02, 0.12},   {"music/stellar_miner.wav", 60.0, 240.0},
};

class Sound : public testing::TestWithParam<SoundCase> {};

TEST_P(Sound, IsUnsigned8BitMonoAt44100WithoutClicksOrClipping) {
    const SoundCase &c = GetParam();
    SDL_AudioSpec spec{};
    uint8_t *data = nullptr;
    uint32_t length = 0;
    ASSERT_NE(SDL_LoadWAV(asset(c.file).c_str(), &spec, &data, &length), nullptr)
        << c.file << ": " << SDL_GetError();
    std::vector<uint8_t> bytes(data, data + length);
    SDL_FreeWAV(data);
    EXPECT_EQ(spec.format, AUDIO_U8);
    EXPECT_EQ(spec.channels, 1);
    EXPECT_EQ(spec.freq, 44100);
    double seconds = bytes.size() / 44100.0;
    EXPECT_GE(seconds, c.min_seconds) << c.file;
    EXPECT_LE(seconds, c.max_seconds) << c.file;
    ASSERT_FALSE(bytes.empty());
    // Starts and ends on silence, so queued sounds join without a click.
    EXPECT_EQ(bytes.front(), 128) << c.file;
    EXPECT_EQ(bytes.back(), 128) << c.file;
    int low = 255, high = 0;
    double energy = 0;
    for (uint8_t b : bytes) {
        low = std::min<int>(low, b);
        high = std::max<int>(high, b);
        energy += (b - 128.0) * (b - 128.0);
    }
    // Audible, but with headroom: no sample at the rails.
    EXPECT_GT(high - 128, 30) << c.file;
    EXPECT_GT(low, 8) << c.file;
    EXPECT_LT(high, 247) << c.file;
    EXPECT_GT(std::sqrt(energy / bytes.size()), 5.0) << c.file << " is nearly silent";
}

INSTANTIATE_TEST_SUITE_P(Assets, Sound, testing::ValuesIn(SOUNDS),
                         [](const testing::TestParamInfo<SoundCase> &info) {
                             std::string n = info.param.file;
                             n = n.substr(n.find('/') + 1);
                             return n.substr(0, n.find('.'));
                         });

TEST(Music, HasNoLongSilenceBeforeItsEnd) {
    SDL_AudioSpec spec{};
    uint8_t *data = nullptr;
    uint32_t length = 0;
    ASSERT_NE(SDL_LoadWAV(asset("music/stellar_miner.wav").c_str(), &spec, &data, &length),
              nullptr);
    std::vector<uint8_t> bytes(data, data + length);
    SDL_FreeWAV(data);
    // Every second but the fade-out at the end carries sound: a real piece, not a loop with gaps.
    const size_t second = 44100;
    for (size_t start = 0; start + 4 * second < bytes.size(); start += second) {
        double energy = 0;
        for (size_t i = start; i < start + second; ++i)
            energy += (bytes[i] - 128.0) * (bytes[i] - 128.0);
        EXPECT_GT(std::sqrt(energy / second), 2.0) << "quiet at " << start / second << " s";
    }
}

} // namespace
