#pragma once

// Small fixtures for the sound, font and menu tests: hand-made WAV files and a font atlas whose
// glyph cells each have a colour of their own, so a pixel tells which cell landed where.

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/fixtures.hpp"

namespace menu_test {

// The shared file writers, under the names these tests have always used.
using ::make_wav;
using ::write_bmp;
using ::write_wav;

// SDL's dummy audio driver opens only one playback device at a time, but the game gives every
// sound owner a device of its own. The disk driver opens any number; it writes what it plays
// into a file, drains the queue at the pace of a real device and is left in the audio thread.
// Restarts the audio subsystem on it, writing into a file in `directory`, which goes with the
// test: newer SDLs (2.32) open only a regular file or a pipe there, never /dev/null.
inline void use_disk_audio(const std::string &directory) {
    while (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (directory + "/played.raw").c_str(), 1);
    // The driver greets every device with a warning on the log; the tests need no such noise.
    SDL_LogSetOutputFunction([](void *, int, SDL_LogPriority, const char *) {}, nullptr);
}

// The click sound every button plays, placed where the game looks for it.
constexpr uint32_t CLICK_SAMPLES = 3000;
inline void write_click_sound() {
    write_wav("assets/sfx/uiclick.wav", CLICK_SAMPLES);
}

// Bytes waiting on a device. The caller holds the device lock so the driver thread cannot
// drain the queue between a play and this read.
inline uint32_t queued(SDL_AudioDeviceID device) {
    return SDL_GetQueuedAudioSize(device);
}

// Opaque colour of glyph cell i, distinct for every cell and never black or white.
inline uint32_t cell_colour(int cell) {
    return 0xFF000000u | (static_cast<uint32_t>(40 + cell * 5) << 16) |
           (static_cast<uint32_t>(200 - cell * 4) << 8) | static_cast<uint32_t>(10 + cell * 6);
}

// The cell whose colour this pixel has, or -1.
inline int cell_of(uint32_t argb) {
    for (int cell = 0; cell < 40; ++cell)
        if (cell_colour(cell) == argb)
            return cell;
    return -1;
}

constexpr int ATLAS_CELLS = 39;

// A 39-cell atlas, each 16 x 16 cell one solid colour, blending off.
inline SDL_Texture *make_cell_atlas(SDL_Renderer *renderer) {
    return striped_texture(renderer, 16, 16, ATLAS_CELLS, cell_colour);
}

} // namespace menu_test
