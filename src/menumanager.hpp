#pragma once

#include <SDL.h>
#include <cstdint>

#include "audiomanager.hpp"
#include "button.hpp"
#include "fontmanager.hpp"
#include "gamemanager.hpp"
#include "renderingmanager.hpp"
#include "scoremanager.hpp"

struct MainMenu {
    Button *buttons[4]; // start, quit, top list, difficulty
    double icon_angle;
    SDL_Texture *title_texture;
    SDL_Texture *icon_texture;
    SDL_Rect *title_rect; // owned; null when the set-up stopped early
    AudioManager music;
};

struct TopListScreen {
    FontSurface *title;      // owned, or null
    FontSurface *top_string; // owned, or null until the screen is first opened
    Button *back_button;
};

void main_menu_init(MainMenu *menu, Context *context);
void play_music(MainMenu *menu);
void check_main_menu_inputs(MainMenu *menu, Game *game);
void draw_main_menu(MainMenu *menu, Context *context, SDL_Texture **atlas);
void cleanup_menus(MainMenu *menu, TopListScreen *top_list);

void init_top_list_screen(TopListScreen *screen, Context *context);
void load_top_list_screen(TopListScreen *screen, HighScores *high_scores);
char *create_top_line(int32_t score, int32_t difficulty, const char *name);
void draw_top_list_screen(TopListScreen *screen, Game *game, Context *context, SDL_Texture **atlas);

// The death screen's layout: its button, its image and the drawing of its labels.
void init_death_screen(DeathScreen *screen, Context *context);
void update_death_button(DeathScreen *screen, Game *game, Context *context, SDL_Texture **atlas);
void cleanup_death_screen(DeathScreen *screen);

// The buttons a pointer without a mouse steps through on the screen of `state`, in screen
// order, in `out` (room for MAX_SCREEN_BUTTONS); their number, 0 on a screen without buttons.
constexpr int MAX_SCREEN_BUTTONS = 4;
int screen_buttons(MainMenu *menu, TopListScreen *top_list, DeathScreen *death_screen,
                   int32_t state, Button **out);
