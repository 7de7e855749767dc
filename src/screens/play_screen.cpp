#include "screens/play_screen.hpp"

PlayOutcome update_play_screen(PlayScreen *screen, const PlayRecords &play,
                               const PauseScreen *pause, DeathScreen *death_screen,
                               HighScores *high_scores) {
    PlayOutcome outcome{};
    if (pause->paused) {
        // Nothing moves; the ship stands as it stood.
        screen->ship_lost = false;
        return outcome;
    }
    outcome = step_play(play, play.game->delta_time);
    screen->ship_lost = outcome.ship_lost;
    if (outcome.last_life_lost)
        setup_stats(death_screen, play.scores, high_scores);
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
