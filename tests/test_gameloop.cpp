// The main loop driven frame by frame on the headless renderer with every real manager.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "loop_test_support.hpp"

namespace {

// The blocks the game's recording holds until the death screen is left.
int32_t recording_blocks(const Recording &recording) {
    return static_cast<int32_t>(recording.chunk_count) + (recording.chunks != nullptr ? 1 : 0) +
           (recording.opening.bullets != nullptr ? 1 : 0);
}

using namespace loop_test;

TEST_F(GameLoopTest, LeavingTheMenuPrintsTheDifficultyAndCyclingDoesNot) {
    struct Case {
        const char *button;
        double x, y;
        int32_t next_state;
        const char *printed;
    };
    const Case cases[] = {
        {"start", 330, 207, STATE_NEW_GAME, "0 A nehézség megváltozott.\n"},
        {"top 10", 330, 407, STATE_LOAD_TOP_LIST, "0 A nehézség megváltozott.\n"},
        {"quit", 330, 307, STATE_QUIT, "0 A nehézség megváltozott.\n"},
        {"difficulty", 330, 507, STATE_MAIN_MENU, ""},
    };
    for (const Case &c : cases) {
        r.game.state = STATE_MAIN_MENU;
        r.game.difficulty = DIFFICULTY_BASIC;
        click_at(c.x, c.y);
        CaptureStdout();
        run_frame(&r);
        EXPECT_EQ(GetCapturedStdout(), c.printed) << c.button;
        // The state's work comes in the next frame.
        EXPECT_EQ(r.game.state, c.next_state) << c.button;
    }
    EXPECT_EQ(r.game.difficulty, DIFFICULTY_HARD);
}

TEST_F(GameLoopTest, TheSpawnerTakesTheDifficultyWhenTheMenuIsLeft) {
    r.game.state = STATE_MAIN_MENU;
    click_at(330, 507); // difficulty: nehe'z
    frames(1);
    click_at(330, 507); // lehetetlen
    frames(1);
    EXPECT_DOUBLE_EQ(r.asteroids.spawn_interval, 2.5); // not yet applied
    click_at(330, 207);
    CaptureStdout();
    frames(1);
    EXPECT_EQ(GetCapturedStdout(), "2 A nehézség megváltozott.\n");
    EXPECT_DOUBLE_EQ(r.asteroids.spawn_interval, 5.0 / 6.0);
}

TEST_F(GameLoopTest, AQuitRequestInTheMenuEndsWithoutTheDifficultyMessage) {
    r.game.state = STATE_MAIN_MENU;
    push_simple(SDL_QUIT);
    CaptureStdout();
    frames(1);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(r.game.state, STATE_QUIT);
}

TEST_F(GameLoopTest, PassingStatesMoveOnInTheSameFrame) {
    r.score_manager.score = 1234;
    r.game.state = STATE_NEW_GAME;
    frames(1);
    EXPECT_EQ(r.game.state, STATE_PLAYING);
    EXPECT_EQ(r.score_manager.score, 0);
    EXPECT_EQ(r.player.lives, 3);
    EXPECT_DOUBLE_EQ(r.player.position.x, 500);

    r.game.state = STATE_LOAD_TOP_LIST;
    frames(1);
    EXPECT_EQ(r.game.state, STATE_TOP_LIST);
    ASSERT_NE(r.top_list.top_string, nullptr);
    click_at(60, 409); // vissza
    frames(1);
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
}

TEST_F(GameLoopTest, TheDeathFrameClearsTheFieldAndBuildsTheLabels) {
    r.game.state = STATE_NEW_GAME;
    frames(3); // a first asteroid spawns
    ASSERT_NE(r.asteroids.asteroids, nullptr);
    die_with_score(700);
    EXPECT_EQ(r.asteroids.asteroids, nullptr);
    EXPECT_EQ(r.asteroids.explosion_manager->explosions, nullptr);
    ASSERT_NE(r.death_screen.self_label, nullptr);
    ASSERT_NE(r.death_screen.name_label, nullptr);
    EXPECT_TRUE(r.death_screen.qualifies); // the list is empty
    EXPECT_FALSE(r.death_screen.entry_closed);
    EXPECT_EQ(r.player.lives, 0);
}

TEST_F(GameLoopTest, EveryTypedCharacterReachesTheNameAndNoOtherEventIsLost) {
    die_with_score(4200);
    push_key_press('p');
    push_simple(SDL_MOUSEMOTION);
    push_key_press('e');
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&press);
    push_key_press('t');
    bool click_seen = false;
    for (int i = 0; i < 60 && pending_events() > 0; ++i) {
        run_frame(&r);
        click_seen = click_seen || r.game.mouse_clicked;
    }
    EXPECT_TRUE(click_seen) << "the input step never saw the button press";
    EXPECT_STREQ(r.death_screen.name_label->text, "pet");

