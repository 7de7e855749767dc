// The replays folder as a hostile or careless user may leave it: thousands of stray files,
// links where the game writes, a linked list or folder, the list locked by another program,
// an unsorted list, what a killed save left; a save killed at every step of a recording's
// write; two copies of the game saving into one folder at once. Each case checks the files in
// replays/ and the list's bytes afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/filesteps.hpp"
#include "play/replay_keeping.hpp"
#include "play/scoremanager.hpp"
#include "screens/death_screen.hpp"
#include "support/case_names.hpp"
#include "support/childprocess.hpp"
#include "support/owned_recording.hpp"
#include "support/toplist.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

namespace fs = std::filesystem;
using Listing = std::vector<std::string>;

const char *const LIST = "top_lista.txt";
const std::string SAVED = "Top lista elmentve\n";
const char *const LOCKED_ELSEWHERE =
    "Nem sikerült a top lista mentése: top_lista.txt (egy másik program zárolja)";

void write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Listing replays_listing(const ScopedWorkDir &dir) {
    return dir.exists("replays") ? folder_listing(dir.path() + "/replays") : Listing{};
}

// What opening the top list says about the recordings of the ten shown entries.
std::string top_list_says(const HighScores &list) {
    StdoutCapture out;
    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int shown = ten_highest(&list, ranked);
    for (int i = 0; i < shown; ++i)
        peek_entry_replay(&list, ranked[i]);
    return out.take();
}

// A game as the death screen saves it: the entry into the list, its recording beside it.
struct SaveResult {
    std::string out;
    std::string log;
};

SaveResult save_game(HighScores *list, const Row &row, int steps = 20) {
    OwnedRecording game;
    make_game(&game.value, row.score, row.difficulty, steps);
    ScoreManager scores{};
    scores.score = row.score;
    Game record{};
    record.difficulty = row.difficulty;
    WhileSaved keep = keeping_replay_of(&game.value);
    LogCapture log;
    StdoutCapture out;
    save_score(list, row.name.c_str(), &scores, &record, &keep);
    return SaveResult{out.take(), log.text};
}

void load_quietly(HighScores *list) {
    StdoutCapture out;
    load_highscores(list);
}

std::string file_name(const Row &row, int n = 0) {
    return std::to_string(row.score) + "_" + std::to_string(row.difficulty) + "_" + row.name + "_" +
           std::to_string(n) + ".skr";
}

// Stray files of no recording's name, and names a recording's almost have.
Listing make_strays(int count) {
    fs::create_directory("replays");
    Listing names = {"500_0_bob_00.skr",    "500_0_Bob_0.skr",   "x_500_0_bob_0.skr",
                     "500_0_bob_0.skr.bak", "500_0_bob_0_1.skr", "+500_0_bob_0.skr"};
    for (int i = 1; i <= count; ++i)
        names.push_back("junk" + std::to_string(i) + ".skr");
    for (const std::string &name : names)
        write("replays/" + name, "");
    return names;
}

Listing sorted(Listing names) {
    std::sort(names.begin(), names.end());
    return names;
}

Listing with(Listing names, const std::vector<std::string> &more) {
    names.insert(names.end(), more.begin(), more.end());
    return sorted(names);
}

// ---------------------------------------------------------------------------------------------

struct FolderCase {
    const char *what;
    // Lays out the working folder before the start-up; gives a descriptor to close after the
    // save (a lock held), or -1.
    std::function<int()> arrange;
    Row saved;
    std::string save_out;
    std::string save_log;
    const char *list_path; // whose bytes are the list's
    std::string list_after;
    std::function<Listing()> replays_after;
    std::function<void()> also = [] {}; // what else must stand as it did
};

Row ascending(int i) {
    return Row{100 * (i + 1), 0, std::string(1, static_cast<char>('a' + i))};
}

// A save of 700 as ace beside `count` stray files, which all stay.
FolderCase strays_case(const char *what, int count) {
    auto strays = std::make_shared<Listing>();
    return {what,
            [strays, count] {
                *strays = make_strays(count);
                return -1;
            },
            {700, 0, "ace"},
            SAVED,
            "",
            LIST,
            "700,0,ace\n",
            [strays] { return with(*strays, {"700_0_ace_0.skr"}); }};
}

