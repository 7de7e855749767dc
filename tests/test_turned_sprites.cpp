// Turned sprites drawn from their turned pictures: where and how they land against the
// renderer's own turning of the same sprite, and what the pictures' budget keeps.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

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
        auto *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) +
                                               y * surface->pitch);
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
        auto *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) +
                                               y * surface->pitch);
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | static_cast<Uint32>(255 * x / width) << 16 |
                     static_cast<Uint32>(255 * y / height) << 8 | 0x60;
    }
    return surface;
}

SDL_Texture *sprite_on(HeadlessRenderer &screen, SDL_Surface *surface, SDL_ScaleMode scale) {
    SDL_Texture *texture = SDL_CreateTextureFromSurface(screen.renderer(), surface);
    SDL_SetTextureScaleMode(texture, scale);
    return texture;
}

// What a grey-blue sky under the sprite shows of its blending.
void paint_sky(HeadlessRenderer &screen) {
    screen.clear(30, 50, 90);
}

struct Difference {
    int largest = 0;        // of any channel of any pixel
    long over = 0;          // pixels with a channel beyond the tolerance
    long differing = 0;     // pixels that differ at all
};

Difference compare(HeadlessRenderer &a, HeadlessRenderer &b, const SDL_Rect &area,
                   int tolerance) {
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

// Our sampling and the renderer's round apart by a level here and there.
constexpr int ROUNDING = 2;
// Half a step off turns the corners a quarter pixel: an edge pixel changes by a few tens.
constexpr int BETWEEN_STEPS = 32;

// An angle that is exactly one of the steps of a sprite drawn at that size.
double on_a_step(int width, int height, int step) {
    return 360.0 * step / turn_steps(width, height);
}

TEST_F(TurnedSprite, LandsWhereAndAsTheRenderersOwnTurningPutsIt) {
    struct Case {
        const char *what;
        SDL_Surface *(*image)(int, int);
        int sprite_w, sprite_h; // its size
        SDL_Rect source;        // the part drawn; w 0 for all of it
        SDL_Rect destination;
        double angle;
        SDL_ScaleMode scale;
        int tolerance; // how far any channel of any pixel may be off
    };
    const int steps_64 = turn_steps(64, 64);
    const Case cases[] = {
        {"a square on a step", lopsided_disc, 64, 64, {}, {300, 200, 64, 64}, on_a_step(64, 64, 37),
         SDL_ScaleModeLinear, ROUNDING},
        {"the same step a full turn on, backwards", lopsided_disc, 64, 64, {}, {300, 200, 64, 64},
         on_a_step(64, 64, 37) - 360 * 3, SDL_ScaleModeLinear, ROUNDING},
        {"an odd-sided sprite whose centre falls between pixels", lopsided_disc, 46, 41, {}, {511, 97, 46, 41},
         on_a_step(46, 41, 101), SDL_ScaleModeLinear, ROUNDING},
        {"the ship's turn of whole 6 degrees, a rectangle", lopsided_disc, 64, 32, {}, {480, 290, 64, 32},
         -84, SDL_ScaleModeLinear, ROUNDING},
        {"a right angle", lopsided_disc, 64, 32, {}, {480, 290, 64, 32}, 90, SDL_ScaleModeLinear, ROUNDING},
        {"partly off the window's top-left corner", lopsided_disc, 64, 64, {}, {-30, -20, 64, 64},
         on_a_step(64, 64, 200), SDL_ScaleModeLinear, ROUNDING},
        {"partly off its bottom-right corner", lopsided_disc, 64, 64, {}, {970, 570, 64, 64},
         on_a_step(64, 64, 450), SDL_ScaleModeLinear, ROUNDING},
        {"hard pixels for pixel art", lopsided_disc, 46, 41, {}, {200, 300, 46, 41}, on_a_step(46, 41, 55),
         SDL_ScaleModeNearest, 0},
        {"between two steps: at most a quarter pixel off at the corners", lopsided_disc, 64, 64, {},
         {300, 200, 64, 64}, 360.0 * 37.5 / steps_64, SDL_ScaleModeLinear, BETWEEN_STEPS},
        {"one frame of a strip", lopsided_disc, 192, 64, {64, 0, 64, 64}, {400, 300, 64, 64},
         on_a_step(64, 64, 12), SDL_ScaleModeLinear, ROUNDING},
        {"drawn larger, unturned", lopsided_disc, 64, 64, {}, {100, 100, 96, 96}, 0,
         SDL_ScaleModeLinear, ROUNDING},
        {"an opaque sprite's border, turned", opaque_block, 64, 32, {}, {480, 290, 64, 32},
         on_a_step(64, 32, 77), SDL_ScaleModeLinear, ROUNDING},
        {"an opaque frame of a strip drawn larger, unturned", opaque_block, 192, 64,
         {128, 0, 64, 64}, {452, 252, 96, 96}, 0, SDL_ScaleModeLinear, ROUNDING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Surface *image = c.image(c.sprite_w, c.sprite_h);
        SDL_Texture *direct = sprite_on(direct_screen, image, c.scale);
        SDL_Texture *turned = sprite_on(turned_screen, image, c.scale);
        SDL_FreeSurface(image);
        const SDL_Rect *source = c.source.w > 0 ? &c.source : nullptr;
        paint_sky(direct_screen);
        paint_sky(turned_screen);
        uint64_t made = turned_pictures_made(turned_);
        // Unturned, the renderer copies the sprite (as explosions are drawn) without turning it.
        if (c.angle == 0)
            SDL_RenderCopy(direct_screen.renderer(), direct, source, &c.destination);
        else
            SDL_RenderCopyEx(direct_screen.renderer(), direct, source, &c.destination, c.angle,
                             nullptr, SDL_FLIP_NONE);
        draw_sprite(turned_screen.context(), turned, source, c.destination, c.angle);
        // The whole neighbourhood: a picture put a pixel off, or turned the wrong way, shows
        // the sky where the sprite should be.
        int reach = static_cast<int>(std::hypot(c.destination.w, c.destination.h) / 2) + 4;
        SDL_Rect around = {c.destination.x + c.destination.w / 2 - reach,
                           c.destination.y + c.destination.h / 2 - reach, 2 * reach, 2 * reach};
        Difference found = compare(direct_screen, turned_screen, around, c.tolerance);
        double pixels = static_cast<double>(around.w) * around.h;
        EXPECT_LE(found.largest, c.tolerance)
            << found.over << " pixels beyond it, " << found.differing << " of " << pixels
            << " differing";
        EXPECT_EQ(turned_pictures_made(turned_), made + 1) << "not drawn from a picture";
    }
}

} // namespace
