#pragma once

#include <SDL.h>

#include "core/extramath.hpp"
#include "core/glyphs.hpp"
#include "platform/renderingmanager.hpp"

// A positioned text: the position and the terminated characters in one block. The owner
// allocates sizeof(FontSurface) plus the room it wants for the text.
struct FontSurface {
    Vec2 position;
    char text[];
};

constexpr int LINE_HEIGHT = 30;

void load_font_manager(SDL_Texture **atlas, Context *context, const char *path);
void draw_letter(Context *context, FontSurface *surface, SDL_Texture *atlas, int32_t glyph,
                 int32_t x, int32_t y_offset);
void draw_letters(Context *context, SDL_Texture **atlas, FontSurface *surface);
// A text drawn as draw_letters draws it, at `position` and `alpha` opaque (255: as the atlas
// is), without a FontSurface of its own.
void draw_text_at(Context *context, SDL_Texture **atlas, const char *text, Vec2 position,
                  uint8_t alpha);
// The cells a one-line text takes: an accent sits over the letter before it.
int text_cell_count(const char *text);
// Where a one-line text starts to stand centred across the window at height y.
Vec2 centred_across(const char *text, double y);
