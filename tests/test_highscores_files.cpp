// "top_lista.txt" as it stands on disk: odd kinds of files and file modes, saves that fail or
// are killed at any step, and two copies of the game saving into one folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/lockedfile.hpp"
#include "play/scoremanager.hpp"
#include "screens/death_screen.hpp"
#include "support/case_names.hpp"
#include "support/childprocess.hpp"
#include "support/toplist.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

namespace fs = std::filesystem;
using Listing = std::vector<std::string>;

const char *const NOT_FOUND = "Hiba, a megadott fájlnév nem lett megtalálva.\n";
const char *const MALFORMED = "Nem sikerült a top listát beolvasi!\n";
const char *const SAVED = "Top lista elmentve\n";
// Said when no file can be made beside the list, before it is rewritten in place.
const std::string IN_PLACE =
    "A top lista helyben íródik újra, mert mellé nem készíthető új fájl: top_lista.txt\n";
const char *const NOT_SAVED = "Nem sikerült a file megnyitása: top_lista.txt";
// A save that opened the list and still failed says why.
std::string not_written(int error) {
    return std::string("Nem sikerült a top lista mentése: top_lista.txt (") + strerror(error) + ")";
}
const char *const LIST = "top_lista.txt";
const char *const TEMP = "top_lista.txt.tmp";

const std::vector<Row> OLD_ROWS = {{900, 0, "old"}, {300, 1, "mid"}};
const Row NEW_ROW = {5000, 2, "uj"};
const std::vector<Row> NEW_ROWS = {NEW_ROW, OLD_ROWS[0], OLD_ROWS[1]};

// What one game printed and held from its start-up to one saved score. The lists are kept as
// file text, so that an outcome can come back from a child process.
struct Outcome {
    std::string load_out;
    std::string loaded;
    std::string save_out;
    std::string save_log;
    std::string kept; // the list in memory after the save
    std::string told; // the death screen's score text
};

std::string pack(const Outcome &o) {
    return join_fields({o.load_out, o.loaded, o.save_out, o.save_log, o.kept, o.told});
}

Outcome unpack(const std::string &report) {
    std::vector<std::string> f = split_fields(report);
    f.resize(6);
    return {f[0], f[1], f[2], f[3], f[4], f[5]};
}

void save_as_the_death_screen_does(HighScores *list, const Row &row, Outcome *outcome) {
    ScoreManager scores{};
    scores.score = row.score;
    Game game{};
    game.difficulty = row.difficulty;
    LogCapture log;
    StdoutCapture out;
    save_score(list, row.name.c_str(), &scores, &game);
    outcome->save_out = out.take();
    outcome->save_log = log.text;
    outcome->kept = file_of(rows_of(*list));
}

void load_as_the_start_up_does(HighScores *list, Outcome *outcome) {
    StdoutCapture out;
    load_highscores(list);
    outcome->load_out = out.take();
    outcome->loaded = file_of(rows_of(*list));
}

Outcome start_and_save(const Row &row) {
    HighScores list{};
    Outcome outcome;
    load_as_the_start_up_does(&list, &outcome);
    save_as_the_death_screen_does(&list, row, &outcome);
    cleanup_scores(&list, nullptr);
    return outcome;
}

// A whole game: the start-up reads the list, the death screen judges the score and saves it
// only if it makes the top ten.
Outcome start_die_and_save(const Row &row) {
    HighScores list{};
    Outcome outcome;
    load_as_the_start_up_does(&list, &outcome);
    DeathScreen screen{};
    ScoreManager scores{};
    scores.score = row.score;
    StdoutCapture out;
    setup_stats(&screen, &scores, &list);
    out.take();
    outcome.told = screen.self_label != nullptr ? screen.self_label->text : "no label";
    if (screen.qualifies)
        save_as_the_death_screen_does(&list, row, &outcome);
    else
        outcome.kept = file_of(rows_of(list));
    cleanup_stats(&screen);
    cleanup_scores(&list, nullptr);
    return outcome;
}

std::string told_text(int32_t score, bool in_top_ten) {
    return "meghalta'l! pontszamod: " + std::to_string(score) + "\n" +
           (in_top_ten ? " bent vagy a top 10be!" : "");
}

// rows with row inserted as the game inserts it: behind every equal or higher score.
std::vector<Row> with_inserted(std::vector<Row> rows, const Row &row) {
    auto place = rows.begin();
    while (place != rows.end() && place->score >= row.score)
        ++place;
    rows.insert(place, row);
    return rows;
}

// The rows of a list's file text as the game writes it.
std::vector<Row> rows_in(const std::string &text) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t first = line.find(','), second = line.find(',', first + 1);
        rows.push_back({std::stoi(line.substr(0, first)),
                        std::stoi(line.substr(first + 1, second - first - 1)),
                        line.substr(second + 1)});
    }
    return rows;
}

// Equality of two files that may be large: a difference is shown as where they part.
testing::AssertionResult same_bytes(const std::string &got, const std::string &expected) {
    if (got == expected)
        return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure()
           << got.size() << " bytes against " << expected.size() << ", apart from byte " << at
           << "\n  got:      " << testing::PrintToString(got.substr(from, 80))
           << "\n  expected: " << testing::PrintToString(expected.substr(from, 80));
}

// Ten entries, 10000 down to 1000.
std::vector<Row> full_list() {
    std::vector<Row> rows;
    for (int i = 1; i <= TOP_SCORES_SIZE; ++i)
        rows.push_back({11000 - i * 1000, i % 3, "p" + std::to_string(i)});
    return rows;
}

