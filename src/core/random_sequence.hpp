#pragma once

#include <cstdint>

// The game's own random numbers: exactly the sequence Debian's C library gives an unseeded
// rand() (glibc's additive feedback generator of degree 31), made here so that every platform
// and C library draws the same rocks, and so small that a recording carries where its game
// began. Every number is from 0 to RANDOM_MAX.

constexpr int32_t RANDOM_MAX = 2147483647;
// The generator keeps its last 31 sums: each new one adds the sums drawn 3 and 31 before it.
constexpr uint32_t RANDOM_TABLE_SIZE = 31;

struct RandomSequence {
    uint32_t table[RANDOM_TABLE_SIZE]; // the latest sums, slot i holding the i-th mod 31
    uint32_t slot;                     // where the next sum goes, below RANDOM_TABLE_SIZE
};

// The sequence srand(seed) starts in glibc; seed 0 starts the same one as seed 1.
void seed_random_sequence(RandomSequence *sequence, uint32_t seed);
// The sequence of an unseeded rand(): the one every game draws from, from start-up on.
void start_random_sequence(RandomSequence *sequence);
int32_t next_random(RandomSequence *sequence);
// Whether a state read from elsewhere is one the generator can go on from.
bool valid_random_sequence(const RandomSequence *sequence);
