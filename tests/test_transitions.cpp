// Every change of state the game makes, from each state by each of its buttons and keys and by
// the end of play, through the real loop: the state after, the change asked for through
// change_state, and the screen left and the next one entered, once each.
#include <gtest/gtest.h>

#include <SDL.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "loop_test_support.hpp"
#include "support/recordings.hpp"

namespace {

using namespace loop_test;

// Sets both the length of the recording that prepare_files writes and, with ten frames to spare,
// how long the "replay: its end" case waits for it to finish.
constexpr int REPLAY_STEPS = 60;

// What the watch saw: a change asked for, a screen left, a screen entered.
struct Seen {
    char what; // 'a', 'l' or 'e'
    // A screen left or entered concerns one state, so its record holds that state in both from and
    // to; operator== can then compare all three fields whatever the kind.
    int32_t from;
    int32_t to;
    bool operator==(const Seen &o) const { return what == o.what && from == o.from && to == o.to; }
};
// googletest finds this operator when a comparison of records fails and prints them by it, so a
// mismatch reads as "asked", "left" and "entered" instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Seen &seen) {
    if (seen.what == 'a')
        return out << "asked " << seen.from << " -> " << seen.to;
    return out << (seen.what == 'l' ? "left " : "entered ") << seen.from;
}

// SDL hands out a pointer to its own array of held keys, so the write is what later readings see.
// No event is queued, and the key stays held until it is written back to 0.
void hold_key(SDL_Scancode key, bool held) {
    const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr))[key] = held ? 1 : 0;
}

// Each way to a state starts at to_menu, so a case can follow one that ended anywhere, STATE_QUIT
// included. The game's StateWatch calls back into this fixture, which collects the records in seen
// for the tests to compare.
class Transitions : public GameLoopTest {
  public:
    // For the cases' actions.
    using GameLoopTest::click_at;
    using GameLoopTest::r;
    using GameLoopTest::test_clock;

  protected:
    std::string expected_set_up_output() override { return ""; }
    // One entry with a recording: its row can be watched, and the idle menu plays it.
    void prepare_files() override {
        dir->write_file("top_lista.txt", "500,0,ace\n");
        mkdir((dir->path() + "/replays").c_str(), 0777);
        dir->write_file("replays/500_0_ace_0.skr", quiet_game_file(REPLAY_STEPS));
    }
    void SetUp() override {
        GameLoopTest::SetUp();
        // The game keeps a pointer to this member. It stays valid through TearDown, since a
        // fixture's members are destroyed only after that.
        r.game.watch = &watch;
    }
    void TearDown() override {
        // The array of held keys belongs to SDL and not to the fixture, so a key left down here
        // could act in a later test.
        hold_key(SDL_SCANCODE_ESCAPE, false);
        GameLoopTest::TearDown();
    }

  public:
    // googletest allows one capture of stdout at a time, so this must not be called while another
    // capture is open. The captured text is dropped.
    void quiet(int count) {
        CaptureStdout(); // leaving the menu prints the difficulty, a save says so
        frames(count);
        GetCapturedStdout();
    }
    void quiet_drain() {
        CaptureStdout();
        drain();
        GetCapturedStdout();
    }

    void click_first_row() {
        const Button *row = r.top_list.replay_rows[0];
        // A fatal assertion returns from this helper alone and its caller goes on. For to_replay,
        // the check of the starting state then stops the test.
        ASSERT_NE(row, nullptr);
        click_at(row->position.x + 10, row->position.y);
        quiet(1);
    }

    // The ways to each state, each through the states before it.
    void to_menu() {
        // Escape has to be up before the frame below, or the menu would read it and quit. The
        // state is set directly, which works from any state, and that one frame enters the menu's
        // screen.
        hold_key(SDL_SCANCODE_ESCAPE, false);
        r.game.mouse_clicked = false;
        r.game.state = STATE_MAIN_MENU;
        quiet(1);
    }
    void to_new_game() {
        to_menu();
        click_at(330, 207);
        // One frame handles the click and stops in STATE_NEW_GAME; that state's own frame has not
        // run yet, and to_playing runs it.
        quiet(1);
    }
    void to_playing() {
        to_new_game();
        quiet(1);
        r.asteroids.spawn_timer = 100; // no rock comes
    }
    void to_death(int32_t score) {
        to_playing();
        r.score_manager.score = score;
        // With one life left, the death handled in the next frame is the last one and ends play.
        r.player.lives = 1;
        r.player.dead = true;
        quiet(1);
        // The name entry takes letters once it has waited.
        quiet(static_cast<int>(NAME_ENTRY_WAIT_MS / FRAME_MS) + 1);
    }
    void to_death_qualifying() { to_death(4200); }
    // The score decides what the save button needs: after 4200, against the listed 500, it does
    // nothing until a name is typed, while after 0 it goes on to STATE_SAVE_SCORE at once.
    void to_death_not_qualifying() { to_death(0); }
    void to_death_named() {
        to_death_qualifying();
        push_key_press('x');
        quiet_drain();
    }
    void to_save_score() {
        to_death_named();
        push_key_down(SDLK_RETURN);
        quiet(1);
    }
    void to_load_top_list() {
        to_menu();
        click_at(330, 407);
        quiet(1);
    }
    void to_top_list() {
        to_load_top_list();
        quiet(1);
    }
    void to_replay() {
        to_top_list();
        click_first_row();
    }
    void to_attract() {
        to_menu();
        // Moving the test clock past the idle limit makes a single frame enough to start the
        // replay.
        test_clock.advance(ATTRACT_IDLE_MS + 100);
        quiet(1);
    }