// 50 MB of lines below a full list, one of them far longer than a line is read in.
std::string big_list_tail() {
    std::string tail;
    const size_t size = 50u << 20;
    tail.reserve(size + 200000);
    for (int i = 0; tail.size() < size; ++i) {
        tail += std::to_string(900 - i % 900) + ",0,filler" + std::to_string(i % 1000) + "\n";
        if (i == 1000)
            tail += std::string(100000, 'x') + "\n";
    }
    return tail;
}

bool is_fifo(const char *path) {
    return fs::is_fifo(fs::symlink_status(path));
}
bool is_plain_file(const char *path) {
    return fs::is_regular_file(fs::symlink_status(path));
}
bool links_to(const char *path, const char *target) {
    return fs::is_symlink(fs::symlink_status(path)) && fs::read_symlink(path) == target;
}
unsigned mode_of(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 ? info.st_mode & 07777 : 0;
}

// ---------------------------------------------------------------------------------------------

// One kind of file the list may be: what stands there before, what start-up reads and says,
// what the death screen says and a save writes, and what stands there afterwards.
struct Case {
    const char *what;
    std::function<void(const std::string &dir)> arrange;
    bool about_modes; // root ignores file modes: run as nobody then
    std::string load_out;
    std::string loaded;
    bool saved;
    const char *bytes_path; // whose bytes are compared afterwards, or null
    std::string bytes_after;
    Listing listing;             // everything in the folder afterwards
    std::function<bool()> still; // what stands at top_lista.txt afterwards
    Row score = NEW_ROW;         // the finished game's
    bool told = true;            // the death screen says it made the top ten
    bool only_as_root = false;   // a file of another user is made by root alone
    bool big_tail_after = false; // bytes_after goes on with the 50 MB tail
    bool in_place = false;       // rewritten in place, which the save says first
};

// The 50 MB tail, made only by the case that needs it.
const std::string &big_tail() {
    static const std::string tail = big_list_tail();
    return tail;
}

