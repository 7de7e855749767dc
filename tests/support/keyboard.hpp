#pragma once

// SDL's own key-state array, written directly: there is no keyboard in a headless run.

#include <random>

// Holds a random choice of the flying keys (W, S, A, D and Space) and lets go of every other.
void hold_random_keys(std::mt19937 &rng);
// Lets go of every key.
void release_keys();
