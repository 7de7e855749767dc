#pragma once

#include <cstdint>
#include <cstdio>

#include "play/play_step.hpp"
#include "play/recording.hpp"

// The world of a game as text, every number to the bit: what tells two plays of one recorded
// game apart, on any platform and C library. The recordings kept with the tests are checked
// against it.

// Takes the text a line at a time (without its line end).
using WorldLine = void (*)(void *user, const char *line);

// The score, the lives and extra lives, the game's state, the ship, the spawner, then every
// rock, bullet, explosion and score marker in their lists' order, a line each. Doubles are
// written in C's hexadecimal notation (0x1.f4p+8), made here rather than by printf, so that
// every C library writes the same.
void write_world(const PlayRecords &play, WorldLine line, void *user);
// A 32-bit FNV-1a of those lines.
uint32_t world_digest(const PlayRecords &play);
// Plays the recording on records of its own, headless (no sprites, no sound), to its end:
// after every recorded step of play the line "frame <step> <digest>" (the step's index in the
// recording, the digest in 8 hexadecimal digits), then the world at the end. False when its
// records could not be set up.
bool play_recording_to_end(const Recording &recording, WorldLine line, void *user);
// The same, a line each into `out`.
bool print_recording_to_end(const Recording &recording, FILE *out);
// The frame line play_recording_to_end writes for a step.
void format_frame_line(uint32_t step, uint32_t digest, char *out, size_t room);
