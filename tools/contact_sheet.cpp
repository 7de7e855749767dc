// Draws every sprite, the explosion strip and a few game texts (through the game's own
// draw_letters) on the background into one BMP, to look at the art as a player would; below,
// the thrust flame's shapes and a blast at a few ages, drawn by the game's own effects code.
// Usage: contact_sheet <directory holding assets/> <output.bmp>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/assets.hpp"
#include "play/asteroidmanager.hpp"
#include "play/player.hpp"
#include "play/ship_effects.hpp"
#include "ui/fontmanager.hpp"
#include "platform/renderingmanager.hpp"

namespace {

SDL_Texture *sprite(Context *context, const std::string &root, AssetId id) {
    std::string path = root + "/" + asset_path(id);
    SDL_Texture *t = load_sprite(context, path.c_str());
    if (t == nullptr)
        std::fprintf(stderr, "missing %s: %s\n", path.c_str(), SDL_GetError());
    return t;
}

void text(Context *context, SDL_Texture **atlas, double x, double y, const char *s) {
    size_t n = std::strlen(s);
    // One block holds the struct and the text behind it, with n + 1 bytes to include the
    // terminating zero. It is freed here once draw_letters has returned.
    auto *surface = static_cast<FontSurface *>(std::malloc(sizeof(FontSurface) + n + 1));
    if (surface == nullptr)
        return;
    surface->position = {x, y};
    std::memcpy(surface->text, s, n + 1);
    draw_letters(context, atlas, surface);
    std::free(surface);
}

// The null source rectangle takes the whole texture and stretches it to w by h. The angle is in
// degrees clockwise, and the null centre turns the picture about the middle of its rectangle.
void copy(Context *c, SDL_Texture *t, int x, int y, int w, int h, double angle = 0) {
    SDL_Rect r = {x, y, w, h};
    SDL_RenderCopyEx(c->renderer, t, nullptr, &r, angle, nullptr, SDL_FLIP_NONE);
}

// The ship at full thrust in each of its flame's shapes, side by side from (x, y).
void flames(Context *c, SDL_Texture *ship, int x, int y) {
    for (uint32_t step = 0; step < 4; ++step) {
        Player player{};
        player.texture = ship;
        player.position = {x + 60.0 + step * 110, static_cast<double>(y)};
        player.thrusting = true;
        player.acceleration = 210;
        player.flame_frames = step;
        render_ship(&player, c);
    }
}

// One blast as play draws it, fireball and pieces, at each of a few ages, from (x, y).
void blasts(Context *c, SDL_Texture *strip, int x, int y) {
    const double timers[] = {0.85, 0.65, 0.45, 0.3, 0.18};
    for (int i = 0; i < 5; ++i) {
        AsteroidExplosion explosion = {{x + 70.0 + i * 190, static_cast<double>(y)}, timers[i],
                                       nullptr};
        Explosionmanager manager = {strip, &explosion};
        AsteroidManager field{};
        field.explosion_manager = &manager;
        render_explosions(&field, c);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <asset root> <output.bmp>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    const int W = 1000, H = 1100;
    SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    Context context = {nullptr, SDL_CreateSoftwareRenderer(target)};
    SDL_Renderer *r = context.renderer;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);

    SDL_Texture *atlas = sprite(&context, root, ASSET_FONT_ATLAS);
    SDL_Texture *bg = sprite(&context, root, ASSET_BACKGROUND);
    SDL_Texture *ship = sprite(&context, root, ASSET_SHIP);
    SDL_Texture *bullet = sprite(&context, root, ASSET_BULLET);
    SDL_Texture *large = sprite(&context, root, ASSET_LARGE_ROCK);
    SDL_Texture *middle = sprite(&context, root, ASSET_MIDDLE_ROCK);
    SDL_Texture *small = sprite(&context, root, ASSET_SMALL_ROCK);
    SDL_Texture *explosion = sprite(&context, root, ASSET_EXPLOSION);
    SDL_Texture *title = sprite(&context, root, ASSET_TITLE);
    SDL_Texture *icon = sprite(&context, root, ASSET_MENU_ICON);
    SDL_Texture *label = sprite(&context, root, ASSET_NAME_LABEL);

    // The game screen as the window shows it, then a strip of extras below.
    SDL_Rect screen = {0, 0, 1000, 600};
    SDL_RenderCopy(r, bg, &screen, &screen);

    // Menu corner: title, icon, a hovered button.
    copy(&context, title, 200, 100, 256, 37);
    copy(&context, icon, 450, 200, 200, 200, -30);
    SDL_Rect hover = {200 - 4, 250 - 4, 200 + 8, 20 + 8};
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    SDL_RenderFillRect(r, &hover);
    text(&context, &atlas, 200, 250, "nehe'zseg: lehetetlen");
    text(&context, &atlas, 200, 290, "mente's e's vissza");
    text(&context, &atlas, 4, 4, "pontok: 12300 e'letek: 2");

    // Death screen pieces.
    text(&context, &atlas, 40, 440, "meghalta'l! pontszamod: 4200\n bent vagy a top 10be!");
    copy(&context, label, 32, 500, 362, 30);
    text(&context, &atlas, 400, 510, "jatekos1");

    // Play field: ship at several headings, bullets, rocks at several angles.
    for (int i = 0; i < 4; ++i)
        copy(&context, ship, 700 + (i % 2) * 120, 40 + (i / 2) * 70, 64, 32, i * 55.0);
    for (int i = 0; i < 3; ++i)
        copy(&context, bullet, 700 + i * 30, 190, 16, 8, i * 20.0);
    for (int i = 0; i < 3; ++i) {
        copy(&context, large, 680 + i * 80, 420, 64, 64, i * 40.0);
        copy(&context, middle, 690 + i * 80, 495, 46, 41, i * 40.0);
        copy(&context, small, 700 + i * 80, 550, 23, 24, i * 40.0);
    }
    text(&context, &atlas, 860, 180, "300");

    // Extras: the whole atlas, the explosion strip and the rocks enlarged.
    SDL_Rect extras = {0, 600, W, 300};
    SDL_SetRenderDrawColor(r, 24, 24, 30, 255);
    SDL_RenderFillRect(r, &extras);
    int aw = 0, ah = 0, ew = 0, eh = 0;
    SDL_QueryTexture(atlas, nullptr, nullptr, &aw, &ah);
    copy(&context, atlas, 10, 610, aw, ah);
    text(&context, &atlas, 10, 650, "abcdefghijklmnopqrstuvwxyz 0123456789 :! a'e'i'o'u'");
    SDL_QueryTexture(explosion, nullptr, nullptr, &ew, &eh);
    for (int f = 0; f * 64 < ew; ++f) {
        SDL_Rect src = {f * 64, 0, 64, 64};
        SDL_Rect dst = {10 + f * 80, 690, 64, 64};
        SDL_RenderCopy(r, explosion, &src, &dst);
    }
    copy(&context, ship, 10, 770, 128, 64);
    copy(&context, large, 150, 770, 128, 128);
    copy(&context, middle, 290, 770, 92, 82);
    copy(&context, small, 400, 770, 46, 48);
    copy(&context, bullet, 460, 770, 64, 32);
    SDL_Rect hover2 = {560, 780, 300, 28};
    SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
    SDL_RenderFillRect(r, &hover2);
    text(&context, &atlas, 564, 786, "kile'pe's");

    // The effects over the sky, as in play.
    SDL_Rect sky = {0, 0, 1000, 200};
    SDL_Rect effects = {0, 900, 1000, 200};
    SDL_RenderCopy(r, bg, &sky, &effects);
    flames(&context, ship, 0, 915);
    blasts(&context, explosion, 0, 975);

    SDL_RenderPresent(r);
    int rc = SDL_SaveBMP(target, argv[2]) == 0 ? 0 : 1;
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
    SDL_Quit();
    return rc;
}
