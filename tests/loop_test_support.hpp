#pragma once

// The main loop driven frame by frame on the headless renderer with every real manager, and the
// events a test pushes into SDL's queue for it.

#include <gtest/gtest.h>

#include <SDL.h>
#include <memory>
#include <string>
#include <vector>

#include "gameloop.hpp"
#include "menu_test_support.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

namespace loop_test {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// SDL's own key-state array, held for the scope: the dummy driver has no keyboard.
class HeldKey {
  public:
    explicit HeldKey(SDL_Scancode key) : key_(key) { state()[key_] = 1; }
    ~HeldKey() { state()[key_] = 0; }
    HeldKey(const HeldKey &) = delete;
    HeldKey &operator=(const HeldKey &) = delete;

  private:
    static Uint8 *state() { return const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr)); }
    SDL_Scancode key_;
};

inline void push_key(Uint32 type, SDL_Keycode sym, SDL_Scancode code = SDL_SCANCODE_UNKNOWN,
                     bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = code;
    SDL_PushEvent(&event);
}

inline void push_key_down(SDL_Keycode sym) {
    push_key(SDL_KEYDOWN, sym);
}
inline void push_key_up(SDL_Keycode sym) {
    push_key(SDL_KEYUP, sym);
}

inline void push_text(char ch) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.text[0] = ch;
    SDL_PushEvent(&event);
}

// What SDL queues for one key press of a character key.
inline void push_key_press(char ch) {
    push_key_down(static_cast<SDL_Keycode>(ch));
    push_text(ch);
    push_key_up(static_cast<SDL_Keycode>(ch));
}

inline void push_simple(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

inline int pending_events() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A frame clock the test drives: waiting moves it on at once, so a frame takes its 20 ms of
// game time and no wall time.
class TestClock {
  public:
    TestClock() : clock_{ticks, wait, this} {}
    const FrameClock *clock() const { return &clock_; }
    uint32_t now() const { return now_; }
    // Time that passes outside any frame: a long pause, a held-up system.
    void advance(uint32_t ms) { now_ += ms; }

  private:
    static uint32_t ticks(void *user) { return static_cast<TestClock *>(user)->now_; }
    static void wait(void *user, uint32_t ms) { static_cast<TestClock *>(user)->now_ += ms; }
    FrameClock clock_;
    uint32_t now_ = 0;
};

// SDL lets every sound device's thread play out two buffers (185 ms) when it is closed: the
// game's own ending closes the nine side by side, so they take the time of one.
inline void close_sound_devices_together(GameRecords *records) {
    close_sound_players(records);
}

class GameLoopTest : public testing::Test {
  protected:
    void SetUp() override {
        use_headless_sdl();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        dir = std::make_unique<ScopedWorkDir>(true);
        prepare_files();
        baseline = tracked_live_blocks();
        headless = std::make_unique<HeadlessRenderer>();
        menu_test::use_disk_audio(dir->path());
        r = GameRecords{};
        r.context = *headless->context();
        CaptureStdout();
        set_up_managers(&r);
        std::string printed = GetCapturedStdout();
        EXPECT_EQ(printed, expected_set_up_output()) << "the set-up reported a failure";
        r.game.clock = test_clock.clock();
        // Opening the sound devices queues device events; the tests start from an empty queue.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override {
        if (!cleaned) {
            close_sound_devices_together(&r);
            clean_up_managers(&r);
        }
        EXPECT_EQ(tracked_live_blocks(), baseline) << "blocks left after the clean-up";
        headless.reset();
        dir.reset();
        SDL_Quit();
    }

    virtual void prepare_files() {}
    virtual std::string expected_set_up_output() {
        return "Hiba, a megadott fájlnév nem lett megtalálva.\n"; // no top list yet
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i)
            run_frame(&r);
    }

    // Runs frames until SDL's queue is empty (and a few more for the last event's effects).
    void drain(int at_most = 200) {
        for (int i = 0; i < at_most && pending_events() > 0; ++i)
            run_frame(&r);
        frames(2);
    }

    void click_at(double x, double y) {
        r.game.mouse_x = static_cast<int32_t>(x);
        r.game.mouse_y = static_cast<int32_t>(y);
        r.game.mouse_clicked = true;
    }

    // The last life is lost in the next playing frame, with the given score, and the name
    // entry takes letters.
    void die_with_score(int32_t score) {
        lose_last_life(score);
        wait_for_name_entry();
    }

    // The last life is lost in the next playing frame: the death screen's first frame follows.
    void lose_last_life(int32_t score) {
        r.game.state = STATE_PLAYING;
        r.score_manager.score = score;
        r.player.lives = 1;
        r.player.dead = true;
        r.player.invincibility = 1.0;
        frames(1);
        ASSERT_EQ(r.game.state, STATE_DEATH_SCREEN);
    }

    // The death screen's name entry has waited out its half second and takes letters.
    void wait_for_name_entry() {
        for (int frame = 0; frame < 100 && !r.death_screen.entry_open; ++frame)
            run_frame(&r);
        ASSERT_TRUE(r.death_screen.entry_open);
    }

    // The top list's first row clicked: its recording plays.
    void watch_from_top_list() {
        r.game.state = STATE_LOAD_TOP_LIST;
        frames(2);
        ASSERT_NE(r.top_list.replay_rows[0], nullptr);
        click_at(r.top_list.replay_rows[0]->position.x + 10, r.top_list.replay_rows[0]->position.y);
        frames(2);
        ASSERT_EQ(r.game.state, STATE_REPLAY);
        ASSERT_FALSE(r.replay.attract);
    }

    std::unique_ptr<ScopedWorkDir> dir;
    std::unique_ptr<HeadlessRenderer> headless;
    TestClock test_clock;
    GameRecords r{};
    int32_t baseline = 0;
    bool cleaned = false;
};

} // namespace loop_test
