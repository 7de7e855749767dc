#pragma once

#include <cstdint>

enum GameState : int32_t {
    STATE_QUIT = 0,
    STATE_PLAYING = 1,
    STATE_MAIN_MENU = 2,
    STATE_NEW_GAME = 3,
    STATE_DEATH_SCREEN = 4,
    STATE_LOAD_TOP_LIST = 5,
    STATE_TOP_LIST = 6,
    STATE_SAVE_SCORE = 7,
};

enum Difficulty : int32_t {
    DIFFICULTY_BASIC = 0,
    DIFFICULTY_HARD = 1,
    DIFFICULTY_IMPOSSIBLE = 2,
};

// The frame budget: the game runs at no more than 50 frames per second.
constexpr uint32_t FRAME_MS = 20;

struct Game {
    int32_t state;      // a GameState code
    uint32_t last_tick; // ticks stamped at the end of the previous timing step
    double delta_time;  // seconds of the last frame
    int32_t mouse_x;    // from the last mouse-motion event, -1 before any
    int32_t mouse_y;
    bool mouse_clicked; // pressed and not yet consumed or released
    int32_t difficulty; // a Difficulty code
};

void setup_game(Game *game);
// Sleeps what is left of the 20 ms frame and sets delta_time.
void update(Game *game);
void switch_difficulty(Game *game);
const char *get_difficulty_label(int difficulty);

// The pacing arithmetic of update, apart from the clock.
// Milliseconds to sleep before the frame may go on: 0 when the frame already took 20 ms or
// more, or when the tick counter wrapped so that the raw wait would exceed 20.
uint32_t frame_wait_ms(uint32_t last_tick, uint32_t now);
// Seconds since last_tick, in 32-bit wrap-around arithmetic.
double frame_seconds(uint32_t last_tick, uint32_t now);