    push_key_press('i');
    push_simple(SDL_QUIT);
    drain();
    // Events are taken in the order they came: the last key press before the close request.
    EXPECT_STREQ(r.death_screen.name_label->text, "peti");
    EXPECT_EQ(r.game.state, STATE_QUIT) << "the close request was lost";
}

TEST_F(GameLoopTest, KeyPressesQueuedDuringPlayAreNotTypedIntoTheName) {
    // A key held during play repeats; its queued presses must not fill the name.
    for (int i = 0; i < 20; ++i)
        push_key_down(SDLK_d);
    die_with_score(2500);
    drain();
    EXPECT_STREQ(r.death_screen.name_label->text, "");
    push_key_press('k');
    drain();
    EXPECT_STREQ(r.death_screen.name_label->text, "k");
}

// Keys pressed in the name entry's first half second, while the player may still be steering,
// are not typed; keys after it are. The caret shows from then on.
TEST_F(GameLoopTest, TheNameEntryTakesNoLetterInItsFirstHalfSecond) {
    struct Case {
        uint32_t pressed_at_ms; // after the death screen's first frame, before the frame then
        bool typed;
    };
    const Case cases[] = {{0, false},   {100, false}, {480, false},
                          {500, false}, {520, true},  {1000, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pressed_at_ms);
        lose_last_life(2500);
        uint32_t opened = test_clock.now();
        for (int frame = 0; frame < 60; ++frame) {
            uint32_t at = test_clock.now() - opened;
            if (at == c.pressed_at_ms)
                push_key_press('k');
            run_frame(&r);
            // Lit from the opening for its first half second of blinking.
            if (at < NAME_ENTRY_WAIT_MS + 500) {
                EXPECT_EQ(caret_shown(&r.death_screen), at >= NAME_ENTRY_WAIT_MS)
                    << "the caret at " << at << " ms";
            }
        }
        EXPECT_STREQ(r.death_screen.name_label->text, c.typed ? "k" : "");
        r.game.state = STATE_MAIN_MENU;
        frames(1);
    }
}

TEST_F(GameLoopTest, AKeyHeldThroughTheDeathTypesOnlyWhenPressedAnew) {
    // SDL's own key-state array: holding D while the last life is lost.
    Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
    keys[SDL_SCANCODE_D] = 1;
    die_with_score(2500);
    keys[SDL_SCANCODE_D] = 0;
    auto push_d = [](bool repeat) { push_key(SDL_KEYDOWN, SDLK_d, SDL_SCANCODE_D, repeat); };
    for (int i = 0; i < 5; ++i)
        push_d(true);
    drain();
    EXPECT_STREQ(r.death_screen.name_label->text, "") << "repeats of the key held from play";
    push_d(false);
    push_d(true);
    drain();
    EXPECT_STREQ(r.death_screen.name_label->text, "dd") << "pressed anew, it types and repeats";
}

// A moving mouse queues far more motion than one event a frame: a burst of it must not hold
// back the click behind it. SDL moves its pointer only inside a window.
class PointerBurstLoopTest : public GameLoopTest {
  protected:
    void SetUp() override {
        GameLoopTest::SetUp();
        window = SDL_CreateWindow("burst", 0, 0, 1000, 600, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // The window's own events, and the pointer entering it, come before the test's.
        SDL_WarpMouseInWindow(window, 1, 1);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_DestroyWindow(window);
        GameLoopTest::TearDown();
    }
    void push_left_click() {
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&press);
    }
    SDL_Window *window = nullptr;
};

TEST_F(PointerBurstLoopTest, InTheMenuAClickBehindFiveHundredMotionsActsInTheNextFrame) {
    r.game.state = STATE_MAIN_MENU;
    queue_pointer_motion(window, 500, 330, 407); // ends on top 10
    push_left_click();
    CaptureStdout();
    run_frame(&r);
    GetCapturedStdout();
    EXPECT_EQ(r.game.state, STATE_LOAD_TOP_LIST);
}

TEST_F(PointerBurstLoopTest, OnTheNameEntryAKeyAndAClickBehindBurstsActInTheNextFrame) {
    die_with_score(4200);
    push_key_press('x');
    drain();
    queue_pointer_motion(window, 500, 700, 500);
    push_key_down(SDLK_y);
    queue_pointer_motion(window, 500, 62, 210); // ends on the save button
    push_left_click();
    run_frame(&r);
    EXPECT_EQ(r.game.state, STATE_SAVE_SCORE);
    EXPECT_STREQ(r.death_screen.name_label->text, "xy");
    CaptureStdout();
    frames(1);
    GetCapturedStdout();
    EXPECT_EQ(dir->read_file("top_lista.txt"), "4200,0,xy\n");
}

