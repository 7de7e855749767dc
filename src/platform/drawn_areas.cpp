/*
 * Keeps two records of the pieces drawn over the background, one for the frame being drawn and one
 * for the frame last presented, so that a new frame can restore the background at those pieces
 * alone. A frame starts with copy_background or one of the put_back functions, reports its draws
 * through note_drawn or note_drawn_whole, and ends with note_presented, which turns the drawing
 * record into the shown one. shown_pieces decides whether the shown record still describes the
 * window; where it does not, the whole picture is copied.
 */
#include "platform/drawn_areas.hpp"

#include <algorithm>
#include <cstdio>

#include "checker/debugmalloc.hpp"

namespace {

// The pieces there are alone: the room for all of them is a few thousand bytes.
void copy_pieces(DrawnPieces *to, const DrawnPieces &from) {
    std::copy(from.rects, from.rects + from.count, to->rects);
    to->count = from.count;
    to->whole = from.whole;
    to->background = from.background;
}

} // namespace

DrawnAreas *new_drawn_areas() {
    DrawnAreas *areas = static_cast<DrawnAreas *>(malloc(sizeof(DrawnAreas)));
    if (areas == nullptr) {
        printf("A rajzolt részek nyilvántartásának nem sikerült memóriát foglalni\n");
        return nullptr;
    }
    // Nothing is known of the window yet, so both records start as whole and the first background
    // is copied in full.
    areas->drawing.count = 0;
    areas->drawing.whole = true;
    areas->drawing.background = nullptr;
    copy_pieces(&areas->shown, areas->drawing);
    areas->shown_in = WindowState{0, 0, 0};
    return areas;
}

void free_drawn_areas(DrawnAreas *areas) {
    free(areas);
}

void note_background_drawn(Context *context, SDL_Texture *background) {
    DrawnAreas *areas = context->drawn_areas;
    if (areas == nullptr)
        return;
    areas->drawing.count = 0;
    // Without a background nothing known lies under the pieces, so the frame stays whole.
    areas->drawing.whole = background == nullptr;
    areas->drawing.background = background;
}

void note_drawn(Context *context, const SDL_Rect &area) {
    DrawnAreas *areas = context->drawn_areas;
    if (areas == nullptr || areas->drawing.whole || area.w <= 0 || area.h <= 0)
        return;
    DrawnPieces &drawing = areas->drawing;
    // With 512 pieces held, the 513th draw makes the frame whole, and later ones return above
    // until a background is noted.
    if (drawing.count == DRAWN_AREAS_KEPT) {
        drawing.whole = true;
        return;
    }
    drawing.rects[drawing.count++] = area;
}

void note_drawn_whole(Context *context) {
    if (context->drawn_areas != nullptr)
        context->drawn_areas->drawing.whole = true;
}

namespace {

WindowState window_state(SDL_Window *window) {
    WindowState state = {0, 0, 0};
    if (window == nullptr)
        return state;
    // Focus flags are masked out, so that a mere change of focus does not force a full copy.
    state.flags = SDL_GetWindowFlags(window) &
                  (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_SHOWN |
                   SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED);
    SDL_GetWindowSize(window, &state.width, &state.height);
    return state;
}

bool same_state(const WindowState &a, const WindowState &b) {
    return a.flags == b.flags && a.width == b.width && a.height == b.height;
}

} // namespace

void note_presented(Context *context) {
    DrawnAreas *areas = context->drawn_areas;
    if (areas == nullptr)
        return;
    // Copied before the reset below, which would wipe the pieces just presented.
    copy_pieces(&areas->shown, areas->drawing);
    areas->shown_in = window_state(context->window);
    areas->drawing.count = 0;
    areas->drawing.whole = true;
    areas->drawing.background = nullptr;
}

