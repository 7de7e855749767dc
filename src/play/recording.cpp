/*
 * Holds a game in memory as its opening state and a growing list of steps. begin_recording empties
 * the record and copies the opening, record_step appends a frame at a time, and end_recording adds
 * the score. A failure sets `failed`, after which record_step ignores further steps. The record
 * owns its bullets and chunks, so it has to start zeroed; move_recording hands it on and
 * free_recording releases it.
 */
#include "play/recording.hpp"

#include <cstdlib>

#include "checker/debugmalloc.hpp"

namespace {

template <typename T> T *allocate_array(uint32_t count) {
    // Never a zero-byte block: the checker counts every block, and free(null) is fine.
    return count == 0 ? nullptr : static_cast<T *>(malloc(count * sizeof(T)));
}

bool same_input(const FrameInput &a, const FrameInput &b) {
    return a.event == b.event && a.mouse_x == b.mouse_x && a.mouse_y == b.mouse_y &&
           held_bits(a.held) == held_bits(b.held);
}

// Room for one more step: a new chunk when the last is full.
bool make_room(Recording *recording) {
    // With one chunk, steps 0 to 4095 fit; at a step_count of 4096 this fails and a second chunk
    // is made.
    if (recording->step_count < recording->chunk_count * REPLAY_CHUNK_STEPS)
        return true;
    if (recording->step_count >= REPLAY_MAX_STEPS)
        return false;
    if (recording->chunk_count == recording->chunk_room) {
        uint32_t room = recording->chunk_room == 0 ? 16 : recording->chunk_room * 2;
        // The result goes into its own pointer so that the old array stays reachable for
        // free_recording if realloc fails. Growing moves the chunk pointers, not the steps, so
        // references from recorded_step stay valid.
        ReplayStep **grown =
            static_cast<ReplayStep **>(realloc(recording->chunks, room * sizeof(ReplayStep *)));
        if (grown == nullptr)
            return false;
        recording->chunks = grown;
        recording->chunk_room = room;
    }
    ReplayStep *chunk = allocate_array<ReplayStep>(REPLAY_CHUNK_STEPS);
    if (chunk == nullptr)
        return false;
    recording->chunks[recording->chunk_count++] = chunk;
    return true;
}

} // namespace

// The count is left at 0 and the caller raises it while filling the array, so that it covers only
// bullets already set. A null array is a success when no bullet was asked for.
bool make_opening_bullets(Recording *recording, uint32_t count) {
    ReplayOpening &opening = recording->opening;
    free(opening.bullets);
    opening.bullet_count = 0;
    opening.bullets = allocate_array<ReplayBullet>(count);
    return count == 0 || opening.bullets != nullptr;
}

void begin_recording(Recording *recording, int32_t difficulty, const Player *player,
                     const BulletManager *bullets, const AsteroidManager *asteroids) {
    free_recording(recording);
    recording->difficulty = difficulty;
    ReplayOpening &opening = recording->opening;
    opening.angle = player->angle;
    opening.speed = player->speed;
    opening.acceleration = player->acceleration;
    opening.spawn_timer = asteroids->spawn_timer;
    opening.random = asteroids->random;
    uint32_t count = 0;
    for (const Bullet *bullet = bullets->bullets; bullet != nullptr; bullet = bullet->next)
        count += bullet->hit ? 0 : 1;
    // A file the reader would refuse is not worth writing.
    recording->failed = count > REPLAY_MAX_BULLETS || !make_opening_bullets(recording, count);
    if (recording->failed)
        return;
    for (const Bullet *bullet = bullets->bullets; bullet != nullptr; bullet = bullet->next)
        if (!bullet->hit)
            opening.bullets[opening.bullet_count++] =
                ReplayBullet{bullet->position, bullet->velocity, bullet->angle};
}

// Step 5000 is slot 904 of chunk 1. The index is not checked and has to be below step_count.
const ReplayStep &recorded_step(const Recording *recording, uint32_t index) {
    return recording->chunks[index / REPLAY_CHUNK_STEPS][index % REPLAY_CHUNK_STEPS];
}

void record_step(Recording *recording, const ReplayStep &step, bool merge_paused) {
    if (recording->failed)
        return;
    // While paused the ship takes no steering, so a repeated reading does nothing new.
    if (merge_paused && !step.stepped && recording->step_count > 0) {
        // dt is left out of the comparison: a paused frame runs no play step that would use it.
        const ReplayStep &last = recorded_step(recording, recording->step_count - 1);
        if (!last.stepped && same_input(last.input, step.input))
            return;
    }
    if (!make_room(recording)) {
        // Play goes on; only this game's recording is given up.
        recording->failed = true;
        return;
    }
    recording->chunks[recording->step_count / REPLAY_CHUNK_STEPS]
                     [recording->step_count % REPLAY_CHUNK_STEPS] = step;
    ++recording->step_count;
}

void end_recording(Recording *recording, int32_t final_score) {
    recording->final_score = final_score;
}

void free_recording(Recording *recording) {
    free(recording->opening.bullets);
    for (uint32_t i = 0; i < recording->chunk_count; ++i)
        free(recording->chunks[i]);
    free(recording->chunks);
    *recording = Recording{};
}

void move_recording(Recording *to, Recording *from) {
    if (to == from)
        return;
    // The old blocks of `to` go first, or overwriting its pointers would lose them. Emptying
    // `from` afterwards leaves one owner, so no block is freed twice.
    free_recording(to);
    *to = *from;
    *from = Recording{};
}