    // The callbacks are plain static functions, so this goes along as an untyped pointer, and note
    // casts it back to reach seen.
    StateWatch watch{asked, left, entered, this};
    std::vector<Seen> seen;

  private:
    static void note(void *test, Seen what) {
        static_cast<Transitions *>(test)->seen.push_back(what);
    }
    static void asked(void *test, int32_t from, int32_t to) { note(test, Seen{'a', from, to}); }
    static void left(void *test, int32_t state) { note(test, Seen{'l', state, state}); }
    static void entered(void *test, int32_t state) { note(test, Seen{'e', state, state}); }
};

using Act = void (*)(Transitions *);

void click(Transitions *t, double x, double y) {
    t->click_at(x, y);
    t->quiet(1);
}

TEST_F(Transitions, EveryButtonKeyAndEndOfPlayFromEveryState) {
    struct Case {
        const char *what;
        // Called on the fixture before act; it must end with the game in from.
        void (Transitions::*reach)();
        int32_t from;
        Act act;
        int32_t to; // the same as from: no change
    };
    const Act escape = [](Transitions *t) {
        hold_key(SDL_SCANCODE_ESCAPE, true);
        // The key is read as held during this frame, then released so that it does not act again
        // in a later one.
        t->quiet(1);
        hold_key(SDL_SCANCODE_ESCAPE, false);
    };
    const Act close = [](Transitions *t) {
        push_simple(SDL_QUIT);
        t->quiet(1);
    };
    const Act next_frame = [](Transitions *t) { t->quiet(1); };
    const Act enter = [](Transitions *t) {
        push_key_down(SDLK_RETURN);
        t->quiet(1);
    };
    const Act save_button = [](Transitions *t) { click(t, 60, 209); };
    // The second press undoes the first. Pausing is a flag beside the state, so neither press may
    // leave a record.
    const Act pause_twice = [](Transitions *t) {
        for (int press = 0; press < 2; ++press) {
            push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P);
            t->quiet(1);
        }
    };
    const Act mute_key = [](Transitions *t) {
        push_key(SDL_KEYDOWN, SDLK_m, SDL_SCANCODE_M);
        t->quiet(1);
    };
    const Case cases[] = {
        {"menu: start", &Transitions::to_menu, STATE_MAIN_MENU,
         [](Transitions *t) { click(t, 330, 207); }, STATE_NEW_GAME},
        {"menu: quit", &Transitions::to_menu, STATE_MAIN_MENU,
         [](Transitions *t) { click(t, 330, 307); }, STATE_QUIT},
        {"menu: top 10", &Transitions::to_menu, STATE_MAIN_MENU,
         [](Transitions *t) { click(t, 330, 407); }, STATE_LOAD_TOP_LIST},
        {"menu: difficulty", &Transitions::to_menu, STATE_MAIN_MENU,
         [](Transitions *t) { click(t, 330, 507); }, STATE_MAIN_MENU},
        {"menu: M", &Transitions::to_menu, STATE_MAIN_MENU, mute_key, STATE_MAIN_MENU},
        {"menu: Escape", &Transitions::to_menu, STATE_MAIN_MENU, escape, STATE_QUIT},
        {"menu: window close", &Transitions::to_menu, STATE_MAIN_MENU, close, STATE_QUIT},
        {"menu: idle for 30 s", &Transitions::to_menu, STATE_MAIN_MENU,
         [](Transitions *t) {
             t->test_clock.advance(ATTRACT_IDLE_MS + 100);
             t->quiet(1);
         },
         STATE_REPLAY},
        {"new game: its frame", &Transitions::to_new_game, STATE_NEW_GAME, next_frame,
         STATE_PLAYING},
        {"play: the last life lost", &Transitions::to_playing, STATE_PLAYING,
         [](Transitions *t) {
             t->r.player.lives = 1;
             // The same set-up as in to_death, without the wait for the name entry: only the
             // change itself is checked.
             t->r.player.dead = true;
             t->quiet(1);
         },
         STATE_DEATH_SCREEN},
        {"play: P, twice", &Transitions::to_playing, STATE_PLAYING, pause_twice, STATE_PLAYING},
        {"play: Escape", &Transitions::to_playing, STATE_PLAYING, escape, STATE_QUIT},
        {"play: window close", &Transitions::to_playing, STATE_PLAYING, close, STATE_QUIT},
        {"death: Enter after a name", &Transitions::to_death_named, STATE_DEATH_SCREEN, enter,
         STATE_SAVE_SCORE},
        {"death: the button after a name", &Transitions::to_death_named, STATE_DEATH_SCREEN,
         save_button, STATE_SAVE_SCORE},
        {"death: Enter before a name", &Transitions::to_death_qualifying, STATE_DEATH_SCREEN, enter,
         STATE_DEATH_SCREEN},
        {"death: the button before a name", &Transitions::to_death_qualifying, STATE_DEATH_SCREEN,
         save_button, STATE_DEATH_SCREEN},
        {"death without a place: the button", &Transitions::to_death_not_qualifying,
         STATE_DEATH_SCREEN, save_button, STATE_SAVE_SCORE},
        {"death: Escape", &Transitions::to_death_named, STATE_DEATH_SCREEN, escape, STATE_QUIT},
        {"death: window close", &Transitions::to_death_named, STATE_DEATH_SCREEN, close,
         STATE_QUIT},
        {"save score: its frame", &Transitions::to_save_score, STATE_SAVE_SCORE, next_frame,
         STATE_MAIN_MENU},
        {"load top list: its frame", &Transitions::to_load_top_list, STATE_LOAD_TOP_LIST,
         next_frame, STATE_TOP_LIST},
        {"top list: vissza", &Transitions::to_top_list, STATE_TOP_LIST,
         [](Transitions *t) { click(t, 60, 409); }, STATE_MAIN_MENU},
        {"top list: a row with a recording", &Transitions::to_top_list, STATE_TOP_LIST,
         [](Transitions *t) { t->click_first_row(); }, STATE_REPLAY},
        {"top list: Escape", &Transitions::to_top_list, STATE_TOP_LIST, escape, STATE_QUIT},
        {"top list: window close", &Transitions::to_top_list, STATE_TOP_LIST, close, STATE_QUIT},
        {"replay: Escape", &Transitions::to_replay, STATE_REPLAY, escape, STATE_TOP_LIST},
        {"replay: a click", &Transitions::to_replay, STATE_REPLAY,
         [](Transitions *t) {
             push_simple(SDL_MOUSEBUTTONDOWN);
             t->quiet(1);
             // Queued after the frame, so the release is not part of what this case checks.
             push_simple(SDL_MOUSEBUTTONUP);
         },
         STATE_TOP_LIST},
        {"replay: P, twice", &Transitions::to_replay, STATE_REPLAY, pause_twice, STATE_REPLAY},
        {"replay: its end", &Transitions::to_replay, STATE_REPLAY,
         [](Transitions *t) {
             // The loop stops at the first frame that leaves the replay, so nothing after that
             // change is recorded. The bound of 70 frames keeps a replay that never ends from
             // hanging the test; the state check then fails.
             for (int i = 0; i < REPLAY_STEPS + 10 && t->r.game.state == STATE_REPLAY; ++i)
                 t->quiet(1);
         },
         STATE_TOP_LIST},
        {"replay: window close", &Transitions::to_replay, STATE_REPLAY, close, STATE_QUIT},
        {"idle menu's replay: a key", &Transitions::to_attract, STATE_REPLAY,
         [](Transitions *t) {
             push_key(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X);
             t->quiet(1);
         },
         STATE_MAIN_MENU},
        {"idle menu's replay: window close", &Transitions::to_attract, STATE_REPLAY, close,
         STATE_QUIT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        (this->*c.reach)();
        // Ends the whole test if the way there failed, since act would be tried from the wrong
        // state.
        ASSERT_EQ(r.game.state, c.from) << "the way there";
        // Drops the records made on the way, so that only those of act are compared.
        seen.clear();
        c.act(this);
        EXPECT_EQ(r.game.state, c.to);
        // The state can change without its screen being entered, so the two are checked apart.
        EXPECT_EQ(r.shown_state, c.to) << "the screen shown";
        std::vector<Seen> expected;
        if (c.to != c.from)
            expected = {Seen{'a', c.from, c.to}, Seen{'l', c.from, c.from}, Seen{'e', c.to, c.to}};
        // Order counts as well as content. For "menu: start" the list is asked from
        // STATE_MAIN_MENU to STATE_NEW_GAME, left STATE_MAIN_MENU, entered STATE_NEW_GAME. Where
        // to equals from it is empty, so entering the same screen again would fail too.
        EXPECT_EQ(seen, expected);
    }
}

// A state set from outside the loop, as a test sets one, is followed by the next frame before
// its input step: its screen is entered then, not asked for.
TEST_F(Transitions, AStateSetBetweenFramesIsEnteredAtTheNextFrame) {
    to_top_list();
    seen.clear();
    r.game.state = STATE_MAIN_MENU;
    quiet(1);
    // The plain assignment does not go through change_state, so no 'a' record comes first. The
    // same move made by the "top list: vissza" button gives three records.
    std::vector<Seen> expected = {Seen{'l', STATE_TOP_LIST, STATE_TOP_LIST},
                                  Seen{'e', STATE_MAIN_MENU, STATE_MAIN_MENU}};
    EXPECT_EQ(seen, expected);
}

} // namespace
