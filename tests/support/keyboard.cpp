/*
 * Both public functions start by zeroing the whole array that SDL reports key states from, so no
 * key stays down from an earlier call. hold_random_keys then draws for each flying key separately,
 * holding W in about 45 of 100 calls.
 */
#include "support/keyboard.hpp"

#include <SDL.h>
#include <cstring>

static Uint8 *released_keys() {
    int count = 0;
    Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(&count));
    std::memset(keys, 0, static_cast<size_t>(count));
    return keys;
}

void hold_random_keys(std::mt19937 &rng) {
    Uint8 *keys = released_keys();
    std::uniform_int_distribution<int> percent(0, 99);
    keys[SDL_SCANCODE_W] = percent(rng) < 45;
    keys[SDL_SCANCODE_S] = percent(rng) < 20;
    keys[SDL_SCANCODE_A] = percent(rng) < 35;
    keys[SDL_SCANCODE_D] = percent(rng) < 35;
    keys[SDL_SCANCODE_SPACE] = percent(rng) < 70;
}

void release_keys() {
    released_keys();
}
