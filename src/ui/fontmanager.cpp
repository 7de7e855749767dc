#include "ui/fontmanager.hpp"

#include "platform/drawn_areas.hpp"

void load_font_manager(SDL_Texture **atlas, Context *context, const char *path) {
    // A missing image leaves the slot empty; every later draw then copies nothing.
    *atlas = load_pixel_art(context, path);
}

namespace {

void copy_cell(Context *context, SDL_Texture *atlas, int32_t glyph, int32_t x, double top) {
    SDL_Rect source = {GLYPH_SIZE * glyph, 0, GLYPH_SIZE, GLYPH_SIZE};
    SDL_Rect target = {x, static_cast<int>(top), GLYPH_SIZE, GLYPH_SIZE};
    note_drawn(context, target);
    SDL_RenderCopy(context->renderer, atlas, &source, &target);
}

void draw_cells(Context *context, SDL_Texture *atlas, const char *text, Vec2 position) {
    const int32_t start_x = static_cast<int32_t>(position.x);
    int32_t pen_x = start_x;
    int32_t line_offset = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '\'') {
            // The accent sits over the previous letter's cell and takes no room of its own.
            pen_x -= GLYPH_SIZE;
            copy_cell(context, atlas, ACCENT_GLYPH, pen_x,
                      position.y + (line_offset - ACCENT_RISE));
        } else if (*c == '\n') {
            line_offset += LINE_HEIGHT;
            pen_x = start_x;
        } else {
            int32_t glyph = glyph_of(*c);
            if (glyph >= 0)
                copy_cell(context, atlas, glyph, pen_x, position.y + line_offset);
        }
        pen_x += GLYPH_SIZE;
    }
}

} // namespace

void draw_letter(Context *context, FontSurface *surface, SDL_Texture *atlas, int32_t glyph,
                 int32_t x, int32_t y_offset) {
    copy_cell(context, atlas, glyph, x, surface->position.y + y_offset);
}

void draw_letters(Context *context, SDL_Texture **atlas, FontSurface *surface) {
    draw_text_at(context, atlas, surface->text, surface->position, 255);
}

void draw_text_at(Context *context, SDL_Texture **atlas, const char *text, Vec2 position,
                  uint8_t alpha) {
    SDL_Texture *texture = atlas != nullptr ? *atlas : nullptr;
    // Without an atlas every copy would fail anyway; skip the walk.
    if (texture == nullptr)
        return;
    if (alpha == 255) {
        draw_cells(context, texture, text, position);
        return;
    }
    // The atlas is shared by every text: its blending is put back as it was.
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    Uint8 alpha_before = 255;
    SDL_GetTextureBlendMode(texture, &blend);
    SDL_GetTextureAlphaMod(texture, &alpha_before);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(texture, alpha);
    draw_cells(context, texture, text, position);
    SDL_SetTextureAlphaMod(texture, alpha_before);
    SDL_SetTextureBlendMode(texture, blend);
}

int text_cell_count(const char *text) {
    int cells = 0;
    for (const char *c = text; *c != '\0'; ++c)
        if (*c != '\'')
            ++cells;
    return cells;
}

Vec2 centred_across(const char *text, double y) {
    return Vec2{(WINDOW_WIDTH - text_cell_count(text) * GLYPH_SIZE) / 2.0, y};
}
