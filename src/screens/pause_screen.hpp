#pragma once

#include <SDL.h>

#include "ui/fontmanager.hpp"
#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"

// The keys of a pause, as it says them: P goes on, and Escape quits the game, or in a replay
// goes back to where it was watched from.
constexpr const char *PAUSE_HINT_QUIT = "p: folytata's   esc: kile'pe's";
constexpr const char *PAUSE_HINT_BACK = "p: folytata's   esc: vissza";
// Where the keys are said: centred across, below the ship's starting place and its ring.
constexpr double PAUSE_HINT_Y = 400;

// A pause in play: the scene stands still, dimmed, under one word and the keys.
struct PauseScreen {
    bool paused;
    FontSurface *label; // owned; made at the first pause, so a game never paused allocates none
    // The paused picture, drawn once a pause and copied in every frame after: a still screen
    // costs no more than a copy. Belongs to the renderer; null where it cannot draw into one.
    SDL_Texture *still;
    bool still_drawn; // `still` holds this pause's picture
};

// What a pause stands over: the scene as it stood, the background included (drawn by
// draw(user, ...)), and the keys it says.
struct PausedScene {
    void (*draw)(const void *user, Context *context, SDL_Texture **atlas);
    const void *user;
    const char *hint;
};

void pause_play(PauseScreen *pause);
// The clock starts anew, so the first step after the pause is an ordinary one.
void resume_play(PauseScreen *pause, Game *game);
void toggle_pause(PauseScreen *pause, Game *game);
// The scene dimmed under the pause word and the keys: drawn in the first frame of a pause
// (into the still picture where the renderer can), copied in the later ones.
void draw_pause_screen(PauseScreen *pause, Context *context, SDL_Texture **atlas,
                       const PausedScene &scene);
void cleanup_pause_screen(PauseScreen *pause);
