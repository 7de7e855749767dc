#include "platform/renderingmanager.hpp"

#include <cmath>
#include <cstdio>

bool ablak_init(Context *context) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        printf("Az SDL nem tudott inicializálódni. Hiba kód: %s\n", SDL_GetError());
        return false;
    }
    context->window = SDL_CreateWindow("Skarnel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_SHOWN);
    if (context->window == nullptr) {
        printf("A program nem tudott ablakot létrehozni. Hiba kód: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    return true;
}

bool renderer_init(Context *context) {
    // No vsync: the frame pace comes from update() alone.
    context->renderer = SDL_CreateRenderer(context->window, -1, SDL_RENDERER_ACCELERATED);
    if (context->renderer == nullptr) {
        printf("Az SDL Renderer létrehozása sikertelen volt! SDL_Error: %s\n", SDL_GetError());
        SDL_DestroyWindow(context->window);
        context->window = nullptr;
        SDL_Quit();
        return false;
    }
    scale_to_game(context->renderer);
    return true;
}

int init_context(Context *context) {
    if (!ablak_init(context))
        return 1;
    if (!renderer_init(context))
        return 1;
    return 0;
}

void cleanup_context(Context *context) {
    SDL_DestroyRenderer(context->renderer);
    context->renderer = nullptr;
    SDL_DestroyWindow(context->window);
    context->window = nullptr;
    SDL_Quit();
}

namespace {

SDL_Texture *load_texture(Context *context, const char *path, SDL_ScaleMode scale_mode) {
    // Each step accepts the absent result of the one before: a missing file gives no texture.
    SDL_Surface *surface = SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1);
    SDL_Texture *texture = nullptr;
    if (surface != nullptr)
        texture = SDL_CreateTextureFromSurface(context->renderer, surface);
    SDL_FreeSurface(surface);
    if (texture != nullptr)
        SDL_SetTextureScaleMode(texture, scale_mode);
    return texture;
}

} // namespace

SDL_Texture *load_sprite(Context *context, const char *path) {
    // Filtered, so turned sprites have smooth edges instead of stair-steps.
    return load_texture(context, path, SDL_ScaleModeLinear);
}

SDL_Texture *load_pixel_art(Context *context, const char *path) {
    return load_texture(context, path, SDL_ScaleModeNearest);
}

void scale_to_game(SDL_Renderer *renderer) {
    SDL_RenderSetLogicalSize(renderer, WINDOW_WIDTH, WINDOW_HEIGHT);
}

bool is_full_screen(const Context *context) {
    Uint32 flags = SDL_GetWindowFlags(context->window);
    return (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void toggle_full_screen(Context *context) {
    if (context->window == nullptr)
        return;
    bool leaving = is_full_screen(context);
    if (SDL_SetWindowFullscreen(context->window, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) !=
        0) {
        printf("A teljes képernyő váltása nem sikerült: %s\n", SDL_GetError());
        return;
    }
    // Back to the game's own size, whatever size the system remembered for the window.
    if (leaving)
        SDL_SetWindowSize(context->window, WINDOW_WIDTH, WINDOW_HEIGHT);
}

void window_to_game(SDL_Renderer *renderer, int window_x, int window_y, int32_t *x, int32_t *y) {
    float game_x = static_cast<float>(window_x);
    float game_y = static_cast<float>(window_y);
    if (renderer != nullptr)
        SDL_RenderWindowToLogical(renderer, window_x, window_y, &game_x, &game_y);
    // A window pixel shows the game pixel it starts in.
    *x = static_cast<int32_t>(std::floor(game_x));
    *y = static_cast<int32_t>(std::floor(game_y));
}

void get_game_mouse_state(int32_t *x, int32_t *y) {
    int window_x = 0;
    int window_y = 0;
    SDL_GetMouseState(&window_x, &window_y);
    SDL_Window *focus = SDL_GetMouseFocus();
    window_to_game(focus != nullptr ? SDL_GetRenderer(focus) : nullptr, window_x, window_y, x, y);
}

SDL_Surface *make_window_icon(const char *path) {
    SDL_Surface *sprite = SDL_LoadBMP_RW(SDL_RWFromFile(path, "rb"), 1);
    if (sprite == nullptr)
        return nullptr;
    int side = sprite->w > sprite->h ? sprite->w : sprite->h;
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        SDL_FillRect(icon, nullptr, 0x00000000);
        // Copied as it is, alpha included, not blended onto the empty ground.
        SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_NONE);
        SDL_Rect centred = {(side - sprite->w) / 2, (side - sprite->h) / 2, sprite->w, sprite->h};
        SDL_BlitSurface(sprite, nullptr, icon, &centred);
    }
    SDL_FreeSurface(sprite);
    return icon;
}

void set_window_icon(Context *context, const char *path) {
    SDL_Surface *icon = make_window_icon(path);
    if (icon == nullptr)
        return;
    // SDL keeps a copy of its own.
    SDL_SetWindowIcon(context->window, icon);
    SDL_FreeSurface(icon);
}

void dim_whole_screen(Context *context, Uint8 alpha) {
    SDL_BlendMode before = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(context->renderer, &before);
    SDL_SetRenderDrawBlendMode(context->renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(context->renderer, 0, 0, 0, alpha);
    SDL_Rect whole = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    SDL_RenderFillRect(context->renderer, &whole);
    SDL_SetRenderDrawBlendMode(context->renderer, before);
}
