// The death screen's texts, the name entry fed by real SDL key events, and the saving of a
// qualifying score.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdint>
#include <string>
#include <vector>

#include "core/gamemanager.hpp"
#include "play/scoremanager.hpp"
#include "screens/death_screen.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
// number on an error. A failed ASSERT leaves only this helper; the test that called it goes on.
void push_key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_mouse_down() {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The name entry fed one key press from SDL's queue, taken as the input step takes it.
int32_t register_name(char *name) {
    KeyWatch nothing_held{};
    FrameInput input{};
    input.name_key = take_name_key(&nothing_held);
    return register_name(name, input);
}

// Counts the waiting events of one type without taking them. The pump comes first so that input
// SDL has not yet collected is counted too.
int pending(Uint32 type) {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
}

// The entry is on the heap because the list takes it over and cleanup_scores frees it; the block
// counts below include it. A name too long for the field is cut and still terminated.
ScoreEntry *new_entry(int32_t score, const char *name) {
    auto *entry = static_cast<ScoreEntry *>(malloc(sizeof(ScoreEntry)));
    entry->score = score;
    entry->difficulty = 0;
    snprintf(entry->name, sizeof entry->name, "%s", name);
    entry->next = nullptr;
    return entry;
}

// Each test gets its own work folder, screen, scores and empty list, and must end with as many
// tracked blocks as it began with.
class DeathScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        // Comes before SDL_Init, which is where SDL settles on its drivers.
        use_headless_sdl();
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Events left by the start of SDL would be counted by pending, so the queue is emptied
        // before a test begins.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        live_at_start = tracked_live_blocks();
    }
    // Labels and list are released before the count is compared, so a test may leave both
    // standing, but must free by itself anything else it allocates. SDL_Quit comes last because
    // the flush still needs the event queue.
    void TearDown() override {
        cleanup_stats(&screen);
        cleanup_scores(&high_scores, nullptr);
        EXPECT_EQ(tracked_live_blocks(), live_at_start);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Quit();
    }

    // Replaces the list with entries named x. The lowest score is worked out after the last one is
    // added, since the entries are put in directly and not through a save.
    void list_of(const std::vector<int32_t> &scores) {
        cleanup_scores(&high_scores, nullptr);
        for (int32_t s : scores)
            add_to_highscores(&high_scores, new_entry(s, "x"));
        calculate_lowest_highscore(&high_scores);
    }

    // Stands for one death with this score. The labels of the death before are released first, so
    // a test can call it repeatedly without losing blocks. A setup that goes well prints nothing.
    void die_with(int32_t score) {
        scores.score = score;
        cleanup_stats(&screen);
        CaptureStdout();
        setup_stats(&screen, &scores, &high_scores);
        EXPECT_EQ(GetCapturedStdout(), "");
    }

    // One call of register_name per key-down waiting in the queue.
    std::vector<int32_t> type_all() {
        // Collects the results in the order of the presses. The loop ends only because each call
        // takes one key-down from the queue; a call that left it there would repeat forever.
        std::vector<int32_t> results;
        while (pending(SDL_KEYDOWN) > 0)
            results.push_back(register_name(screen.name_label->text));
        return results;
    }

    // save_score writes top_lista.txt by its relative name, so this folder keeps it away from real
    // files. As the first member it is also the last to be destroyed.
    ScopedWorkDir dir;
    DeathScreen screen{};
    ScoreManager scores{};
    HighScores high_scores{};
    int32_t live_at_start = 0;
};

