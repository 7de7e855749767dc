// A game controller, as SDL's virtual joystick opened as a game controller, through the real
// frame loop: flying, firing, pausing, plugging in and out, and the screens outside play.
#include <gtest/gtest.h>

#include <SDL.h>
#include <memory>
#include <string>
#include <vector>

#include "loop_test_support.hpp"
#include "support/fixtures.hpp"
#include "support/toplist.hpp"
#include "support/virtual_pad.hpp"

namespace {

using namespace loop_test;

// The largest value of a Sint16 axis; its negative, -32767, still fits, so a stick can be pushed
// fully either way with the one constant.
constexpr Sint16 FULL = 32767;

// Adds a virtual controller to the loop fixture. A test sets buttons and axes on the pad, runs
// frames so that the loop reads them, then looks at the game's state in r; without a frame in
// between, a change on the pad has no effect to check.
class ControllerLoopTest : public GameLoopTest {
  protected:
    void SetUp() override {
        GameLoopTest::SetUp();
        pad = std::make_unique<VirtualPad>();
        quiet_frames(1); // the game takes the controller
        ASSERT_NE(r.pad.controller, nullptr);
        // Plugging in queued device events; the tests start from an empty queue.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The reverse order of SetUp: the pad was made after the base fixture was set up, so it
        // goes before the base takes its part down.
        pad.reset();
        GameLoopTest::TearDown();
    }
    // Googletest allows one capture of stdout at a time, so a test must not call this while it is
    // capturing output itself.
    void quiet_frames(int count) {
        CaptureStdout(); // leaving the menu prints the difficulty
        frames(count);
        GetCapturedStdout();
    }
    // Runs the frame that turns STATE_NEW_GAME into play, and only then zeroes the ship, so that
    // expected angles and accelerations count from 0. It leaves the pad alone: an input still held
    // goes on acting.
    void start_playing() {
        r.game.state = STATE_NEW_GAME;
        quiet_frames(1);
        ASSERT_EQ(r.game.state, STATE_PLAYING);
        r.player.acceleration = 0;
        r.player.angle = 0;
        r.asteroids.spawn_timer = 100; // no rock comes near
    }
    // A button pressed and let go, a frame each.
    void tap(SDL_GameControllerButton button) {
        pad->hold(button);
        // The press needs a frame of its own to be seen, and so does the release, or the next tap
        // would look like the same button held on. A tap therefore costs two frames of game time.
        quiet_frames(1);
        pad->release(button);
        quiet_frames(1);
    }
    std::unique_ptr<VirtualPad> pad;
};

TEST_F(ControllerLoopTest, InPlayTheStickDpadAndTriggersFlyTheShipAsTheKeysDo) {
    struct Case {
        const char *what;
        void (*hold)(VirtualPad &);
        double angle_step;                 // per frame
        // The length also sets how many frames the case runs. The fourth frame of "stick up
        // thrusts" is there to show the limit: 70, 140, 210, then 210 again.
        std::vector<double> accelerations; // after each frame
    };
    const Case cases[] = {
        {"stick left",
         [](VirtualPad &p) { p.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -FULL); },
         -6,
         {0, 0}},
        {"d-pad right", [](VirtualPad &p) { p.hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT); }, 6, {0, 0}},
        {"stick barely tilted",
         [](VirtualPad &p) { p.set_axis(SDL_CONTROLLER_AXIS_LEFTX, STICK_THRESHOLD - 1000); },
         0,
         {0, 0}},
        {"stick up thrusts",
         [](VirtualPad &p) { p.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -FULL); },
         0,
         {70, 140, 210, 210}},
        {"right trigger thrusts",
         [](VirtualPad &p) { p.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, FULL); },
         0,
         {70, 140, 210}},
        {"d-pad down brakes",
         [](VirtualPad &p) { p.hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN); },
         0,
         {-20, -40, -60}},
        {"left trigger brakes",
         [](VirtualPad &p) { p.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, FULL); },
         0,
         {-20, -40}},
        {"stick up-left: thrust and turn",
         [](VirtualPad &p) {
             // Both axes are set before a frame runs, so the first frame already turns by -6 and
             // thrusts by 70, the same amounts as each direction gives alone.
             p.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -FULL);
             p.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -FULL);
         },
         -6,
         {70, 140}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start_playing();
        c.hold(*pad);
        for (size_t frame = 0; frame < c.accelerations.size(); ++frame) {
            quiet_frames(1);
            // The angle adds up over the frames: with a step of -6 it is -6 after frame 0 and -12
            // after frame 1.
            EXPECT_DOUBLE_EQ(r.player.angle, c.angle_step * static_cast<double>(frame + 1));
            EXPECT_DOUBLE_EQ(r.player.acceleration, c.accelerations[frame]) << "frame " << frame;
        }
        // The next case must start with nothing held, and start_playing resets the ship only.
        pad->rest();
    }
}