// Every kind, built once: each is a test of its own, so they run side by side.
const std::vector<Case> &file_cases() {
    static const std::string OLD = file_of(OLD_ROWS);
    static const std::string NEW = file_of(NEW_ROWS);
    static const std::string ONLY_NEW = file_of({NEW_ROW});
    static const std::string LONG_LINE = "1,0,abc" + std::string(60, 'x') + "\n";
    static const std::string FULL = file_of(full_list());
    static const std::string ELEVEN = FULL + "500,0,eleventh\n";
    static const auto write = [](const char *path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    // A regular file of this content in a writable folder, and a game that ends with score.
    auto regular = [&](const char *what, const std::string &content, const char *load_out,
                       const std::string &loaded, bool saved, const std::string &bytes_after,
                       const Row &score = NEW_ROW, bool told = true) {
        return Case{what,   [=](auto &) { write(LIST, content); },
                    false,  load_out,
                    loaded, saved,
                    LIST,   bytes_after,
                    {LIST}, [] { return is_plain_file(LIST); },
                    score,  told};
    };
    // A file the game may write but not read, in a writable folder: never replaced.
    auto unreadable = [&](const char *what, mode_t mode, bool only_as_root) {
        return Case{what,
                    [=](const std::string &dir) {
                        write(LIST, OLD);
                        chmod(LIST, mode);
                        chmod(dir.c_str(), 0777);
                    },
                    true,
                    NOT_FOUND,
                    "",
                    false,
                    LIST,
                    OLD,
                    {LIST},
                    [=] { return is_plain_file(LIST) && mode_of(LIST) == mode; },
                    NEW_ROW,
                    true,
                    only_as_root};
    };
    static const std::vector<Case> cases = {
        {"a regular file",
         [&](auto &) { write(LIST, OLD); },
         false,
         "",
         OLD,
         true,
         LIST,
         NEW,
         {LIST},
         [] { return is_plain_file(LIST); }},
        {"an empty file",
         [&](auto &) { write(LIST, ""); },
         false,
         "",
         "",
         true,
         LIST,
         ONLY_NEW,
         {LIST},
         [] { return is_plain_file(LIST); }},
        {"no file",
         [](auto &) {},
         false,
         NOT_FOUND,
         "",
         true,
         LIST,
         ONLY_NEW,
         {LIST},
         [] { return is_plain_file(LIST); }},
        {"a FIFO",
         [](auto &) { mkfifo(LIST, 0666); },
         false,
         NOT_FOUND,
         "",
         false,
         nullptr,
         "",
         {LIST},
         [] { return is_fifo(LIST); }},
        {"a directory",
         [](auto &) { fs::create_directory(LIST); },
         false,
         NOT_FOUND,
         "",
         false,
         nullptr,
         "",
         {LIST},
         [] { return fs::is_directory(LIST); }},
        {"a device, through a link",
         [](auto &) { fs::create_symlink("/dev/zero", LIST); },
         false,
         NOT_FOUND,
         "",
         false,
         nullptr,
         "",
         {LIST},
         [] { return links_to(LIST, "/dev/zero"); }},
        {"a link to a regular file",
         [&](auto &) {
             fs::create_directory("lists");
             write("lists/real.txt", OLD);
             fs::create_symlink("lists/real.txt", LIST);
         },
         false,
         "",
         OLD,
         true,
         "lists/real.txt",
         NEW,
         {"lists", "lists/real.txt", LIST},
         [] { return links_to(LIST, "lists/real.txt"); }},
        {"a link to a link, relative to its own folder",
         [&](auto &) {
             fs::create_directory("lists");
             write("lists/real.txt", OLD);
             fs::create_symlink("real.txt", "lists/link");
             fs::create_symlink("lists/link", LIST);
         },
         false,
         "",
         OLD,
         true,
         "lists/real.txt",
         NEW,
         {"lists", "lists/link", "lists/real.txt", LIST},
         [] { return links_to(LIST, "lists/link") && links_to("lists/link", "real.txt"); }},
        {"a dangling link",
         [](auto &) {
             fs::create_directory("lists");
             fs::create_symlink("lists/real.txt", LIST);
         },
         false,
         NOT_FOUND,
         "",
         true,
         "lists/real.txt",
         ONLY_NEW,
         {"lists", "lists/real.txt", LIST},
         [] { return links_to(LIST, "lists/real.txt"); }},
        {"a read-only file in a writable folder",
         [&](const std::string &dir) {
             write(LIST, OLD);
             chmod(LIST, 0444);
             chmod(dir.c_str(), 0777);
         },
         true,
         "",
         OLD,
         false,
         LIST,
         OLD,
         {LIST},
         [] { return is_plain_file(LIST) && mode_of(LIST) == 0444; }},
        unreadable("a file that may be written but not read (0222)", 0222, false),
        unreadable("another user's file that others may write but not read (0622)", 0622, true),
        {"a read-only folder with a writable file",
         [&](const std::string &dir) {
             write(LIST, OLD);
             chmod(LIST, 0666);
             chmod(dir.c_str(), 0555);
         },
         true,
         "",
         OLD,
         true,
         LIST,
         NEW,
         {LIST},
         [] { return is_plain_file(LIST) && mode_of(LIST) == 0666; },
         NEW_ROW,
         true,
         false,
         false,
         true},
        {"a temporary file left by a killed save",
         [&](auto &) {
             write(LIST, OLD);
             write(TEMP, "5000,2,uj\n9");
             chmod(TEMP, 0444);
         },
         false,
         "",
         OLD,
         true,
         LIST,
         NEW,
         {LIST},
         [] { return is_plain_file(LIST); }},
        // A line the game cannot read, in the middle: passed over, written back after the
        // entries.
        regular("a blank line in the middle", "900,0,old\n\n300,1,mid\n", MALFORMED, OLD, true,
                NEW + "\n"),
        regular("a line of more than 53 characters in the middle",
                "900,0,old\n" + LONG_LINE + "300,1,mid\n", MALFORMED, OLD, true, NEW + LONG_LINE),
        regular("a score of 2147483648 in the middle", "900,0,old\n2147483648,0,big\n300,1,mid\n",
                MALFORMED, OLD, true, NEW + "2147483648,0,big\n"),
        regular("a line without a name, then a CR LF line", "900,0,old\n700,1,\n300,1,mid\r\n",
                MALFORMED, OLD, true, "5000,2,uj\n900,0,old\n300,1,mid\r\n700,1,\n"),
        regular("a one-entry list and a lower score", "1400,0,solo\n", "", "1400,0,solo\n", true,
                "1400,0,solo\n1000,1,low\n", {1000, 1, "low"}),
        regular("a full list and a score just below the tenth", FULL, "", FULL, false, FULL,
                {999, 0, "below"}, false),
        regular("a full list and a score just above the tenth", FULL, "", FULL, true,
                file_of(with_inserted(full_list(), {1001, 0, "above"})), {1001, 0, "above"}),
        regular("eleven lines and a score just below the tenth", ELEVEN, "", FULL, false, ELEVEN,
                {999, 0, "below"}, false),
        regular("eleven lines and a score just above the tenth", ELEVEN, "", FULL, true,
                file_of(with_inserted(full_list(), {1001, 0, "above"})) + "500,0,eleventh\n",
                {1001, 0, "above"}),
        // The name shows cut before the character that its twelfth byte would split; the file
        // keeps the whole of it.
        regular("a UTF-8 name longer than 12 bytes",
                "900,0,t\xc3\xbck\xc3\xb6rf\xc3\xbar\xc3\xb3g\xc3\xa9p\n300,1,mid\n", "",
                "900,0,t\xc3\xbck\xc3\xb6rf\xc3\xbar\n300,1,mid\n", true,
                "5000,2,uj\n900,0,t\xc3\xbck\xc3\xb6rf\xc3\xbar\xc3\xb3g\xc3\xa9p\n300,1,mid\n"),
        {"a list of 50 MB in a read-only folder, rewritten in place",
         [&](const std::string &dir) {
             write(LIST, FULL + big_tail());
             chmod(LIST, 0666);
             chmod(dir.c_str(), 0555);
         },
         true,
         "",
         FULL,
         true,
         LIST,
         file_of(with_inserted(full_list(), NEW_ROW)),
         {LIST},
         [] { return is_plain_file(LIST) && mode_of(LIST) == 0666; },
         NEW_ROW,
         true,
         false,
         true,
         true},
    };
    return cases;
}

class TopListFile : public testing::TestWithParam<size_t> {};

TEST_P(TopListFile, IsReadAndSavedAsItStands) {
    const Case &c = file_cases()[GetParam()];
    if (c.only_as_root && geteuid() != 0)
        GTEST_SKIP() << "a file of another user is made by root alone";
    ScopedWorkDir dir;
    c.arrange(dir.path());
    ChildRun child = run_in_child(
        [&] {
            if (c.about_modes && !drop_root_privileges())
                return std::string("still root");
            return pack(start_die_and_save(c.score));
        },
        120);
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(exited_cleanly(child)) << "status " << child.status << ": " << child.err;
    Outcome o = unpack(child.report);
    EXPECT_EQ(o.load_out, c.load_out);
    EXPECT_EQ(o.loaded, c.loaded);
    EXPECT_EQ(o.told, told_text(c.score.score, c.told));
    EXPECT_EQ(o.save_out, (c.in_place ? IN_PLACE : "") + (c.saved ? SAVED : ""));
    EXPECT_EQ(o.save_log, c.saved || !c.told ? "" : NOT_SAVED);
    // Saved or not, a score in the top ten stays in memory for this run.
    EXPECT_EQ(o.kept, c.told ? file_of(with_inserted(rows_in(c.loaded), c.score)) : c.loaded);
    EXPECT_EQ(folder_listing(dir.path()), c.listing);
    EXPECT_TRUE(c.still());
    if (c.bytes_path != nullptr) {
        // Only root reads a write-only file as it stands.
        if (access(c.bytes_path, R_OK) != 0)
            chmod(c.bytes_path, mode_of(c.bytes_path) | 0400);
        EXPECT_TRUE(same_bytes(dir.read_file(c.bytes_path),
                               c.big_tail_after ? c.bytes_after + big_tail() : c.bytes_after));
    }
}

std::string case_name(const testing::TestParamInfo<size_t> &info) {
    return case_identifier(file_cases()[info.param].what);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TopListFile, testing::Range<size_t>(0, file_cases().size()),
                         case_name);

// ---------------------------------------------------------------------------------------------

class TopListSaveTest : public testing::Test {
  protected:
    void SetUp() override {
        clear_file_faults();
        live_at_start = tracked_live_blocks();
        dir.write_file(LIST, file_of(OLD_ROWS));
    }
    void TearDown() override {
        clear_file_faults();
        debugmalloc_fail_plain_alloc(0);
        EXPECT_EQ(tracked_live_blocks(), live_at_start);
    }
    ScopedWorkDir dir;
    int32_t live_at_start = 0;
};

struct Fault {
    FileStep step;
    int nth;
    int error;
};

std::string describe(const std::vector<Fault> &faults) {
    std::string text;
    for (const Fault &f : faults)
        text += std::string(file_step_name(f.step)) + " #" + std::to_string(f.nth) + ": " +
                strerror(f.error) + "; ";
    return text;
}

// Whether the faults have the save rewrite the list in place: no temporary file made, or the
// one made out of space.
bool rewritten_in_place(const std::vector<Fault> &faults) {
    for (const Fault &f : faults)
        if (f.step == STEP_OPEN_TEMP || f.error == ENOSPC || f.error == EDQUOT)
            return true;
    return false;
}

// Arms the faults, plays a start-up and a save, and checks that each fault did happen, that a
// rewrite in place is said, and a failure with the reason it had (`error`; 0: the list was not
// opened).
Outcome start_and_save_with(const std::vector<Fault> &faults, bool saved, int error = 0) {
    bool in_place = rewritten_in_place(faults);
    clear_file_faults();
    for (const Fault &f : faults)
        fail_file_step(f.step, f.nth, f.error);
    Outcome o = start_and_save(NEW_ROW);
    for (const Fault &f : faults)
        EXPECT_GE(file_step_reached(f.step), f.nth) << "the fault never happened";
    EXPECT_EQ(o.save_out, (in_place ? IN_PLACE : "") + (saved ? SAVED : ""));
    EXPECT_EQ(o.save_log, saved ? "" : error == 0 ? NOT_SAVED : not_written(error));
    return o;
}

TEST_F(TopListSaveTest, AFailingStepKeepsTheOldFileByteForByte) {
    // The new list is three lines, so three writes; the in-place cases lose the temporary file.
    const std::vector<Fault> no_temp = {{STEP_OPEN_TEMP, 1, EACCES}};
    auto in_place = [&](Fault then) {
        std::vector<Fault> faults = no_temp;
        faults.push_back(then);
        return faults;
    };
    struct Case {
        std::vector<Fault> faults;
        bool saved;
        int error = 0;               // the failure's reason; 0 for a list that was not opened
        bool no_file_before = false; // then none is left after a failure either
    };
    const std::vector<Case> cases = {
        {{{STEP_OPEN_TARGET, 1, EACCES}}, false},
        // A file system without locks: saved as ever. A lock busy for a moment: waited for.
        {{{STEP_LOCK, 1, ENOLCK}}, true},
        {{{STEP_LOCK, 1, EWOULDBLOCK}}, true},
        {{{STEP_SET_MODE, 1, EPERM}}, false, EPERM},
        {{{STEP_WRITE, 1, EIO}}, false, EIO},
        {{{STEP_WRITE, 3, EIO}}, false, EIO},
        {{{STEP_SYNC, 1, EIO}}, false, EIO},
        {{{STEP_CLOSE_TEMP, 1, EIO}}, false, EIO},
        {{{STEP_RENAME, 1, EXDEV}}, false, EXDEV},
        {{{STEP_WRITE, 1, EIO}}, false, EIO, true},
        {{{STEP_RENAME, 1, EXDEV}}, false, EXDEV, true},
        // Out of space (or quota) for the file beside it, whenever the system says so: the list
        // takes the new content in its own blocks.
        {{{STEP_WRITE, 1, ENOSPC}}, true},
        {{{STEP_WRITE, 3, EDQUOT}}, true},
        {{{STEP_SYNC, 1, ENOSPC}}, true},
        {{{STEP_CLOSE_TEMP, 1, EDQUOT}}, true},
        {{{STEP_RENAME, 1, ENOSPC}}, true},
        {{{STEP_WRITE, 1, ENOSPC}}, true, 0, true},
        {{{STEP_WRITE, 2, ENOSPC}, {STEP_TRUNCATE, 1, EIO}}, false, EIO},
        // No file can be made beside it: the list is rewritten in place, checked as ever.
        {no_temp, true},
        {in_place({STEP_WRITE, 1, ENOSPC}), false, ENOSPC},
        {in_place({STEP_WRITE, 2, EFBIG}), false, EFBIG},
        {in_place({STEP_TRUNCATE, 1, EIO}), false, EIO},
        {in_place({STEP_SYNC, 1, EIO}), false, EIO},
    };
    const std::string OLD = file_of(OLD_ROWS);
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.faults) + (c.no_file_before ? " no file before" : ""));
        dir.write_file(LIST, OLD);
        if (c.no_file_before)
            std::remove(LIST);
        Outcome o = start_and_save_with(c.faults, c.saved, c.error);
        if (c.no_file_before) {
            EXPECT_EQ(o.kept, file_of({NEW_ROW}));
            EXPECT_EQ(dir.exists(LIST), c.saved);
            if (c.saved) {
                EXPECT_EQ(dir.read_file(LIST), file_of({NEW_ROW}));
            }
        } else {
            EXPECT_EQ(o.kept, file_of(NEW_ROWS));
            EXPECT_EQ(dir.read_file(LIST), c.saved ? file_of(NEW_ROWS) : OLD);
        }
        EXPECT_EQ(leftovers(dir.path()), Listing{});
    }
}