// A score qualifies if it is above zero and either the list has fewer than ten entries or the
// score beats the tenth highest. With the full list 1001 gets in, while 1000 only equals the tenth
// and stays out.
TEST_F(DeathScreenTest, QualifiesOnlyForAPlaceInTheTopTen) {
    struct Case {
        const char *what;
        std::vector<int32_t> list;
        int32_t score;
        bool qualifies;
    };
    const std::vector<int32_t> full = {10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000};
    // The eleventh entry sets the lowest score apart from the tenth highest: 999 beats 500, the
    // lowest, but not 1000, the tenth, so it must not qualify.
    std::vector<int32_t> eleven = full;
    eleven.push_back(500);
    // The same eleven scores in another order. The tenth one given is 7000, but the tenth highest
    // is still 1000, so a rule that went by position would turn 1001 away.
    const std::vector<int32_t> shuffled = {3000, 10000, 1000, 6000, 2000, 9000, 4000, 8000, 5000,
                                           7000, 500};
    // Ten entries with -5 as the tenth. Zero beats that, so only the demand for a positive score
    // can refuse it.
    const std::vector<int32_t> low_full = {9, 8, 7, 6, 5, 4, 3, 2, 1, -5};
    const std::vector<Case> cases = {
        {"zero with an empty list", {}, 0, false},
        {"one with an empty list", {}, 1, true},
        {"any positive score with an empty list", {}, 45600, true},
        {"equal to the lowest of a short list", {5000, 3000}, 3000, true},
        {"below the lowest of a short list", {5000, 3000}, 2000, true},
        {"below the one entry", {1400}, 1000, true},
        {"zero with a short list", {1400}, 0, false},
        {"the lowest need not be last", {100, 900, 400}, 101, true},
        {"a full list: equal to the tenth", full, 1000, false},
        {"a full list: just below the tenth", full, 999, false},
        {"a full list: just above the tenth", full, 1001, true},
        {"eleven entries: above the eleventh, below the tenth", eleven, 999, false},
        {"eleven entries: just above the tenth", eleven, 1001, true},
        {"out of order: the tenth highest decides", shuffled, 999, false},
        {"out of order: above the tenth highest", shuffled, 1001, true},
        {"zero never qualifies, even above the tenth", low_full, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        list_of(c.list);
        die_with(c.score);
        // Asserted because the checks below read through both pointers.
        ASSERT_NE(screen.self_label, nullptr);
        ASSERT_NE(screen.name_label, nullptr);
        EXPECT_EQ(screen.qualifies, c.qualifies);
        // The name can be typed only after a qualifying score, so the two flags are opposites
        // right after the setup.
        EXPECT_EQ(screen.entry_closed, !c.qualifies);
        EXPECT_FALSE(screen.released);
        // The line break is there in both cases; only the second line depends on qualifying.
        const std::string expected = "meghalta'l! pontszamod: " + std::to_string(c.score) + "\n" +
                                     (c.qualifies ? " bent vagy a top 10be!" : "");
        EXPECT_EQ(std::string(screen.self_label->text), expected);
        EXPECT_STREQ(screen.name_label->text, "");
        EXPECT_EQ(screen.self_label->position.x, 40);
        EXPECT_EQ(screen.self_label->position.y, 40);
        EXPECT_EQ(screen.name_label->position.x, 400);
        EXPECT_EQ(screen.name_label->position.y, 110);
    }
}

TEST_F(DeathScreenTest, LabelsAreBuiltAtEachDeathAndReleasedOnce) {
    for (int death = 1; death <= 3; ++death) {
        SCOPED_TRACE(death);
        die_with(100 * death);
        // The list is empty in this test, so the two extra blocks are exactly the two labels.
        EXPECT_EQ(tracked_live_blocks(), live_at_start + 2);
        AllocationRecord *self = debugmalloc_find(screen.self_label);
        AllocationRecord *name = debugmalloc_find(screen.name_label);
        ASSERT_NE(self, nullptr);
        ASSERT_NE(name, nullptr);
        // The record keeps the size as it was written in the source, so even a changed space in
        // the allocation fails here. The 14 characters of the name label have room for a name of
        // twelve and its terminator.
        EXPECT_STREQ(self->size_text, "sizeof(FontSurface)+sizeof(char)*100");
        EXPECT_STREQ(name->size_text, "sizeof(FontSurface) +sizeof(char)*14");
        cleanup_stats(&screen);
        // The pointers are cleared along with the flag. That is what lets a second release, such
        // as the one in TearDown, pass without freeing anything twice.
        EXPECT_TRUE(screen.released);
        EXPECT_EQ(screen.self_label, nullptr);
        EXPECT_EQ(screen.name_label, nullptr);
        EXPECT_EQ(tracked_live_blocks(), live_at_start);
        // A second release (quitting later) finds nothing left to free.
        cleanup_stats(&screen);
        EXPECT_EQ(tracked_live_blocks(), live_at_start);
    }
}

TEST_F(DeathScreenTest, LabelAllocationFailureClosesTheEntry) {
    struct Case {
        // Which plain allocation is to fail, counted from 1 after the failure is armed; 0 turns it
        // off. The name label's is the third in setup_stats, so an allocation added or removed
        // before it shifts that number.
        int failing_plain_alloc;
        const char *message;
        bool self_label_made;
    };
    const std::vector<Case> cases = {
        {1, "Hiba a self_label-nek való memória foglalás közben!\n", false},
        {3, "Hiba a name_label-nek való memória foglalás közben!\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        scores.score = 500; // would qualify with the empty list
        cleanup_stats(&screen);
        CaptureStdout();
        // Armed right before setup_stats and turned off right after, so that only its own
        // allocations are counted and the checks can allocate again.
        debugmalloc_fail_plain_alloc(c.failing_plain_alloc);
        setup_stats(&screen, &scores, &high_scores);
        debugmalloc_fail_plain_alloc(0);
        EXPECT_EQ(GetCapturedStdout(), c.message);
        EXPECT_TRUE(screen.entry_closed);
        EXPECT_FALSE(screen.qualifies);
        EXPECT_EQ(screen.name_label, nullptr);
        // Stops here on a mismatch, because the text is read through this pointer next.
        ASSERT_EQ(screen.self_label != nullptr, c.self_label_made);
        // What exists can be drawn: a terminated text.
        if (c.self_label_made) {
            // The line about the top ten is missing although 500 would qualify: without a name
            // label there is nothing to type into, so the score is treated as not qualifying.
            EXPECT_STREQ(screen.self_label->text, "meghalta'l! pontszamod: 500\n");
        }
        cleanup_stats(&screen);
        EXPECT_EQ(tracked_live_blocks(), live_at_start);
    }
}

// A call returns 1 only when Enter ends a name of at least one character; otherwise it returns 0,
// whether the key was taken or ignored. Letters are stored in lower case, and twelve characters
// are the most a name takes.
TEST_F(DeathScreenTest, NameEntryTakesLettersAndDigitsOnly) {
    struct Key {
        SDL_Keycode sym;
        Uint16 mod;
    };
    struct Case {
        const char *what;
        std::vector<Key> keys;
        std::vector<int32_t> results;
        std::string name;
    };
    // Exactly as many letters as a name can hold, so the next letter is the first one too many.
    std::vector<Key> twelve;
    for (char c : std::string("abcdefghijkl"))
        twelve.push_back({c, KMOD_NONE});
    // Takes its lists by value, so twelve itself stays unchanged and can begin several rows.
    auto with = [](std::vector<Key> keys, std::vector<Key> more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    std::vector<int32_t> zeros12(12, 0);
    // Adds n zeros to a copy. Twelve letters and three more keys give zeros(zeros12, 3), fifteen
    // results in all.
    auto zeros = [](std::vector<int32_t> v, size_t n) {
        v.insert(v.end(), n, 0);
        return v;
    };
    // Thirteen results: a 0 for each of the twelve letters, then the 1 for Enter.
    std::vector<int32_t> full_then_enter = zeros12;
    full_then_enter.push_back(1);
    // Each row has one result per key. The signs in the last row lie just outside the accepted
    // ranges in ASCII: '/' is 47 and ':' 58 around the digits 48 to 57, '@' is 64 and '[' 91
    // around the capitals, '`' is 96 and '{' 123 around the small letters. A range check that is
    // off by one would let one of them in.
    const std::vector<Case> cases = {
        {"enter with no character", {{SDLK_RETURN, KMOD_NONE}}, {0}, ""},
        {"enter ends a typed name",
         {{SDLK_RETURN, KMOD_NONE}, {'a', KMOD_NONE}, {SDLK_RETURN, KMOD_NONE}},
         {0, 0, 1},
         "a"},
        {"backspace with no character",
         {{SDLK_BACKSPACE, KMOD_NONE}, {'b', KMOD_NONE}},
         {0, 0},
         "b"},
        {"backspace removes the last",
         {{'a', KMOD_NONE}, {'b', KMOD_NONE}, {SDLK_BACKSPACE, KMOD_NONE}, {'c', KMOD_NONE}},
         {0, 0, 0, 0},
         "ac"},
        {"a thirteenth letter is ignored", with(twelve, {{'z', KMOD_NONE}}), zeros(zeros12, 1),
         "abcdefghijkl"},
        {"after a backspace a letter is taken again",
         with(twelve, {{'z', KMOD_NONE}, {SDLK_BACKSPACE, KMOD_NONE}, {'z', KMOD_NONE}}),
         zeros(zeros12, 3), "abcdefghijkz"},
        {"a full name still ends with enter", with(twelve, {{SDLK_RETURN, KMOD_NONE}}),
         full_then_enter, "abcdefghijkl"},
        {"shifted letters are stored lower case",
         {{'p', KMOD_LSHIFT}, {'Q', KMOD_NONE}, {'Z', KMOD_RSHIFT}, {'A', KMOD_CAPS}},
         {0, 0, 0, 0},
         "pqza"},
        {"main-row digits",
         {{SDLK_0, KMOD_NONE}, {SDLK_5, KMOD_NONE}, {SDLK_9, KMOD_NONE}},
         {0, 0, 0},
         "059"},
        {"keypad digits are not characters",
         {{SDLK_KP_1, KMOD_NONE}, {SDLK_KP_0, KMOD_NUM}, {SDLK_KP_9, KMOD_NONE}, {'x', KMOD_NONE}},
         {0, 0, 0, 0},
         "x"},
        {"neither are space, apostrophe, comma and other keys",
         {{SDLK_SPACE, KMOD_NONE},
          {SDLK_QUOTE, KMOD_NONE},
          {SDLK_COMMA, KMOD_NONE},
          {SDLK_MINUS, KMOD_NONE},
          {SDLK_LEFT, KMOD_NONE},
          {SDLK_F1, KMOD_NONE},
          {SDLK_TAB, KMOD_NONE},
          {'@', KMOD_NONE},
          {'[', KMOD_NONE},
          {'`', KMOD_NONE},
          {'{', KMOD_NONE},
          {'/', KMOD_NONE},
          {':', KMOD_NONE}},
         std::vector<int32_t>(13, 0),
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        die_with(1000); // qualifies with the empty list, so the entry is open
        for (const Key &key : c.keys)
            push_key(key.sym, key.mod);
        // Compared as a whole list, so a key that was skipped or read twice shows up as well as a
        // wrong result.
        EXPECT_EQ(type_all(), c.results);
        EXPECT_EQ(std::string(screen.name_label->text), c.name);
    }
}

// The queue is shared with the rest of the input, so the name entry may take key presses but must
// leave the mouse events where they are.
TEST_F(DeathScreenTest, NameEntryLeavesOtherEventsForTheInputStep) {
    die_with(1000);
    EXPECT_EQ(register_name(screen.name_label->text), 0) << "nothing pending";

    push_mouse_down();
    EXPECT_EQ(register_name(screen.name_label->text), 0);
    EXPECT_EQ(pending(SDL_MOUSEBUTTONDOWN), 1);

    // This key waits behind the mouse click, so it has to be found without the click being taken
    // out first.
    push_key('k');
    EXPECT_EQ(register_name(screen.name_label->text), 0);
    EXPECT_STREQ(screen.name_label->text, "k");
    EXPECT_EQ(pending(SDL_MOUSEBUTTONDOWN), 1);
    EXPECT_EQ(pending(SDL_KEYDOWN), 0);

    // One key press per call, the others wait their turn.
    push_key('a');
    push_key('b');
    // Only the a is taken: the name grows from k to ka, and the b is still waiting.
    EXPECT_EQ(register_name(screen.name_label->text), 0);
    EXPECT_STREQ(screen.name_label->text, "ka");
    EXPECT_EQ(pending(SDL_KEYDOWN), 1);
}

TEST_F(DeathScreenTest, NextDeathStartsWithAnEmptyName) {
    die_with(1000);
    for (char c : std::string("abcdef"))
        push_key(c);
    type_all();
    ASSERT_STREQ(screen.name_label->text, "abcdef");
    // The first name was never ended with Enter, so it is the new death alone that must clear it.
    die_with(2000);
    push_key('x');
    push_key(SDLK_RETURN);
    EXPECT_EQ(type_all(), (std::vector<int32_t>{0, 1}));
    EXPECT_STREQ(screen.name_label->text, "x");
    // And after a full name, the count starts at zero too.
    for (int i = 0; i < 12; ++i)
        push_key('q');
    type_all();
    die_with(3000);
    // Backspace goes first because it shows a leftover count: if the twelve characters were still
    // counted, it would bring them to eleven and the y would not become the first character of the
    // name.
    push_key(SDLK_BACKSPACE);
    push_key('y');
    EXPECT_EQ(type_all(), (std::vector<int32_t>{0, 0}));
    EXPECT_STREQ(screen.name_label->text, "y");
}

// The file has a line of score, difficulty and name per entry, highest score first. An equal score
// goes behind the one already there: the z with 3000 comes after the x with 3000.
TEST_F(DeathScreenTest, SaveScoreInsertsWithTheDifficultyAndRewritesTheFile) {
    struct Case {
        int32_t score;
        int32_t difficulty;
        const char *name;
        const char *file_after;
    };
    const std::vector<Case> cases = {
        {4000, DIFFICULTY_HARD, "pilot1", "5000,0,x\n4000,1,pilot1\n3000,0,x\n"},
        {6000, DIFFICULTY_IMPOSSIBLE, "abcdefghijkl", "6000,2,abcdefghijkl\n5000,0,x\n3000,0,x\n"},
        {3000, DIFFICULTY_BASIC, "z", "5000,0,x\n3000,0,x\n3000,0,z\n"},
    };
    Game game{};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // File and list are set back together for each row, so that the rows do not build on each
        // other.
        dir.write_file("top_lista.txt", "5000,0,x\n3000,0,x\n");
        list_of({5000, 3000});
        scores.score = c.score;
        game.difficulty = c.difficulty;
        CaptureStdout();
        save_score(&high_scores, c.name, &scores, &game);
        EXPECT_EQ(GetCapturedStdout(), "Top lista elmentve\n");
        EXPECT_EQ(dir.read_file("top_lista.txt"), c.file_after);
        // No row adds a score below 3000, so the lowest stays the same, also when the new entry
        // only equals it.
        EXPECT_EQ(high_scores.lowest, 3000);
        // Two entries from list_of and the one save_score added. The list owns it, and the next
        // list_of or TearDown frees it.
        EXPECT_EQ(tracked_live_blocks(), live_at_start + 3);
    }
}

// Both rows have a score of 9000, above the single entry of 5000, so the score itself cannot be
// what keeps it out.
TEST_F(DeathScreenTest, SaveScoreWithoutMemoryOrNameSavesNothing) {
    struct Case {
        const char *what;
        const char *name;
        int failing_plain_alloc;
    };
    const std::vector<Case> cases = {
        {"no memory for the entry", "pilot", 1},
        {"an empty name", "", 0},
    };
    Game game{};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("top_lista.txt", "5000,0,x\n");
        list_of({5000});
        scores.score = 9000;
        CaptureStdout();
        // Armed only after list_of, whose entries come from the same allocator: armed earlier, the
        // failure would hit the test's own entry instead of the one save_score asks for.
        debugmalloc_fail_plain_alloc(c.failing_plain_alloc);
        save_score(&high_scores, c.name, &scores, &game);
        debugmalloc_fail_plain_alloc(0);
        // Neither the message of a finished save nor an error is printed.
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(dir.read_file("top_lista.txt"), "5000,0,x\n");
        ASSERT_NE(high_scores.head, nullptr);
        EXPECT_EQ(high_scores.head->next, nullptr);
        EXPECT_EQ(high_scores.lowest, 5000);
        // Just the entry from list_of is left, so an entry that was turned down may not stay
        // allocated.
        EXPECT_EQ(tracked_live_blocks(), live_at_start + 1);
    }
}

} // namespace
