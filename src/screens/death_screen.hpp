#pragma once

#include <SDL.h>
#include <cstdint>

#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"
#include "platform/inputmanager.hpp"
#include "play/highscores.hpp"
#include "play/scoremanager.hpp"
#include "ui/button.hpp"
#include "ui/fontmanager.hpp"
#include "ui/still_picture.hpp"
#include "screens/screen.hpp"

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
    double caret_clock;       // seconds since the name last changed: the caret's blink
    size_t caret_name_length; // the name's length when the clock was last started
    // The name entry takes letters and shows its caret from this tick of the game's clock on.
    uint32_t entry_opens_at;
    bool entry_open;
    StillPicture still; // the screen over the background
};

// The name entry waits this long before it takes a letter: keys of play still being pressed
// when the last ship went are not typed.
constexpr uint32_t NAME_ENTRY_WAIT_MS = 500;

// The caret blinks half a second on, half off, and starts on whenever the name changes.
constexpr double CARET_BLINK_SECONDS = 0.5;
constexpr int CARET_INSET = 3;
constexpr int CARET_HEIGHT = 2;

void init_death_screen(DeathScreen *screen, Context *context);
void setup_stats(DeathScreen *screen, ScoreManager *scores, HighScores *high_scores);
// Handles the button, then draws the screen: check_death_button and render_death_screen.
void update_death_button(DeathScreen *screen, Game *game, Context *context, SDL_Texture **atlas);
void check_death_button(DeathScreen *screen, Game *game);
void render_death_screen(const DeathScreen *screen, Context *context, SDL_Texture **atlas);
// Runs the caret's blink on by one frame; once per frame of the death screen.
void update_name_caret(DeathScreen *screen, double dt);
// A name may be typed (the entry is open) and the blink is in its lit half.
bool caret_shown(const DeathScreen *screen);
// The caret's rectangle: the cell after the typed name.
SDL_Rect caret_rect(const DeathScreen *screen);
// The frame's input into the name: the name entry's key press, then one edit of the
// controller (as an arcade does it: up and down turn the last character through a-z and 0-9,
// right adds one, left takes one back, A ends the name). 1 when Enter or A ended a non-empty
// name.
int32_t register_name(char *name, const FrameInput &input);
// Inserts the finished game into the list and saves it; `while_saved` runs under the list's
// lock once it is saved.
void save_score(HighScores *high_scores, const char *name, ScoreManager *scores, Game *game,
                const WhileSaved *while_saved = nullptr);
void cleanup_stats(DeathScreen *screen);
void cleanup_death_screen(DeathScreen *screen);

// The score of the game just lost, and the name entry for a score that makes the top list;
// entered from play when the last life goes.
extern const Screen DEATH_SCREEN;
// Saves a qualifying score under the typed name, with its recording, and leaves the death
// screen for the menu.
extern const Screen SAVE_SCORE_SCREEN;
