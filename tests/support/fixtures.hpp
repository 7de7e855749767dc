#pragma once

// Hand-made input files and textures the tests feed the game, and small readers of its state.

#include <SDL.h>
#include <cstdint>
#include <string>
#include <vector>

#include "core/random_sequence.hpp"

// A PCM WAV file of `frames` sample frames. The default is the game's format: unsigned 8-bit
// mono at 44100 Hz, one byte per frame, all of it silence.
std::string make_wav(uint32_t frames, uint16_t channels = 1, uint16_t bits = 8,
                     uint32_t rate = 44100);

// Writes a WAV file in the game's format, making its directories first.
void write_wav(const std::string &path, uint32_t frames);

// What loading each of these images prints when the file is not there: one line naming it,
// with SDL's own words for the missing file.
std::string unread_image_lines(const std::vector<std::string> &paths);

// Writes a solid-colour BMP, making its directories first; false when SDL could not save it.
bool write_bmp(const std::string &path, int width, int height, uint32_t argb);

// `cells` solid cells of cell_width x cell_height side by side, cell k in colour(k), with
// blending off so a drawn cell shows its colour exactly.
SDL_Texture *striped_texture(SDL_Renderer *renderer, int cell_width, int cell_height, int cells,
                             uint32_t (*colour)(int));

// Starts the sequence with `seed` and gives its next n + 1 numbers, drawn from a copy: the code
// under test draws the same numbers, and the last one shows whether it took more than n.
std::vector<int> draws_for(RandomSequence *sequence, unsigned seed, int n);

// The nodes of a singly linked list, head first.
template <typename Node> std::vector<Node *> nodes_of(Node *head) {
    std::vector<Node *> all;
    for (Node *node = head; node != nullptr; node = node->next)
        all.push_back(node);
    return all;
}