TEST_F(ControllerLoopTest, TheStickAndTheKeyTogetherTurnOnceNotTwice) {
    start_playing();
    // SDL hands out its own array of key states, so writing to it holds a key down without an
    // event. The array outlives the test, which is why the key is cleared by hand afterwards.
    Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
    keys[SDL_SCANCODE_A] = 1;
    pad->set_axis(SDL_CONTROLLER_AXIS_LEFTX, -FULL);
    quiet_frames(2);
    keys[SDL_SCANCODE_A] = 0;
    // Two frames of -6; if the stick and the key were added up, it would be -24.
    EXPECT_DOUBLE_EQ(r.player.angle, -12);
}

TEST_F(ControllerLoopTest, AFiresWithTheShotCoolDown) {
    start_playing();
    pad->hold(SDL_CONTROLLER_BUTTON_A);
    std::vector<uint32_t> shot_at;
    uint32_t start = test_clock.now();
    size_t bullets = 0;
    for (int frame = 0; frame < 40; ++frame) {
        quiet_frames(1);
        // A shot is noticed as a rise in the number of bullets from one frame to the next. The
        // count is renewed each frame, so bullets leaving the list do not hide a later shot.
        size_t now = nodes_of(r.bullets.bullets).size();
        if (now > bullets)
            shot_at.push_back(test_clock.now() - start);
        bullets = now;
    }
    // 40 frames of 20 ms: the first shot at once, the next when the half second has passed.
    ASSERT_EQ(shot_at.size(), 2u);
    EXPECT_LT(shot_at[0], 60u);
    // Half a second less one frame of 20 ms, since a shot is only seen at the end of a frame. The
    // 800 ms of the run leave no room for a third.
    EXPECT_GE(shot_at[1] - shot_at[0], 480u);
    pad->release(SDL_CONTROLLER_BUTTON_A);
}

TEST_F(ControllerLoopTest, StartPausesAndResumesOnEachPress) {
    start_playing();
    pad->hold(SDL_CONTROLLER_BUTTON_START);
    quiet_frames(1);
    EXPECT_TRUE(r.pause.paused);
    quiet_frames(5); // held on: still the one press
    EXPECT_TRUE(r.pause.paused);
    // The stick does not steer a paused ship.
    pad->set_axis(SDL_CONTROLLER_AXIS_LEFTX, FULL);
    quiet_frames(2);
    EXPECT_DOUBLE_EQ(r.player.angle, 0);
    pad->rest();
    // The loop has to see Start let go, or the tap that follows would not count as a new press.
    quiet_frames(1);
    tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(r.pause.paused);
}

TEST_F(ControllerLoopTest, PluggedInAndUnpluggedMidGame) {
    start_playing();
    pad->unplug();
    quiet_frames(1);
    EXPECT_EQ(r.pad.controller, nullptr);
    EXPECT_TRUE(r.pause.paused) << "losing the controller pauses play";
    tap(SDL_CONTROLLER_BUTTON_START); // unplugged: nothing happens
    EXPECT_TRUE(r.pause.paused);

    pad->plug_in();
    quiet_frames(1);
    ASSERT_NE(r.pad.controller, nullptr);
    // Start toggles, so this also shows that plugging in did not resume play by itself: if it had,
    // this press would pause it.
    tap(SDL_CONTROLLER_BUTTON_START);
    ASSERT_FALSE(r.pause.paused);
    pad->hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    quiet_frames(3);
    EXPECT_DOUBLE_EQ(r.player.angle, -18);
    // Unplugged with a direction held: the ship stops turning, nothing stays held.
    pad->unplug();
    quiet_frames(1);
    // Taken after the frame that handles the unplugging. A direction still held would move the
    // angle by -6 in each frame played after the resume.
    double angle = r.player.angle;
    push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P); // the keyboard resumes
    quiet_frames(3);
    ASSERT_FALSE(r.pause.paused);
    EXPECT_DOUBLE_EQ(r.player.angle, angle);
}

TEST_F(ControllerLoopTest, AThousandStickMovesDelayNoClickAndNoKey) {
    auto stir_the_stick = [this]() {
        for (int i = 0; i < 1000; ++i) {
            // Steps of 997 wrapped into -30000 to 29999, which fits Sint16: -30000, -29003 and so
            // on up to 29820, then -29183. Neighbouring values always differ, so each call really
            // moves the stick.
            pad->set_axis(SDL_CONTROLLER_AXIS_LEFTX,
                          static_cast<Sint16>((i * 997) % 60000 - 30000));
            SDL_GameControllerUpdate(); // each change would be an event of its own
        }
    };
    r.game.state = STATE_MAIN_MENU;
    stir_the_stick();
    r.game.mouse_x = 330; // on top 10
    r.game.mouse_y = 407;
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    // The click joins the back of SDL's queue, behind anything the stick moves left there, and the
    // single frame that follows must still get to it.
    SDL_PushEvent(&press);
    quiet_frames(1);
    EXPECT_EQ(r.game.state, STATE_LOAD_TOP_LIST);

    die_with_score(4200);
    stir_the_stick();
    push_key_down(SDLK_x);
    frames(1);
    EXPECT_STREQ(r.death_screen.name_label->text, "x");
    EXPECT_LT(pending_events(), 5);
}

