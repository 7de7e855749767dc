/*
 * Drives the game's input handling with key states and events made by hand, on SDL's headless
 * video. Held keys are written into SDL's own key array and events are pushed or caused by moving
 * the pointer, so the game reads them by its usual route. Some tests hand one event, or none,
 * straight to handle_input_event; others call process_input, which takes it from the queue. The
 * key array and the queue are shared by the whole process, so keys are released and the queue is
 * drained between tests.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "play/bulletmanager.hpp"
#include "core/gamemanager.hpp"
#include "play/player.hpp"
#include "support/headless.hpp"

namespace {

// SDL hands out its own key-state array. Without a keyboard the only way to hold a key is to
// write into that array, so the const is cast away here; every key is released again when the
// holder goes out of scope.
class HeldKeys {
  public:
    // Releases everything first, so exactly the listed keys are down, whatever was held before.
    HeldKeys(std::initializer_list<SDL_Scancode> keys) {
        release_all();
        for (SDL_Scancode key : keys)
            state()[key] = 1;
    }
    // Clears the whole array, not just its own keys, so two holders must not be alive at the same
    // time.
    ~HeldKeys() { release_all(); }
    // A copy would release the keys when it was destroyed, while the first holder was still in
    // use.
    HeldKeys(const HeldKeys &) = delete;
    HeldKeys &operator=(const HeldKeys &) = delete;

  private:
    static Uint8 *state() { return const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr)); }
    static void release_all() {
        // SDL reports the length of its array here, which keeps the clearing inside it.
        int count = 0;
        Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(&count));
        std::memset(keys, 0, static_cast<size_t>(count));
    }
};

// The window is shared by the tests of a suite, while player_ and game_ are new for each test,
// since the framework builds a fresh fixture object every time.
class Input : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        use_headless_sdl();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("input", 0, 0, 1000, 600, SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        // The window has to go before SDL_Quit shuts down the video system it belongs to.
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    void SetUp() override {
        // Creating the window queues events of its own, and an earlier test may have left some.
        // Tests that count pending events need an empty queue.
        drain_events();
        game_.state = STATE_PLAYING;
        game_.delta_time = 0.02;
        // The value -1 stands for a pointer position not yet known; the last test checks that it
        // stays until the pointer moves.
        game_.mouse_x = -1;
        game_.mouse_y = -1;
    }
    static void drain_events() {
        // Flushing drops only what is already in the queue, so events still waiting in the system
        // are pumped into it first.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    static int pending_events() {
        SDL_PumpEvents();
        // With a null buffer SDL counts the matching events and leaves them in the queue.
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    static void push_event(Uint32 type) {
        SDL_Event event{};
        event.type = type;
        // SDL_PushEvent returns 1 only when the event was queued; 0 means that a filter dropped
        // it.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static SDL_Window *window_;
    Player player_{};
    Game game_{};
};
SDL_Window *Input::window_ = nullptr;

// Calls the handler with no event, so the results come from the key state alone. The steps are
// fixed per reading: 70 for thrust, 20 for braking and 6 degrees for a turn.
TEST_F(Input, ThrustBrakeAndTurnStepsPerReading) {
    struct Case {
        const char *what;
        std::initializer_list<SDL_Scancode> keys;
        double acceleration;
        double angle;
        std::vector<double> accelerations; // after each reading
        double angle_step;                 // per reading
        bool accelerating;
    };
    // A limit is tested before the step is made, so the value can pass it: 140 is under 200 and
    // becomes 210, then stays. With W and S both held a reading adds 70 - 20 = 50 until 200; there
    // W adds nothing and S leaves 180. Had S been tested first, 200 would have become 180 and then
    // 250.
    const Case cases[] = {
        {"W from 0 stops adding at 200", {SDL_SCANCODE_W}, 0, 0, {70, 140, 210, 210, 210}, 0, true},
        {"W from 190 still adds", {SDL_SCANCODE_W}, 190, 0, {260, 260}, 0, true},
        {"S from 0 stops at -100",
         {SDL_SCANCODE_S},
         0,
         0,
         {-20, -40, -60, -80, -100, -100},
         0,
         true},
        {"S from -90 still subtracts", {SDL_SCANCODE_S}, -90, 0, {-110, -110}, 0, true},
        {"W and S together: W is tested first",
         {SDL_SCANCODE_S, SDL_SCANCODE_W},
         0,
         0,
         {50, 100, 150, 200, 180, 230, 210, 190, 240},
         0,
         true},
        {"A turns left, angle not normalised", {SDL_SCANCODE_A}, 0, 3, {0, 0, 0}, -6, false},
        {"D turns right past 360", {SDL_SCANCODE_D}, 0, 357, {0, 0}, 6, false},
        {"A and D together cancel", {SDL_SCANCODE_A, SDL_SCANCODE_D}, 0, 45, {0, 0}, 0, false},
        {"W while turning", {SDL_SCANCODE_W, SDL_SCANCODE_D}, 0, 0, {70, 140}, 6, true},
        {"the up arrow thrusts as W does", {SDL_SCANCODE_UP}, 0, 0, {70, 140, 210, 210}, 0, true},
        {"the down arrow brakes as S does", {SDL_SCANCODE_DOWN}, 0, 0, {-20, -40}, 0, true},
        {"the left arrow turns left", {SDL_SCANCODE_LEFT}, 0, 3, {0, 0}, -6, false},
        {"the right arrow turns right", {SDL_SCANCODE_RIGHT}, 0, 3, {0, 0}, 6, false},
        {"an arrow and its letter together count once",
         {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D, SDL_SCANCODE_UP, SDL_SCANCODE_W},
         0,
         0,
         {70, 140},
         6,
         true},
        {"no key held", {}, 35, 10, {35, 35}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldKeys held(c.keys);
        Player player{};
        player.acceleration = c.acceleration;
        player.angle = c.angle;
        for (size_t frame = 0; frame < c.accelerations.size(); ++frame) {
            player.accelerating = !c.accelerating; // must be rewritten by every reading
            handle_input_event(&player, &game_, nullptr);
            EXPECT_DOUBLE_EQ(player.acceleration, c.accelerations[frame]) << "reading " << frame;
            // The angle is not wrapped: three readings of A from 3 give -3, -9 and -15, and D
            // takes 357 to 363 and 369.
            EXPECT_DOUBLE_EQ(player.angle, c.angle + c.angle_step * (frame + 1))
                << "reading " << frame;
            EXPECT_EQ(player.accelerating, c.accelerating) << "reading " << frame;
        }
        EXPECT_EQ(game_.state, STATE_PLAYING);
        EXPECT_FALSE(player.shoot);
    }
}

TEST_F(Input, EscapeQuitsAndTheOtherKeysAreStillHandled) {
    HeldKeys held({SDL_SCANCODE_ESCAPE, SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_SPACE});
    handle_input_event(&player_, &game_, nullptr);
    EXPECT_EQ(game_.state, STATE_QUIT);
    // The same reading that quits still thrusts, turns and asks for a shot.
    EXPECT_DOUBLE_EQ(player_.acceleration, 70);
    EXPECT_TRUE(player_.accelerating);
    EXPECT_DOUBLE_EQ(player_.angle, -6);
    EXPECT_TRUE(player_.shoot);

    // Escape quits from any screen, not only during play.
    for (int32_t state : {STATE_MAIN_MENU, STATE_DEATH_SCREEN, STATE_TOP_LIST}) {
        game_.state = state;
        // Escape is still held from the top of the test, so each state set here must turn into
        // quit again.
        handle_input_event(&player_, &game_, nullptr);
        EXPECT_EQ(game_.state, STATE_QUIT) << "from state " << state;
    }
}

// The input reading comes before the flight update, so a cool-down that runs out in one frame's
// update is seen only by the next frame's reading. The shots therefore fall five, four and two
// frames apart for the three frame times.
TEST_F(Input, HeldSpaceRequestsAShotOnceTheCooldownHasRunOut) {
    struct Case {
        double dt;
        std::vector<int> shot_frames;
    };
    // 0.125 is exact, so the cool-down lands on 0 itself; 0.2 takes it below 0.
    const Case cases[] = {
        {0.125, {0, 5, 10}},
        {0.2, {0, 4, 8}},
        {0.5, {0, 2, 4, 6, 8, 10}},
    };
    HeldKeys held({SDL_SCANCODE_SPACE});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt);
        // A new ship starts with no cool-down, which is why each list of shots begins at frame 0.
        Player player{};
        BulletManager bullets{};
        game_.delta_time = c.dt;
        std::vector<int> shots;
        for (int frame = 0; frame < 11; ++frame) {
            // The order of one gameplay frame: input, flight update, then the shot.
            handle_input_event(&player, &game_, nullptr);
            update_player(&player, &game_);
            if (player.shoot) {
                shots.push_back(frame);
                shoot_bullet(&bullets, &player);
            }
        }
        EXPECT_EQ(shots, c.shot_frames);
        cleanup_bullets(&bullets);
    }
}

TEST_F(Input, ShotRequestIsClearedByEveryReading) {
    player_.shoot = true;
    // The cool-down is already over, so the missing key is the only reason left for no shot.
    player_.shoot_cooldown = 0;
    handle_input_event(&player_, &game_, nullptr);
    EXPECT_FALSE(player_.shoot) << "no Space held";

    HeldKeys held({SDL_SCANCODE_SPACE});
    player_.shoot = true;
    // Any time left blocks the shot, even less than one frame of it.
    player_.shoot_cooldown = 0.01;
    handle_input_event(&player_, &game_, nullptr);
    EXPECT_FALSE(player_.shoot) << "Space held during the cool-down";
}

// Quit requests and button presses end the reading before the keys are looked at. The two flags
// are then cleared although W and Space are held, and angle and acceleration keep their values.
TEST_F(Input, EventsThatSkipOrAllowTheKeyboard) {
    struct Case {
        const char *what;
        Uint32 type; // 0: no event pending
        bool keys_handled;
        bool clicked_before, clicked_after;
        int32_t state_after;
    };
    const Case cases[] = {
        {"no event at all", 0, true, true, true, STATE_PLAYING},
        {"quit request", SDL_QUIT, false, false, false, STATE_QUIT},
        {"mouse motion", SDL_MOUSEMOTION, true, true, true, STATE_PLAYING},
        {"button press", SDL_MOUSEBUTTONDOWN, false, false, true, STATE_PLAYING},
        {"button release", SDL_MOUSEBUTTONUP, true, true, false, STATE_PLAYING},
        {"key press", SDL_KEYDOWN, true, true, true, STATE_PLAYING},
        {"key release", SDL_KEYUP, true, false, false, STATE_PLAYING},
        {"window event", SDL_WINDOWEVENT, true, true, true, STATE_PLAYING},
    };
    HeldKeys held({SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_SPACE});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drain_events();
        if (c.type != 0)
            push_event(c.type);
        Player player{};
        player.acceleration = 100;
        player.speed = 50;
        // Both flags start as true, so a false afterwards shows that the reading cleared them.
        player.accelerating = true;
        player.shoot = true;
        game_.state = STATE_PLAYING;
        game_.mouse_clicked = c.clicked_before;
        // With no time passing, the changes checked below are steps per frame that do not depend
        // on the frame time.
        game_.delta_time = 0;

        process_input(&player, &game_);

        EXPECT_EQ(game_.state, c.state_after);
        EXPECT_EQ(game_.mouse_clicked, c.clicked_after);
        EXPECT_EQ(player.accelerating, c.keys_handled);
        EXPECT_EQ(player.shoot, c.keys_handled);
        EXPECT_DOUBLE_EQ(player.angle, c.keys_handled ? -6 : 0);
        EXPECT_DOUBLE_EQ(player.acceleration, c.keys_handled ? 170 : 100);
        EXPECT_EQ(pending_events(), 0);

        // Without the keyboard the flight update of the frame damps the ship.
        update_player(&player, &game_);
        EXPECT_DOUBLE_EQ(player.acceleration, c.keys_handled ? 170 : 80);
        // With the keys read, the speed gains the whole acceleration: 50 + 170 = 220. Without them
        // the acceleration falls from 100 to 80 and the speed ends at 120, 10 under 50 + 80.
        EXPECT_DOUBLE_EQ(player.speed, c.keys_handled ? 220 : 120);
    }
}

TEST_F(Input, MouseMotionCopiesThePointerPositionNotTheEvents) {
    SDL_WarpMouseInWindow(window_, 123, 45); // moves the pointer and queues a motion event
    ASSERT_EQ(pending_events(), 1);
    process_input(&player_, &game_);
    EXPECT_EQ(game_.mouse_x, 123);
    EXPECT_EQ(game_.mouse_y, 45);

    SDL_WarpMouseInWindow(window_, 200, 300);
    // Throws away the motion event of the second move but leaves the pointer at 200, 300. The
    // made-up event then says 5, 6, so the result shows which of the two was read.
    drain_events();
    SDL_Event stale{};
    stale.type = SDL_MOUSEMOTION;
    stale.motion.x = 5;
    stale.motion.y = 6;
    handle_input_event(&player_, &game_, &stale);
    EXPECT_EQ(game_.mouse_x, 200);
    EXPECT_EQ(game_.mouse_y, 300);
}

// The press and the release stay apart, each with a reading of its own. If one reading took both,
// the game would never see the button down.
TEST_F(Input, OneReadingTakesOneEventAndLeavesTheRestQueued) {
    push_event(SDL_MOUSEBUTTONDOWN);
    push_event(SDL_MOUSEBUTTONUP);
    push_event(SDL_QUIT);

    process_input(&player_, &game_);
    EXPECT_TRUE(game_.mouse_clicked);
    EXPECT_EQ(pending_events(), 2);

    process_input(&player_, &game_);
    EXPECT_FALSE(game_.mouse_clicked);
    EXPECT_EQ(game_.state, STATE_PLAYING);
    EXPECT_EQ(pending_events(), 1);

    process_input(&player_, &game_);
    EXPECT_EQ(game_.state, STATE_QUIT);
    EXPECT_EQ(pending_events(), 0);
}

TEST_F(Input, WithNoEventsHoldingATurnsEveryFrame) {
    // Holding a key queues no event here, so the turn has to come from the key state each frame.
    HeldKeys held({SDL_SCANCODE_A});
    for (int frame = 1; frame <= 4; ++frame) {
        process_input(&player_, &game_);
        EXPECT_DOUBLE_EQ(player_.angle, -6.0 * frame);
    }
}

TEST_F(Input, AFrameWithOnlyMotionStillHandlesEveryKey) {
    struct Case {
        const char *what;
        SDL_Scancode key;
        std::vector<double> accelerations; // after each frame
        double angle_step;                 // per frame
        bool accelerating, shoot;
    };
    // Space asks for a shot in all three frames because nothing is fired and no cool-down starts.
    const Case cases[] = {
        {"W", SDL_SCANCODE_W, {70, 140, 210}, 0, true, false},
        {"S", SDL_SCANCODE_S, {-20, -40, -60}, 0, true, false},
        {"A", SDL_SCANCODE_A, {0, 0, 0}, -6, false, false},
        {"D", SDL_SCANCODE_D, {0, 0, 0}, 6, false, false},
        {"Space", SDL_SCANCODE_SPACE, {0, 0, 0}, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldKeys held({c.key});
        Player player{};
        for (size_t frame = 0; frame < c.accelerations.size(); ++frame) {
            // Three moves before each frame: if a motion event kept the keys from being read, the
            // values below would stand still.
            queue_pointer_motion(window_, 3, 100 + static_cast<int>(frame), 200);
            process_input(&player, &game_);
            EXPECT_DOUBLE_EQ(player.acceleration, c.accelerations[frame]) << "frame " << frame;
            EXPECT_DOUBLE_EQ(player.angle, c.angle_step * (frame + 1)) << "frame " << frame;
            EXPECT_EQ(player.accelerating, c.accelerating) << "frame " << frame;
            EXPECT_EQ(player.shoot, c.shoot) << "frame " << frame;
            EXPECT_EQ(game_.mouse_x, 100 + static_cast<int>(frame));
        }
    }
}

// A mouse sends 125 to 1000 motion events a second, the game reads 50 frames a second.
class PointerBurst : public Input {
  protected:
    // At one event per frame and 50 frames a second, a queue this long would hold up the keys for
    // ten seconds.
    static constexpr int BURST = 500;
    void queue_burst(int last_x, int last_y) {
        queue_pointer_motion(window_, BURST, last_x, last_y);
        // Makes sure the burst is really in the queue. If SDL merged the moves, the tests built on
        // it would pass without testing a long queue.
        ASSERT_EQ(pending_events(), BURST) << "every move queues a motion event";
    }
};

TEST_F(PointerBurst, HeldDTurnsTheShipInTheVeryNextFrame) {
    HeldKeys held({SDL_SCANCODE_D});
    queue_burst(640, 480);
    // A single reading has to get through all 500 motion events and still handle the keys.
    process_input(&player_, &game_);
    EXPECT_DOUBLE_EQ(player_.angle, 6);
    process_input(&player_, &game_);
    EXPECT_DOUBLE_EQ(player_.angle, 12) << "no motion of the burst is left to take a frame";
}

TEST_F(PointerBurst, ThePointerPositionAfterTheBurstIsTheLastOne) {
    queue_burst(321, 123);
    process_input(&player_, &game_);
    EXPECT_EQ(game_.mouse_x, 321);
    EXPECT_EQ(game_.mouse_y, 123);
    EXPECT_EQ(pending_events(), 0) << "the burst collapses into the one position";
}

// The queue holds 600 motion events around a press, a release and a quit request.
TEST_F(PointerBurst, ClicksReleasesAndQuitBehindItComeOnePerFrameInOrder) {
    queue_burst(400, 300);
    push_event(SDL_MOUSEBUTTONDOWN);
    queue_pointer_motion(window_, 50, 410, 310);
    push_event(SDL_MOUSEBUTTONUP);
    queue_pointer_motion(window_, 50, 420, 320);
    push_event(SDL_QUIT);

    process_input(&player_, &game_);
    EXPECT_TRUE(game_.mouse_clicked) << "the click acts in the very next frame";
    // The pointer is where it is now, also for a click that came before the last motion.
    EXPECT_EQ(game_.mouse_x, 420);
    // Only the release and the quit request are left, so the first reading also removed the
    // motions queued behind the click.
    EXPECT_EQ(pending_events(), 2);

    process_input(&player_, &game_);
    EXPECT_FALSE(game_.mouse_clicked);
    EXPECT_EQ(game_.state, STATE_PLAYING);

    process_input(&player_, &game_);
    EXPECT_EQ(game_.state, STATE_QUIT);
    EXPECT_EQ(pending_events(), 0);
}

TEST_F(Input, ThePointerStaysUnknownUntilItFirstMoves) {
    push_event(SDL_MOUSEBUTTONDOWN);
    // A press does not copy the pointer position, and neither does the second reading, which finds
    // the queue empty.
    process_input(&player_, &game_);
    process_input(&player_, &game_);
    EXPECT_EQ(game_.mouse_x, -1);
    EXPECT_EQ(game_.mouse_y, -1);
}

} // namespace
