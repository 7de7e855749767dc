#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "play/recording.hpp"

// A recording's file: a header (magic, format version, the rules' number, difficulty, the
// number of steps, the final score and a checksum), the opening with the random sequence as it
// stood, then the steps, one record each, in blocks of REPLAY_BLOCK_STEPS with a checksum each,
// little-endian whatever the machine. The header's checksum covers the header and the opening,
// so a replay checks them and the first block at its start and each later block when play
// reaches it. A file of the first format (what the game wrote before it kept the sequence) is
// read too, always whole: it counts the numbers drawn before its game began, its steps follow
// in one run under the header's checksum, and its rules are the first ones.

constexpr uint16_t REPLAY_FORMAT_VERSION = 2;
// About 82 seconds of play at 50 frames a second, 72 KB of the file.
constexpr uint32_t REPLAY_BLOCK_STEPS = 4096;

enum ReplayFault {
    REPLAY_OK,
    REPLAY_MISSING,       // no regular file there, or not readable
    REPLAY_FOREIGN,       // not a recording of this game
    REPLAY_WRONG_VERSION, // a recording of a format version this build does not know
    REPLAY_OTHER_RULES,   // a recording of other rules than these
    REPLAY_TRUNCATED,     // shorter than its header says
    REPLAY_CORRUPTED,     // checksum, values or length do not hold
    REPLAY_NO_MEMORY,
};

// What the game says of a damaged recording, with the file's path.
constexpr const char *BAD_REPLAY_FILE_MESSAGE = "Hibás visszajátszás-fájl, kimarad: %s\n";

// The file's bytes; the caller frees them. Null on failure (*size 0), also for a recording
// larger than one block may be (the game writes its files in pieces).
uint8_t *encode_recording(const Recording *recording, size_t *size);
// Fills `recording` from the bytes, read whole; after a fault it is left empty.
ReplayFault decode_recording(const uint8_t *bytes, size_t size, Recording *recording);
// Writes into the file's bytes the checksums that fit the rest, where its format keeps them.
void fit_replay_checksum(uint8_t *bytes, size_t size);
// Where the block of steps `block` begins in a file of this format with `bullet_count`
// bullets in flight at its start.
size_t replay_block_at(uint32_t bullet_count, uint32_t block);
// A file another version of the game made, which this one does not play: neither damaged nor
// a stranger's.
bool made_by_another_version(ReplayFault fault);
// Whether this build plays a recording of the rules of that number: these rules, and the
// first ones where it computes their sine and cosine as the recorded game did.
bool plays_by_rules(uint32_t rules);

// What a file's first bytes tell: enough to match it to an entry and to know its length. The
// first format's head is the longer.
constexpr size_t REPLAY_HEAD_SIZE = 66;
struct ReplayHead {
    uint16_t format;
    uint64_t counted_draws; // the first format's: numbers drawn before the game began
    int32_t difficulty;
    int32_t final_score;
    uint32_t step_count;
    uint32_t bullet_count;
    uint32_t checksum;
};

// Writes the file's bytes through `write`, a piece at a time; false when a piece failed.
using ReplayWrite = bool (*)(void *user, const uint8_t *bytes, size_t size);
bool write_recording(const Recording *recording, ReplayWrite write, void *user);
// Reads a file of `size` bytes from an open descriptor, from where it stands, whole; after a
// fault `recording` is left empty.
ReplayFault read_recording_file(int fd, size_t size, Recording *recording);
// Reads and checks the whole file as read_recording_file does, from where the descriptor
// stands, keeping only what its head tells.
ReplayFault check_recording_file(int fd, size_t size, ReplayHead *head);
// Looks only at the first REPLAY_HEAD_SIZE bytes of a file of `size` bytes: the fault the
// whole file has for what they say (its kind, version, values and length), or REPLAY_OK when
// only the rest (the bullets, the steps, the checksums) could still be wrong.
ReplayFault read_replay_head(int fd, size_t size, ReplayHead *head);

// A recording as its replay reads it: the opening held, and the block of steps play is in,
// read from the open file with plain reads and checked when play reaches it. A file of the
// first format is held whole. Zero-filled is closed.
struct ReplayStream {
    Recording held;       // the opening and the score; every step, when held whole
    uint32_t step_count;  // the recorded game's
    uint8_t *block;       // the bytes of the block held, checked; null when there is none
    uint32_t block_index; // which one
    int fd;               // the file's, open and owned while `block` is
    ReplayFault fault;    // REPLAY_OK, or what a later block was found to be
    char path[PATH_MAX];  // the file's, for the message a damaged block gives
};

// Takes over `fd`, a file of `size` bytes named `path`, whatever the result: reads and checks
// its header, its opening and its first block (a file of the first format whole). After a
// fault the stream is closed.
ReplayFault open_replay_stream(ReplayStream *stream, int fd, size_t size, const char *path);
// The step at `index`, its block read and checked first when play has just reached it. False
// past the end, and from a block that is damaged, cut short or unreadable on: then the stream
// says so once, with BAD_REPLAY_FILE_MESSAGE, and lets the file go.
bool streamed_step(ReplayStream *stream, uint32_t index, ReplayStep *step);
// The steps as a replayed game takes them.
RecordedSteps steps_of_stream(ReplayStream *stream);
// Moves the stream into `to` (closed first); `from` is left closed.
void move_replay_stream(ReplayStream *to, ReplayStream *from);
void close_replay_stream(ReplayStream *stream);