const std::vector<FolderCase> &folder_cases() {
    static const std::vector<FolderCase> cases = {
        strays_case("4097 stray files", 4097),
        strays_case("100000 stray files", 100000),
        {"a link at the recording's name",
         [] {
             write("notes.txt", "my notes\n");
             write("notes.txt.tmp", "my draft\n");
             fs::create_directory("replays");
             fs::create_symlink("../notes.txt", "replays/500_0_bob_0.skr");
             return -1;
         },
         {500, 0, "bob"},
         SAVED + "Nem sikerült a visszajátszás mentése: replays/500_0_bob_0.skr\n",
         "",
         LIST,
         "500,0,bob\n",
         [] { return Listing{"500_0_bob_0.skr"}; },
         [] {
             EXPECT_EQ(read("notes.txt"), "my notes\n");
             EXPECT_EQ(read("notes.txt.tmp"), "my draft\n");
             EXPECT_EQ(fs::read_symlink("replays/500_0_bob_0.skr"), "../notes.txt");
         }},
        {"a link as the list, a file of the user's named after its target and .tmp beside it",
         [] {
             fs::create_directory("lists");
             write("lists/real.txt", "900,0,old\n");
             write("lists/real.txt.tmp", "my draft\n");
             fs::create_symlink("lists/real.txt", LIST);
             return -1;
         },
         {500, 0, "bob"},
         SAVED,
         "",
         "lists/real.txt",
         "900,0,old\n500,0,bob\n",
         [] { return Listing{"500_0_bob_0.skr"}; },
         [] {
             EXPECT_EQ(read("lists/real.txt.tmp"), "my draft\n");
             EXPECT_EQ(folder_listing("lists"), (Listing{"real.txt", "real.txt.tmp"}));
             EXPECT_EQ(fs::read_symlink(LIST), "lists/real.txt");
         }},
        {"a linked replays folder holding the user's own file",
         [] {
             fs::create_directory("elsewhere");
             write("elsewhere/holiday.skr", "photos\n");
             // The game's own recording of an entry no longer listed goes as ever.
             write("elsewhere/100_0_gone_0.skr", game_file(100, 0));
             fs::create_symlink("elsewhere", "replays");
             return -1;
         },
         {500, 0, "bob"},
         SAVED,
         "",
         LIST,
         "500,0,bob\n",
         [] {
             return Listing{"500_0_bob_0.skr", "holiday.skr"};
         },
         [] {
             EXPECT_TRUE(fs::is_symlink("replays"));
             EXPECT_EQ(read("elsewhere/holiday.skr"), "photos\n");
         }},
        {"the list locked by another program",
         [] {
             write(LIST, "900,0,old\n");
             // flock locks belong to an open file: one opened here is as good as another
             // program's.
             int holder = open(LIST, O_RDONLY);
             flock(holder, LOCK_EX);
             return holder;
         },
         {500, 0, "bob"},
         "",
         LOCKED_ELSEWHERE,
         LIST,
         "900,0,old\n",
         [] { return Listing{}; }},
        {"an unsorted list, every entry with its recording",
         [] {
             std::string list;
             fs::create_directory("replays");
             for (int i = 0; i < TOP_SCORES_SIZE; ++i) {
                 Row row = ascending(i);
                 list += file_of({row});
                 write("replays/" + file_name(row), game_file(row.score, row.difficulty));
             }
             write(LIST, list);
             return -1;
         },
         {150, 0, "k"},
         SAVED,
         "",
         LIST,
         [] {
             std::vector<Row> rows;
             for (int i = TOP_SCORES_SIZE - 1; i > 0; --i)
                 rows.push_back(ascending(i));
             rows.push_back({150, 0, "k"});
             rows.push_back(ascending(0));
             return file_of(rows);
         }(),
         [] {
             Listing names{"150_0_k_0.skr"};
             for (int i = 1; i < TOP_SCORES_SIZE; ++i)
                 names.push_back(file_name(ascending(i)));
             return sorted(names);
         }},
        {"an empty recording and its whole temporary file, left by a killed save",
         [] {
             write(LIST, "800,0,old\n");
             fs::create_directory("replays");
             write("replays/800_0_old_0.skr", "");
             write("replays/800_0_old_0.skr.tmp", game_file(800, 0));
             // Another entry's whole temporary file, of a game no longer listed: removed.
             write("replays/300_0_gone_0.skr.tmp", game_file(300, 0));
             return -1;
         },
         {500, 0, "bob"},
         SAVED,
         "",
         LIST,
         "800,0,old\n500,0,bob\n",
         [] {
             return Listing{"500_0_bob_0.skr", "800_0_old_0.skr"};
         },
         [] { EXPECT_EQ(read("replays/800_0_old_0.skr"), game_file(800, 0)); }},
    };
    return cases;
}

