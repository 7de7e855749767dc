/*
 * Takes buttons through their whole life: setup_button allocates the record and its label and
 * opens an audio device, check_button reads the mouse from Game, draw_button paints the highlight
 * and the label, and cleanup_button gives everything back. A click is a flag in the shared Game
 * that the first button under the mouse clears, so the order of the check_button calls decides
 * which one gets it. Hovering is stored in the button by check_button and only read by
 * draw_button. The fixture keeps the buttons in a list, cleans them up after the test and compares
 * the tracked blocks with a baseline.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "core/gamemanager.hpp"
#include "menu_test_support.hpp"
#include "ui/button.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using menu_test::cell_colour;
using menu_test::CLICK_SAMPLES;
using menu_test::queued;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t BLACK = 0xFF000000u;

// A test that calls setup_button itself has to add the button to the list or clean it up, but not
// both, because TearDown releases whatever is listed.
class Buttons : public testing::Test {
  protected:
    // The disk audio and the click sound have to be in place before a button opens its device. The
    // baseline comes last, so blocks left by setup_game are not charged to the buttons.
    void SetUp() override {
        menu_test::use_disk_audio(dir.path());
        menu_test::write_click_sound();
        setup_game(&game);
        baseline = tracked_live_blocks();
    }
    void TearDown() override {
        for (Button *button : made)
            cleanup_button(button);
        EXPECT_EQ(tracked_live_blocks(), baseline) << "a button left blocks behind";
    }
    // The label gets the same position as the button. LabelPositionIsItsOwn passes two different
    // ones, so it does not use this helper.
    Button *make(Vec2 position, Vec2 size, int32_t type, const char *text = "start") {
        Button *button = nullptr;
        setup_button(&button, position, size, type, position, text);
        made.push_back(button);
        return button;
    }
    // Writes the mouse position straight into the Game, so no SDL event or frame is needed before
    // check_button sees it.
    void point_at(int x, int y) {
        game.mouse_x = x;
        game.mouse_y = y;
    }
    // Holds every button's device so the driver cannot drain a click before it is counted.
    void lock_devices() {
        // SDL keeps the audio callback of a locked device from running. Each lock needs its
        // unlock, so no button may be added to the list between the two calls.
        for (Button *button : made)
            SDL_LockAudioDevice(button->audio.device);
    }
    void unlock_devices() {
        for (Button *button : made)
            SDL_UnlockAudioDevice(button->audio.device);
    }

    // TearDown runs before these members are destroyed, so the buttons are cleaned up while the
    // renderer and the working directory still exist.
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    Game game{};
    int32_t baseline = 0;
    std::vector<Button *> made;
};

TEST_F(Buttons, SetUpFillsTheRecordAndItsLabel) {
    Button *button = make({300, 200}, {192, 16}, BUTTON_TOP_LIST, "top 10");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->position.x, 300);
    EXPECT_EQ(button->position.y, 200);
    EXPECT_EQ(button->size.x, 192);
    EXPECT_EQ(button->size.y, 16);
    EXPECT_EQ(button->type, BUTTON_TOP_LIST);
    EXPECT_FALSE(button->pressed);
    EXPECT_FALSE(button->hovered);
    EXPECT_NE(button->audio.device, 0u);
    ASSERT_NE(button->label, nullptr);
    EXPECT_STREQ(button->label->text, "top 10");

    // The allocation sites as the checker records them.
    AllocationRecord *record = debugmalloc_find(button);
    // The record is read through right away, so a missing one has to stop the test here.
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->size_text, "sizeof(Button)");
    EXPECT_EQ(record->user_size, sizeof(Button));
    record = debugmalloc_find(button->label);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->size_text, "sizeof(FontSurface) + data_len");
    // The label is a single block, the fixed record plus the length of the text plus 31 bytes. For
    // the 6 characters of "top 10" that is 37 bytes on top of the record.
    EXPECT_EQ(record->user_size, sizeof(FontSurface) + std::strlen("top 10") + 31);
}

TEST_F(Buttons, LabelPositionIsItsOwn) {
    Button *button = nullptr;
    // The label starts 8 pixels right of and 10 below the button's corner, so mixing up the two
    // positions would show.
    setup_button(&button, {32, 200}, {300, 20}, BUTTON_BACK, {40, 210}, "vissza");
    made.push_back(button);
    ASSERT_NE(button->label, nullptr);
    EXPECT_EQ(button->label->position.x, 40);
    EXPECT_EQ(button->label->position.y, 210);
}

struct HitCase {
    int x;
    int y;
    bool inside;
};

TEST_F(Buttons, HitAreaReaches8PixelsBeforeAnd16PastTheRectangle) {
    Button *button = make({300, 200}, {192, 16}, BUTTON_LABEL);
    // The rectangle ends at (492, 216) and the area at its limits is excluded: x must lie between
    // 292 and 508, y between 192 and 232. So 293 and 507 are hits, while 292 and 508 are not.
    const std::vector<HitCase> cases = {
        {293, 210, true}, {507, 210, true}, {292, 210, false}, {508, 210, false},
        {400, 193, true}, {400, 231, true}, {400, 192, false}, {400, 232, false},
        {293, 193, true}, {507, 231, true}, {292, 192, false}, {400, 210, true},
        {-1, -1, false},
    };
    for (const HitCase &c : cases) {
        point_at(c.x, c.y);
        // One button serves all the cases, so a miss after a hit also proves that the hovered flag
        // is cleared again.
        check_button(button, &game);
        EXPECT_EQ(button->hovered, c.inside) << "mouse at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(Buttons, BeforeTheFirstMouseMotionNothingIsHoveredOrClicked) {
    Button *button = make({300, 200}, {192, 16}, BUTTON_QUIT);
    // The mouse stays where setup_game put it, and that place must not count as being on the
    // button. The click has to remain pending and not be swallowed.
    game.mouse_clicked = true;
    check_button(button, &game);
    EXPECT_FALSE(button->hovered);
    EXPECT_FALSE(button->pressed);
    EXPECT_TRUE(game.mouse_clicked);
    EXPECT_EQ(game.state, STATE_MAIN_MENU);
}

TEST_F(Buttons, PressHeldWhileMovingOntoTheButtonTriggersIt) {
    Button *button = make({300, 200}, {192, 16}, BUTTON_START);
    // The click flag stays set until a button takes it. The first check is off the button and
    // leaves it alone; the second, at (310, 205), finds it still set and acts on it.
    game.mouse_clicked = true;
    point_at(100, 100);
    check_button(button, &game);
    EXPECT_FALSE(button->pressed);
    EXPECT_TRUE(game.mouse_clicked);

    point_at(310, 205);
    check_button(button, &game);
    EXPECT_TRUE(button->pressed);
    EXPECT_TRUE(button->hovered);
    EXPECT_FALSE(game.mouse_clicked);
    EXPECT_EQ(game.state, STATE_NEW_GAME);
}

TEST_F(Buttons, OnlyTheFirstOfOverlappingButtonsTakesTheClickAndPlaysOnItsOwnDevice) {
    Button *first = make({300, 200}, {192, 16}, BUTTON_TOP_LIST);
    Button *second = make({310, 205}, {192, 16}, BUTTON_QUIT);
    Button *elsewhere = make({300, 400}, {192, 16}, BUTTON_START);
    // This point lies in both of the first two rectangles, which cover x 300 to 492 and 310 to
    // 502, and far above the third.
    point_at(320, 210);
    game.mouse_clicked = true;

    // The lock spans the checks and the reading of the queues. The sizes are kept in locals so
    // that it can be released before anything is compared.
    lock_devices();
    check_button(first, &game);
    check_button(second, &game);
    check_button(elsewhere, &game);
    uint32_t first_queue = queued(first->audio.device);
    uint32_t second_queue = queued(second->audio.device);
    uint32_t elsewhere_queue = queued(elsewhere->audio.device);
    unlock_devices();

    EXPECT_TRUE(first->pressed);
    EXPECT_FALSE(second->pressed);
    EXPECT_TRUE(second->hovered); // hovered still, just no click left
    EXPECT_FALSE(elsewhere->hovered);
    // If the second button had also acted, the state would now be STATE_QUIT.
    EXPECT_EQ(game.state, STATE_LOAD_TOP_LIST);
    EXPECT_EQ(first_queue, CLICK_SAMPLES);
    EXPECT_EQ(second_queue, 0u);
    EXPECT_EQ(elsewhere_queue, 0u);
}

struct ActionCase {
    int32_t type;
    int32_t state_after; // from STATE_MAIN_MENU
};

// Every kind consumes the click and plays the sound; only some change the state.
TEST_F(Buttons, EachKindCarriesOutItsAction) {
    // The last three kinds are given as bare numbers. They must leave the state alone like
    // BUTTON_LABEL, yet still use up the click and play the sound.
    const std::vector<ActionCase> cases = {
        {BUTTON_LABEL, STATE_MAIN_MENU},
        {BUTTON_START, STATE_NEW_GAME},
        {BUTTON_QUIT, STATE_QUIT},
        {BUTTON_TOP_LIST, STATE_LOAD_TOP_LIST},
        {BUTTON_BACK, STATE_MAIN_MENU},
        {BUTTON_SAVE_AND_BACK, STATE_SAVE_SCORE},
        {4, STATE_MAIN_MENU},
        {5, STATE_MAIN_MENU},
        {42, STATE_MAIN_MENU},
    };
    for (const ActionCase &c : cases) {
        Button *button = make({300, 200}, {192, 16}, c.type, "label");
        // Puts the state and the difficulty back, so that no case inherits what the one before it
        // did.
        setup_game(&game);
        // Going back leads to the main menu, where a case normally starts, so this one begins on
        // another screen to make the change visible.
        if (c.type == BUTTON_BACK)
            game.state = STATE_TOP_LIST;
        point_at(350, 205);
        game.mouse_clicked = true;
        SDL_LockAudioDevice(button->audio.device);
        check_button(button, &game);
        uint32_t click_queue = queued(button->audio.device);
        SDL_UnlockAudioDevice(button->audio.device);
        EXPECT_EQ(game.state, c.state_after) << "kind " << c.type;
        EXPECT_FALSE(game.mouse_clicked) << "kind " << c.type;
        EXPECT_TRUE(button->pressed) << "kind " << c.type;
        EXPECT_EQ(click_queue, CLICK_SAMPLES) << "kind " << c.type;
        EXPECT_EQ(game.difficulty, DIFFICULTY_BASIC) << "kind " << c.type;
        EXPECT_STREQ(button->label->text, "label") << "kind " << c.type;
    }
}

TEST_F(Buttons, DifficultyButtonCyclesAndRelabels) {
    Button *button = make({300, 500}, {320, 16}, BUTTON_DIFFICULTY, "nehe'zseg: alap");
    point_at(310, 505);
    // Starts from the basic difficulty and goes once round and one step further, to show that the
    // cycle repeats. The label was made with 15 characters and the second step needs 21, so a text
    // longer than the first one is covered too.
    const std::vector<std::pair<int32_t, const char *>> steps = {
        {DIFFICULTY_HARD, "nehe'zseg: nehe'z"},
        {DIFFICULTY_IMPOSSIBLE, "nehe'zseg: lehetetlen"},
        {DIFFICULTY_BASIC, "nehe'zseg: alap"},
        {DIFFICULTY_HARD, "nehe'zseg: nehe'z"},
    };
    for (const auto &step : steps) {
        // Each check uses up the click, so every step needs a new one. The mouse can stay where it
        // is.
        game.mouse_clicked = true;
        check_button(button, &game);
        EXPECT_EQ(game.difficulty, step.first);
        EXPECT_STREQ(button->label->text, step.second);
        EXPECT_EQ(game.state, STATE_MAIN_MENU);
    }
    // Without a new press the button does nothing more.
    check_button(button, &game);
    // The fifth check found no click pending, so the difficulty stays where the fourth step left
    // it, although the mouse is still on the button.
    EXPECT_EQ(game.difficulty, DIFFICULTY_HARD);
}

TEST_F(Buttons, HoveredButtonIsHighlighted4PixelsLargerWithTheLabelOnTop) {
    SDL_Texture *atlas = menu_test::make_cell_atlas(headless.renderer());
    Button *button = make({300, 200}, {192, 16}, BUTTON_START, "s");
    point_at(310, 205);
    check_button(button, &game);
    draw_button(button, headless.context(), &atlas);

    // Four pixels on each side turn (300, 200) 192 x 16 into (296, 196) 200 x 24. The one letter
    // covers a 16 x 16 cell of it, the 256 pixels that are not white.
    EXPECT_EQ(headless.count_not({296, 196, 200, 24}, WHITE), 256) << "only the label cell";
    EXPECT_EQ(headless.pixel(300, 200), cell_colour('s' - 'a'));
    EXPECT_EQ(headless.pixel(315, 215), cell_colour('s' - 'a'));
    // Points just beyond the edges: the highlight covers x 296 to 495 and y 196 to 219.
    const std::vector<std::pair<int, int>> outside = {{295, 196}, {296, 195}, {496, 219},
                                                      {495, 220}, {295, 220}, {496, 195}};
    for (const auto &p : outside)
        EXPECT_EQ(headless.pixel(p.first, p.second), BLACK) << p.first << ", " << p.second;
    EXPECT_EQ(headless.count_not({0, 0, 1000, 600}, BLACK), 200 * 24);

    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawColor(headless.renderer(), &r, &g, &b, &a);
    // The draw colour belongs to the renderer and outlives the call; draw_button leaves it at
    // opaque white.
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(Buttons, FractionalRectangleIsTruncated) {
    Button *button = make({300.9, 200.9}, {10.9, 10.9}, BUTTON_LABEL, "");
    // Set by hand because draw_button goes by this flag and does not look at the mouse. The empty
    // text keeps label pixels out of the count.
    button->hovered = true;
    SDL_Texture *atlas = nullptr;
    draw_button(button, headless.context(), &atlas);
    // (296.9, 196.9, 18.9, 18.9) becomes (296, 196, 18, 18).
    EXPECT_EQ(headless.count_not({296, 196, 18, 18}, WHITE), 0);
    // Width and height are truncated by themselves. Truncating the far edge instead, 296.9 + 18.9
    // = 315.8, would give a width of 19.
    EXPECT_EQ(headless.count_not({0, 0, 1000, 600}, BLACK), 18 * 18);
}

TEST_F(Buttons, ButtonNotHoveredDrawsOnlyItsLabel) {
    SDL_Texture *atlas = menu_test::make_cell_atlas(headless.renderer());
    Button *button = make({300, 200}, {192, 16}, BUTTON_START, "ab");
    point_at(10, 10);
    check_button(button, &game);
    draw_button(button, headless.context(), &atlas);
    // Two letters of 16 x 16 pixels and no highlight. The second cell starts 16 pixels further
    // right, at x = 316.
    EXPECT_EQ(headless.count_not({0, 0, 1000, 600}, BLACK), 2 * 256);
    EXPECT_EQ(headless.pixel(316, 200), cell_colour(1));
}

TEST_F(Buttons, CleanupClosesTheDeviceAndReleasesEverything) {
    // Kept out of the fixture's list because the test cleans it up itself; TearDown would release
    // it a second time.
    Button *button = nullptr;
    setup_button(&button, {0, 0}, {10, 10}, BUTTON_START, {0, 0}, "x");
    ASSERT_NE(button, nullptr);
    // Copied now, because the record it is read from is gone after the cleanup.
    SDL_AudioDeviceID device = button->audio.device;
    EXPECT_EQ(tracked_live_blocks(), baseline + 2);
    CaptureStdout();
    cleanup_button(button);
    cleanup_button(nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(tracked_live_blocks(), baseline);
    // SDL reports a closed device as stopped, whereas one that is open but silent would be paused
    // or playing.
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_STOPPED);
}

TEST_F(Buttons, FailedButtonAllocationLeavesTheSlotEmpty) {
    // Any value but null will do, as it is never followed. Finding null afterwards proves that
    // setup_button wrote to the slot although it failed.
    Button *button = reinterpret_cast<Button *>(0x4B4B4B4B);
    debugmalloc_fail_plain_alloc(1);
    CaptureStdout();
    setup_button(&button, {0, 0}, {10, 10}, BUTTON_START, {0, 0}, "x");
    EXPECT_EQ(GetCapturedStdout(), "A gombnak nem sikerült memóriát foglalni!\n");
    EXPECT_EQ(button, nullptr);
    EXPECT_EQ(tracked_live_blocks(), baseline);
}

// The label is the second tracked block (two plain allocations each, so the third plain one).
TEST_F(Buttons, ButtonWithoutALabelStillWorks) {
    SDL_Texture *atlas = menu_test::make_cell_atlas(headless.renderer());
    Button *button = nullptr;
    debugmalloc_fail_plain_alloc(3);
    CaptureStdout();
    setup_button(&button, {300, 500}, {320, 16}, BUTTON_DIFFICULTY, {300, 500}, "nehe'zseg: alap");
    EXPECT_EQ(GetCapturedStdout(), "A gomb betűjének nem sikerült memóriát foglalni\n");
    ASSERT_NE(button, nullptr);
    // Listed so that TearDown also covers the cleanup of a button that has no label.
    made.push_back(button);
    EXPECT_EQ(button->label, nullptr);
    EXPECT_EQ(button->type, BUTTON_DIFFICULTY);
    EXPECT_EQ(tracked_live_blocks(), baseline + 1);

    point_at(310, 505);
    game.mouse_clicked = true;
    check_button(button, &game);
    // The action must go through although there is no text to change.
    EXPECT_EQ(game.difficulty, DIFFICULTY_HARD);
    EXPECT_TRUE(button->pressed);

    draw_button(button, headless.context(), &atlas);
    // The highlight is 320 + 8 by 16 + 8 pixels, and with no label all of it stays white.
    EXPECT_EQ(headless.count_not({296, 496, 328, 24}, WHITE), 0) << "the highlight, no text";
    EXPECT_EQ(headless.count_not({0, 0, 1000, 600}, BLACK), 328 * 24);
}

} // namespace
