#pragma once

#include <SDL.h>

#include "platform/renderingmanager.hpp"

// While the sound is off, a small crossed-out speaker in the bottom right corner, which no
// screen draws anything in: the player sees why the game is silent.
constexpr int MUTE_MARK_WIDTH = 28;
constexpr int MUTE_MARK_HEIGHT = 20;
constexpr int MUTE_MARK_MARGIN = 12;

// Where the mark is drawn.
constexpr SDL_Rect MUTE_MARK_AREA = {WINDOW_WIDTH - MUTE_MARK_MARGIN - MUTE_MARK_WIDTH,
                                     WINDOW_HEIGHT - MUTE_MARK_MARGIN - MUTE_MARK_HEIGHT,
                                     MUTE_MARK_WIDTH, MUTE_MARK_HEIGHT};

void draw_mute_mark(Context *context);