class ReplayFolder : public testing::TestWithParam<size_t> {};

TEST_P(ReplayFolder, ASaveWritesOnlyTheGamesOwnFiles) {
    const FolderCase &c = folder_cases()[GetParam()];
    ScopedWorkDir dir;
    int32_t live_before = tracked_live_blocks();
    int holder = c.arrange();
    HighScores list{};
    load_quietly(&list);
    EXPECT_EQ(top_list_says(list), "") << "what the game left is no bad file";
    SaveResult saved = save_game(&list, c.saved);
    if (holder >= 0)
        close(holder);
    EXPECT_EQ(saved.out, c.save_out);
    EXPECT_EQ(saved.log, c.save_log);
    EXPECT_EQ(read(c.list_path), c.list_after);
    EXPECT_EQ(replays_listing(dir), c.replays_after());
    c.also();
    // Whatever the list shows is there to be watched, without a word.
    EXPECT_EQ(top_list_says(list), "");
    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int shown = ten_highest(&list, ranked);
    for (int i = 0; i < shown; ++i) {
        SCOPED_TRACE(ranked[i]->name);
        char path[PATH_MAX];
        ASSERT_TRUE(replay_path(&list, ranked[i], path, sizeof path));
        bool kept = fs::is_regular_file(fs::symlink_status(path));
        OwnedRecording read_back;
        EXPECT_EQ(read_entry_replay(&list, ranked[i], &read_back.value),
                  kept ? REPLAY_OK : REPLAY_MISSING);
    }
    cleanup_highscores(&list);
    EXPECT_EQ(tracked_live_blocks(), live_before);
}

std::string folder_case_name(const testing::TestParamInfo<size_t> &info) {
    return case_identifier(folder_cases()[info.param].what);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReplayFolder, testing::Range<size_t>(0, folder_cases().size()),
                         folder_case_name);

// ---------------------------------------------------------------------------------------------
// Kills

// Killed at each step of a recording's write, every time the step comes: the list is the new
// one (written first), the next opening of the list says nothing, the folder holds at most the
// recording and its temporary file, and the next save puts a whole temporary file in place or
// removes what is left.
TEST(ReplayKills, AKillAtEachStepOfARecordingsWriteLosesNoWholeRecording) {
    ScopedWorkDir dir;
    const Row OLD = {900, 0, "old"};
    const Row MINE = {500, 0, "bob"};
    const std::string name = file_name(MINE);
    // Written in more than one piece: longer than a block.
    const int steps = 10000;
    struct Step {
        FileStep step;
        bool whole; // the temporary file was whole when the kill came
    };
    const Step steps_of_the_write[] = {
        {STEP_NEW_OPEN, false}, {STEP_NEW_WRITE, false}, {STEP_NEW_SYNC, true},
        {STEP_NEW_CLOSE, true}, {STEP_NEW_RENAME, true}, {STEP_NEW_SYNC_FOLDER, true},
    };
    int kills = 0;
    for (const Step &s : steps_of_the_write) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(file_step_name(s.step)) + " #" + std::to_string(nth));
            fs::remove_all(dir.path() + "/replays");
            dir.write_file(LIST, file_of({OLD}));
            ChildRun child = run_in_child([&] {
                clear_file_faults();
                fail_file_step(s.step, nth, 0);
                HighScores list{};
                load_quietly(&list);
                save_game(&list, MINE, steps);
                cleanup_highscores(&list);
                return std::string();
            });
            if (!was_killed(child)) {
                ASSERT_TRUE(exited_cleanly(child)) << child.status << child.err;
                EXPECT_GT(nth, 1) << "the step was never reached";
                break;
            }
            ++kills;
            EXPECT_EQ(dir.read_file(LIST), file_of({OLD, MINE}));
            Listing left = replays_listing(dir);
            EXPECT_TRUE(left == Listing{} || left == Listing{name} ||
                        left == Listing{name + ".tmp"})
                << testing::PrintToString(left);
            HighScores list{};
            load_quietly(&list);
            EXPECT_EQ(top_list_says(list), "");
            // The next game's save, below the two.
            SaveResult next = save_game(&list, {10, 0, "low"});
            EXPECT_EQ(next.out, SAVED);
            bool kept = s.whole || left == Listing{name};
            EXPECT_EQ(replays_listing(dir),
                      kept ? (Listing{"10_0_low_0.skr", name}) : (Listing{"10_0_low_0.skr"}));
            EXPECT_EQ(top_list_says(list), "");
            OwnedRecording read_back;
            EXPECT_EQ(read_entry_replay(&list, list.head->next, &read_back.value),
                      kept ? REPLAY_OK : REPLAY_MISSING);
            if (kept) {
                EXPECT_EQ(read_back.value.step_count, static_cast<uint32_t>(steps));
            }
            cleanup_highscores(&list);
        }
    }
    EXPECT_GE(kills, 7);
}

