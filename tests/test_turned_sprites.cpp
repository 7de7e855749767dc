// Turned sprites drawn from their turned pictures: where and how they land against the
// renderer's own turning of the same sprite, and what the pictures' budget keeps.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/turned_sprites.hpp"
#include "support/headless.hpp"

#include "checker/debugmalloc.hpp"

namespace {

// A sprite with something to see at every angle: a disc shading from red to blue across and
// dark to bright down, a white notch off its centre, a soft rim, transparent around it.
SDL_Surface *lopsided_disc(int width, int height) {
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    double cx = width / 2.0;
    double cy = height / 2.0;
    double radius = (width < height ? width : height) / 2.0 - 1;
    for (int y = 0; y < height; ++y) {
        auto *row =
            reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x) {
            double dx = x + 0.5 - cx;
            double dy = y + 0.5 - cy;
            double edge = radius - std::hypot(dx, dy);
            Uint32 alpha = edge <= 0 ? 0 : edge >= 2 ? 255 : static_cast<Uint32>(edge * 127);
            Uint32 r = static_cast<Uint32>(255.0 * x / width);
            Uint32 g = static_cast<Uint32>(40 + 200.0 * y / height);
            Uint32 b = 255 - r;
            if (dx > radius * 0.3 && dx < radius * 0.6 && std::fabs(dy) < radius * 0.15)
                r = g = b = 255;
            row[x] = alpha << 24 | r << 16 | g << 8 | b;
        }
    }
    return surface;
}

// A sprite opaque to its edges, shading across and down: how its border is drawn shows.
SDL_Surface *opaque_block(int width, int height) {
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < height; ++y) {
        auto *row =
            reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | static_cast<Uint32>(255 * x / width) << 16 |
                     static_cast<Uint32>(255 * y / height) << 8 | 0x60;
    }
    return surface;
}

SDL_Texture *sprite_on(HeadlessRenderer &screen, SDL_Surface *surface, SDL_ScaleMode scale,
                       Uint8 alpha = 255) {
    SDL_Texture *texture = SDL_CreateTextureFromSurface(screen.renderer(), surface);
    SDL_SetTextureScaleMode(texture, scale);
    SDL_SetTextureAlphaMod(texture, alpha);
    return texture;
}

// What a grey-blue sky under the sprite shows of its blending.
void paint_sky(HeadlessRenderer &screen) {
    screen.clear(30, 50, 90);
}

struct Difference {
    int largest = 0;    // of any channel of any pixel
    long over = 0;      // pixels with a channel beyond the tolerance
    long differing = 0; // pixels that differ at all
};

Difference compare(HeadlessRenderer &a, HeadlessRenderer &b, const SDL_Rect &area, int tolerance) {
    Difference found;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (x < 0 || y < 0 || x >= a.width() || y >= a.height())
                continue;
            uint32_t p = a.pixel(x, y);
            uint32_t q = b.pixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                int d = std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                 static_cast<int>((q >> shift) & 0xFF));
                worst = d > worst ? d : worst;
            }
            found.largest = worst > found.largest ? worst : found.largest;
            found.over += worst > tolerance;
            found.differing += worst > 0;
        }
    return found;
}

// The same sprite on two screens: turned by the renderer as it is drawn, and drawn from its
// turned pictures.
class TurnedSprite : public testing::Test {
  protected:
    void SetUp() override {
        turned_ = turned_screen.draw_from_turned_pictures();
        ASSERT_NE(turned_, nullptr);
    }

    HeadlessRenderer direct_screen;
    HeadlessRenderer turned_screen;
    TurnedSprites *turned_ = nullptr;
};

// Turned on a step, a picture is what the renderer draws, to the bit.
constexpr int EXACT = 0;
// Scaled, the renderer mixes with weights of 7 bits, the pictures with 16.
constexpr int SCALED = 2;
// Half a step off turns the corners a quarter pixel: an edge pixel changes by a few tens.
constexpr int BETWEEN_STEPS = 32;

// A sprite, the part of it drawn, where and how it is sampled.
struct Sprite {
    SDL_Surface *(*image)(int, int);
    int w, h;
    SDL_Rect source; // w 0 for all of it
    SDL_ScaleMode scale;
    Uint8 alpha; // the texture's alpha
};

const SDL_Rect *source_of(const Sprite &sprite) {
    return sprite.source.w > 0 ? &sprite.source : nullptr;
}

