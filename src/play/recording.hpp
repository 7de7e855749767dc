#pragma once

#include <cstdint>

#include "core/random_sequence.hpp"
#include "play/asteroidmanager.hpp"
#include "play/bulletmanager.hpp"
#include "play/player.hpp"

// A recorded game: where it began and what every play step consumed. The game is fully given
// by these: where it began holds the field's random sequence as it stood then, so a replay
// draws the very numbers the game drew.

// What a recording may hold; the file's reader refuses anything beyond.
// About six hours of play at 50 frames a second.
constexpr uint32_t REPLAY_MAX_STEPS = 50u * 60 * 60 * 6;
constexpr uint32_t REPLAY_MAX_BULLETS = 4096;
// Steps are kept in chunks of this many: no block grows past what the checker allows.
constexpr uint32_t REPLAY_CHUNK_STEPS = 4096;

// What one frame of play consumed: the input step's reading, applied to the ship, and, unless
// play stood paused, a play step of dt seconds.
struct ReplayStep {
    double dt;
    FrameInput input;
    bool stepped;
};

// A bullet still in flight from the game before, which moves on in this one.
struct ReplayBullet {
    Vec2 position;
    Vec2 velocity;
    double angle;
};

// What a new game keeps from before it: the ship's heading and thrust, the spawner's timer
// and its random sequence, and the bullets in flight.
struct ReplayOpening {
    double angle;
    double speed;
    double acceleration;
    double spawn_timer;
    RandomSequence random;
    uint32_t bullet_count;
    ReplayBullet *bullets; // owned
};

struct Recording {
    int32_t difficulty;
    int32_t final_score;
    ReplayOpening opening;
    uint32_t step_count;
    uint32_t chunk_count;
    uint32_t chunk_room;
    ReplayStep **chunks; // owned, each of REPLAY_CHUNK_STEPS steps
    bool failed;         // a step could not be stored: the recording is not kept
};

// An empty recording of a game that begins now.
void begin_recording(Recording *recording, int32_t difficulty, const Player *player,
                     const BulletManager *bullets, const AsteroidManager *asteroids);
// Stores one step in constant time. A paused frame whose reading repeats the one before is
// merged with it unless merge_paused is false.
void record_step(Recording *recording, const ReplayStep &step, bool merge_paused = true);
const ReplayStep &recorded_step(const Recording *recording, uint32_t index);
void end_recording(Recording *recording, int32_t final_score);
void free_recording(Recording *recording);
// Moves the recording into `to` (released first); `from` is left empty.
void move_recording(Recording *to, Recording *from);
// Room for `count` opening bullets, none of them set yet; false without memory.
bool make_opening_bullets(Recording *recording, uint32_t count);

// The held controls' bits (held_bits and held_of_bits, from the bindings table): one a held
// action, the low bits of one byte, beside the file's unstepped bit.
constexpr uint8_t HELD_BITS = HELD_ACTION_COUNT;
static_assert(HELD_BITS < 8, "the held bits and the unstepped bit share one byte");
