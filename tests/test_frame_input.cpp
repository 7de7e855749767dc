// The name entry, a watched replay and the idle menu's replay act on the frame's input the loop
// built, and on nothing else: fed the same FrameInputs again, away from the loop and with other
// events waiting in SDL's queue and keys held, each does frame for frame what it did in the
// loop.
#include <gtest/gtest.h>

#include <SDL.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "loop_test_support.hpp"
#include "support/owned_recording.hpp"
#include "support/recordings.hpp"

namespace {

using namespace loop_test;

Uint8 *key_state() {
    return const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
}

// What SDL has for an input step that would read it: a key press, a click, Escape held.
void offer_other_input() {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    push_key(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q);
    push_simple(SDL_MOUSEBUTTONDOWN);
    key_state()[SDL_SCANCODE_ESCAPE] = 1;
}

// The offered input is still there, untouched; then it goes.
void expect_other_input_left_alone() {
    EXPECT_EQ(pending_events(), 2) << "an event was taken from SDL's queue";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    key_state()[SDL_SCANCODE_ESCAPE] = 0;
}

class NameEntryInput : public GameLoopTest {};

TEST_F(NameEntryInput, TypesWhatTheLoopsFrameInputsHold) {
    die_with_score(4200);
    // Keys and other events mixed, a key taken back, then Enter.
    push_key_press('p');
    push_simple(SDL_MOUSEMOTION);
    push_key_press('e');
    push_simple(SDL_MOUSEBUTTONDOWN);
    push_key_down(SDLK_BACKSPACE);
    push_key_press('i');
    push_simple(SDL_MOUSEBUTTONUP);
    push_key_press('t');
    push_key_down(SDLK_RETURN);
    std::vector<FrameInput> inputs;
    std::vector<std::string> names;
    std::vector<int32_t> states;
    for (int frame = 0; frame < 100 && r.game.state == STATE_DEATH_SCREEN; ++frame) {
        run_frame(&r);
        inputs.push_back(r.input);
        names.push_back(r.death_screen.name_label->text);
        states.push_back(r.game.state);
    }
    ASSERT_EQ(r.game.state, STATE_SAVE_SCORE);
    ASSERT_EQ(names.back(), "pit");
    int keys = 0, clicks = 0;
    for (const FrameInput &input : inputs) {
        keys += input.name_key != SDLK_UNKNOWN ? 1 : 0;
        clicks += input.event == INPUT_BUTTON_DOWN ? 1 : 0;
    }
    EXPECT_EQ(keys, 6) << "the name entry's own key presses";
    EXPECT_EQ(clicks, 1) << "the input step's click";

    char name[NAME_MAX_LENGTH + 2] = "";
    for (size_t frame = 0; frame < inputs.size(); ++frame) {
        SCOPED_TRACE(frame);
        offer_other_input();
        int32_t done = register_name(name, inputs[frame]);
        expect_other_input_left_alone();
        EXPECT_EQ(name, names[frame]);
        EXPECT_EQ(done == 1, states[frame] == STATE_SAVE_SCORE);
    }
}

// What a replay's screen showed after each of its frames in the loop.
struct ReplayFrame {
    FrameInput input;
    uint32_t next_step;
    bool paused;
    bool running;
    int32_t state;
};

class ReplayInput : public GameLoopTest {
  protected:
    std::string expected_set_up_output() override { return ""; }
    void prepare_files() override {
        dir->write_file("top_lista.txt", "500,0,ace\n");
        mkdir((dir->path() + "/replays").c_str(), 0777);
        dir->write_file("replays/500_0_ace_0.skr", quiet_game_file(300));
    }
    void TearDown() override {
        key_state()[SDL_SCANCODE_ESCAPE] = 0;
        GameLoopTest::TearDown();
    }

    // Frames of the replay shown, each after the script's input for it, until it ends.
    std::vector<ReplayFrame> frames_of_replay(void (*script)(int frame)) {
        std::vector<ReplayFrame> seen;
        for (int frame = 0; frame < 400 && r.game.state == STATE_REPLAY; ++frame) {
            script(frame);
            CaptureStdout();
            run_frame(&r);
            GetCapturedStdout();
            seen.push_back(ReplayFrame{r.input, r.replay.next_step, r.replay.pause.paused,
                                       r.replay.running, r.game.state});
        }
        return seen;
    }

    // The same recording on the replay screen again, fed the loop's inputs; the loop had
    // played `played_before` steps of it when its frames were taken.
    void expect_same_when_fed(const std::vector<ReplayFrame> &loop, int32_t back_to, bool attract,
                              uint32_t played_before = 0) {
        OwnedStream recording;
        ASSERT_EQ(open_entry_replay(&r.high_scores, r.high_scores.head, &recording.value),
                  REPLAY_OK);
        ASSERT_TRUE(
            start_replay(&r.replay, &recording.value, play_records_of(&r), back_to, attract));
        Game game{};
        setup_game(&game);
        game.clock = test_clock.clock();
        game.state = STATE_REPLAY;
        for (size_t frame = 0; frame < loop.size(); ++frame) {
            SCOPED_TRACE(frame);
            offer_other_input();
            update_replay(&r.replay, loop[frame].input, &game);
            expect_other_input_left_alone();
            EXPECT_EQ(r.replay.next_step + played_before, loop[frame].next_step);
            EXPECT_EQ(r.replay.pause.paused, loop[frame].paused);
            EXPECT_EQ(r.replay.running, loop[frame].running);
            EXPECT_EQ(game.state, loop[frame].state);
        }
        stop_replay(&r.replay);
    }
};

TEST_F(ReplayInput, AWatchedReplayPausesAndEndsOnTheLoopsFrameInputs) {
    watch_from_top_list();
    uint32_t played_before = r.replay.next_step;
    std::vector<ReplayFrame> loop = frames_of_replay([](int frame) {
        if (frame == 10 || frame == 20)
            push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P); // pause, resume
        if (frame == 15)
            push_simple(SDL_MOUSEMOTION); // ends only the idle menu's replay
        if (frame == 40)
            push_simple(SDL_MOUSEBUTTONDOWN);
    });
    ASSERT_EQ(r.game.state, STATE_TOP_LIST);
    ASSERT_EQ(loop.size(), 41u) << "the click ended it";
    EXPECT_TRUE(loop[12].paused);
    EXPECT_FALSE(loop[25].paused);
    expect_same_when_fed(loop, STATE_TOP_LIST, false, played_before);
}

TEST_F(ReplayInput, TheIdleMenusReplayEndsOnTheLoopsFrameInputs) {
    struct Case {
        const char *what;
        void (*script)(int frame);
    };
    const Case cases[] = {
        {"a key",
         [](int frame) {
             if (frame == 8)
                 push_key(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X);
         }},
        {"the pointer",
         [](int frame) {
             if (frame == 8)
                 push_simple(SDL_MOUSEMOTION);
         }},
        {"P",
         [](int frame) {
             if (frame == 8)
                 push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P);
         }},
        {"nothing: its end", [](int) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        r.game.state = STATE_MAIN_MENU;
        frames(1);
        test_clock.advance(ATTRACT_IDLE_MS + 100);
        frames(1);
        ASSERT_EQ(r.game.state, STATE_REPLAY);
        ASSERT_TRUE(r.replay.attract);
        std::vector<ReplayFrame> loop = frames_of_replay(c.script);
        ASSERT_EQ(r.game.state, STATE_MAIN_MENU);
        expect_same_when_fed(loop, STATE_MAIN_MENU, true);
    }
}

} // namespace