TEST_F(TopListSaveTest, ARewriteInPlaceOfAListOfAnySizeIsWholeOrUndone) {
    // Larger than any block the checker hands out, read a block at a time, with an entry
    // after the long line.
    const std::string untaken = "bad\n" + std::string(3 << 20, 'x') + "\n";
    const Row tail = {1, 0, "tail"};
    const std::string old = file_of(OLD_ROWS) + untaken + file_of({tail});
    std::vector<Row> saved_rows = NEW_ROWS;
    saved_rows.push_back(tail);
    struct Case {
        std::vector<Fault> more; // after the temporary file that cannot be made
        bool saved;
        int error;
    };
    const std::vector<Case> cases = {
        {{}, true, 0},
        {{{STEP_WRITE, 2, ENOSPC}}, false, ENOSPC},
        {{{STEP_WRITE, 20, ENOSPC}}, false, ENOSPC}, // in the middle of the untaken lines
        {{{STEP_TRUNCATE, 1, EIO}}, false, EIO},
        {{{STEP_SYNC, 1, EIO}}, false, EIO},
    };
    for (const Case &c : cases) {
        std::vector<Fault> faults = {{STEP_OPEN_TEMP, 1, EACCES}};
        faults.insert(faults.end(), c.more.begin(), c.more.end());
        SCOPED_TRACE(describe(faults));
        dir.write_file(LIST, old);
        start_and_save_with(faults, c.saved, c.error);
        EXPECT_TRUE(same_bytes(dir.read_file(LIST), c.saved ? file_of(saved_rows) + untaken : old));
        EXPECT_EQ(leftovers(dir.path()), Listing{});
    }
}

