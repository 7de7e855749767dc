#pragma once

#include <cstdint>

// The game's own sine and cosine, for the rules (the ship's heading, a bullet's direction): the
// value correctly rounded, computed with additions and multiplications alone, so every build
// gives the same bits. The C libraries' own differ in the last bit for some arguments (the
// browser's musl against Debian's glibc at about one heading in fourteen), and a recording
// plays the same game only where every step comes out the same.
//
// Exact for |x| < 2^30 (a heading of 6 * 10^10 degrees; a recording holds 10^10 at most);
// beyond that the C library's functions answer.
double game_sin(double x);
double game_cos(double x);

// The bits of game_sin and game_cos of every heading the rules give (a multiple of the 6-degree
// turn step) from first_step up to end_step turn steps, folded into one number: two builds
// whose digests agree play the same games (tools/trig_digest prints it).
uint64_t heading_trig_digest(int64_t first_step, int64_t end_step);
