#pragma once

#include <cstddef>
#include <cstdint>

#include "play/bulletmanager.hpp"
#include "play/highscores.hpp"
#include "play/player.hpp"

// A recorded game: where it began and what every play step consumed. The game is fully given
// by these, since the random generator is never seeded.

constexpr uint16_t REPLAY_FORMAT_VERSION = 1;
// The folder beside the top-list file that holds one recording per kept entry.
constexpr const char *REPLAY_FOLDER = "replays";
constexpr const char *REPLAY_EXTENSION = ".skr";
// Bounds a file is read within: about six hours of play at 50 frames a second.
constexpr uint32_t REPLAY_MAX_STEPS = 50u * 60 * 60 * 6;
constexpr uint32_t REPLAY_MAX_BULLETS = 4096;
// Rebuilding the generator's place draws this many numbers at most (well under a second).
constexpr uint64_t REPLAY_MAX_DRAWS = 100000000;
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
// and the bullets in flight.
struct ReplayOpening {
    double angle;
    double speed;
    double acceleration;
    double spawn_timer;
    uint32_t bullet_count;
    ReplayBullet *bullets; // owned
};

struct Recording {
    int32_t difficulty;
    uint64_t draws; // random numbers drawn before the game began
    int32_t final_score;
    ReplayOpening opening;
    uint32_t step_count;
    uint32_t chunk_count;
    uint32_t chunk_room;
    ReplayStep **chunks; // owned, each of REPLAY_CHUNK_STEPS steps
    bool failed;         // a step could not be stored: the recording is not kept
};

// An empty recording of a game that begins now.
void begin_recording(Recording *recording, int32_t difficulty, uint64_t draws, const Player *player,
                     const BulletManager *bullets, double spawn_timer);
// Stores one step in constant time. A paused frame whose reading repeats the one before is
// merged with it unless merge_paused is false.
void record_step(Recording *recording, const ReplayStep &step, bool merge_paused = true);
const ReplayStep &recorded_step(const Recording *recording, uint32_t index);
void end_recording(Recording *recording, int32_t final_score);
void free_recording(Recording *recording);
// Moves the recording into `to` (released first); `from` is left empty.
void move_recording(Recording *to, Recording *from);

enum ReplayFault {
    REPLAY_OK,
    REPLAY_MISSING,       // no regular file there, or not readable
    REPLAY_FOREIGN,       // not a recording of this game
    REPLAY_WRONG_VERSION, // a recording of another format version
    REPLAY_TRUNCATED,     // shorter than its header says
    REPLAY_CORRUPTED,     // checksum, values or length do not hold
    REPLAY_NO_MEMORY,
};

// The file's bytes; the caller frees them. Null on failure (*size 0), also for a recording
// larger than one block may be (the game writes its files in pieces).
uint8_t *encode_recording(const Recording *recording, size_t *size);
// Fills `recording` from the bytes; after a fault it is left empty.
ReplayFault decode_recording(const uint8_t *bytes, size_t size, Recording *recording);
uint32_t replay_checksum(const uint8_t *bytes, size_t size);

// The file of an entry's recording; false when the entry can have none (a name the game would
// not type) or the path does not fit.
bool replay_path(const HighScores *high_scores, const ScoreEntry *entry, char *out, size_t room);
// Reads and checks a recording file. A bad file prints one message; a missing one none.
ReplayFault read_replay_file(const char *path, Recording *recording);
// The recording of an entry, matched by its score and difficulty.
ReplayFault read_entry_replay(const HighScores *high_scores, const ScoreEntry *entry,
                              Recording *recording);
// After a score was saved under `name`: keeps its recording when the entry (the newest of its
// equals) is among the first TOP_SCORES_SIZE, and removes bad files and the recordings of
// every entry no longer there. Writes through a temporary file and a rename.
void keep_replays(const HighScores *high_scores, const char *name, const Recording *recording);
// The first entry among the first TOP_SCORES_SIZE with a good recording, read into
// `recording`; null when there is none.
const ScoreEntry *best_replay(const HighScores *high_scores, Recording *recording);