// What a kill during a rewrite in place can leave, as docs/files.md states it: the new content's
// first bytes as far as they were written, then the old content's bytes from there on (the
// file's length the longer of the two); once it is truncated, the new content.
testing::AssertionResult torn_as_stated(const std::string &file, const std::string &old,
                                        const std::string &now) {
    size_t same_start = 0;
    while (same_start < file.size() && same_start < now.size() &&
           file[same_start] == now[same_start])
        ++same_start;
    // Written up to `written`: the file is now[0, written) and old[written, old end).
    for (size_t written = 0; written <= same_start; ++written) {
        size_t length = std::max(old.size(), written);
        if (file.size() == length &&
            file.compare(written, std::string::npos, old, std::min(written, old.size())) == 0)
            return testing::AssertionSuccess();
    }
    if (file == now)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "neither the new bytes over the old ones nor the new list: "
           << same_bytes(file, now).message();
}

TEST_F(TopListSaveTest, AKillDuringARewriteInPlaceLeavesWhatTheReadmeSays) {
    // Larger than a block of the copy, with lines the game does not take, and shorter than the
    // new list at first, longer after the untaken part.
    const std::string untaken = "bad\n" + std::string(1 << 20, 'x') + "\n";
    const std::string old = file_of(OLD_ROWS) + untaken;
    const std::string now = file_of(NEW_ROWS) + untaken;
    // The writes of one whole save in place.
    dir.write_file(LIST, old);
    ChildRun counted = run_in_child([&] {
        fail_file_step(STEP_OPEN_TEMP, 1, EACCES);
        start_and_save(NEW_ROW);
        return std::to_string(file_step_reached(STEP_WRITE));
    });
    ASSERT_TRUE(exited_cleanly(counted));
    const int writes = std::stoi(counted.report);
    ASSERT_GT(writes, 10);
    struct Kill {
        FileStep step;
        int nth;
    };
    std::vector<Kill> kills;
    for (int nth = 1; nth <= writes; ++nth)
        kills.push_back({STEP_WRITE, nth});
    kills.push_back({STEP_TRUNCATE, 1});
    kills.push_back({STEP_SYNC, 1});
    kills.push_back({STEP_UNLOCK, 1});
    for (const Kill &kill : kills) {
        SCOPED_TRACE(std::string(file_step_name(kill.step)) + " #" + std::to_string(kill.nth));
        dir.write_file(LIST, old);
        ChildRun child = run_in_child([&] {
            fail_file_step(STEP_OPEN_TEMP, 1, EACCES);
            fail_file_step(kill.step, kill.nth, 0);
            start_and_save(NEW_ROW);
            return std::string();
        });
        ASSERT_TRUE(was_killed(child)) << child.status;
        std::string file = dir.read_file(LIST);
        EXPECT_TRUE(torn_as_stated(file, old, now));
        if (kill.step != STEP_WRITE) {
            EXPECT_TRUE(same_bytes(file, now)) << "written whole before it was cut to length";
        }
        EXPECT_EQ(leftovers(dir.path()), Listing{});
    }
}

