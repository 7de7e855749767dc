#include "screens/game_records.hpp"

PlayRecords play_records_of(GameRecords *r) {
    return PlayRecords{&r->game, &r->player, &r->bullets, &r->asteroids, &r->score_manager};
}

void draw_background(GameRecords *r) {
    // A clear under an opaque background would only cost a frame's worth of writes.
    if (!covers_picture(&r->context, r->asteroids.background)) {
        SDL_SetRenderDrawColor(r->context.renderer, 0, 0, 0, 255);
        SDL_RenderClear(r->context.renderer);
    }
    render_background(&r->asteroids, &r->context);
}
