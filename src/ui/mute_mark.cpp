#include "ui/mute_mark.hpp"

#include "platform/drawn_areas.hpp"

namespace {

constexpr int BODY_WIDTH = 5;
constexpr int BODY_HEIGHT = 8;
constexpr int CONE_WIDTH = 7;
constexpr int CROSS_LEFT = 16;
constexpr int CROSS_INSET = 4;

} // namespace

void draw_mute_mark(Context *context) {
    SDL_Renderer *renderer = context->renderer;
    const SDL_Rect &area = MUTE_MARK_AREA;
    note_drawn(context, area);
    // In the font's white: the box of the speaker, its cone widening to the full height, and a
    // cross two pixels thick beside it.
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    int body_top = area.y + (area.h - BODY_HEIGHT) / 2;
    SDL_Rect body = {area.x, body_top, BODY_WIDTH, BODY_HEIGHT};
    SDL_RenderFillRect(renderer, &body);
    for (int column = 0; column < CONE_WIDTH; ++column) {
        int spread = (body_top - area.y) * column / (CONE_WIDTH - 1);
        int x = area.x + BODY_WIDTH + column;
        SDL_RenderDrawLine(renderer, x, body_top - spread, x, body_top + BODY_HEIGHT - 1 + spread);
    }
    int left = area.x + CROSS_LEFT;
    int right = area.x + area.w - 2;
    int top = area.y + CROSS_INSET;
    int bottom = area.y + area.h - 1 - CROSS_INSET;
    for (int thick = 0; thick < 2; ++thick) {
        SDL_RenderDrawLine(renderer, left + thick, top, right + thick, bottom);
        SDL_RenderDrawLine(renderer, left + thick, bottom, right + thick, top);
    }
}
