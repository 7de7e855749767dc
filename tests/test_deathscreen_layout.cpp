/*
 * Draws the death screen headlessly and compares single pixels, button state, queued sound and
 * live allocations with fixed expectations. SetUp builds the screen once, die() gives it the
 * labels of one death, and frame() runs and draws one step of it. The atlas gives letters their
 * own cell colours, so one pixel shows which letter stands where. A test that dies several times
 * calls cleanup_stats in between, because TearDown expects the block count to return to the value
 * taken before init_death_screen.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "core/gamemanager.hpp"
#include "menu_test_support.hpp"
#include "screens/main_menu.hpp"
#include "screens/death_screen.hpp"
#include "play/scoremanager.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using menu_test::cell_colour;
using menu_test::queued;

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
// Neither black nor white, so the image can be told apart from the background and from the white
// highlight and caret.
constexpr uint32_t IMAGE = 0xFF30A050u;

class DeathLayout : public testing::Test {
  protected:
    // The sound and image files are written before init_death_screen, which needs them. The
    // baseline is taken after setup_game, so it leaves out whatever the game itself allocated. The
    // screen is filled with junk bytes first, so a field that init forgets to set does not pass as
    // null or false by luck.
    void SetUp() override {
        menu_test::use_disk_audio(dir.path());
        menu_test::write_click_sound();
        menu_test::write_bmp("assets/name_label.bmp", 40, 10, IMAGE);
        atlas = menu_test::make_cell_atlas(headless.renderer());
        setup_game(&game);
        game.state = STATE_DEATH_SCREEN;
        baseline = tracked_live_blocks();
        std::memset(static_cast<void *>(&screen), 0x4B, sizeof screen);
        init_death_screen(&screen, headless.context());
    }
    void TearDown() override {
        cleanup_death_screen(&screen);
        EXPECT_EQ(screen.button, nullptr);
        EXPECT_EQ(tracked_live_blocks(), baseline);
    }
    // The labels of a death with this score against a full list whose tenth score is `tenth`.
    void die(int32_t score, int32_t tenth) {
        ScoreManager scores{};
        scores.score = score;
        ScoreEntry entries[TOP_SCORES_SIZE] = {};
        // All ten entries hold the same score, so the tenth highest is `tenth` in whatever order
        // they are read. The entries are locals and the list is gone on return, so later steps can
        // rely only on what setup_stats stored in the screen.
        for (int i = 0; i < TOP_SCORES_SIZE; ++i) {
            entries[i].score = tenth;
            entries[i].next = i + 1 < TOP_SCORES_SIZE ? &entries[i + 1] : nullptr;
        }
        HighScores high_scores{tenth, entries, {}};
        setup_stats(&screen, &scores, &high_scores);
    }
    // The point (40, 205) lies inside the button, which covers x 32 to 331 and y 200 to 219.
    void point_at_button_and_click() {
        game.mouse_x = 40;
        game.mouse_y = 205;
        game.mouse_clicked = true;
    }
    // Does not clear first, so a test that compares pixels over several frames calls
    // headless.clear() before each one.
    void frame() { update_death_button(&screen, &game, headless.context(), &atlas); }

    HeadlessRenderer headless;
    ScopedWorkDir dir;
    SDL_Texture *atlas = nullptr;
    Game game{};
    // Left uninitialised here, since SetUp overwrites it with junk before init.
    DeathScreen screen;
    int32_t baseline = 0;
};

TEST_F(DeathLayout, InitMakesTheButtonAndImageButNoLabels) {
    EXPECT_FALSE(screen.released);
    EXPECT_FALSE(screen.qualifies);
    EXPECT_FALSE(screen.entry_closed);
    EXPECT_EQ(screen.name_label, nullptr);
    EXPECT_EQ(screen.self_label, nullptr);
    EXPECT_NE(screen.name_label_image, nullptr);
    const Button *button = screen.button;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->type, BUTTON_SAVE_AND_BACK);
    // Comparing vectors shows all six numbers at once when one is wrong. The label starts exactly
    // at the button's corner.
    EXPECT_EQ(
        (std::vector<double>{button->position.x, button->position.y, button->size.x, button->size.y,
                             button->label->position.x, button->label->position.y}),
        (std::vector<double>{32, 200, 300, 20, 32, 200}));
    EXPECT_STREQ(button->label->text, "mente's e's vissza");
}

TEST_F(DeathLayout, SecondScoreLineStartsTwoCellsRightOfTheLabel) {
    // 500 beats a tenth score of 0, so the text gets its second line.
    die(500, 0);
    ASSERT_TRUE(screen.qualifies);
    frame();
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // Cells are 16 pixels wide. The first line starts at x 40, the second at 56 with its space, so
    // the b lands at 72, two cells right of 40.
    const std::vector<Probe> probes = {
        {40, 40, cell_colour('m' - 'a')},
        {56, 40, cell_colour('e' - 'a')},
        {56, 70, BLACK}, // the line's leading space
        {72, 70, cell_colour('b' - 'a')},
        {40, 70, BLACK},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(headless.pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
}

TEST_F(DeathLayout, TypedNameIsDrawnAtItsPlace) {
    die(500, 0);
    // Written straight into the label, which skips the key handling; the text must fit the label's
    // buffer.
    std::strcpy(screen.name_label->text, "zo");
    frame();
    EXPECT_EQ(headless.pixel(400, 110), cell_colour('z' - 'a'));
    EXPECT_EQ(headless.pixel(416, 110), cell_colour('o' - 'a'));
}

struct ImageCase {
    const char *name;
    int32_t score;
    int32_t tenth;
    bool shown;
};

TEST_F(DeathLayout, ImageIsDrawnOnlyForAQualifyingScore) {
    const std::vector<ImageCase> cases = {
        {"qualifying", 500, 100, true},
        {"equal to the tenth", 100, 100, false},
        {"below the tenth", 50, 100, false},
    };
    for (const ImageCase &c : cases) {
        // Releases the labels of the previous case; without it die() would replace the pointers
        // and TearDown would count the lost blocks.
        cleanup_stats(&screen);
        die(c.score, c.tenth);
        headless.clear();
        frame();
        const uint32_t inside = c.shown ? IMAGE : BLACK;
        // The 40 by 10 image is stretched to x 32 to 393 and y 100 to 129. The four probes below
        // sit one pixel outside each edge.
        EXPECT_EQ(headless.count_not({32, 100, 362, 30}, inside), 0) << c.name;
        EXPECT_EQ(headless.pixel(31, 115), BLACK) << c.name;
        EXPECT_EQ(headless.pixel(394, 115), BLACK) << c.name;
        EXPECT_EQ(headless.pixel(200, 99), BLACK) << c.name;
        EXPECT_EQ(headless.pixel(200, 130), BLACK) << c.name;
    }
}

struct ClickCase {
    const char *name;
    int32_t score; // against a tenth score of 100
    const char *typed;
    bool completes;
};

// A qualifying score must not leave the screen before it has a name; anything else leaves.
TEST_F(DeathLayout, ButtonCompletesTheScreenUnlessAQualifyingScoreHasNoName) {
    const std::vector<ClickCase> cases = {
        {"qualifying, no name yet", 500, "", false},
        {"qualifying, one letter typed", 500, "a", true},
        {"qualifying, full name", 500, "abcdefghijkl", true},
        {"not qualifying", 100, "", true},
    };
    for (const ClickCase &c : cases) {
        cleanup_stats(&screen);
        die(c.score, 100);
        std::strcpy(screen.name_label->text, c.typed);
        // A refused click must also clear this flag, so it starts out set.
        screen.button->hovered = true; // left over from an earlier frame
        game.state = STATE_DEATH_SCREEN;
        point_at_button_and_click();
        headless.clear();
        // The lock keeps the audio thread from draining the queue between the frame and the
        // reading, and the clear drops the previous case's click, so the count is exact.
        SDL_LockAudioDevice(screen.button->audio.device);
        SDL_ClearQueuedAudio(screen.button->audio.device);
        frame();
        uint32_t click_queue = queued(screen.button->audio.device);
        SDL_UnlockAudioDevice(screen.button->audio.device);

        EXPECT_EQ(game.state, c.completes ? STATE_SAVE_SCORE : STATE_DEATH_SCREEN) << c.name;
        // A refused click stays pending instead of being used up.
        EXPECT_EQ(game.mouse_clicked, !c.completes) << c.name;
        EXPECT_EQ(screen.button->hovered, c.completes) << c.name;
        // This pixel is four left of and four above the button's corner, so white there belongs to
        // the highlight around it.
        EXPECT_EQ(headless.pixel(28, 196), c.completes ? WHITE : BLACK) << c.name;
        EXPECT_EQ(click_queue, c.completes ? menu_test::CLICK_SAMPLES : 0u) << c.name;
        // The button is shown in every case.
        EXPECT_EQ(headless.pixel(32, 200), cell_colour('m' - 'a')) << c.name;
    }
}

// The first frame refuses the click but leaves it set, so the second completes without a new one.
TEST_F(DeathLayout, HeldClickCompletesOnceTheFirstLetterIsTyped) {
    die(500, 100);
    point_at_button_and_click();
    frame();
    EXPECT_EQ(game.state, STATE_DEATH_SCREEN);
    std::strcpy(screen.name_label->text, "p");
    frame();
    EXPECT_EQ(game.state, STATE_SAVE_SCORE);
}

// With no labels (their allocation failed) the score does not qualify and the button leads back.
TEST_F(DeathLayout, WithoutLabelsTheButtonStillLeadsBack) {
    // Makes the first allocation in setup_stats fail, which is the one for self_label; the
    // captured output is its error message.
    debugmalloc_fail_plain_alloc(1);
    testing::internal::CaptureStdout();
    die(500, 100);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(screen.self_label, nullptr);
    ASSERT_FALSE(screen.qualifies);
    point_at_button_and_click();
    frame();
    EXPECT_EQ(game.state, STATE_SAVE_SCORE);
    // Above the button label and its accents nothing is drawn.
    EXPECT_EQ(headless.count_not({0, 0, 1000, 180}, BLACK), 0);
}

TEST_F(DeathLayout, CleanupReleasesLabelsStillHeldAndTheButton) {
    die(500, 100);
    // Two labels from the death and two blocks from init_death_screen.
    EXPECT_EQ(tracked_live_blocks(), baseline + 4);
    // Copied out because the button is gone after the clean-up. SDL reports a closed device as
    // stopped.
    SDL_AudioDeviceID device = screen.button->audio.device;
    cleanup_death_screen(&screen);
    EXPECT_EQ(screen.name_label, nullptr);
    EXPECT_EQ(screen.self_label, nullptr);
    EXPECT_EQ(screen.button, nullptr);
    EXPECT_EQ(tracked_live_blocks(), baseline);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_STOPPED);
    // TearDown cleans up once more: a second clean-up releases nothing twice.
}

} // namespace

namespace {

// Whether the caret line lies under the cell after `typed` letters, and nothing white is drawn
// anywhere else on the name's line.
bool caret_drawn_after(HeadlessRenderer &screen, int typed) {
    // After two letters the cell starts at 432 and the caret covers x 435 to 444.
    const SDL_Rect caret = {400 + 16 * typed + 3, 124, 10, 2};
    const SDL_Rect line = {0, 100, 1000, 40};
    int white = 0;
    for (int y = line.y; y < line.y + line.h; ++y)
        for (int x = 0; x < line.w; ++x)
            white += screen.pixel(x, y) == WHITE ? 1 : 0;
    // The strip holds exactly as many white pixels as the caret, and the caret is wholly white, so
    // none lie elsewhere.
    return white == caret.w * caret.h && screen.count_not(caret, WHITE) == 0;
}

int white_on_the_name_line(HeadlessRenderer &screen) {
    return 1000 * 40 - screen.count_not({0, 100, 1000, 40}, WHITE);
}

TEST_F(DeathLayout, TheCaretBlinksAfterTheTypedNameAndRestartsLitOnEveryChange) {
    struct Step {
        double seconds;    // frame time before the frame
        const char *typed; // the name at that frame
        bool lit;
    };
    // The caret is lit for half a second and dark for the next. Without a change the times add up
    // to 0.3 (lit), 0.6 (dark), 1.05 (lit) and 1.55 (dark). Typing z, adding o and removing it
    // each restart the count.
    const Step steps[] = {
        {0, "", true},      {0.3, "", true},   {0.3, "", false},  {0.45, "", true},
        {0.5, "", false},   {0.02, "z", true}, {0.4, "z", true},  {0.2, "z", false},
        {0.02, "zo", true}, {0.02, "z", true}, {0.6, "z", false}, {0.5, "z", true},
    };
    die(500, 100);
    int frame_number = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message()
                     << "frame " << frame_number++ << ", name \"" << s.typed << "\"");
        std::strcpy(screen.name_label->text, s.typed);
        update_name_caret(&screen, s.seconds);
        headless.clear();
        frame();
        int typed = static_cast<int>(std::strlen(s.typed));
        if (s.lit)
            EXPECT_TRUE(caret_drawn_after(headless, typed));
        else
            EXPECT_EQ(white_on_the_name_line(headless), 0);
    }
}

TEST_F(DeathLayout, NoCaretWhereNoNameMayBeTyped) {
    struct Case {
        const char *what;
        int32_t score; // against a lowest score of 100
        bool entry_closed;
    };
    const Case cases[] = {
        {"a score off the list", 100, false},
        {"the name entry closed by the save", 500, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cleanup_stats(&screen);
        die(c.score, 100);
        // Set after die(), because setup_stats opens the entry for a qualifying score.
        if (c.entry_closed)
            screen.entry_closed = true;
        // 0.02 seconds falls in the lit half, so a missing caret is not just the blink.
        update_name_caret(&screen, 0.02);
        headless.clear();
        frame();
        EXPECT_FALSE(caret_shown(&screen));
        EXPECT_EQ(white_on_the_name_line(headless), 0);
    }
}

} // namespace
