#include "screens/pause_screen.hpp"

#include <cstdio>
#include <cstring>

#include "platform/drawn_areas.hpp"

#include "checker/debugmalloc.hpp"

// "Megállítva": the font has the accent but no umlauts.
static const char *const PAUSE_WORD = "mega'lli'tva";
static constexpr Uint8 DIM_ALPHA = 160;
static constexpr double PAUSE_WORD_Y = 250;
// A little softer than the word.
static constexpr Uint8 HINT_ALPHA = 210;

static void make_pause_label(PauseScreen *pause) {
    size_t length = strlen(PAUSE_WORD);
    pause->label = (FontSurface *)malloc(sizeof(FontSurface) + length + 1);
    if (pause->label == nullptr) {
        printf("A szünet feliratnak nem sikerült memóriát foglalni\n");
        return;
    }
    // Centred across, above the ship's starting place rather than on it.
    pause->label->position = centred_across(PAUSE_WORD, PAUSE_WORD_Y);
    strcpy(pause->label->text, PAUSE_WORD);
}

void pause_play(PauseScreen *pause) {
    pause->paused = true;
    pause->still_drawn = false;
    if (pause->label == nullptr)
        make_pause_label(pause);
}

void resume_play(PauseScreen *pause, Game *game) {
    pause->paused = false;
    pause->still_drawn = false;
    game->last_tick = clock_ticks(game);
}

void toggle_pause(PauseScreen *pause, Game *game) {
    if (pause->paused)
        resume_play(pause, game);
    else
        pause_play(pause);
}

static void draw_dimmed_scene(const PauseScreen *pause, Context *context, SDL_Texture **atlas,
                              const PausedScene &scene) {
    scene.draw(scene.user, context, atlas);
    dim_whole_screen(context, DIM_ALPHA);
    if (pause->label != nullptr)
        draw_letters(context, atlas, pause->label);
    draw_text_at(context, atlas, scene.hint, centred_across(scene.hint, PAUSE_HINT_Y), HINT_ALPHA);
}

// Draws this pause's picture into the still one; false where the renderer cannot.
static bool draw_still(PauseScreen *pause, Context *context, SDL_Texture **atlas,
                       const PausedScene &scene) {
    SDL_Renderer *renderer = context->renderer;
    if (pause->still == nullptr)
        pause->still = new_picture_target(context);
    SDL_Texture *target = SDL_GetRenderTarget(renderer);
    if (pause->still == nullptr || SDL_SetRenderTarget(renderer, pause->still) != 0)
        return false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    draw_dimmed_scene(pause, context, atlas, scene);
    SDL_SetRenderTarget(renderer, target);
    note_picture_changed(context, pause->still);
    // Copied as it is: it covers the whole picture.
    SDL_SetTextureBlendMode(pause->still, SDL_BLENDMODE_NONE);
    return true;
}

void draw_pause_screen(PauseScreen *pause, Context *context, SDL_Texture **atlas,
                       const PausedScene &scene) {
    if (!pause->still_drawn)
        pause->still_drawn = draw_still(pause, context, atlas, scene);
    if (!pause->still_drawn) {
        draw_dimmed_scene(pause, context, atlas, scene);
        return;
    }
    // The window keeps what it showed of it: only where the last frame drew over it.
    put_back_background(context, pause->still);
}

void cleanup_pause_screen(PauseScreen *pause) {
    free(pause->label);
    pause->label = nullptr;
    pause->paused = false;
    // The still picture goes with the renderer.
    pause->still_drawn = false;
}
