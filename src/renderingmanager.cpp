/*
 * Opens and closes the SDL window and renderer, and turns BMP files into textures for that
 * renderer. Initialisation runs in a fixed order, SDL, window, renderer, and a failure after SDL
 * has started undoes the earlier steps before it is reported. Textures can be loaded only once the
 * renderer exists.
 */
#include "renderingmanager.hpp"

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
        // The error text is printed before the teardown calls, which could replace it.
        printf("Az SDL Renderer létrehozása sikertelen volt! SDL_Error: %s\n", SDL_GetError());
        SDL_DestroyWindow(context->window);
        // Cleared so that the context keeps no pointer to the destroyed window.
        context->window = nullptr;
        SDL_Quit();
        return false;
    }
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
    // Teardown runs in reverse order of creation, since the renderer draws into the window.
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
    // The texture holds its own copy of the pixels, so the surface can go at once.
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