// The same event sequence through the literal reading: one event of any kind for the input
// step, then one for the name entry. It drops key presses, which is why the loop takes
// events by type while a name is typed.
TEST(LiteralNameEntry, OneEventEachLosesKeyPresses) {
    use_headless_sdl();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (char ch : std::string("peti"))
        push_key_press(ch);
    std::string typed;
    SDL_Event event;
    for (int frame = 0; frame < 40; ++frame) {
        SDL_PollEvent(&event); // the input step's event
        if (SDL_PollEvent(&event) && event.type == SDL_KEYDOWN)
            typed += static_cast<char>(event.key.keysym.sym);
    }
    EXPECT_LT(typed.size(), 4u) << typed;
    SDL_Quit();
}

TEST_F(GameLoopTest, EnterAfterANameSavesItAndReturnsToTheMenu) {
    r.game.difficulty = DIFFICULTY_IMPOSSIBLE;
    die_with_score(4200);
    push_key_down(SDLK_RETURN); // nothing typed yet: Enter does nothing
    drain();
    EXPECT_EQ(r.game.state, STATE_DEATH_SCREEN);
    for (char ch : std::string("ace7"))
        push_key_press(ch);
    push_key_down(SDLK_RETURN);
    CaptureStdout();
    drain();
    std::string printed = GetCapturedStdout();
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    EXPECT_NE(printed.find("Top lista elmentve\n"), std::string::npos) << printed;
    EXPECT_EQ(dir->read_file("top_lista.txt"), "4200,2,ace7\n");
    EXPECT_EQ(r.death_screen.name_label, nullptr);
    EXPECT_EQ(r.death_screen.self_label, nullptr);
    ASSERT_NE(r.high_scores.head, nullptr);
    EXPECT_EQ(r.high_scores.lowest, 4200);
}

TEST_F(GameLoopTest, TheButtonWaitsForANameOnAQualifyingScore) {
    die_with_score(900);
    click_at(60, 209);
    frames(2);
    EXPECT_EQ(r.game.state, STATE_DEATH_SCREEN) << "an empty name must not be saved";
    push_key_press('x');
    drain();
    click_at(60, 209);
    CaptureStdout();
    frames(2);
    GetCapturedStdout();
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    EXPECT_EQ(dir->read_file("top_lista.txt"), "900,0,x\n");
}

TEST_F(GameLoopTest, DyingTwiceUsesOneButtonAndNewLabels) {
    die_with_score(500);
    Button *button = r.death_screen.button;
    ASSERT_NE(button, nullptr);
    int32_t blocks_before = tracked_blocks_ever();
    push_key_press('a');
    push_key_down(SDLK_RETURN);
    CaptureStdout();
    drain();
    GetCapturedStdout();
    ASSERT_EQ(r.game.state, STATE_MAIN_MENU);
    int32_t live_in_menu = tracked_live_blocks();

    r.game.state = STATE_NEW_GAME;
    frames(2);
    die_with_score(800);
    EXPECT_EQ(r.death_screen.button, button);
    ASSERT_NE(r.death_screen.name_label, nullptr);
    EXPECT_STREQ(r.death_screen.name_label->text, "") << "a new death starts with an empty name";
    EXPECT_FALSE(r.death_screen.released);
    EXPECT_GT(tracked_blocks_ever(), blocks_before + 2);
    EXPECT_EQ(tracked_live_blocks(), live_in_menu + 2 + recording_blocks(r.recording))
        << "two labels, made anew";
}

class FullTopListLoopTest : public GameLoopTest {
    std::string expected_set_up_output() override { return ""; }
    void prepare_files() override {
        std::string lines;
        for (int i = 0; i < 10; ++i)
            lines += std::to_string(90000 - i * 1000) + ",1,pro" + std::to_string(i) + "\n";
        dir->write_file("top_lista.txt", lines);
    }
};

TEST_F(FullTopListLoopTest, ANonQualifyingDeathReleasesItsLabelsAndSavesNothing) {
    std::string before = dir->read_file("top_lista.txt");
    int32_t live_before = tracked_live_blocks();
    die_with_score(300);
    EXPECT_FALSE(r.death_screen.qualifies);
    EXPECT_TRUE(r.death_screen.entry_closed);
    EXPECT_EQ(tracked_live_blocks(), live_before + 2 + recording_blocks(r.recording));
    push_key_press('z'); // no name entry: the key goes to the input step
    drain();
    click_at(60, 209);
    CaptureStdout();
    frames(2);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    EXPECT_EQ(tracked_live_blocks(), live_before);
    EXPECT_EQ(dir->read_file("top_lista.txt"), before);
}

