// The replay screen in the loop: watched from the top list, ended by Escape or a click without
// quitting, paused by P; the idle menu's replay after 30 s, ended by any input without acting
// on it; nothing shown without a recording.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "loop_test_support.hpp"
#include "support/owned_recording.hpp"
#include "support/recordings.hpp"
#include "support/virtual_pad.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using namespace loop_test;

// Writes straight into the array SDL keeps its key states in. No event is queued, so only code
// that reads the held state notices, and the key stays down until a call with false.
void hold_key(SDL_Scancode key, bool held) {
    const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr))[key] = held ? 1 : 0;
}

class ReplayLoop : public GameLoopTest {
  protected:
    // Made while the fixture is constructed, so it is ready when prepare_files writes it or a
    // derived class cuts it short. 2000 steps of 0.02 s are 40 s of play.
    std::string replay_file = quiet_game_file(2000);

    std::string expected_set_up_output() override { return ""; }
    void prepare_files() override {
        dir->write_file("top_lista.txt", "500,0,ace\n");
        mkdir((dir->path() + "/replays").c_str(), 0777);
        // Score, difficulty and name must agree with the list's row, and the score with the one
        // inside the recording, or the entry would have no replay to offer.
        dir->write_file("replays/500_0_ace_0.skr", replay_file);
    }
    void TearDown() override {
        // The key array belongs to SDL and not to the fixture, so a test that stopped early must
        // not leave Escape held for the next one.
        hold_key(SDL_SCANCODE_ESCAPE, false);
        GameLoopTest::TearDown();
    }

    // Idle menu frames until 30 s have passed.
    void idle_on_menu() {
        r.game.state = STATE_MAIN_MENU;
        // This frame lets the game see the menu before the clock moves. The jumps then land about
        // 100 ms before and 100 ms after the limit, and the test clock makes both without waiting.
        frames(1);
        test_clock.advance(ATTRACT_IDLE_MS - 100);
        frames(1);
        ASSERT_EQ(r.game.state, STATE_MAIN_MENU) << "the replay came before 30 s";
        test_clock.advance(200);
        frames(1);
    }
};

TEST_F(ReplayLoop, EscapeOrAClickEndsAWatchedReplayWithoutQuitting) {
    struct Case {
        const char *name;
        bool escape;
    };
    for (const Case c : {Case{"escape", true}, Case{"click", false}}) {
        SCOPED_TRACE(c.name);
        watch_from_top_list();
        // Entering the replay has already played some steps, so progress is measured from here and
        // not from 0.
        uint32_t played = r.replay.next_step;
        frames(3);
        EXPECT_EQ(r.replay.next_step, played + 3) << "one recorded step a frame";
        if (c.escape)
            hold_key(SDL_SCANCODE_ESCAPE, true);
        else
            push_simple(SDL_MOUSEBUTTONDOWN);
        frames(1);
        EXPECT_EQ(r.game.state, STATE_TOP_LIST);
        EXPECT_FALSE(r.replay.running);
        // Still held on the top list: it quits only once pressed again.
        frames(3);
        EXPECT_EQ(r.game.state, STATE_TOP_LIST);
        // A frame has to pass with the key up, otherwise the next press would look like the same
        // one still held.
        hold_key(SDL_SCANCODE_ESCAPE, false);
        frames(1);
    }
    hold_key(SDL_SCANCODE_ESCAPE, true);
    frames(1);
    EXPECT_EQ(r.game.state, STATE_QUIT) << "a fresh Escape quits as ever";
}

TEST_F(ReplayLoop, PPausesAWatchedReplay) {
    watch_from_top_list();
    push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P);
    frames(1);
    // Taken after the frame that handled the key, so the five frames that follow must add nothing.
    uint32_t played = r.replay.next_step;
    frames(5);
    EXPECT_TRUE(r.replay.pause.paused);
    EXPECT_EQ(r.replay.next_step, played);
    push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P);
    frames(2);
    EXPECT_FALSE(r.replay.pause.paused);
    EXPECT_GT(r.replay.next_step, played);
    EXPECT_FALSE(r.pause.paused) << "the live game's pause was touched";
}