// A file system of the test's own, out of blocks, inodes or both: a tmpfs of a few pages
// mounted at `folder` in a user and mount namespace of the calling child process, which needs
// no root. False where the system allows no such namespace.
bool mount_small_file_system(const std::string &folder) {
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    auto write_to = [](const char *path, const std::string &text) { std::ofstream(path) << text; };
    write_to("/proc/self/setgroups", "deny");
    write_to("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_to("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    return mount("none", folder.c_str(), "tmpfs", 0, "size=64k,nr_inodes=64,mode=0700") == 0;
}

// Takes every free page through one file, or every free inode with empty files.
void fill_blocks() {
    int fd = open("filler", O_WRONLY | O_CREAT | O_APPEND, 0600);
    const std::string page(4096, 'f');
    while (write(fd, page.data(), page.size()) > 0) {
    }
    close(fd);
}

void fill_inodes() {
    for (int i = 0;; ++i) {
        int fd = open(("inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return;
        close(fd);
    }
}

TEST(TopListOnAFullFileSystem, ARewriteThatFitsTheListsBlocksIsSavedInPlace) {
    // A list of exactly one page, which the new line makes longer; and a short one.
    std::string one_page = file_of(OLD_ROWS) + "pad ";
    one_page += std::string(4096 - one_page.size() - 1, 'p') + "\n";
    struct Case {
        const char *name;
        bool blocks_full, inodes_full;
        const std::string &old;
        bool saved;
    };
    const std::string short_list = file_of(OLD_ROWS);
    const Case cases[] = {
        {"blocks full, the list fits", true, false, short_list, true},
        {"blocks full, the list grows", true, false, one_page, false},
        {"inodes full, the list fits", false, true, short_list, true},
        // Free blocks take the growing list in place.
        {"inodes full, the list grows", false, true, one_page, true},
        {"both full, the list fits", true, true, short_list, true},
        {"both full, the list grows", true, true, one_page, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkDir dir;
        fs::create_directory("small");
        ChildRun child = run_in_child([&] {
            if (!mount_small_file_system(dir.path() + "/small") || chdir("small") != 0)
                return std::string("no file system of its own");
            dir.write_file(std::string("small/") + LIST, c.old);
            int filler = open("filler", O_WRONLY | O_CREAT, 0600);
            close(filler);
            if (c.inodes_full)
                fill_inodes();
            if (c.blocks_full)
                fill_blocks();
            Outcome o = start_and_save(NEW_ROW);
            return join_fields({o.save_out, o.save_log, dir.read_file(std::string("small/") + LIST),
                                std::to_string(fs::exists(TEMP))});
        });
        ASSERT_TRUE(exited_cleanly(child)) << child.status << child.err;
        if (child.report == "no file system of its own")
            GTEST_SKIP() << "no user namespace for a file system of the test's own";
        std::vector<std::string> got = split_fields(child.report);
        ASSERT_EQ(got.size(), 4u) << child.report;
        EXPECT_EQ(got[0], IN_PLACE + (c.saved ? SAVED : ""));
        EXPECT_EQ(got[1], c.saved ? "" : not_written(ENOSPC));
        std::string grown = file_of(NEW_ROWS) + c.old.substr(file_of(OLD_ROWS).size());
        EXPECT_TRUE(same_bytes(got[2], c.saved ? grown : c.old));
        EXPECT_EQ(got[3], "0") << "a temporary file left";
    }
}

TEST_F(TopListSaveTest, ALockHeldElsewhereMakesTheSaveGiveUpAndKeepTheFile) {
    // flock locks belong to an open file: one opened here is as good as another program's.
    int holder = open(LIST, O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    Outcome o = start_and_save(NEW_ROW);
    close(holder);
    EXPECT_EQ(o.save_out, "");
    EXPECT_EQ(o.save_log,
              "Nem sikerült a top lista mentése: top_lista.txt (egy másik program zárolja)");
    EXPECT_EQ(o.kept, file_of(NEW_ROWS));
    EXPECT_EQ(dir.read_file(LIST), file_of(OLD_ROWS));
    EXPECT_EQ(leftovers(dir.path()), Listing{});
}

TEST_F(TopListSaveTest, AKillAtEachStepLeavesOneWholeListAndAtMostOneTemporaryFile) {
    const std::string OLD = file_of(OLD_ROWS);
    const std::vector<FileStep> steps = {STEP_OPEN_TARGET, STEP_LOCK,   STEP_OPEN_TEMP,
                                         STEP_SET_MODE,    STEP_WRITE,  STEP_SYNC,
                                         STEP_CLOSE_TEMP,  STEP_RENAME, STEP_UNLOCK};
    int kills = 0;
    for (FileStep step : steps) {
        // Every time the step is reached, until a save runs past its last one.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(file_step_name(step)) + " #" + std::to_string(nth));
            dir.write_file(LIST, OLD);
            ChildRun child = run_in_child([&] {
                fail_file_step(step, nth, 0);
                return pack(start_and_save(NEW_ROW));
            });
            if (!was_killed(child)) {
                ASSERT_TRUE(exited_cleanly(child)) << child.status;
                EXPECT_GT(nth, 1) << "the step was never reached";
                break;
            }
            ++kills;
            // Only after the rename is the new list there, whole.
            EXPECT_EQ(dir.read_file(LIST), step == STEP_UNLOCK ? file_of(NEW_ROWS) : OLD);
            // No cleaning up between the kills: the next save takes over what one left.
            Listing listing = folder_listing(dir.path());
            EXPECT_TRUE(listing == Listing{LIST} || listing == (Listing{LIST, TEMP}))
                << testing::PrintToString(listing);
        }
    }
    EXPECT_EQ(kills, 11); // three writes
    dir.write_file(LIST, OLD);
    dir.write_file(TEMP, "5000,2,uj\n");
    Outcome after = start_and_save(NEW_ROW);
    EXPECT_EQ(after.save_out, SAVED);
    EXPECT_EQ(dir.read_file(LIST), file_of(NEW_ROWS));
    EXPECT_EQ(folder_listing(dir.path()), Listing{LIST});
}

// The file after a start-up read rows (the first ten of them) and saved row: the entries,
// then the lines it did not take, as they were.
std::vector<Row> saved_after(const std::vector<Row> &rows, const Row &row) {
    const size_t taken = std::min<size_t>(rows.size(), TOP_SCORES_SIZE);
    std::vector<Row> after = with_inserted({rows.begin(), rows.begin() + taken}, row);
    after.insert(after.end(), rows.begin() + taken, rows.end());
    return after;
}

TEST_F(TopListSaveTest, KillsAtRandomMomentsNeverLeaveAHalfList) {
    std::mt19937 rng(1106u);
    std::vector<Row> rows = OLD_ROWS;
    int rounds_that_saved = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto nth_score = [round](int i) {
            return Row{100000 * (round + 1) + i, round % 3,
                       "r" + std::to_string(round) + "n" + std::to_string(i)};
        };
        // Saves one score after another, each as a new start of the game would, and tells
        // after each one. It dies some way into a save after the first few.
        Gate saved;
        Child child = start_child([&] {
            for (int i = 1;; ++i) {
                HighScores list{};
                load_highscores(&list);
                Row row = nth_score(i);
                ScoreManager scores{};
                scores.score = row.score;
                Game game{};
                game.difficulty = row.difficulty;
                save_score(&list, row.name.c_str(), &scores, &game);
                cleanup_scores(&list, nullptr);
                saved.open_for(1);
            }
            return std::string();
        });
        for (int done = 1 + static_cast<int>(rng() % 3); done > 0; --done)
            ASSERT_TRUE(saved.pass());
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1500));
        kill(child.pid, SIGKILL);
        ChildRun run = wait_child(child);
        ASSERT_TRUE(was_killed(run)) << run.status << run.err;

        // The file must be the list as it was or as one of the saves of this round left it.
        const std::string file = dir.read_file(LIST);
        int saves = 0;
        while (file != file_of(rows) && saves < 100000)
            rows = saved_after(rows, nth_score(++saves));
        ASSERT_EQ(file, file_of(rows)) << "not a list any save wrote";
        rounds_that_saved += saves > 0;
        Listing listing = folder_listing(dir.path());
        EXPECT_TRUE(listing == Listing{LIST} || listing == (Listing{LIST, TEMP}))
            << testing::PrintToString(listing);
    }
    EXPECT_EQ(rounds_that_saved, 40);
    start_and_save({1, 0, "last"});
    EXPECT_EQ(folder_listing(dir.path()), Listing{LIST});
}

// ---------------------------------------------------------------------------------------------

TEST_F(TopListSaveTest, ASaveKeepsWhatAnotherCopySavedMeanwhile) {
    std::vector<Row> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({12000 - i * 1000, 0, "p" + std::to_string(i)});
    const std::vector<Row> first_ten(twelve.begin(), twelve.begin() + 10);
    std::vector<Row> eleven = first_ten;
    eleven.push_back({50, 1, "eleventh"});
    const Row mine = {500, 2, "uj"};
    struct Case {
        const char *what;
        std::optional<std::string> file; // as it is at the save; absent: no file
        std::vector<Row> memory;         // as this game holds the list
        std::vector<Row> after;
        std::string untaken = ""; // the lines written back after the entries
    };
    const std::vector<Case> cases = {
        {"the file as this game read it",
         file_of(OLD_ROWS),
         OLD_ROWS,
         {{900, 0, "old"}, mine, {300, 1, "mid"}}},
        {"another copy saved a score",
         file_of({{900, 0, "old"}, {600, 0, "other"}, {300, 1, "mid"}}),
         OLD_ROWS,
         {{900, 0, "old"}, {600, 0, "other"}, mine, {300, 1, "mid"}}},
        {"an equal score saved first by another copy stands first",
         file_of({{900, 0, "old"}, {500, 0, "other"}, {300, 1, "mid"}}),
         OLD_ROWS,
         {{900, 0, "old"}, {500, 0, "other"}, mine, {300, 1, "mid"}}},
        {"the same entry saved by both is there twice",
         file_of({{900, 0, "old"}, mine, {300, 1, "mid"}}),
         OLD_ROWS,
         {{900, 0, "old"}, mine, mine, {300, 1, "mid"}}},
        {"lines past the tenth are not taken, as at start-up, but written back", file_of(twelve),
         first_ten, with_inserted(first_ten, mine),
         file_of({twelve.begin() + TOP_SCORES_SIZE, twelve.end()})},
        {"more than ten in memory are all written", file_of(eleven), eleven,
         with_inserted(eleven, mine)},
        {"an entry whose save failed earlier stays",
         file_of(OLD_ROWS),
         {{900, 0, "old"}, {400, 0, "lost"}, {300, 1, "mid"}},
         {{900, 0, "old"}, mine, {400, 0, "lost"}, {300, 1, "mid"}}},
        {"a malformed line is passed over and written back after the entries",
         "900,0,old\n650,0,x\nbad\n640,0,y\n",
         OLD_ROWS,
         {{900, 0, "old"}, {650, 0, "x"}, {640, 0, "y"}, mine, {300, 1, "mid"}},
         "bad\n"},
        {"an entry of this game pushed below the tenth is not taken in twice",
         file_of(with_inserted(first_ten, {11500, 0, "top"})),
         with_inserted(first_ten, {11500, 0, "top"}),
         with_inserted(with_inserted(first_ten, {11500, 0, "top"}), mine)},
        {"a file emptied meanwhile", "", OLD_ROWS, with_inserted(OLD_ROWS, mine)},
        {"a file removed meanwhile", std::nullopt, OLD_ROWS, with_inserted(OLD_ROWS, mine)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(LIST);
        if (c.file)
            dir.write_file(LIST, *c.file);
        HighScores list{};
        fill(&list, c.memory);
        Outcome o;
        save_as_the_death_screen_does(&list, mine, &o);
        EXPECT_EQ(o.save_out, SAVED) << "nothing of the reading is printed at a save";
        EXPECT_EQ(o.kept, file_of(c.after)) << "the top-list screen shows the merged list";
        EXPECT_EQ(list.lowest, lowest_of(c.after));
        EXPECT_EQ(dir.read_file(LIST), file_of(c.after) + c.untaken);
        cleanup_scores(&list, nullptr);
    }
}

TEST_F(TopListSaveTest, NoMemoryForAnotherCopysScoreFailsTheSave) {
    const std::string saved_by_other =
        file_of({{900, 0, "old"}, {600, 0, "other"}, {300, 1, "mid"}});
    dir.write_file(LIST, saved_by_other);
    HighScores list{};
    fill(&list, OLD_ROWS);
    LogCapture log;
    StdoutCapture out;
    ScoreEntry *entry = new_entry(NEW_ROW);
    debugmalloc_fail_plain_alloc(1);
    insert_to_highscores(&list, entry);
    debugmalloc_fail_plain_alloc(0);
    EXPECT_EQ(out.take(), "Hiba a top listának való memória foglalás közben!\n");
    EXPECT_EQ(log.text, not_written(ENOMEM));
    EXPECT_EQ(dir.read_file(LIST), saved_by_other);
    EXPECT_EQ(rows_of(list), NEW_ROWS);
    EXPECT_EQ(leftovers(dir.path()), Listing{});
    cleanup_scores(&list, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Copies of the game side by side, each in a process of its own

// A copy of the game that reads the list, says so, and saves row once let through.
Child start_game(const Row &row, Gate *loaded, Gate *go) {
    return start_child([row, loaded, go] {
        HighScores list{};
        Outcome outcome;
        load_as_the_start_up_does(&list, &outcome);
        loaded->open_for(1);
        if (!go->pass())
            return std::string("never let through");
        save_as_the_death_screen_does(&list, row, &outcome);
        cleanup_scores(&list, nullptr);
        return pack(outcome);
    });
}

TEST_F(TopListSaveTest, TwoGamesSavingOneAfterTheOtherKeepBothScores) {
    struct Case {
        const char *what;
        Row first;
        Row second;
        std::vector<Row> after;
    };
    const std::vector<Case> cases = {
        {"different scores",
         {700, 0, "anna"},
         {800, 1, "bela"},
         {{900, 0, "old"}, {800, 1, "bela"}, {700, 0, "anna"}, {300, 1, "mid"}}},
        {"equal scores: the first saved stands first",
         {700, 0, "anna"},
         {700, 1, "bela"},
         {{900, 0, "old"}, {700, 0, "anna"}, {700, 1, "bela"}, {300, 1, "mid"}}},
        {"the same entry twice",
         {700, 0, "anna"},
         {700, 0, "anna"},
         {{900, 0, "old"}, {700, 0, "anna"}, {700, 0, "anna"}, {300, 1, "mid"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file(LIST, file_of(OLD_ROWS));
        Gate loaded, go_first, go_second;
        Child first = start_game(c.first, &loaded, &go_first);
        Child second = start_game(c.second, &loaded, &go_second);
        ASSERT_TRUE(loaded.pass());
        ASSERT_TRUE(loaded.pass());
        go_first.open_for(1);
        ChildRun first_run = wait_child(first);
        go_second.open_for(1);
        ChildRun second_run = wait_child(second);
        ASSERT_TRUE(exited_cleanly(first_run)) << first_run.status;
        ASSERT_TRUE(exited_cleanly(second_run)) << second_run.status;
        Outcome a = unpack(first_run.report);
        Outcome b = unpack(second_run.report);
        EXPECT_EQ(a.loaded, file_of(OLD_ROWS));
        EXPECT_EQ(b.loaded, file_of(OLD_ROWS)) << "both read the list before either saved";
        EXPECT_EQ(a.save_out, SAVED);
        EXPECT_EQ(b.save_out, SAVED);
        EXPECT_EQ(dir.read_file(LIST), file_of(c.after));
        EXPECT_EQ(b.kept, file_of(c.after)) << "the later game shows both scores too";
        EXPECT_EQ(leftovers(dir.path()), Listing{});
    }
}

TEST_F(TopListSaveTest, GamesSavingAllAtOnceLoseNoScore) {
    constexpr int GAMES = 8; // with the two old entries, ten lines: all are read back
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        dir.write_file(LIST, file_of(OLD_ROWS));
        Gate loaded, go;
        std::vector<Row> expected = OLD_ROWS;
        std::vector<Child> games;
        for (int g = 0; g < GAMES; ++g) {
            Row row = {1000 + g * 10, g % 3, "game" + std::to_string(g)};
            expected = with_inserted(expected, row);
            games.push_back(start_game(row, &loaded, &go));
        }
        for (int g = 0; g < GAMES; ++g)
            ASSERT_TRUE(loaded.pass());
        go.open_for(GAMES);
        for (Child &game : games) {
            ChildRun run = wait_child(game);
            ASSERT_TRUE(exited_cleanly(run)) << run.status;
            EXPECT_EQ(unpack(run.report).save_out, SAVED);
        }
        EXPECT_EQ(dir.read_file(LIST), file_of(expected));
        EXPECT_EQ(leftovers(dir.path()), Listing{});
    }
}

} // namespace
