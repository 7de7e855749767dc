#pragma once

// The font atlas layout, free of SDL so the asset generator draws the very cells the game
// reads: one row of square cells, a-z, 0-9, ':', '!', then the accent.

#include <cstdint>

constexpr int GLYPH_SIZE = 16;
constexpr int ACCENT_GLYPH = 38;
constexpr int ACCENT_RISE = 14;

// The atlas cell of a drawable character, or -1 for one that leaves a blank cell. The font has
// one case: a capital is drawn with its lower-case letter's cell.
constexpr int32_t glyph_of(char c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= '0' && c <= '9')
        return 26 + (c - '0');
    if (c == ':')
        return 36;
    if (c == '!')
        return 37;
    return -1;
}
