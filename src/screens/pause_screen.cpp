/*
 * Switches play between running and paused and draws the dimming and the word over the scene; the
 * label is made by the first pause and kept for later ones until cleanup_pause_screen frees it.
 */
#include "screens/pause_screen.hpp"

#include <cstdio>
#include <cstring>

#include "checker/debugmalloc.hpp"

// "Megállítva": the font has the accent but no umlauts.
static const char *const PAUSE_WORD = "mega'lli'tva";
static constexpr Uint8 DIM_ALPHA = 160;
static constexpr double PAUSE_WORD_Y = 250;

static void make_pause_label(PauseScreen *pause) {
    size_t length = strlen(PAUSE_WORD);
    // The extra byte is for the terminating zero that strcpy writes.
    pause->label = (FontSurface *)malloc(sizeof(FontSurface) + length + 1);
    if (pause->label == nullptr) {
        printf("A szünet feliratnak nem sikerült memóriát foglalni\n");
        return;
    }
    // Centred across, above the ship's starting place rather than on it.
    int width = text_cell_count(PAUSE_WORD) * GLYPH_SIZE;
    pause->label->position = Vec2{(WINDOW_WIDTH - width) / 2.0, PAUSE_WORD_Y};
    strcpy(pause->label->text, PAUSE_WORD);
}

void pause_play(PauseScreen *pause) {
    pause->paused = true;
    // A label that could not be allocated stays null, so the next pause tries again; until then
    // the scene is only dimmed.
    if (pause->label == nullptr)
        make_pause_label(pause);
}

void resume_play(PauseScreen *pause, Game *game) {
    pause->paused = false;
    game->last_tick = clock_ticks(game);
}

void toggle_pause(PauseScreen *pause, Game *game) {
    if (pause->paused)
        resume_play(pause, game);
    else
        pause_play(pause);
}

void draw_pause_screen(PauseScreen *pause, Context *context, SDL_Texture **atlas) {
    dim_whole_screen(context, DIM_ALPHA);
    if (pause->label != nullptr)
        draw_letters(context, atlas, pause->label);
}

void cleanup_pause_screen(PauseScreen *pause) {
    free(pause->label);
    // Null again, so a later pause makes a new label.
    pause->label = nullptr;
    pause->paused = false;
}
