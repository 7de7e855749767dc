#pragma once

#include <SDL.h>

constexpr int WINDOW_WIDTH = 1000;
constexpr int WINDOW_HEIGHT = 600;

struct Context {
    SDL_Window *window;
    SDL_Renderer *renderer;
};

// 0 when the window and the renderer are both open, 1 on failure.
int init_context(Context *context);
bool ablak_init(Context *context);
bool renderer_init(Context *context);
// Destroys the renderer (and with it every texture), the window, then shuts SDL down.
void cleanup_context(Context *context);
// The texture of a BMP file, or null when it cannot be read; reports nothing. Sprites are
// sampled smoothly when turned or scaled; pixel art keeps its hard pixels.
SDL_Texture *load_sprite(Context *context, const char *path);
SDL_Texture *load_pixel_art(Context *context, const char *path);
