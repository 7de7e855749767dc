/*
 * Rebuilds a recorded game in records of its own and replays it through the same input and step
 * functions, borrowing its looks and sounds from a second set of records. The opening is laid down
 * once; after that the caller holds the position in the recording and passes it back for each
 * step.
 */
#include "play/replayed_game.hpp"

#include <cstdio>

#include "core/linkedlist.hpp"

#include "checker/debugmalloc.hpp"

namespace {

// Bullets go to the tail, so the list keeps the recording's order. On failure those already
// appended stay in the list for cleanup_bullets to free.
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

} // namespace

bool begin_replayed_game(const PlayRecords &own, const Recording &recording,
                         const PlayRecords &looks) {
    setup_game(own.game);
    change_state(own.game, STATE_PLAYING);
    own.game->difficulty = recording.difficulty;

    Player *player = own.player;
    *player = Player{};
    player->texture = looks.player->texture;
    player->audio = looks.player->audio; // sounds as play sounds
    player->angle = recording.opening.angle;
    player->speed = recording.opening.speed;
    player->acceleration = recording.opening.acceleration;
    setup_player(player);

    *own.bullets = BulletManager{looks.bullets->texture, nullptr};
    *own.scores = ScoreManager{looks.scores->label, looks.scores->text, 0, 0, nullptr};

    setup_asteroid_field_like(own.asteroids, looks.asteroids, recording.difficulty);
    // Set after the field's setup, so the recorded values stand whatever the setup put there.
    own.asteroids->spawn_timer = recording.opening.spawn_timer;
    // The very numbers the recorded game drew, whatever the live game drew since.
    own.asteroids->random = recording.opening.random;
    return add_opening_bullets(own.bullets, recording.opening);
}

bool play_recorded_step(const PlayRecords &own, const Recording &recording, uint32_t *next_step,
                        PlayOutcome *outcome) {
    // Entries that did not step still apply their input. With stepped false, false, true from 0,
    // one call applies three inputs, plays one step with the third's dt and leaves next_step at 3.
    while (*next_step < recording.step_count) {
        const ReplayStep &step = recorded_step(&recording, (*next_step)++);
        apply_frame_input(own.player, own.game, step.input);
        if (!step.stepped)
            continue;
        *outcome = step_play(own, step.dt);
        return true;
    }
    // The recording has run out; outcome is left as it was.
    return false;
}

void release_replayed_game(const PlayRecords &own) {
    cleanup_bullets(own.bullets);
    cleanup_asteroid_manager(own.asteroids);
    // Must precede the reset below, which drops the pointer to the markers.
    free_markers(own.scores);
    // The HUD line, the sprites and the sound player are the looks' owner's.
    *own.scores = ScoreManager{};
    *own.player = Player{};
}
