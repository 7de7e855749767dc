#pragma once

#include <SDL.h>
#include <cstdint>

#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"
#include "play/highscores.hpp"
#include "play/scoremanager.hpp"
#include "ui/button.hpp"
#include "ui/fontmanager.hpp"

// The screen after the last life: the score, and for a score that makes the top list the name
// entry. The name typed so far is name_label's text: its length is the count of characters.
struct DeathScreen {
    FontSurface *name_label; // owned, room for 14 characters; null outside a death screen
    FontSurface *self_label; // owned, room for 100 characters; null outside a death screen
    Button *button;          // owned "mente's e's vissza"
    SDL_Texture *name_label_image;
    bool released;
    bool qualifies;
    bool entry_closed;
};

void init_death_screen(DeathScreen *screen, Context *context);
void setup_stats(DeathScreen *screen, ScoreManager *scores, HighScores *high_scores);
// Handles the button, then draws the screen: check_death_button and render_death_screen.
void update_death_button(DeathScreen *screen, Game *game, Context *context, SDL_Texture **atlas);
void check_death_button(DeathScreen *screen, Game *game);
void render_death_screen(const DeathScreen *screen, Context *context, SDL_Texture **atlas);
// Takes one key press from SDL's queue into the name; 1 when Enter ended a non-empty name.
int32_t register_name(char *name);
void save_score(HighScores *high_scores, const char *name, ScoreManager *scores, Game *game);
void cleanup_stats(DeathScreen *screen);
void cleanup_death_screen(DeathScreen *screen);
