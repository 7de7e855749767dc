/*
 * Keeps frame timing and the current screen state in a Game the caller owns, which setup_game must
 * fill first. Each update waits out the rest of the frame, measures from the previous stamp, then
 * stamps anew. Ticks and waits go through a replaceable clock, and a watcher hears of a state
 * change before it is stored.
 */
#include "core/gamemanager.hpp"

#include <SDL.h>

void setup_game(Game *game) {
    game->state = STATE_MAIN_MENU;
    game->last_tick = 0;
    game->delta_time = 0.0;
    game->mouse_x = -1;
    game->mouse_y = -1;
    game->mouse_clicked = false;
    game->difficulty = DIFFICULTY_BASIC;
    game->clock = nullptr;
    game->watch = nullptr;
}

void change_state(Game *game, int32_t next) {
    if (next == game->state)
        return;
    if (game->watch != nullptr)
        game->watch->asked(game->watch->user, game->state, next);
    game->state = next;
}

uint32_t clock_ticks(const Game *game) {
    if (game->clock != nullptr)
        return game->clock->ticks(game->clock->user);
    return SDL_GetTicks();
}

void clock_wait(const Game *game, uint32_t ms) {
    if (game->clock != nullptr)
        game->clock->wait(game->clock->user, ms);
    else
        SDL_Delay(ms);
}

uint32_t frame_wait_ms(uint32_t last_tick, uint32_t now) {
    // The unsigned subtraction survives a tick wrap, and the signed reading exposes an overrun:
    // from 100 to 107 leaves 13, from 100 to 130 gives -10 and no wait.
    int32_t wait = static_cast<int32_t>(last_tick - now + FRAME_MS);
    if (wait > 0 && wait <= static_cast<int32_t>(FRAME_MS))
        return static_cast<uint32_t>(wait);
    return 0;
}

double frame_seconds(uint32_t last_tick, uint32_t now) {
    uint32_t elapsed = now - last_tick;
    return elapsed / 1000.0;
}

void update(Game *game) {
    uint32_t wait = frame_wait_ms(game->last_tick, clock_ticks(game));
    if (wait > 0)
        clock_wait(game, wait);
    // Read again after the wait, so delta_time includes the sleep and any oversleep.
    game->delta_time = frame_seconds(game->last_tick, clock_ticks(game));
    // The time between these two readings is counted in no frame.
    game->last_tick = clock_ticks(game);
}

void switch_difficulty(Game *game) {
    game->difficulty = (game->difficulty + 1) % 3;
}

const char *get_difficulty_label(int difficulty) {
    switch (difficulty) {
    case DIFFICULTY_BASIC:
        return "alap";
    case DIFFICULTY_HARD:
        return "nehe'z";
    case DIFFICULTY_IMPOSSIBLE:
        return "lehetetlen";
    default:
        return "???";
    }
}
