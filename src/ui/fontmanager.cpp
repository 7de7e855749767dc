#include "ui/fontmanager.hpp"

void load_font_manager(SDL_Texture **atlas, Context *context, const char *path) {
    // A missing image leaves the slot empty; every later draw then copies nothing.
    *atlas = load_pixel_art(context, path);
}

void draw_letter(Context *context, FontSurface *surface, SDL_Texture *atlas, int32_t glyph,
                 int32_t x, int32_t y_offset) {
    SDL_Rect source = {GLYPH_SIZE * glyph, 0, GLYPH_SIZE, GLYPH_SIZE};
    SDL_Rect target = {x, static_cast<int>(surface->position.y + y_offset), GLYPH_SIZE, GLYPH_SIZE};
    SDL_RenderCopy(context->renderer, atlas, &source, &target);
}

void draw_letters(Context *context, SDL_Texture **atlas, FontSurface *surface) {
    SDL_Texture *texture = atlas != nullptr ? *atlas : nullptr;
    // Without an atlas every copy would fail anyway; skip the walk.
    if (texture == nullptr)
        return;
    const int32_t start_x = static_cast<int32_t>(surface->position.x);
    int32_t pen_x = start_x;
    int32_t line_offset = 0;
    for (const char *c = surface->text; *c != '\0'; ++c) {
        if (*c == '\'') {
            // The accent sits over the previous letter's cell and takes no room of its own.
            pen_x -= GLYPH_SIZE;
            draw_letter(context, surface, texture, ACCENT_GLYPH, pen_x, line_offset - ACCENT_RISE);
        } else if (*c == '\n') {
            line_offset += LINE_HEIGHT;
            pen_x = start_x;
        } else {
            int32_t glyph = glyph_of(*c);
            if (glyph >= 0)
                draw_letter(context, surface, texture, glyph, pen_x, line_offset);
        }
        pen_x += GLYPH_SIZE;
    }
}
