#pragma once

#include <cstddef>
#include <cstdint>

#include "play/recording.hpp"

// A recording's file: a header (magic, format version, difficulty, the generator's count,
// the number of steps, the final score and a checksum), the opening, then one record a step,
// little-endian whatever the machine.

constexpr uint16_t REPLAY_FORMAT_VERSION = 1;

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

// What a file's first bytes tell: enough to match it to an entry and to know its length.
constexpr size_t REPLAY_HEAD_SIZE = 66;
struct ReplayHead {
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
