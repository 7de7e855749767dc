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
    STATE_REPLAY = 8, // a recorded game played again: watched from the top list, or the idle menu's
    GAME_STATE_COUNT, // not a state: how many codes there are
};

enum Difficulty : int32_t {
    DIFFICULTY_BASIC = 0,
    DIFFICULTY_HARD = 1,
    DIFFICULTY_IMPOSSIBLE = 2,
};

// The frame budget: the game runs at no more than 50 frames per second.
constexpr uint32_t FRAME_MS = 20;

// Where the frame pacing reads its ticks and waits: SDL's own clock in the game, one a test
// drives in the loop tests, so fifty frames pass without fifty sleeps.
struct FrameClock {
    uint32_t (*ticks)(void *user); // milliseconds, wrapping at 2^32
    void (*wait)(void *user, uint32_t ms);
    void *user;
};

// Where a test watches the game move between states: every asked change, and the screens the
// loop leaves and enters. Null in the game.
struct StateWatch {
    void (*asked)(void *user, int32_t from, int32_t to);
    void (*left)(void *user, int32_t state);
    void (*entered)(void *user, int32_t state);
    void *user;
};

struct Game {
    int32_t state;      // a GameState code; changed only by change_state
    uint32_t last_tick; // ticks stamped at the end of the previous timing step
    double delta_time;  // seconds of the last frame
    int32_t mouse_x;    // from the last mouse-motion event, -1 before any
    int32_t mouse_y;
    bool mouse_clicked;      // pressed and not yet consumed or released
    int32_t difficulty;      // a Difficulty code
    const FrameClock *clock; // null (as setup_game leaves it): SDL's clock
    const StateWatch *watch; // null (as setup_game leaves it): nobody watches
};

void setup_game(Game *game);
// Asks for the next state: the one place the state changes. The loop leaves the screen shown
// and enters the next one's when it follows the change, at the end of the frame's work or,
// for a change the input step asked for, before it.
void change_state(Game *game, int32_t next);
// The game's clock: its own when set, SDL's otherwise.
uint32_t clock_ticks(const Game *game);
void clock_wait(const Game *game, uint32_t ms);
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
// The longest time step frame_seconds gives: a whole turn of the tick count, 49.7 days (one
// frame of a laptop that slept that long).
constexpr double LONGEST_FRAME_SECONDS = UINT32_MAX / 1000.0;
