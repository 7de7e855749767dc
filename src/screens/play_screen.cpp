#include "screens/play_screen.hpp"

#include "screens/game_records.hpp"

PlayOutcome update_play_screen(PlayScreen *screen, const PlayRecords &play,
                               const PauseScreen *pause) {
    PlayOutcome outcome{};
    if (pause->paused) {
        // Nothing moves; the ship stands as it stood.
        screen->ship_lost = false;
        return outcome;
    }
    outcome = step_play(play, play.game->delta_time);
    screen->ship_lost = outcome.ship_lost;
    return outcome;
}

static void draw_scene(const void *play, Context *context, SDL_Texture **atlas) {
    const PlayRecords &records = *static_cast<const PlayRecords *>(play);
    render_background(records.asteroids, context);
    draw_play(records, context, atlas);
}

void draw_play_screen(const PlayScreen *screen, const PlayRecords &play, PauseScreen *pause,
                      Context *context, SDL_Texture **atlas) {
    (void)screen;
    if (pause->paused)
        draw_pause_screen(pause, context, atlas, PausedScene{draw_scene, &play, PAUSE_HINT_QUIT});
    else
        draw_play(play, context, atlas);
}

static void play_update(GameRecords *r) {
    record_step(&r->recording, ReplayStep{r->game.delta_time, r->input, !r->pause.paused});
    PlayOutcome outcome = update_play_screen(&r->play_screen, play_records_of(r), &r->pause);
    if (outcome.last_life_lost)
        end_recording(&r->recording, r->score_manager.score);
}

// In play the window keeps the last frame, which differs from the background only where it
// drew: the background is put back there alone, not copied whole.
static bool background_pieces(GameRecords *r) {
    return !r->pause.paused && background_kept_by_window(&r->asteroids, &r->context);
}

static void play_draw(GameRecords *r) {
    if (background_pieces(r))
        render_background_over_last_frame(&r->asteroids, &r->context);
    draw_play_screen(&r->play_screen, play_records_of(r), &r->pause, &r->context, &r->font_atlas);
}

// The controller flies the ship only in play; in the menus it points at buttons instead.
static ScreenInput play_input(GameRecords *r) {
    ScreenInput input = plain_input(r);
    input.pad_flies = true;
    input.mute = true;
    input.pause = &r->pause;
    return input;
}

// A pause drawn once is copied whole from its still picture, and play puts back the pieces of
// the background it drew over: the loop draws no background under them.
static bool play_own_background(GameRecords *r) {
    return (r->pause.paused && r->pause.still_drawn) || background_pieces(r);
}

const Screen PLAY_SCREEN = {no_screen_work, play_update, play_draw,          no_screen_work,
                            no_buttons,     play_input,  play_own_background};

static void start_new_game(GameRecords *r) {
    reset_score_manager(&r->score_manager);
    setup_player(&r->player);
    begin_recording(&r->recording, r->game.difficulty, &r->player, &r->bullets, &r->asteroids);
    change_state(&r->game, STATE_PLAYING);
}

const Screen NEW_GAME_SCREEN = {no_screen_work, start_new_game, no_screen_work,   no_screen_work,
                                no_buttons,     plain_input,    no_own_background};
