// A key pressed and let go between two of the input step's readings, through SDL's queue: it
// acts once, as if it had been held at the next reading, and is never lost.
#include <gtest/gtest.h>

#include <SDL.h>

#include "loop_test_support.hpp"

namespace {

using namespace loop_test;

// A press and its release, both queued before the next reading: SDL's held keys never see it.
void push_tap(SDL_Keycode code, SDL_Scancode place) {
    push_key(SDL_KEYDOWN, code, place);
    push_key(SDL_KEYUP, code, place);
}

double bullets_in_flight(const GameRecords &r) {
    double count = 0;
    for (const Bullet *b = r.bullets.bullets; b != nullptr; b = b->next)
        ++count;
    return count;
}
double ship_angle(const GameRecords &r) {
    return r.player.angle;
}
double muted(const GameRecords &r) {
    return r.muted ? 1 : 0;
}
double paused(const GameRecords &r) {
    return r.pause.paused ? 1 : 0;
}

enum class Where { PLAY, PAUSED_PLAY, MENU };

struct TapCase {
    const char *what;
    Where where;
    SDL_Keycode code;
    SDL_Scancode place;
    bool click_first; // a click queued ahead of the tap: that frame's held controls do not act
    bool HeldControls::*held; // the held control the tap is read as, or null for a press row
    int frames_held;          // frames whose reading held it
    double (*measure)(const GameRecords &r);
    double change; // of the measure over the frames after the tap
    int32_t state_after;
};

class Taps : public GameLoopTest {
  protected:
    void go_to(Where where) {
        if (where == Where::MENU) {
            r.game.state = STATE_MAIN_MENU;
            frames(2);
            return;
        }
        r.game.state = STATE_NEW_GAME;
        frames(2);
        ASSERT_EQ(r.game.state, STATE_PLAYING);
        if (where == Where::PAUSED_PLAY)
            pause_play(&r.pause);
    }
};

TEST_F(Taps, AKeyPressedAndLetGoWithinAFrameActsOnceAsIfHeld) {
    const TapCase cases[] = {
        {"Space fires one shot", Where::PLAY, SDLK_SPACE, SDL_SCANCODE_SPACE, false,
         &HeldControls::fire, 1, bullets_in_flight, 1, STATE_PLAYING},
        {"D turns right for one frame", Where::PLAY, SDLK_d, SDL_SCANCODE_D, false,
         &HeldControls::turn_right, 1, ship_angle, 6, STATE_PLAYING},
        {"the right arrow the same", Where::PLAY, SDLK_RIGHT, SDL_SCANCODE_RIGHT, false,
         &HeldControls::turn_right, 1, ship_angle, 6, STATE_PLAYING},
        {"W thrusts for one frame", Where::PLAY, SDLK_w, SDL_SCANCODE_W, false,
         &HeldControls::thrust, 1, ship_angle, 0, STATE_PLAYING},
        {"A turns the unseen ship on the menu", Where::MENU, SDLK_a, SDL_SCANCODE_A, false,
         &HeldControls::turn_left, 1, ship_angle, -6, STATE_MAIN_MENU},
        {"behind a click, in the frame after it", Where::PLAY, SDLK_d, SDL_SCANCODE_D, true,
         &HeldControls::turn_right, 1, ship_angle, 6, STATE_PLAYING},
        {"a paused ship takes no steering", Where::PAUSED_PLAY, SDLK_d, SDL_SCANCODE_D, false,
         &HeldControls::turn_right, 0, ship_angle, 0, STATE_PLAYING},
        {"M mutes once", Where::MENU, SDLK_m, SDL_SCANCODE_M, false, nullptr, 0, muted, 1,
         STATE_MAIN_MENU},
        {"P pauses once", Where::PLAY, SDLK_p, SDL_SCANCODE_P, false, nullptr, 0, paused, 1,
         STATE_PLAYING},
        // Last: a quit begins closing the sound players.
        {"Escape quits from play", Where::PLAY, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false,
         &HeldControls::quit, 1, ship_angle, 0, STATE_QUIT},
        {"Escape quits from the menu", Where::MENU, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false,
         &HeldControls::quit, 1, ship_angle, 0, STATE_QUIT},
        {"Escape quits a paused game", Where::PAUSED_PLAY, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false,
         &HeldControls::quit, 1, ship_angle, 0, STATE_QUIT},
    };
    for (const TapCase &c : cases) {
        SCOPED_TRACE(c.what);
        go_to(c.where);
        double before = c.measure(r);
        if (c.click_first) {
            click_at(-100, -100); // on no button
            r.game.mouse_clicked = false;
            push_simple(SDL_MOUSEBUTTONDOWN);
        }
        push_tap(c.code, c.place);
        int held_frames = 0;
        bool thrust_seen = false;
        for (int frame = 0; frame < 12 && r.game.state != STATE_QUIT; ++frame) {
            run_frame(&r);
            if (c.held != nullptr && r.input.held.*c.held)
                ++held_frames;
            thrust_seen = thrust_seen || r.player.thrusting;
        }
        EXPECT_EQ(held_frames, c.frames_held) << "frames whose reading held it";
        EXPECT_DOUBLE_EQ(c.measure(r) - before, c.change);
        EXPECT_EQ(r.game.state, c.state_after);
        if (c.held == &HeldControls::thrust) {
            EXPECT_TRUE(thrust_seen) << "the thrust was never applied";
        }
        // The next case starts afresh.
        if (r.muted)
            toggle_mute(&r);
        r.pause.paused = false;
        r.game.mouse_clicked = false;
        cleanup_bullets(&r.bullets);
        r.player.angle = 0;
        r.game.state = STATE_MAIN_MENU;
        drain();
    }
}

// The key that ended the idle menu's replay is held back until let go; a tap of it after that is
// a new press, and acts.
TEST_F(Taps, ATapOfAKeyHeldBackIsANewPress) {
    r.game.state = STATE_MAIN_MENU;
    frames(1);
    HeldControls held{};
    held.turn_right = true;
    hold_back(&r.keys, held);
    Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
    keys[SDL_SCANCODE_D] = 1;
    frames(3);
    EXPECT_DOUBLE_EQ(r.player.angle, 0) << "held back, it turned the ship";
    // Let go and pressed again between two readings, and still held.
    push_key(SDL_KEYUP, SDLK_d, SDL_SCANCODE_D);
    push_key(SDL_KEYDOWN, SDLK_d, SDL_SCANCODE_D);
    frames(1);
    EXPECT_DOUBLE_EQ(r.player.angle, 6);
    frames(2);
    EXPECT_DOUBLE_EQ(r.player.angle, 18) << "pressed anew, it is held as any key is";
    keys[SDL_SCANCODE_D] = 0;
}

} // namespace
