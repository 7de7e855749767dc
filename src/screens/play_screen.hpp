#pragma once

#include <SDL.h>

#include "platform/renderingmanager.hpp"
#include "play/highscores.hpp"
#include "play/play_step.hpp"
#include "screens/death_screen.hpp"
#include "screens/pause_screen.hpp"

// The screen of a game in progress.
struct PlayScreen {
    bool ship_lost; // a life went in this frame's step
};

// One frame of play: the step, unless paused; when the last life goes, the death screen is
// made for the final score. Says what the step did.
PlayOutcome update_play_screen(PlayScreen *screen, const PlayRecords &play,
                               const PauseScreen *pause, DeathScreen *death_screen,
                               HighScores *high_scores);
// The world as this frame's step left it, dimmed under the pause word and its keys while paused.
void draw_play_screen(const PlayScreen *screen, const PlayRecords &play, PauseScreen *pause,
                      Context *context, SDL_Texture **atlas);
