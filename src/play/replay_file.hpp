#pragma once

#include <cstddef>
#include <cstdint>

#include "play/recording.hpp"

// A recording's file: a header (magic, format version, the rules' number, difficulty, the
// number of steps, the final score and a checksum), the opening with the random sequence as it
// stood, then one record a step, little-endian whatever the machine. A file of the first
// format (what the game wrote before it kept the sequence) is read too: it counts the numbers
// drawn before its game began, and its rules are the first ones.

constexpr uint16_t REPLAY_FORMAT_VERSION = 2;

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

// The file's bytes; the caller frees them. Null on failure (*size 0), also for a recording
// larger than one block may be (the game writes its files in pieces).
uint8_t *encode_recording(const Recording *recording, size_t *size);
// Fills `recording` from the bytes; after a fault it is left empty.
ReplayFault decode_recording(const uint8_t *bytes, size_t size, Recording *recording);
// Writes into the file's bytes the checksum that fits the rest, where its format keeps it.
void fit_replay_checksum(uint8_t *bytes, size_t size);
// A file another version of the game made, which this one does not play: neither damaged nor
// a stranger's.
bool made_by_another_version(ReplayFault fault);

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

// Writes the file's bytes through `write`, a block at a time; false when a block failed.
using ReplayWrite = bool (*)(void *user, const uint8_t *bytes, size_t size);
bool write_recording(const Recording *recording, ReplayWrite write, void *user);
// Reads a file of `size` bytes from an open descriptor, from where it stands, a block at a
// time; after a fault `recording` is left empty.
ReplayFault read_recording_file(int fd, size_t size, Recording *recording);
// Looks only at the first REPLAY_HEAD_SIZE bytes of a file of `size` bytes: the fault the
// whole file has for what they say (its kind, version, values and length), or REPLAY_OK when
// only the rest (the bullets, the steps, the checksum) could still be wrong.
ReplayFault read_replay_head(int fd, size_t size, ReplayHead *head);
