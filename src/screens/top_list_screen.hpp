#pragma once

#include <SDL.h>
#include <cstdint>

#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"
#include "play/highscores.hpp"
#include "ui/button.hpp"
#include "ui/fontmanager.hpp"

// The ten best scores with their difficulty and name, and the way back to the menu.
struct TopListScreen {
    FontSurface *title;      // owned, or null
    FontSurface *top_string; // owned, or null until the screen is first opened
    Button *back_button;
};

void init_top_list_screen(TopListScreen *screen, Context *context);
void load_top_list_screen(TopListScreen *screen, HighScores *high_scores);
char *create_top_line(int32_t score, int32_t difficulty, const char *name);
// Handles the back button, then draws: update_top_list_screen and render_top_list_screen.
void draw_top_list_screen(TopListScreen *screen, Game *game, Context *context, SDL_Texture **atlas);
void update_top_list_screen(TopListScreen *screen, Game *game);
void render_top_list_screen(const TopListScreen *screen, Context *context, SDL_Texture **atlas);
void cleanup_top_list_screen(TopListScreen *screen);
