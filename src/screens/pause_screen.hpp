#pragma once

#include <SDL.h>

#include "ui/fontmanager.hpp"
#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"

// A pause in play: the scene stands still, dimmed, under one word.
struct PauseScreen {
    bool paused;
    FontSurface *label; // owned; made at the first pause, so a game never paused allocates none
};

void pause_play(PauseScreen *pause);
// The clock starts anew, so the first step after the pause is an ordinary one.
void resume_play(PauseScreen *pause, Game *game);
void toggle_pause(PauseScreen *pause, Game *game);
// Over the frozen scene already drawn this frame.
void draw_pause_screen(PauseScreen *pause, Context *context, SDL_Texture **atlas);
void cleanup_pause_screen(PauseScreen *pause);
