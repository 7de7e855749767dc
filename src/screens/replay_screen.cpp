#include "screens/replay_screen.hpp"

#include <cstdio>

#include "core/linkedlist.hpp"

#include "checker/debugmalloc.hpp"

namespace {

// "Visszajátszás" and the menu's "start", in the font's letters.
const char *const REPLAY_WORD = "visszaja'tsza's";
const char *const START_WORD = "start";
constexpr Uint8 ATTRACT_DIM_ALPHA = 110;
constexpr Uint8 HINT_ALPHA = 150;

// Small, in the top right corner, clear of the HUD line on the left.
Vec2 label_position() {
    return Vec2{WINDOW_WIDTH - text_cell_count(REPLAY_WORD) * GLYPH_SIZE - 12.0, 12};
}

// Centred across, below the ship's starting place.
Vec2 hint_position() {
    return Vec2{(WINDOW_WIDTH - text_cell_count(START_WORD) * GLYPH_SIZE) / 2.0, 420};
}

PlayRecords own_records(ReplayScreen *screen) {
    return PlayRecords{&screen->game, &screen->player, &screen->bullets, &screen->asteroids,
                       &screen->scores};
}

bool add_opening_bullets(BulletManager *bullets, const ReplayOpening &opening) {
    for (uint32_t i = 0; i < opening.bullet_count; ++i) {
        Bullet *bullet = (Bullet *)malloc(sizeof(Bullet));
        if (bullet == nullptr) {
            printf("A visszajátszás lövedékének nem sikerült memóriát foglalni\n");
            return false;
        }
        const ReplayBullet &kept = opening.bullets[i];
        *bullet = Bullet{kept.position, kept.velocity, false, kept.angle, nullptr};
        append_to_tail(&bullets->bullets, bullet);
    }
    return true;
}

// The records a new game of the recording began with, drawn with the live sprites.
bool set_up_own_records(ReplayScreen *screen, const PlayRecords &live) {
    const Recording &recording = screen->recording;
    setup_game(&screen->game);
    screen->game.state = STATE_PLAYING;
    screen->game.difficulty = recording.difficulty;

    screen->player = Player{};
    screen->player.texture = live.player->texture;
    screen->player.audio = live.player->audio; // sounds as play sounds
    screen->player.angle = recording.opening.angle;
    screen->player.speed = recording.opening.speed;
    screen->player.acceleration = recording.opening.acceleration;
    setup_player(&screen->player);

    screen->bullets = BulletManager{live.bullets->texture, nullptr};
    screen->scores = ScoreManager{live.scores->label, live.scores->text, 0, 0, nullptr};

    setup_asteroid_field_like(&screen->asteroids, live.asteroids, recording.difficulty);
    screen->asteroids.spawn_timer = recording.opening.spawn_timer;
    return add_opening_bullets(&screen->bullets, recording.opening);
}

void release_own_records(ReplayScreen *screen) {
    cleanup_bullets(&screen->bullets);
    cleanup_asteroid_manager(&screen->asteroids);
    free_markers(&screen->scores);
    // The HUD line, the sprites and the sound player are the live game's.
    screen->scores = ScoreManager{};
    screen->player = Player{};
}

// Plays the inputs applied while play stood paused, then one recorded step. False at the end.
bool play_next_step(ReplayScreen *screen) {
    const Recording &recording = screen->recording;
    PlayRecords own = own_records(screen);
    while (screen->next_step < recording.step_count) {
        const ReplayStep &step = recorded_step(&recording, screen->next_step++);
        apply_frame_input(own.player, own.game, step.input);
        if (!step.stepped)
            continue;
        PlayOutcome outcome = step_play(own, step.dt);
        screen->ship_lost = outcome.ship_lost;
        return !outcome.last_life_lost;
    }
    return false;
}

void end_replay(ReplayScreen *screen, Game *live_game) {
    live_game->state = screen->back_to;
    stop_replay(screen);
}

} // namespace

bool start_replay(ReplayScreen *screen, Recording *recording, const PlayRecords &live,
                  int32_t back_to, bool attract) {
    stop_replay(screen);
    move_recording(&screen->recording, recording);
    screen->back_to = back_to;
    screen->attract = attract;
    screen->next_step = 0;
    screen->finished = false;
    screen->ship_lost = false;
    screen->pause.paused = false;
    screen->live_asteroids = live.asteroids;
    screen->running = true;
    if (!set_up_own_records(screen, live)) {
        stop_replay(screen);
        return false;
    }
    // The sequence the recorded game drew from; put back by stop_replay.
    restart_random_sequence(&screen->asteroids, screen->recording.draws);
    return true;
}

void update_replay(ReplayScreen *screen, const FrameInput &input, bool pause_pressed,
                   bool players_input, Game *live_game) {
    if (!screen->running) {
        live_game->state = screen->back_to;
        return;
    }
    if (input.event == INPUT_QUIT) {
        stop_replay(screen);
        live_game->state = STATE_QUIT;
        return;
    }
    bool ended_by_input = screen->attract ? players_input || any_held(input.held) || pause_pressed
                                          : input.event == INPUT_BUTTON_DOWN || input.held.quit;
    if (ended_by_input) {
        end_replay(screen, live_game);
        return;
    }
    if (pause_pressed)
        toggle_pause(&screen->pause, live_game);
    if (screen->pause.paused)
        return;
    // The frame of the last step is shown like any other before the replay goes back.
    if (screen->finished)
        end_replay(screen, live_game);
    else
        screen->finished = !play_next_step(screen);
}

void draw_replay(ReplayScreen *screen, Context *context, SDL_Texture **atlas) {
    if (!screen->running)
        return;
    draw_play(own_records(screen), context, atlas);
    if (screen->attract) {
        dim_whole_screen(context, ATTRACT_DIM_ALPHA);
        draw_text_at(context, atlas, START_WORD, hint_position(), HINT_ALPHA);
        return;
    }
    if (screen->pause.paused)
        draw_pause_screen(&screen->pause, context, atlas);
    draw_text_at(context, atlas, REPLAY_WORD, label_position(), 255);
}

void stop_replay(ReplayScreen *screen) {
    if (!screen->running)
        return;
    screen->running = false;
    release_own_records(screen);
    free_recording(&screen->recording);
    // The next real game draws what it would have drawn had no replay been shown.
    AsteroidManager *live = screen->live_asteroids;
    if (live != nullptr)
        restart_random_sequence(live, live->draws);
}

void cleanup_replay_screen(ReplayScreen *screen) {
    stop_replay(screen);
    cleanup_pause_screen(&screen->pause);
}