TEST_F(ReplayLoop, AWatchedReplayGoesBackToTheTopListAtItsEnd) {
    watch_from_top_list();
    // One step a frame needs at most 2000 frames; the ten extra leave room for the change of state
    // at the end.
    frames(2010);
    EXPECT_EQ(r.game.state, STATE_TOP_LIST);
    EXPECT_FALSE(r.replay.running);
}

TEST_F(ReplayLoop, TheIdleMenuPlaysTheBestRecordingAndAnyInputEndsIt) {
    // Lambdas without captures convert to this plain function pointer, so the game is passed in
    // for the case that moves the mouse.
    struct Case {
        const char *name;
        void (*act)(GameRecords *);
    };
    const Case cases[] = {
        {"key", [](GameRecords *) { push_key(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X); }},
        {"escape", [](GameRecords *) { hold_key(SDL_SCANCODE_ESCAPE, true); }},
        {"pointer", [](GameRecords *) { push_simple(SDL_MOUSEMOTION); }},
        // Over the start button: the click ends the replay and starts nothing.
        {"click",
         [](GameRecords *r) {
             r->game.mouse_x = 330;
             r->game.mouse_y = 207;
             push_simple(SDL_MOUSEBUTTONDOWN);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        idle_on_menu();
        ASSERT_EQ(r.game.state, STATE_REPLAY);
        EXPECT_TRUE(r.replay.attract);
        frames(3);
        c.act(&r);
        frames(1);
        EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
        EXPECT_FALSE(r.replay.running);
        // Two more frames, because an input that was queued instead of swallowed would act only
        // after the replay had closed.
        frames(2);
        EXPECT_EQ(r.game.state, STATE_MAIN_MENU) << "the input that ended it was acted on";
        // Released whichever case ran, so the next round's idle time begins with no key or button
        // down.
        hold_key(SDL_SCANCODE_ESCAPE, false);
        push_simple(SDL_MOUSEBUTTONUP);
        frames(2);
    }
}

void push_window_event(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    SDL_PushEvent(&event);
}

// Under a window manager a click comes after a take-focus, an enter or an expose: they come
// and go without the player, so they neither end the idle menu's replay nor let the press that
// follows them land on the menu.
TEST_F(ReplayLoop, WindowSystemEventsNeitherEndTheIdleMenusReplayNorLetTheNextPressThrough) {
    struct Case {
        const char *name;
        Uint8 window_event;
    };
    const Case cases[] = {{"take focus", SDL_WINDOWEVENT_TAKE_FOCUS},
                          {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED},
                          {"enter", SDL_WINDOWEVENT_ENTER},
                          {"exposed", SDL_WINDOWEVENT_EXPOSED}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        idle_on_menu();
        ASSERT_EQ(r.game.state, STATE_REPLAY);
        r.game.mouse_x = 330; // on the start button
        r.game.mouse_y = 207;
        push_window_event(c.window_event);
        push_simple(SDL_MOUSEBUTTONDOWN);
        frames(1);
        EXPECT_EQ(r.game.state, STATE_REPLAY) << "the window system's event ended it";
        frames(1);
        EXPECT_EQ(r.game.state, STATE_MAIN_MENU) << "the press did not end it";
        frames(3);
        EXPECT_EQ(r.game.state, STATE_MAIN_MENU) << "the press went on to the start button";
        push_simple(SDL_MOUSEBUTTONUP);
        frames(2);
        EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
        EXPECT_FALSE(r.game.mouse_clicked);
    }
}

// A key that ends the idle menu's replay acts on nothing for as long as it is held (on the
// menu W, S, A, D and Space would otherwise steer the unseen ship, Escape quit); pressed anew
// it acts as ever.
TEST_F(ReplayLoop, TheKeyThatEndsTheIdleMenusReplayActsOnNothingUntilLetGo) {
    struct Case {
        const char *name;
        SDL_Scancode key;
        bool (*acted)(const Player &before, const GameRecords &after);
    };
    const Case cases[] = {
        {"thrust", SDL_SCANCODE_W,
         [](const Player &b, const GameRecords &a) {
             return a.player.acceleration != b.acceleration;
         }},
        {"brake", SDL_SCANCODE_S,
         [](const Player &b, const GameRecords &a) {
             return a.player.acceleration != b.acceleration;
         }},
        {"turn left", SDL_SCANCODE_A,
         [](const Player &b, const GameRecords &a) { return a.player.angle != b.angle; }},
        {"turn right", SDL_SCANCODE_D,
         [](const Player &b, const GameRecords &a) { return a.player.angle != b.angle; }},
        {"fire", SDL_SCANCODE_SPACE,
         [](const Player &, const GameRecords &a) { return a.player.shoot; }},
        {"escape", SDL_SCANCODE_ESCAPE,
         [](const Player &, const GameRecords &a) { return a.game.state == STATE_QUIT; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        idle_on_menu();
        ASSERT_EQ(r.game.state, STATE_REPLAY);
        const Player before = r.player;
        hold_key(c.key, true);
        frames(1);
        EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
        frames(5);
        EXPECT_FALSE(c.acted(before, r)) << "held on, the key that ended it acted";
        hold_key(c.key, false);
        frames(1);
        if (c.key == SDL_SCANCODE_ESCAPE)
            continue; // a fresh Escape quits: EscapeOrAClickEndsAWatchedReplayWithoutQuitting
        hold_key(c.key, true);
        frames(1);
        EXPECT_TRUE(c.acted(before, r)) << "pressed anew, the key did nothing";
        hold_key(c.key, false);
        frames(1);
    }
}

// The idle menu's replay shows dimmed, as under a dark layer, drawn with darkened sprites and a
// darkened background of its own; the frame it ends in shows the background as it is.
TEST_F(ReplayLoop, TheIdleMenusReplayIsDrawnDimmed) {
    const SDL_Point plain = {30, 560}; // background only, on the menu and in the replay
    r.game.state = STATE_MAIN_MENU;
    frames(1);
    uint32_t lit = headless->pixel(plain.x, plain.y);
    idle_on_menu();
    ASSERT_EQ(r.game.state, STATE_REPLAY);
    frames(1);
    EXPECT_EQ(r.replay.player.texture, r.replay.dimmed.ship) << "drawn with the live sprites";
    uint32_t dimmed = headless->pixel(plain.x, plain.y);
    for (int shift : {16, 8, 0}) {
        int before = (lit >> shift) & 0xFF;
        int now = (dimmed >> shift) & 0xFF;
        EXPECT_NEAR(now, before * (255 - 110) / 255, 2) << "channel at bit " << shift;
    }
    push_key(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X);
    headless->clear(255, 0, 255);
    frames(1);
    ASSERT_EQ(r.game.state, STATE_MAIN_MENU);
    EXPECT_EQ(headless->pixel(plain.x, plain.y), lit) << "the frame it ended in";
}

// The sum of every channel of a sprite drawn alone on black at the target's corner.
long drawn_brightness(HeadlessRenderer *headless, SDL_Texture *sprite, int width, int height) {
    headless->clear(0, 0, 0);
    SDL_Rect corner = {0, 0, width, height};
    SDL_RenderCopy(headless->renderer(), sprite, nullptr, &corner);
    long sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = headless->pixel(x, y);
            sum += (pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF);
        }
    return sum;
}

// Every rock size of the idle menu's replay takes a darkened copy of its live sprite, as dark
// as the rest of its picture.
TEST_F(ReplayLoop, EveryRockSizeOfTheIdleMenusReplayIsDrawnDarkened) {
    idle_on_menu();
    ASSERT_EQ(r.game.state, STATE_REPLAY);
    for (const RockKind &kind : ROCK_KINDS) {
        SCOPED_TRACE(kind.size);
        SDL_Texture *live = r.asteroids.*kind.texture;
        SDL_Texture *shown = r.replay.asteroids.*kind.texture;
        ASSERT_NE(live, nullptr);
        ASSERT_NE(shown, nullptr);
        long lit = drawn_brightness(headless.get(), live, kind.width, kind.height);
        long dark = drawn_brightness(headless.get(), shown, kind.width, kind.height);
        ASSERT_GT(lit, 0);
        EXPECT_NEAR(static_cast<double>(dark) / lit, (255 - 110) / 255.0, 0.02);
    }
}

// White pixels where a line of the top list stands.
int line_pixels(HeadlessRenderer *headless, const char *text, Vec2 at) {
    SDL_Rect line = {static_cast<int>(at.x), static_cast<int>(at.y),
                     text_cell_count(text) * GLYPH_SIZE, GLYPH_SIZE};
    int count = 0;
    for (int y = line.y; y < line.y + line.h; ++y)
        for (int x = line.x; x < line.x + line.w; ++x)
            count += headless->pixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
    return count;
}

int top_list_hint_pixels(HeadlessRenderer *headless) {
    return line_pixels(headless, TOP_LIST_HINT, TOP_LIST_HINT_AT);
}

int other_version_line_pixels(HeadlessRenderer *headless) {
    return line_pixels(headless, TOP_LIST_OTHER_VERSION_LINE, TOP_LIST_OTHER_VERSION_AT);
}

TEST_F(ReplayLoop, TheTopListSaysAMarkedRowPlaysItsGameAgain) {
    r.game.state = STATE_LOAD_TOP_LIST;
    frames(2);
    ASSERT_NE(r.top_list.replay_rows[0], nullptr);
    EXPECT_GT(top_list_hint_pixels(headless.get()), 200);
    EXPECT_EQ(other_version_line_pixels(headless.get()), 0);
}

class ReplayLoopWithPad : public ReplayLoop {
  protected:
    // Plugged in after the base class has started the game and pulled out before it is torn down,
    // so the pad exists only while the game runs.
    std::unique_ptr<VirtualPad> pad;
    void SetUp() override {
        ReplayLoop::SetUp();
        pad = std::make_unique<VirtualPad>();
        frames(1); // the game takes the controller
        ASSERT_NE(r.pad.controller, nullptr);
        // Drops what plugging in has queued, so that no leftover event is taken for a player's
        // input and ends an idle replay.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        pad.reset();
        ReplayLoop::TearDown();
    }
    // Press and release each get their own frame; done within a single frame, the game might never
    // see the button down.
    void tap(SDL_GameControllerButton button) {
        pad->hold(button);
        frames(1);
        pad->release(button);
        frames(1);
    }
};

TEST_F(ReplayLoopWithPad, ThePadChoosesARowToWatchAndEndsTheIdleMenusReplay) {
    r.game.state = STATE_LOAD_TOP_LIST;
    frames(2);
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN); // the first row comes before the back button
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(r.game.state, STATE_REPLAY);
    EXPECT_FALSE(r.replay.attract);
    // Leaves the watched replay by click, so that the idle part below starts with no pad button
    // involved.
    push_simple(SDL_MOUSEBUTTONDOWN);
    frames(2);
    ASSERT_EQ(r.game.state, STATE_TOP_LIST);

    idle_on_menu();
    ASSERT_EQ(r.game.state, STATE_REPLAY);
    // The pointer rests on the start button, so a press that was passed on to the menu would start
    // a game and fail the check.
    r.game.mouse_x = 330; // on the start button
    r.game.mouse_y = 207;
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU) << "the press ended the replay and started nothing";
}

// The list has its row but there is no replays folder, so both ways into a replay have nothing to
// play.
class ReplayLoopWithoutRecordings : public ReplayLoop {
    void prepare_files() override { dir->write_file("top_lista.txt", "500,0,ace\n"); }
};

TEST_F(ReplayLoopWithoutRecordings, TheTopListSaysNothingOfReplays) {
    r.game.state = STATE_LOAD_TOP_LIST;
    frames(2);
    ASSERT_EQ(r.top_list.replay_rows[0], nullptr);
    EXPECT_EQ(top_list_hint_pixels(headless.get()), 0);
    EXPECT_EQ(other_version_line_pixels(headless.get()), 0);
}

TEST_F(ReplayLoopWithoutRecordings, TheIdleMenuStaysAsItIs) {
    idle_on_menu();
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    // Two further idle periods: finding nothing once must not turn into a replay or another screen
    // later.
    test_clock.advance(2 * ATTRACT_IDLE_MS);
    frames(2);
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    r.game.state = STATE_LOAD_TOP_LIST;
    frames(2);
    EXPECT_EQ(r.top_list.replay_rows[0], nullptr) << "a row without a recording is not offered";
}

class ReplayLoopWithABadFile : public ReplayLoop {
    void prepare_files() override {
        ReplayLoop::prepare_files();
        // Overwrites the good file with its first 100 bytes. The mark and version are intact, but
        // most of the 2000 steps are missing.
        dir->write_file("replays/500_0_ace_0.skr", replay_file.substr(0, 100));
    }
};

TEST_F(ReplayLoopWithABadFile, TheTopListSaysSoOnceAndOffersNoReplay) {
    r.game.state = STATE_LOAD_TOP_LIST;
    CaptureStdout();
    frames(3);
    EXPECT_EQ(GetCapturedStdout(), "Hibás visszajátszás-fájl, kimarad: replays/500_0_ace_0.skr\n");
    EXPECT_EQ(r.top_list.replay_rows[0], nullptr);
    EXPECT_EQ(other_version_line_pixels(headless.get()), 0) << "a damaged file is no version's";
    EXPECT_EQ(dir->read_file("top_lista.txt"), "500,0,ace\n");
    // Nor does the idle menu play it, and it says so once, not every 30 s.
    CaptureStdout();
    idle_on_menu();
    test_clock.advance(3 * ATTRACT_IDLE_MS);
    frames(2);
    EXPECT_EQ(GetCapturedStdout(), "Hibás visszajátszás-fájl, kimarad: replays/500_0_ace_0.skr\n");
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
}

// The best entry's recording made by another version, the next one's by this one: the first
// row is shown without the mark, once said to be another version's, and passed over by the
// idle menu; the second is marked and plays.
class ReplayLoopWithAnotherVersionsFile : public ReplayLoop {
    void prepare_files() override {
        ReplayLoop::prepare_files();
        dir->write_file("top_lista.txt", "600,0,old\n500,0,ace\n");
        dir->write_file("replays/600_0_old_0.skr", of_other_rules(game_file(600, 0, 2000)));
    }
};

TEST_F(ReplayLoopWithAnotherVersionsFile, ItsRowIsUnmarkedSaidOnceAndPassedOver) {
    r.game.state = STATE_LOAD_TOP_LIST;
    CaptureStdout();
    frames(2);
    EXPECT_EQ(GetCapturedStdout(), "") << "another version's file is not damaged";
    EXPECT_EQ(r.top_list.replay_rows[0], nullptr);
    ASSERT_NE(r.top_list.replay_rows[1], nullptr);
    EXPECT_GT(other_version_line_pixels(headless.get()), 200);
    EXPECT_GT(top_list_hint_pixels(headless.get()), 200);
    idle_on_menu();
    ASSERT_EQ(r.game.state, STATE_REPLAY);
    EXPECT_EQ(r.replay.recording.final_score, 500);
    EXPECT_TRUE(dir->exists("replays/600_0_old_0.skr"));
}

// A list not best first, with a recording for the lowest entry only: the screen shows it third,
// and its mark, its click and the idle menu's choice go by the screen.
class ReplayLoopWithAnUnsortedList : public ReplayLoop {
    void prepare_files() override {
        dir->write_file("top_lista.txt", "100,0,a\n200,0,b\n300,0,c\n");
        mkdir((dir->path() + "/replays").c_str(), 0777);
        dir->write_file("replays/100_0_a_0.skr", game_file(100, 0, 2000));
    }
};

TEST_F(ReplayLoopWithAnUnsortedList, TheMarkTheClickAndTheIdleMenuGoByTheScreensOrder) {
    r.game.state = STATE_LOAD_TOP_LIST;
    frames(2);
    EXPECT_EQ(r.top_list.replay_rows[0], nullptr) << "300 c has no recording";
    EXPECT_EQ(r.top_list.replay_rows[1], nullptr) << "200 b has no recording";
    Button *third = r.top_list.replay_rows[2];
    ASSERT_NE(third, nullptr) << "100 a, shown third, has one";
    EXPECT_EQ(third->position.y, 70 + 2 * LINE_HEIGHT);
    click_at(third->position.x + 10, third->position.y);
    frames(2);
    ASSERT_EQ(r.game.state, STATE_REPLAY);
    EXPECT_EQ(r.replay.recording.final_score, 100) << "the click played another entry's game";
    push_simple(SDL_MOUSEBUTTONDOWN);
    frames(2);
    ASSERT_EQ(r.game.state, STATE_TOP_LIST);
    push_simple(SDL_MOUSEBUTTONUP);
    frames(1);

    idle_on_menu();
    ASSERT_EQ(r.game.state, STATE_REPLAY);
    EXPECT_EQ(r.replay.recording.final_score, 100);
}

} // namespace
