#pragma once

// Small fixtures for the sound, font and menu tests: hand-made WAV files and a font atlas whose
// glyph cells each have a colour of their own, so a pixel tells which cell landed where.

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace menu_test {

// A PCM WAV file of `frames` sample frames. The default is the game's format: unsigned 8-bit
// mono at 44100 Hz, one byte per frame.
inline std::string make_wav(uint32_t frames, uint16_t channels = 1, uint16_t bits = 8,
                            uint32_t rate = 44100) {
    auto u32 = [](std::string &out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [](std::string &out, uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    const uint32_t data_bytes = frames * block;
    std::string wav = "RIFF";
    u32(wav, 36 + data_bytes);
    wav += "WAVEfmt ";
    u32(wav, 16);
    u16(wav, 1); // PCM
    u16(wav, channels);
    u32(wav, rate);
    u32(wav, rate * block);
    u16(wav, block);
    u16(wav, bits);
    wav += "data";
    u32(wav, data_bytes);
    // Mid-scale silence for 8-bit samples, a small pattern otherwise.
    for (uint32_t i = 0; i < data_bytes; ++i)
        wav.push_back(static_cast<char>(bits == 8 ? 0x80 : (i * 7) & 0xFF));
    return wav;
}

// Writes a WAV file, making its directories first.
inline void write_wav(const std::string &path, uint32_t samples) {
    std::filesystem::path file(path);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << make_wav(samples);
}

// SDL's dummy audio driver opens only one playback device at a time, but the game gives every
// sound owner a device of its own. The disk driver opens any number; it writes what it plays
// into a file, drains the queue at the pace of a real device and is left in the audio thread.
// Restarts the audio subsystem on it, writing into `directory`.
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
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, 16 * ATLAS_CELLS, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int cell = 0; cell < ATLAS_CELLS; ++cell) {
        SDL_Rect area = {16 * cell, 0, 16, 16};
        SDL_FillRect(surface, &area, cell_colour(cell));
    }
    SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_FreeSurface(surface);
    return texture;
}

// Writes a solid-colour BMP, for the images that screens load by path.
inline void write_bmp(const std::string &path, int width, int height, uint32_t argb) {
    std::filesystem::path file(path);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surface, nullptr, argb);
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
}

} // namespace menu_test