TEST_F(TurnedSprite, LandsWhereAndAsTheRenderersOwnTurningPutsIt) {
    const Sprite square = {lopsided_disc, 64, 64, {}, SDL_ScaleModeLinear, 255};
    const Sprite odd = {lopsided_disc, 46, 41, {}, SDL_ScaleModeLinear, 255};
    const Sprite oblong = {lopsided_disc, 64, 32, {}, SDL_ScaleModeLinear, 255};
    const Sprite pixel_art = {lopsided_disc, 46, 41, {}, SDL_ScaleModeNearest, 255};
    const Sprite strip = {lopsided_disc, 192, 64, {64, 0, 64, 64}, SDL_ScaleModeLinear, 255};
    const Sprite block = {opaque_block, 64, 32, {}, SDL_ScaleModeLinear, 255};
    const Sprite block_strip = {opaque_block, 192, 64, {128, 0, 64, 64}, SDL_ScaleModeLinear, 255};
    // Large enough that its opaque middle is copied apart from its blended rim.
    const Sprite large = {lopsided_disc, 200, 200, {}, SDL_ScaleModeLinear, 255};
    const Sprite large_faded = {lopsided_disc, 200, 200, {}, SDL_ScaleModeLinear, 120};
    struct Case {
        const char *what;
        const Sprite &sprite;
        SDL_Rect destination;
        // The angle: degrees and steps of the sprite's own turn.
        double degrees;
        double steps;
        int tolerance; // how far any channel of any pixel may be off
    };
    const Case cases[] = {
        {"a square on a step", square, {300, 200, 64, 64}, 0, 37, EXACT},
        {"the same step three turns back", square, {300, 200, 64, 64}, -1080, 37, EXACT},
        {"odd sides: the centre between pixels", odd, {511, 97, 46, 41}, 0, 101, EXACT},
        {"the ship's turn of whole 6 degrees", oblong, {480, 290, 64, 32}, -84, 0, EXACT},
        {"a right angle", oblong, {480, 290, 64, 32}, 90, 0, EXACT},
        {"off the window's top-left corner", square, {-30, -20, 64, 64}, 0, 200, EXACT},
        {"off its bottom-right corner", square, {970, 570, 64, 64}, 0, 301, EXACT},
        {"hard pixels for pixel art", pixel_art, {200, 300, 46, 41}, 0, 55, EXACT},
        {"between two steps", square, {300, 200, 64, 64}, 0, 37.5, BETWEEN_STEPS},
        {"one frame of a strip", strip, {400, 300, 64, 64}, 0, 12, EXACT},
        {"drawn larger, unturned", square, {100, 100, 96, 96}, 0, 0, SCALED},
        {"an opaque sprite's border, turned", block, {480, 290, 64, 32}, 0, 77, EXACT},
        {"an opaque frame drawn larger, unturned", block_strip, {452, 252, 96, 96}, 0, 0, SCALED},
        {"a large sprite: its opaque middle apart", large, {450, 200, 200, 200}, 0, 333, EXACT},
        {"the same seen through", large_faded, {450, 200, 200, 200}, 0, 333, EXACT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface *image = c.sprite.image(c.sprite.w, c.sprite.h);
        SDL_Texture *direct = sprite_on(direct_screen, image, c.sprite.scale, c.sprite.alpha);
        SDL_Texture *turned = sprite_on(turned_screen, image, c.sprite.scale, c.sprite.alpha);
        SDL_FreeSurface(image);
        const SDL_Rect *source = source_of(c.sprite);
        int steps = turn_steps_of(turned_screen.context(), turned, source, c.destination);
        ASSERT_GT(steps, 0);
        double angle = c.degrees + 360 * c.steps / steps;
        paint_sky(direct_screen);
        paint_sky(turned_screen);
        uint64_t made = turned_pictures_made(turned_);
        // Unturned, the renderer copies the sprite (as explosions are drawn) without turning it.
        if (angle == 0)
            SDL_RenderCopy(direct_screen.renderer(), direct, source, &c.destination);
        else
            SDL_RenderCopyEx(direct_screen.renderer(), direct, source, &c.destination, angle,
                             nullptr, SDL_FLIP_NONE);
        draw_sprite(turned_screen.context(), turned, source, c.destination, angle);
        // The whole neighbourhood: a picture put a pixel off, or turned the wrong way, shows
        // the sky where the sprite should be.
        int reach = static_cast<int>(std::hypot(c.destination.w, c.destination.h) / 2) + 4;
        SDL_Rect around = {c.destination.x + c.destination.w / 2 - reach,
                           c.destination.y + c.destination.h / 2 - reach, 2 * reach, 2 * reach};
        Difference found = compare(direct_screen, turned_screen, around, c.tolerance);
        EXPECT_LE(found.largest, c.tolerance)
            << found.over << " pixels beyond it, " << found.differing << " differing";
        EXPECT_EQ(turned_pictures_made(turned_), made + 1) << "not drawn from a picture";
    }
}

// The steps are so fine that the sprite's farthest shown pixel moves half a pixel at most
// from one to the next, whatever its size and however much of its rectangle it fills.
TEST_F(TurnedSprite, AStepMovesTheFarthestShownPixelHalfAPixelAtMost) {
    struct Case {
        const char *what;
        Sprite sprite;
        SDL_Rect destination;
        double reach; // of its farthest shown pixel from the centre
    };
    const Case cases[] = {
        {"a disc", {lopsided_disc, 64, 64, {}, SDL_ScaleModeLinear, 255}, {0, 0, 64, 64}, 31},
        {"the same drawn three times as large",
         {lopsided_disc, 64, 64, {}, SDL_ScaleModeLinear, 255},
         {0, 0, 192, 192},
         93},
        {"a block to its corners",
         {opaque_block, 64, 32, {}, SDL_ScaleModeLinear, 255},
         {0, 0, 64, 32},
         std::hypot(32, 16)},
        {"a small one", {lopsided_disc, 8, 8, {}, SDL_ScaleModeLinear, 255}, {0, 0, 8, 8}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface *image = c.sprite.image(c.sprite.w, c.sprite.h);
        SDL_Texture *texture = sprite_on(turned_screen, image, c.sprite.scale);
        SDL_FreeSurface(image);
        int steps = turn_steps_of(turned_screen.context(), texture, nullptr, c.destination);
        double step_radians = 2 * M_PI / steps;
        EXPECT_LE(c.reach * step_radians, TURN_STEP_PIXELS) << steps << " steps";
        // Not needlessly many: twice the reach would still be within a pixel.
        EXPECT_GT(2 * c.reach * step_radians, TURN_STEP_PIXELS / 2) << steps << " steps";
    }
}

// Pictures beyond the budget go, the longest not drawn first; one drawn again is made again
// and looks as it did.
TEST_F(TurnedSprite, TheBudgetKeepsTheLastDrawnPicturesAndMakesAgainWhatWentFirst) {
    SDL_Surface *image = lopsided_disc(64, 64);
    SDL_Texture *texture = sprite_on(turned_screen, image, SDL_ScaleModeLinear);
    SDL_FreeSurface(image);
    const SDL_Rect at = {400, 250, 64, 64};
    const SDL_Rect around = {at.x - 20, at.y - 20, at.w + 40, at.h + 40};
    auto use = [&](size_t budget) {
        free_turned_sprites(turned_);
        turned_ = new_turned_sprites(turned_screen.renderer(), budget);
        turned_screen.context()->turned_sprites = turned_;
    };
    // What is drawn, pixel by pixel.
    auto draw = [&](int step) {
        paint_sky(turned_screen);
        int steps = turn_steps_of(turned_screen.context(), texture, nullptr, at);
        draw_sprite(turned_screen.context(), texture, nullptr, at, 360.0 * step / steps);
        std::vector<uint32_t> shown;
        for (int y = around.y; y < around.y + around.h; ++y)
            for (int x = around.x; x < around.x + around.w; ++x)
                shown.push_back(turned_screen.pixel(x, y));
        return shown;
    };
    draw(0); // step 0 is the sprite itself: what it is made from alone
    size_t kept = turned_bytes(turned_);
    draw(10);
    size_t picture = turned_bytes(turned_) - kept;
    // Three pictures fit (the disc's are all about as large), a fourth does not.
    use(kept + 3 * picture + picture / 2);

    std::vector<uint32_t> first_11 = draw(11);
    draw(12);
    draw(10);
    draw(11);
    EXPECT_EQ(turned_pictures_made(turned_), 3u) << "a kept picture is drawn, not made";
    draw(13); // 12 goes
    EXPECT_EQ(turned_pictures_made(turned_), 4u);
    EXPECT_LE(turned_bytes(turned_), kept + 3 * picture + picture / 2);
    draw(10);
    draw(11);
    EXPECT_EQ(turned_pictures_made(turned_), 4u) << "10, 11 and 13 kept";
    draw(12); // made again; 13 goes
    EXPECT_EQ(turned_pictures_made(turned_), 5u);
    draw(13);
    EXPECT_EQ(turned_pictures_made(turned_), 6u) << "13 was the longest not drawn";
    EXPECT_EQ(draw(11), first_11) << "a picture made again looks as it did";
}

} // namespace
