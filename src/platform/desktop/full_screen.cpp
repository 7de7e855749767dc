#include <cstdio>

#include "platform/renderingmanager.hpp"

// The desktop's full screen: the window at the desktop's size, the picture scaled into it.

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

bool full_screen_left_elsewhere(Context *) {
    return false;
}
