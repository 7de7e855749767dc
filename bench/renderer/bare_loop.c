/* The least a game in the same window can cost: SDL's software renderer drawing straight into a
 * 1000 x 600 window (framebuffer acceleration off, as the game sets it up there), each frame
 * its events read, cleared to black and presented, paced to 20 ms as the game paces its
 * frames. With "copy", each frame copies a whole-window picture instead of clearing, as a game
 * drawing an opaque background over the window does (in the window's own pixel format, the
 * fastest copy there is). screen_cost.py runs it beside the game's screens.
 * Usage: bare_loop [copy]. It runs until the window is closed or Escape is pressed; exits 1
 * when SDL cannot give it the window, the renderer or the picture. */
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#define FRAME_MS 20

static SDL_Renderer *software_renderer(SDL_Window *window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    for (int index = 0; index < SDL_GetNumRenderDrivers(); ++index) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(index, &info) == 0 && strcmp(info.name, "software") == 0)
            return SDL_CreateRenderer(window, index, SDL_RENDERER_SOFTWARE);
    }
    return NULL;
}

static int asked_to_end(void) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            return 1;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
            return 1;
    }
    return 0;
}

/* A whole-window picture of dark blue, copied unblended. */
static SDL_Texture *backdrop(SDL_Window *window, SDL_Renderer *renderer) {
    SDL_Texture *picture = SDL_CreateTexture(renderer, SDL_GetWindowPixelFormat(window),
                                             SDL_TEXTUREACCESS_TARGET, 1000, 600);
    if (picture == NULL || SDL_SetRenderTarget(renderer, picture) != 0)
        return NULL;
    SDL_SetRenderDrawColor(renderer, 10, 10, 40, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderTarget(renderer, NULL);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
    return picture;
}

int main(int argc, char **argv) {
    int copy = argc > 1 && strcmp(argv[1], "copy") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("bare loop", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 1000, 600, SDL_WINDOW_SHOWN);
    SDL_Renderer *renderer = window != NULL ? software_renderer(window) : NULL;
    SDL_Texture *picture = copy && renderer != NULL ? backdrop(window, renderer) : NULL;
    if (renderer == NULL || (copy && picture == NULL)) {
        fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    Uint32 last = SDL_GetTicks();
    while (!asked_to_end()) {
        Uint32 spent = SDL_GetTicks() - last;
        if (spent < FRAME_MS)
            SDL_Delay(FRAME_MS - spent);
        last = SDL_GetTicks();
        if (copy) {
            SDL_RenderCopy(renderer, picture, NULL, NULL);
        } else {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
        }
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