// ---------------------------------------------------------------------------------------------
// Two copies at once

// Two copies read the list, then save at the same moment, round after round: after each, every
// entry of the merged list's ten has its recording, no other recording is left, and each copy
// said its save.
TEST(ReplayCopies, TwoCopiesSavingAtOnceKeepEveryShownEntrysRecording) {
    ScopedWorkDir dir;
    dir.write_file(LIST, "");
    constexpr int ROUNDS = 300;
    int pushed_out = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Gate loaded, go;
        Child copies[2];
        Row rows[2];
        for (int c = 0; c < 2; ++c) {
            // Scores that climb with the rounds, with a dip now and then that may not stay.
            rows[c] = {round * 10 + c * 5 + (round % 7 == 3 ? -300 : 0), c,
                       "p" + std::to_string(c) + "r" + std::to_string(round)};
            copies[c] = start_child([&, c] {
                HighScores list{};
                load_quietly(&list);
                loaded.open_for(1);
                if (!go.pass())
                    return std::string("never let through");
                SaveResult saved = save_game(&list, rows[c]);
                cleanup_highscores(&list);
                return join_fields({saved.out, saved.log});
            });
        }
        ASSERT_TRUE(loaded.pass());
        ASSERT_TRUE(loaded.pass());
        go.open_for(2);
        for (Child &copy : copies) {
            ChildRun run = wait_child(copy);
            ASSERT_TRUE(exited_cleanly(run)) << run.status << run.err;
            std::vector<std::string> said = split_fields(run.report);
            said.resize(2);
            EXPECT_EQ(said[0], SAVED);
            EXPECT_EQ(said[1], "");
        }
        HighScores list{};
        load_quietly(&list);
        const ScoreEntry *ranked[TOP_SCORES_SIZE];
        int shown = ten_highest(&list, ranked);
        Listing expected;
        for (int i = 0; i < shown; ++i) {
            char path[PATH_MAX];
            ASSERT_TRUE(replay_path(&list, ranked[i], path, sizeof path));
            expected.push_back(fs::path(path).filename().string());
            OwnedRecording read_back;
            ASSERT_EQ(read_entry_replay(&list, ranked[i], &read_back.value), REPLAY_OK)
                << ranked[i]->name;
        }
        for (const Row &row : rows) {
            bool listed = false;
            for (int i = 0; i < shown; ++i)
                listed = listed || ranked[i]->name == row.name;
            pushed_out += listed ? 0 : 1;
        }
        ASSERT_EQ(replays_listing(dir), sorted(expected));
        cleanup_highscores(&list);
    }
    // The dips did not all stay in the ten: the prune had its work.
    EXPECT_GT(pushed_out, 0);
}

} // namespace
