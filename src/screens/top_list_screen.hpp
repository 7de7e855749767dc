#pragma once

#include <SDL.h>
#include <cstdint>

#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"
#include "play/highscores.hpp"
#include "ui/button.hpp"
#include "ui/fontmanager.hpp"
#include "ui/still_picture.hpp"
#include "screens/screen.hpp"

// Said under the back button while a row has a recording, after a mark like the rows' own.
constexpr const char *TOP_LIST_HINT = "kattints egy jelzett sorra a visszaja'tsza'shoz";
constexpr Vec2 TOP_LIST_HINT_AT = {96, 450};
// The mark of a row with a recording: as tall as the font's letters, before the row's rank
// with a gap.
constexpr int TOP_LIST_MARK_HEIGHT = 14;
constexpr int TOP_LIST_MARK_WIDTH = 12;
constexpr int TOP_LIST_MARK_GAP = 18;
// Said once below it while a shown row's recording is of another version, which is not played.
constexpr const char *TOP_LIST_OTHER_VERSION_LINE = "egy felve'telt ma's va'ltozat ke'szi'tett";
constexpr Vec2 TOP_LIST_OTHER_VERSION_AT = {96, 480};

// The ten best scores with their difficulty and name, and the way back to the menu.
// An entry with a good recording can be clicked to watch it.
struct TopListScreen {
    FontSurface *title;      // owned, or null
    FontSurface *top_string; // owned, or null until the screen is first opened
    Button *back_button;
    // Owned; a row's hit area, sounding through the back button's player; null for a row
    // without a recording.
    Button *replay_rows[TOP_SCORES_SIZE];
    // The rows with a recording, top to bottom, then the back button: what the pad steps through.
    Button *pad_order[TOP_SCORES_SIZE + 1];
    int pad_count;
    int chosen_row;     // the rank (from 0) whose row was clicked in this frame's update, or -1
    bool other_version; // a shown row's recording was made by another version
    StillPicture still; // the screen over the background
};

void init_top_list_screen(TopListScreen *screen, Context *context);
void load_top_list_screen(TopListScreen *screen, HighScores *high_scores);
char *create_top_line(int32_t score, int32_t difficulty, const char *name);
// Handles the back button, then draws: update_top_list_screen and render_top_list_screen.
void draw_top_list_screen(TopListScreen *screen, Game *game, Context *context, SDL_Texture **atlas);
void update_top_list_screen(TopListScreen *screen, Game *game);
void render_top_list_screen(const TopListScreen *screen, Context *context, SDL_Texture **atlas);
void cleanup_top_list_screen(TopListScreen *screen);
// The entry shown at `rank` (from 0) of the screen's ten, or null.
const ScoreEntry *entry_at_rank(const HighScores *high_scores, int rank);

// Builds the list text from the top list; the list's screen follows at once.
extern const Screen LOAD_TOP_LIST_SCREEN;
// The top list, its rows with a recording to watch, and the way back to the menu.
extern const Screen TOP_LIST_SCREEN;
