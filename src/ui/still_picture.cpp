#include "ui/still_picture.hpp"

#include <cstring>

#include "platform/drawn_areas.hpp"

StillLook empty_look() {
    StillLook look;
    look.size = 0;
    look.fits = true;
    return look;
}

void add_to_look(StillLook *look, const void *value, size_t size) {
    if (!look->fits || size > STILL_LOOK_BYTES - look->size) {
        look->fits = false;
        return;
    }
    memcpy(look->bytes + look->size, value, size);
    look->size += size;
}

void add_text_to_look(StillLook *look, const char *text) {
    const char *shown = text != nullptr ? text : "";
    add_to_look(look, shown, strlen(shown) + 1);
}

namespace {

bool same_look(const StillLook &a, const StillLook &b) {
    return a.fits && b.fits && a.size == b.size && memcmp(a.bytes, b.bytes, a.size) == 0;
}

// Draws into the still picture; false where the renderer cannot.
bool draw_into_picture(StillPicture *still, Context *context, const StillDrawing &drawing) {
    SDL_Renderer *renderer = context->renderer;
    if (still->picture == nullptr)
        still->picture = new_picture_target(context);
    SDL_Texture *target = SDL_GetRenderTarget(renderer);
    if (still->picture == nullptr || SDL_SetRenderTarget(renderer, still->picture) != 0)
        return false;
    drawing.background(drawing.user);
    drawing.screen(drawing.user);
    SDL_SetRenderTarget(renderer, target);
    note_picture_changed(context, still->picture);
    ++still->drawings;
    // Copied as it is: it covers the whole picture.
    SDL_SetTextureBlendMode(still->picture, SDL_BLENDMODE_NONE);
    return true;
}

} // namespace

bool drawn_still(const StillPicture *still, const Context *context) {
    if (still->unusable)
        return false;
    int width = 0;
    int height = 0;
    return SDL_GetRendererOutputSize(context->renderer, &width, &height) == 0 &&
           width == WINDOW_WIDTH && height == WINDOW_HEIGHT;
}

bool draw_through_still(StillPicture *still, Context *context, const StillLook &look,
                        const StillDrawing &drawing, const SDL_Rect *kept) {
    // Drawn straight into the window, the screen's parts do not say where they drew.
    if (!drawn_still(still, context)) {
        drawing.screen(drawing.user);
        note_drawn_whole(context);
        return false;
    }
    if (!still->drawn || !same_look(look, still->look)) {
        still->look = look;
        still->drawn = draw_into_picture(still, context, drawing);
        if (!still->drawn) {
            // Never again; the loop drew no background under this frame.
            still->unusable = true;
            drawing.background(drawing.user);
            drawing.screen(drawing.user);
            note_drawn_whole(context);
            return false;
        }
    }
    // The window keeps what it showed of it: only where the last frame drew over it.
    if (kept != nullptr)
        return put_back_background_keeping(context, still->picture, *kept);
    put_back_background(context, still->picture);
    return false;
}

void forget_still(StillPicture *still) {
    *still = StillPicture{};
}
