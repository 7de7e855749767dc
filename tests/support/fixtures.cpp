/*
 * Makes the sound files, pictures and textures that tests hand to the game, and predicts the
 * random numbers it will draw. Both file writers create the directories first. The picture helpers
 * fill a temporary SDL surface and free it once it is saved or copied into a texture.
 */
#include "support/fixtures.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void make_parent_directories(const std::string &path) {
    std::filesystem::path file(path);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
}

} // namespace

std::string unread_image_lines(const std::vector<std::string> &paths) {
    std::string lines;
    for (const std::string &path : paths) {
        // The open is made for its failure, which sets the text SDL_GetError gives for this path
        // below.
        SDL_RWops *file = SDL_RWFromFile(path.c_str(), "rb");
        if (file != nullptr)
            SDL_RWclose(file);
        lines += "A kép nem tölthető be: " + path + " (" + SDL_GetError() + ")\n";
    }
    return lines;
}

std::string make_wav(uint32_t frames, uint16_t channels, uint16_t bits, uint32_t rate) {
    // WAV fields are little-endian, so the low byte goes out first on any host: 44100 (0xAC44)
    // becomes 44 AC 00 00.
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
    // The RIFF size leaves out its own 8 bytes: WAVE (4), the fmt chunk (24) and the data header
    // (8) make 36. For 100 frames of 16-bit stereo, block is 4, data_bytes 400 and this field 436.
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

void write_wav(const std::string &path, uint32_t frames) {
    make_parent_directories(path);
    std::ofstream(path, std::ios::binary) << make_wav(frames);
}

bool write_bmp(const std::string &path, int width, int height, uint32_t argb) {
    make_parent_directories(path);
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return false;
    SDL_FillRect(surface, nullptr, argb);
    bool saved = SDL_SaveBMP(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

SDL_Texture *striped_texture(SDL_Renderer *renderer, int cell_width, int cell_height, int cells,
                             uint32_t (*colour)(int)) {
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, cell_width * cells, cell_height, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    for (int k = 0; k < cells; ++k) {
        SDL_Rect cell = {cell_width * k, 0, cell_width, cell_height};
        SDL_FillRect(surface, &cell, colour(k));
    }
    SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_FreeSurface(surface);
    return texture;
}

std::vector<int> draws_for(RandomSequence *sequence, unsigned seed, int n) {
    seed_random_sequence(sequence, seed);
    // Drawing from a copy leaves *sequence at its start. With n = 3 the loop gives four numbers,
    // and code that drew three times will draw the fourth next.
    RandomSequence copy = *sequence;
    std::vector<int> draws;
    for (int i = 0; i <= n; ++i)
        draws.push_back(next_random(&copy));
    return draws;
}
