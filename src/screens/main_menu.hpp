#pragma once

#include <SDL.h>

#include "core/gamemanager.hpp"
#include "platform/audiomanager.hpp"
#include "platform/renderingmanager.hpp"
#include "screens/screen.hpp"
#include "screens/top_list_screen.hpp"
#include "ui/button.hpp"
#include "ui/fontmanager.hpp"
#include "ui/still_picture.hpp"

// Where the turning icon is drawn, beside the buttons.
constexpr SDL_Rect MENU_ICON_RECT = {450, 200, 200, 200};

struct MainMenu {
    Button *buttons[4]; // start, quit, top list, difficulty
    double icon_angle;
    SDL_Texture *title_texture;
    SDL_Texture *icon_texture;
    SDL_Rect *title_rect; // owned; null when the set-up stopped early
    AudioManager music;
    // All but the icon over the background, redrawn when a highlight or a text changes.
    StillPicture still;
    // The step of its turn the icon was last drawn at over the still picture (-1: none): the
    // window shows it still while the icon turns within that step.
    int icon_shown_step;
};

void main_menu_init(MainMenu *menu, Context *context);
void play_music(MainMenu *menu);
void check_main_menu_inputs(MainMenu *menu, Game *game);
// Draws the menu, then turns the icon by its step: render_main_menu and turn_menu_icon.
void draw_main_menu(MainMenu *menu, Context *context, SDL_Texture **atlas);
void render_main_menu(const MainMenu *menu, Context *context, SDL_Texture **atlas);
// Whether the menu is copied whole from its still picture, the background in it: the renderer
// draws into pictures and the game's picture fills the window (in full screen of other
// proportions the menu is drawn part by part, scaled as ever).
bool menu_drawn_still(const MainMenu *menu, const Context *context);
// The menu as render_main_menu draws it over `draw_background`'s drawing, to the bit: from
// its still picture, drawn anew first when what it shows changed. Where menu_drawn_still is
// false, render_main_menu alone (the background is then the caller's).
void draw_menu_from_still(MainMenu *menu, Context *context, SDL_Texture **atlas,
                          void (*draw_background)(void *user), void *user);
void turn_menu_icon(MainMenu *menu);
// The menu's parts and, when given, the top-list screen's.
void cleanup_menus(MainMenu *menu, TopListScreen *top_list);

// The first screen: start, quit, the top list and the difficulty; after a while without input
// it plays the best recording of the top list.
extern const Screen MAIN_MENU_SCREEN;