TEST_F(ControllerLoopTest, InTheMenusUpAndDownPointAtTheButtonsAndAClicks) {
    r.game.state = STATE_MAIN_MENU;
    // The index of the first button pointed at, or -1 when there is none.
    auto hovered = [this]() {
        for (int i = 0; i < 4; ++i)
            if (r.main_menu.buttons[i]->hovered)
                return i;
        return -1;
    };
    quiet_frames(1);
    EXPECT_EQ(hovered(), -1);
    struct Step {
        SDL_GameControllerButton press;
        int hovered;
    };
    // The choice wraps at both ends: from none, down goes to 0; up from 0 goes to 3, and down from
    // 3 back to 0. The last step leaves it on 3, the difficulty, for the A press below.
    const Step steps[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0},   {SDL_CONTROLLER_BUTTON_DPAD_UP, 3},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 3}};
    for (const Step &step : steps) {
        tap(step.press);
        EXPECT_EQ(hovered(), step.hovered);
    }
    tap(SDL_CONTROLLER_BUTTON_A); // on the difficulty
    EXPECT_EQ(r.game.difficulty, DIFFICULTY_HARD);
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    EXPECT_DOUBLE_EQ(r.player.angle, 0) << "the stick flies the ship only in play";

    tap(SDL_CONTROLLER_BUTTON_DPAD_UP); // top 10
    tap(SDL_CONTROLLER_BUTTON_A);
    // The list is reached by way of STATE_LOAD_TOP_LIST, so it gets a frame beyond the tap's two.
    quiet_frames(1);
    ASSERT_EQ(r.game.state, STATE_TOP_LIST);
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN); // vissza, the screen's one button
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
}

TEST_F(ControllerLoopTest, OnTheNameEntryTheControllerTypesAndAEndsTheName) {
    die_with_score(4200);
    tap(SDL_CONTROLLER_BUTTON_A); // no name yet: nothing to end
    quiet_frames(2);
    EXPECT_EQ(r.game.state, STATE_DEATH_SCREEN);
    struct Step {
        SDL_GameControllerButton press;
        const char *name;
    };
    // Each step edits the name the one before it left. Up and down change the last letter, with 9
    // next to a on the way down; right adds an a, left removes the last letter. On an empty name,
    // up starts with a.
    const Step steps[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "a"},     {SDL_CONTROLLER_BUTTON_DPAD_UP, "b"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "ba"}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "b9"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "ba"},    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "b"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "a"},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "9"},
    };
    for (const Step &step : steps) {
        tap(step.press);
        quiet_frames(2); // an edit is up to two key presses, one a frame
        EXPECT_STREQ(r.death_screen.name_label->text, step.name);
    }
    tap(SDL_CONTROLLER_BUTTON_A);
    quiet_frames(2);
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    // The line starts with the score and ends with the name the steps left, 9.
    EXPECT_EQ(dir->read_file("top_lista.txt"), "4200,0,9\n");
}

// The controller's edits wait the name entry's half second out too.
TEST_F(ControllerLoopTest, TheControllerTypesNothingInTheNameEntrysFirstHalfSecond) {
    // Unlike die_with_score in the tests above, this leaves the entry still shut. The two taps
    // take four frames, well inside the half second.
    lose_last_life(4200);
    tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_FALSE(r.death_screen.entry_open);
    EXPECT_STREQ(r.death_screen.name_label->text, "");
    wait_for_name_entry();
    tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    quiet_frames(2);
    // Exactly one a: the earlier up and right were dropped, not kept and typed once the entry
    // opened.
    EXPECT_STREQ(r.death_screen.name_label->text, "a");
}

TEST_F(ControllerLoopTest, ADeathWithoutAPlaceOnTheListLeavesByTheButton) {
    // The list is out of reach: ten entries above any score of this game.
    fill(&r.high_scores, std::vector<Row>(TOP_SCORES_SIZE, Row{99999, 0, "x"}));
    die_with_score(100);
    ASSERT_TRUE(r.death_screen.entry_closed);
    // With the entry closed, down points at the button instead of changing a letter, and A then
    // clicks it.
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_TRUE(r.death_screen.button->hovered);
    tap(SDL_CONTROLLER_BUTTON_A);
    quiet_frames(1);
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
}

} // namespace