namespace {

// SDL's software renderer draws into the window's pixels (or the test's surface) and leaves
// them as they are when it presents; an accelerated one's picture is gone after it.
bool keeps_window_pixels(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    // A failed query counts as pixels not kept: that costs a full copy, never a wrong picture.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) == 0)
        return false;
    int width = 0;
    int height = 0;
    // Scaled to a full screen the pieces would land elsewhere, and bars lie beside them.
    return SDL_GetRenderTarget(renderer) == nullptr &&
           SDL_GetRendererOutputSize(renderer, &width, &height) == 0 && width == WINDOW_WIDTH &&
           height == WINDOW_HEIGHT;
}

} // namespace

bool shown_pieces(const Context *context, SDL_Texture *background, const SDL_Rect **rects,
                  int *count) {
    const DrawnAreas *areas = context->drawn_areas;
    if (areas == nullptr || areas->shown.whole || background == nullptr ||
        areas->shown.background != background || !keeps_window_pixels(context->renderer) ||
        !same_state(areas->shown_in, window_state(context->window)))
        return false;
    *rects = areas->shown.rects;
    *count = areas->shown.count;
    // The caller gets a pointer into the shown record, not a copy; the next note_presented
    // overwrites what it points to.
    return true;
}

void copy_background(Context *context, SDL_Texture *picture) {
    SDL_Rect whole = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    SDL_RenderCopy(context->renderer, picture, &whole, &whole);
    note_background_drawn(context, picture);
}

namespace {

bool same_rect(const SDL_Rect &a, const SDL_Rect &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Shared edges count as within: an inner 15,15,15,15 ends at 30 on both axes, just as an outer
// 10,10,20,20 does.
bool contains(const SDL_Rect &outer, const SDL_Rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Whether `kept` is one of the pieces and every other piece overlapping it lies within it.
bool keeps_apart(const SDL_Rect *pieces, int count, const SDL_Rect &kept) {
    // With `kept` 0,0,50,50, a piece 10,10,5,5 passes, but 40,40,20,20 reaches to 60 and refuses:
    // restoring it would wipe a corner of `kept`.
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (same_rect(pieces[i], kept))
            found = true;
        else if (SDL_HasIntersection(&pieces[i], &kept) == SDL_TRUE && !contains(kept, pieces[i]))
            return false;
    }
    return found;
}

// Puts the picture back over the shown pieces but those within `kept` (none when null);
// false where the window does not show the picture.
bool put_back_pieces(Context *context, SDL_Texture *picture, const SDL_Rect *kept) {
    const SDL_Rect *pieces = nullptr;
    int count = 0;
    if (!shown_pieces(context, picture, &pieces, &count))
        return false;
    SDL_Rect whole = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    for (int i = 0; i < count; ++i) {
        // Clipped to the window, since a piece may reach past its edge: -10,0,30,20 becomes
        // 0,0,20,20. One rectangle serves as source and target, which keeps the picture unscaled.
        SDL_Rect part;
        if ((kept == nullptr || !contains(*kept, pieces[i])) &&
            SDL_IntersectRect(&pieces[i], &whole, &part) == SDL_TRUE)
            SDL_RenderCopy(context->renderer, picture, &part, &part);
    }
    // Empties the drawing record only; the shown pieces stay as they were until the frame is
    // presented.
    note_background_drawn(context, picture);
    return true;
}

} // namespace

void put_back_background(Context *context, SDL_Texture *picture) {
    if (!put_back_pieces(context, picture, nullptr))
        copy_background(context, picture);
}

bool put_back_background_keeping(Context *context, SDL_Texture *picture, const SDL_Rect &kept) {
    const SDL_Rect *pieces = nullptr;
    int count = 0;
    if (!shown_pieces(context, picture, &pieces, &count) || !keeps_apart(pieces, count, kept)) {
        put_back_background(context, picture);
        return false;
    }
    put_back_pieces(context, picture, &kept);
    // Must follow put_back_pieces, which empties the drawing record: noted earlier, `kept` would
    // be forgotten and the next frame would not restore the background under it.
    note_drawn(context, kept);
    return true;
}

void note_picture_changed(Context *context, SDL_Texture *picture) {
    DrawnAreas *areas = context->drawn_areas;
    // The window still holds the old pixels, so restoring only the pieces would mix two pictures.
    if (areas != nullptr && areas->shown.background == picture)
        areas->shown.whole = true;
}
