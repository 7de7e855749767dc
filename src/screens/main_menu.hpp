#pragma once

#include <SDL.h>

#include "core/gamemanager.hpp"
#include "platform/audiomanager.hpp"
#include "platform/renderingmanager.hpp"
#include "screens/screen.hpp"
#include "screens/top_list_screen.hpp"
#include "ui/button.hpp"
#include "ui/fontmanager.hpp"

// Where the turning icon is drawn, beside the buttons.
constexpr SDL_Rect MENU_ICON_RECT = {450, 200, 200, 200};

struct MainMenu {
    Button *buttons[4]; // start, quit, top list, difficulty
    double icon_angle;
    SDL_Texture *title_texture;
    SDL_Texture *icon_texture;
    SDL_Rect *title_rect; // owned; null when the set-up stopped early
    AudioManager music;
};

void main_menu_init(MainMenu *menu, Context *context);
void play_music(MainMenu *menu);
void check_main_menu_inputs(MainMenu *menu, Game *game);
// Draws the menu, then turns the icon by its step: render_main_menu and turn_menu_icon.
void draw_main_menu(MainMenu *menu, Context *context, SDL_Texture **atlas);
void render_main_menu(const MainMenu *menu, Context *context, SDL_Texture **atlas);
void turn_menu_icon(MainMenu *menu);
// The menu's parts and, when given, the top-list screen's.
void cleanup_menus(MainMenu *menu, TopListScreen *top_list);

// The first screen: start, quit, the top list and the difficulty; after a while without input
// it plays the best recording of the top list.
extern const Screen MAIN_MENU_SCREEN;
