/*
 * Checks the starting values, frame timing and difficulty cycle of a Game. The timing arithmetic
 * is first tested on fixed tick values; then update runs against SDL's real timer, where only
 * lower bounds can hold. Tests that need a Game put their own on the stack and pass it through
 * setup_game first, since update and switch_difficulty work from the fields it sets.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "core/gamemanager.hpp"
#include "support/headless.hpp"

namespace {

TEST(SetupGame, StartsInTheMenuWithNoMouse) {
    Game game;
    // A non-zero pattern in all bytes makes a field that setup_game leaves alone fail its check
    // instead of passing by luck.
    SDL_memset(&game, 0x5A, sizeof game);
    setup_game(&game);
    EXPECT_EQ(game.state, STATE_MAIN_MENU);
    EXPECT_EQ(game.last_tick, 0u);
    EXPECT_EQ(game.delta_time, 0.0);
    EXPECT_EQ(game.mouse_x, -1);
    EXPECT_EQ(game.mouse_y, -1);
    EXPECT_FALSE(game.mouse_clicked);
    EXPECT_EQ(game.difficulty, DIFFICULTY_BASIC);
}

TEST(FramePacing, WaitAndElapsedTime) {
    struct Case {
        uint32_t last_tick, now;
        uint32_t wait;
        const char *what;
    };
    // Elapsed time is an unsigned 32-bit difference, so a wrapped counter needs no special case: 2
    // - 0xFFFFFFF6 is 12, which leaves 20 - 12 = 8 ms to wait.
    const Case cases[] = {
        {1000, 1000, 20, "no time passed: a whole frame to wait"},
        {1000, 1005, 15, "5 ms of work"},
        {1000, 1019, 1, "19 ms of work"},
        {1000, 1020, 0, "exactly 20 ms: no wait"},
        {1000, 1025, 0, "a 25 ms frame does not wait"},
        {1000, 5000, 0, "a long stall"},
        {0, 1000, 0, "first frame after the start-up wait"},
        {0xFFFFFFF6u, 0xFFFFFFFAu, 16, "near 2^32, before the wrap"},
        {0xFFFFFFF6u, 2, 8, "the counter wrapped during the frame"},
        {0xFFFFFFF6u, 20, 0, "wrapped, and the frame took 30 ms"},
        {1000, 990, 0, "a clock behind last_tick would wait 30: above 20, no wait"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(frame_wait_ms(c.last_tick, c.now), c.wait) << c.what;

    EXPECT_DOUBLE_EQ(frame_seconds(1000, 1025), 0.025);
    EXPECT_DOUBLE_EQ(frame_seconds(1000, 1020), 0.020);
    EXPECT_DOUBLE_EQ(frame_seconds(0xFFFFFFF6u, 10), 0.020); // across the wrap
    EXPECT_DOUBLE_EQ(frame_seconds(0, 1003), 1.003);
}

TEST(FramePacing, FiftyFramesTakeAtLeastOneSecond) {
    use_headless_sdl();
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    Game game;
    setup_game(&game);
    update(&game); // stamps last_tick; its delta covers everything since SDL started
    uint32_t start = SDL_GetTicks();
    double summed = 0;
    for (int i = 0; i < 50; ++i) {
        update(&game);
        // SDL_Delay may return within the same tick it was due: allow one tick of slack.
        EXPECT_GE(game.delta_time, 0.019);
        summed += game.delta_time;
    }
    // Lower bounds only: a loaded machine may take longer, never shorter.
    EXPECT_GE(SDL_GetTicks() - start, 50u * 20u - 20u);
    // Fifty deltas of at least 0.019 s add up to 0.95 s.
    EXPECT_GE(summed, 0.95);
    SDL_Quit();
}

TEST(Difficulty, CyclesAndLabels) {
    Game game;
    setup_game(&game);
    // The first step leaves DIFFICULTY_BASIC, 2 is followed by 0, and the fourth step shows that
    // the cycle goes on after wrapping.
    const int expected[] = {1, 2, 0, 1};
    for (int code : expected) {
        switch_difficulty(&game);
        EXPECT_EQ(game.difficulty, code);
    }
    struct Case {
        int code;
        const char *label;
    };
    // Codes on both sides of 0 to 2 get the placeholder, so the lookup has to check for negative
    // values too.
    const Case labels[] = {{0, "alap"}, {1, "nehe'z"}, {2, "lehetetlen"},
                           {3, "???"},  {-1, "???"},   {5, "???"}};
    for (const Case &c : labels)
        EXPECT_STREQ(get_difficulty_label(c.code), c.label) << c.code;
}

} // namespace
