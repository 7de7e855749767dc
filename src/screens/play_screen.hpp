#pragma once

#include <SDL.h>

#include "platform/renderingmanager.hpp"
#include "play/play_step.hpp"
#include "screens/pause_screen.hpp"
#include "screens/screen.hpp"

// The screen of a game in progress.
struct PlayScreen {
    bool ship_lost; // a life went in this frame's step
};

// One frame of play: the step, unless paused. Says what the step did.
PlayOutcome update_play_screen(PlayScreen *screen, const PlayRecords &play,
                               const PauseScreen *pause);
// The world as this frame's step left it, dimmed under the pause word and its keys while paused.
void draw_play_screen(const PlayScreen *screen, const PlayRecords &play, PauseScreen *pause,
                      Context *context, SDL_Texture **atlas);

// Play, recorded step by step; the last life lost leads to the death screen.
extern const Screen PLAY_SCREEN;
// A new game: the score and the ship set up, its recording begun; play follows at once.
extern const Screen NEW_GAME_SCREEN;