TEST_F(GameLoopTest, QuittingFromTheDeathScreenReleasesLabelsAndButtonOnce) {
    die_with_score(1500);
    push_key_press('q');
    push_simple(SDL_QUIT);
    drain();
    ASSERT_EQ(r.game.state, STATE_QUIT);
    ASSERT_NE(r.death_screen.name_label, nullptr);
    CaptureStdout();
    clean_up_managers(&r);
    GetCapturedStdout();
    cleaned = true;
    EXPECT_EQ(r.death_screen.name_label, nullptr);
    EXPECT_EQ(r.death_screen.self_label, nullptr);
    EXPECT_EQ(r.death_screen.button, nullptr);
    // TearDown checks that every block is back: a double release would have aborted.
}

// Escape, read by the input step, ends the game at once: in that frame every sound player is
// silenced and closing, and the owners' clean-up after it has nothing left to close or report.
TEST_F(GameLoopTest, AQuitClosesEverySoundPlayerInItsOwnFrame) {
    Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
    keys[SDL_SCANCODE_ESCAPE] = 1;
    frames(1);
    keys[SDL_SCANCODE_ESCAPE] = 0;
    ASSERT_EQ(r.game.state, STATE_QUIT);
    int players = 0;
    int closed = 0;
    struct Count {
        int *players, *closed;
    } count{&players, &closed};
    for_each_sound_player(
        &r,
        [](AudioManager *player, bool, void *user) {
            auto *c = static_cast<Count *>(user);
            ++*c->players;
            *c->closed += player->closed && player->device == 0 ? 1 : 0;
        },
        &count);
    EXPECT_EQ(players, 9);
    EXPECT_EQ(closed, players);
    CaptureStdout();
    clean_up_managers(&r);
    cleaned = true;
    EXPECT_EQ(GetCapturedStdout(), "") << "a sound player was closed twice or not at all";
}

// The start-up second shows the background and nothing else, takes no input and leaves the
// first frame's time step to cover it; an expose in the meantime only draws it again.
TEST_F(GameLoopTest, TheStartUpSecondShowsTheBackgroundAndTakesNoInput) {
    ASSERT_NE(r.asteroids.background, nullptr);
    const uint32_t MAGENTA = 0xFFFF00FFu;
    headless->clear(255, 0, 255);
    push_key_down(SDLK_x);
    SDL_Event expose{};
    expose.type = SDL_WINDOWEVENT;
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&expose);
    push_simple(SDL_MOUSEBUTTONDOWN);
    uint32_t started = test_clock.now();
    wait_showing_background(&r, 1000);
    EXPECT_GE(test_clock.now() - started, 1000u);
    EXPECT_EQ(r.game.last_tick, 0u) << "the first frame's step no longer covers the wait";
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);

    std::vector<uint32_t> shown;
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 1000; x += 7)
            shown.push_back(headless->pixel(x, y));
    headless->clear(255, 0, 255);
    render_background(&r.asteroids, headless->context());
    size_t i = 0;
    int differing = 0;
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 1000; x += 7, ++i) {
            EXPECT_NE(shown[i], MAGENTA) << "not drawn at " << x << ", " << y;
            differing += shown[i] != headless->pixel(x, y) ? 1 : 0;
        }
    EXPECT_EQ(differing, 0) << "what was shown is not the background";

    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN),
              1);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT), 0);
}

// A minimized or hidden window is drawn nothing, while its frames go on at their pace.
TEST_F(GameLoopTest, AHiddenWindowIsDrawnNothingWhileItsFramesGoOn) {
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    r.context.window = window;
    const uint32_t MAGENTA = 0xFFFF00FFu;
    headless->clear(255, 0, 255);
    double angle = r.main_menu.icon_angle;
    uint32_t started = test_clock.now();
    frames(3);
    EXPECT_EQ(headless->count_not({0, 0, 1000, 600}, MAGENTA), 0) << "a hidden window was drawn";
    EXPECT_GE(test_clock.now() - started, 3 * FRAME_MS) << "the frames lost their pace";
    EXPECT_NE(r.main_menu.icon_angle, angle) << "the menu's work stopped";

    SDL_ShowWindow(window);
    frames(1);
    EXPECT_GT(headless->count_not({0, 0, 1000, 600}, MAGENTA), 0) << "a shown window is not drawn";
    r.context.window = nullptr;
    SDL_DestroyWindow(window);
}

} // namespace
