/*
 * Drives the high-score screen from a hand-made score list, through the text built from it, to the
 * pixels drawn. The order is init, load, draw: init makes the title and the back button and sets
 * the list text to null, load builds the text from the table and releases the one before it, and
 * draw renders what exists and handles a click on the button. The fixture compares the checker's
 * count of live blocks before and after each test, so a leak in any of these steps fails the test
 * that caused it. Failures are forced by telling the checker which plain allocation must fail,
 * which ties those tests to the order in which the screen allocates.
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
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

struct Row {
    int32_t score;
    int32_t difficulty;
    const char *name;
};

// A high-score list made by hand, highest first, entries from the checker like the game's.
class Table {
  public:
    explicit Table(const std::vector<Row> &rows) {
        // Points at the link to fill next: first the head, then the last entry's next. This keeps
        // the rows in the given order and needs no special case for the first one.
        ScoreEntry **tail = &scores.head;
        for (const Row &row : rows) {
            ScoreEntry *entry = static_cast<ScoreEntry *>(malloc(sizeof(ScoreEntry)));
            entry->score = row.score;
            entry->difficulty = row.difficulty;
            // A name longer than the field is cut and still ends in a zero.
            std::snprintf(entry->name, sizeof entry->name, "%s", row.name);
            entry->next = nullptr;
            *tail = entry;
            tail = &entry->next;
            // After the loop this is the last row's score, which is the smallest only when the
            // rows run highest first.
            scores.lowest = row.score;
        }
    }
    ~Table() {
        while (scores.head != nullptr) {
            // The link must be read before the entry that holds it is freed.
            ScoreEntry *next = scores.head->next;
            free(scores.head);
            scores.head = next;
        }
    }
    // A copy would own the same entries, and both destructors would free them.
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    HighScores scores{0, nullptr, {}};
};

class TopList : public testing::Test {
  protected:
    void SetUp() override {
        menu_test::use_disk_audio(dir.path());
        menu_test::write_click_sound();
        setup_game(&game);
        game.state = STATE_TOP_LIST;
        // Taken after setup_game, so that only blocks made by the test itself have to be gone at
        // the end. A Table local to a test is destroyed before TearDown and so does not upset the
        // count.
        baseline = tracked_live_blocks();
    }
    void TearDown() override {
        // Some tests never call init, so this also has to work on a screen whose pointers are all
        // null. The renderer still exists here, as members are destroyed after TearDown.
        cleanup_menus(&menu, &screen);
        EXPECT_EQ(tracked_live_blocks(), baseline);
    }
    void init() { init_top_list_screen(&screen, headless.context()); }

    HeadlessRenderer headless;
    ScopedWorkDir dir;
    Game game{};
    MainMenu menu{}; // never set up: cleanup_menus releases only the screen's parts
    TopListScreen screen{};
    int32_t baseline = 0;
};

TEST_F(TopList, InitMakesTitleAndBackButtonButNoList) {
    // A junk pointer shows that init overwrites the field without reading or freeing it. A screen
    // that already holds a list would therefore lose it if init ran again.
    screen.top_string = reinterpret_cast<FontSurface *>(0x4B4B4B4B);
    CaptureStdout();
    init();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(screen.top_string, nullptr);
    ASSERT_NE(screen.title, nullptr);
    EXPECT_STREQ(screen.title->text, "A toplista:");
    EXPECT_EQ(screen.title->position.x, 40);
    EXPECT_EQ(screen.title->position.y, 40);
    AllocationRecord *record = debugmalloc_find(screen.title);
    ASSERT_NE(record, nullptr);
    // The checker keeps the size expression as it is spelled in the source, so rewording it there
    // fails this check even when the number of bytes stays the same.
    EXPECT_STREQ(record->size_text, "sizeof(FontSurface) + 50");
    EXPECT_EQ(record->user_size, sizeof(FontSurface) + 50);

    const Button *back = screen.back_button;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, BUTTON_BACK);
    // The label shares the button's own position, 32, 400.
    EXPECT_EQ((std::vector<double>{back->position.x, back->position.y, back->size.x, back->size.y,
                                   back->label->position.x, back->label->position.y}),
              (std::vector<double>{32, 400, 300, 20, 32, 400}));
    EXPECT_STREQ(back->label->text, "vissza");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ListCase {
    const char *name;
    std::vector<Row> rows;
    const char *text;
};

class TopListText : public TopList, public testing::WithParamInterface<ListCase> {};

TEST_P(TopListText, IsBuiltFromTheTable) {
    const ListCase &c = GetParam();
    Table table(c.rows);
    init();
    load_top_list_screen(&screen, &table.scores);
    ASSERT_NE(screen.top_string, nullptr);
    EXPECT_STREQ(screen.top_string->text, c.text);
    EXPECT_EQ(screen.top_string->position.x, 80);
    EXPECT_EQ(screen.top_string->position.y, 70);
}

// Two rows more than the list shows: "k" and "l" must be missing from the text.
const std::vector<Row> TWELVE = {
    {1200, 0, "a"}, {1100, 1, "b"}, {1000, 2, "c"}, {900, 0, "d"}, {800, 0, "e"}, {700, 0, "f"},
    {600, 0, "g"},  {500, 0, "h"},  {400, 0, "i"},  {300, 0, "j"}, {200, 0, "k"}, {100, 0, "l"},
};

// The text opens with one space, even for an empty table, and each entry adds "rank:
// score,label,name" and a newline. The longest entry is 11 characters of score, 10 of label, 12 of
// name and 2 commas, 35 in all; with "2: " and the newline it makes 39, within the 54 bytes
// allowed per line. The smallest score is written as a subtraction because 2147483648 does not fit
// an int.
INSTANTIATE_TEST_SUITE_P(
    Tables, TopListText,
    testing::Values(
        ListCase{"Empty", {}, " "},
        ListCase{"OneEntry", {{12000, 1, "peti"}}, " 1: 12000,nehe'z,peti\n"},
        ListCase{"EveryDifficultyLabel",
                 {{900, 0, "anna"}, {800, 2, "bela"}, {700, 5, "cili"}, {600, -1, "dani"}},
                 " 1: 900,alap,anna\n2: 800,lehetetlen,bela\n3: 700,???,cili\n"
                 "4: 600,???,dani\n"},
        ListCase{"OnlyTheFirstTen", TWELVE,
                 " 1: 1200,alap,a\n2: 1100,nehe'z,b\n3: 1000,lehetetlen,c\n4: 900,alap,d\n"
                 "5: 800,alap,e\n6: 700,alap,f\n7: 600,alap,g\n8: 500,alap,h\n9: 400,alap,i\n"
                 "10: 300,alap,j\n"},
        // A file edited by hand need not be in order: the ten highest still show, an equal
        // score behind the one before it in the file.
        ListCase{"TheTenHighestOfAListOutOfOrder",
                 {{200, 0, "k"},
                  {1200, 0, "a"},
                  {100, 0, "l"},
                  {700, 0, "f"},
                  {1100, 1, "b"},
                  {300, 0, "j"},
                  {1000, 2, "c"},
                  {900, 0, "d"},
                  {800, 0, "e"},
                  {700, 1, "f2"},
                  {600, 0, "g"},
                  {500, 0, "h"}},
                 " 1: 1200,alap,a\n2: 1100,nehe'z,b\n3: 1000,lehetetlen,c\n4: 900,alap,d\n"
                 "5: 800,alap,e\n6: 700,alap,f\n7: 700,nehe'z,f2\n8: 600,alap,g\n9: 500,alap,h\n"
                 "10: 300,alap,j\n"},
        ListCase{"LongestLines",
                 {{2147483647, 2, "abcdefghijkl"}, {-2147483647 - 1, 2, "mnopqrstuvwx"}},
                 " 1: 2147483647,lehetetlen,abcdefghijkl\n"
                 "2: -2147483648,lehetetlen,mnopqrstuvwx\n"}),
    [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

TEST_F(TopList, ListBlockHasRoomForTenLines) {
    Table table({{1, 0, "x"}});
    init();
    load_top_list_screen(&screen, &table.scores);
    AllocationRecord *record = debugmalloc_find(screen.top_string);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->size_text, "sizeof(FontSurface) + 54*TOP_SCORES_SIZE");
    // 54 bytes for each of 10 lines, although the table has a single row: the block's size does
    // not depend on the number of entries.
    EXPECT_EQ(record->user_size, sizeof(FontSurface) + 540);
}

TEST_F(TopList, OpeningAgainReplacesTheListWithTheCurrentTable) {
    Table table({{500, 0, "egy"}});
    init();
    load_top_list_screen(&screen, &table.scores);
    int32_t after_first = tracked_live_blocks();
    // Changed in place, so the new text can only come from reading the table again.
    table.scores.head->score = 700;
    load_top_list_screen(&screen, &table.scores);
    // An equal count means the old text was released when the new one was made.
    EXPECT_EQ(tracked_live_blocks(), after_first);
    EXPECT_STREQ(screen.top_string->text, " 1: 700,alap,egy\n");
}

struct FailureCase {
    const char *name;
    int failing_plain_alloc; // counted from the start of load_top_list_screen
    const char *message;
    const char *text; // null: no list text
};

class TopListFailure : public TopList, public testing::WithParamInterface<FailureCase> {};

// Each tracked block takes two plain allocations: the list block is the first, then one entry
// text per line.
TEST_P(TopListFailure, ReportsAndKeepsWhatWasMade) {
    const FailureCase &c = GetParam();
    Table table({{300, 0, "egy"}, {200, 1, "ketto"}, {100, 2, "harom"}});
    init();
    load_top_list_screen(&screen, &table.scores); // an old list, to be released either way
    int32_t before = tracked_live_blocks();
    debugmalloc_fail_plain_alloc(c.failing_plain_alloc);
    CaptureStdout();
    load_top_list_screen(&screen, &table.scores);
    EXPECT_EQ(GetCapturedStdout(), c.message);
    debugmalloc_fail_plain_alloc(0);
    if (c.text == nullptr) {
        EXPECT_EQ(screen.top_string, nullptr);
        // The old list is gone and nothing took its place, hence one block fewer.
        EXPECT_EQ(tracked_live_blocks(), before - 1);
    } else {
        ASSERT_NE(screen.top_string, nullptr);
        EXPECT_STREQ(screen.top_string->text, c.text);
        EXPECT_EQ(tracked_live_blocks(), before) << "entry texts are released";
    }
}

// Two lines for one failure: create_top_line prints the first and returns null, then
// load_top_list_screen reports the second.
const char *const ENTRY_FAILED = "Hiba a szövegnek való memóriafoglalás közben.\n"
                                 "Hiba a cur_score-nek való memória foglalás közben!.\n";

// With two plain allocations per block, the list block takes 1 and 2, and the entry texts start at
// 3, 5 and 7. Failing the 7th therefore stops at the third entry and keeps the two lines already
// added.
INSTANTIATE_TEST_SUITE_P(
    Allocations, TopListFailure,
    testing::Values(FailureCase{"ListBlock", 1,
                                "Hiba a top_string-nek való memória foglalás közben!\n", nullptr},
                    FailureCase{"FirstEntryText", 3, ENTRY_FAILED, " "},
                    FailureCase{"ThirdEntryText", 7, ENTRY_FAILED,
                                " 1: 300,alap,egy\n2: 200,nehe'z,ketto\n"}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The back button takes the first two tracked blocks, the title is the third.
TEST_F(TopList, TitleAllocationFailureLeavesNoTitleButTheButton) {
    // Blocks one and two use plain allocations 1 to 4, so the 5th is the title's first.
    debugmalloc_fail_plain_alloc(5);
    CaptureStdout();
    init();
    EXPECT_EQ(GetCapturedStdout(), "A top lista kiírásnak nem sikerült memóriát foglalni\n");
    EXPECT_EQ(screen.title, nullptr);
    ASSERT_NE(screen.back_button, nullptr);
    ASSERT_NE(screen.back_button->label, nullptr);

    SDL_Texture *atlas = menu_test::make_cell_atlas(headless.renderer());
    draw_top_list_screen(&screen, &game, headless.context(), &atlas);
    // The title and the list would both lie in this area; drawing has to skip each of them when it
    // is null.
    EXPECT_EQ(headless.count_not({0, 0, 1000, 300}, BLACK), 0);
    EXPECT_EQ(headless.pixel(32, 400), cell_colour('v' - 'a'));
}

TEST_F(TopList, EntryTextIsCutAt53Characters) {
    const std::string long_name(60, 'n');
    char *line = create_top_line(12000, 1, long_name.c_str());
    ASSERT_NE(line, nullptr);
    AllocationRecord *record = debugmalloc_find(line);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->size_text, "54 * sizeof(char)");
    EXPECT_EQ(record->user_size, 54u);
    // "12000,nehe'z," takes 13 characters, so 40 of the 60 n's fit before the closing zero in the
    // 54th byte.
    EXPECT_EQ(std::string(line), ("12000,nehe'z," + long_name).substr(0, 53));
    // The caller owns the returned line; left unfreed, it would fail the count in TearDown.
    free(line);
}

TEST_F(TopList, EntryTextFailureGivesNothing) {
    debugmalloc_fail_plain_alloc(1);
    CaptureStdout();
    char *line = create_top_line(1, 0, "x");
    EXPECT_EQ(GetCapturedStdout(), "Hiba a szövegnek való memóriafoglalás közben.\n");
    EXPECT_EQ(line, nullptr);
}

TEST_F(TopList, DrawsTitleAndAlignedLinesAndBackButtonReturnsToTheMenu) {
    SDL_Texture *atlas = menu_test::make_cell_atlas(headless.renderer());
    Table table({{12000, 1, "peti"}, {500, 0, "zoli"}});
    init();
    load_top_list_screen(&screen, &table.scores);
    // Inside the back button, which spans 32 to 332 across and 400 to 420 down.
    game.mouse_x = 40;
    game.mouse_y = 405;
    game.mouse_clicked = true;
    draw_top_list_screen(&screen, &game, headless.context(), &atlas);
    EXPECT_EQ(game.state, STATE_MAIN_MENU);
    // The click is used up, so it cannot act a second time on the menu that comes next.
    EXPECT_FALSE(game.mouse_clicked);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const std::vector<Probe> probes = {
        {40, 40, cell_colour(0)}, // the capital A is drawn with the a's cell
        {56, 40, BLACK},          // the space after it
        {72, 40, cell_colour('t' - 'a')},
        {80, 70, BLACK},            // the leading space
        {96, 70, cell_colour(27)},  // '1'
        {96, 100, cell_colour(28)}, // '2', lined up under the first line
        {112, 100, cell_colour(36)},
        {28, 396, WHITE}, // the back button's highlight, drawn in the same frame
        {32, 400, cell_colour('v' - 'a')},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(headless.pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
}

TEST_F(TopList, ScreenNeverOpenedDrawsWithoutAList) {
    SDL_Texture *atlas = menu_test::make_cell_atlas(headless.renderer());
    init();
    draw_top_list_screen(&screen, &game, headless.context(), &atlas);
    EXPECT_EQ(game.state, STATE_TOP_LIST);
    // Covers the list's place, below the title and above the button.
    EXPECT_EQ(headless.count_not({0, 60, 1000, 300}, BLACK), 0);
}

} // namespace
