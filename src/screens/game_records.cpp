/*
 * Hands out parts of the one GameRecords: pointers for the play step, its background drawn, and a
 * screen drawn over that background through a still picture.
 */
#include "screens/game_records.hpp"

#include "platform/drawn_areas.hpp"

PlayRecords play_records_of(GameRecords *r) {
    // These point into `r` itself, so a step taken through them changes the live game.
    return PlayRecords{&r->game, &r->player, &r->bullets, &r->asteroids, &r->score_manager};
}

void draw_background(GameRecords *r) {
    // A clear under an opaque background would only cost a frame's worth of writes.
    if (!covers_picture(&r->context, r->asteroids.background)) {
        SDL_SetRenderDrawColor(r->context.renderer, 0, 0, 0, 255);
        // SDL_RenderClear fills the whole target, so all of it is noted as drawn.
        note_drawn_whole(&r->context);
        SDL_RenderClear(r->context.renderer);
    }
    render_background(&r->asteroids, &r->context);
}

void draw_screen_through_still(GameRecords *r, StillPicture *still, const StillLook &look,
                               void (*draw)(GameRecords *records)) {
    // Lambdas that become plain function pointers cannot capture, so both callbacks get this
    // through their void pointer; it lives only until this function returns.
    struct ScreenDrawing {
        GameRecords *records;
        void (*draw)(GameRecords *records);
    } screen = {r, draw};
    StillDrawing drawing = {
        [](void *s) { draw_background(static_cast<ScreenDrawing *>(s)->records); },
        [](void *s) {
            const ScreenDrawing &screen = *static_cast<ScreenDrawing *>(s);
            screen.draw(screen.records);
        },
        &screen};
    draw_through_still(still, &r->context, look, drawing);
}
