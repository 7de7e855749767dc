// The top list in memory and in "top_lista.txt": reading, insertion order, and a save that
// never loses the old file. The file as it stands on disk is in test_highscores_files.cpp.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "play/scoremanager.hpp"
#include "screens/death_screen.hpp"
#include "support/childprocess.hpp"
#include "support/toplist.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using namespace std::string_literals;

// Shared ground for the top list tests: a working directory, one list and the count of tracked
// blocks from before the test. Relative names such as "top_lista.txt" resolve inside that
// directory, so the direct file calls and the helper's reads and writes meet in the same file.
class HighScoresTest : public testing::Test {
  protected:
    void SetUp() override { live_at_start = tracked_live_blocks(); }
    // Tests that already emptied the list in their own loop come through here again, so the
    // clean-up has to leave a list that can be cleaned a second time. The comparison then catches
    // an entry or line buffer that a test or the code under it left behind.
    void TearDown() override {
        cleanup_scores(&list, nullptr);
        EXPECT_EQ(tracked_live_blocks(), live_at_start);
    }
    // As a member it exists before SetUp and goes away after TearDown, so the directory is there
    // for the whole test body and the clean-up.
    ScopedWorkDir dir;
    HighScores list{};
    int32_t live_at_start = 0;
};

// Printed once for a load that passed over a bad line, however many there were. The good lines
// around it still make entries.
const char *const MALFORMED = "Nem sikerült a top listát beolvasi!\n";

TEST_F(HighScoresTest, LoadTakesWhatTheFileHolds) {
    std::vector<Row> twelve;
    // The scores run 0, 919, 838, 757 and on, so file order differs from score order and a load
    // that sorted would show. The eleventh row gets 190 - 5000 = -4810: had it been read, the
    // lowest score would be -4810 and not 0.
    for (int i = 0; i < 12; ++i)
        twelve.push_back(
            {(i * 7919) % 1000 + (i == 10 ? -5000 : 0), i % 3, "p" + std::to_string(i)});
    std::vector<Row> first_ten(twelve.begin(), twelve.begin() + 10);

    struct Case {
        const char *what;
        std::optional<std::string> file; // absent: no file at all
        std::vector<Row> rows;
        std::string output;
        // Which plain allocation fails, counted from 1; 0 lets them succeed. A tracked block takes
        // two, so entries one and two use the first four and 5 hits the third entry.
        int failing_plain_alloc = 0;
    };
    // The length cases sit on the limit: "1,0," and twelve letters are 16 characters, so 37 blanks
    // make 53 and 38 make 54. In the split-character cases the name is 13 bytes long with its last
    // character crossing the twelfth, so the cut falls back to 11, 10 or 9 bytes. Texts with a NUL
    // inside carry the s suffix, because a plain literal would end at the first NUL when turned
    // into a string.
    const std::vector<Case> cases = {
        {"missing file", std::nullopt, {}, "Hiba, a megadott fájlnév nem lett megtalálva.\n"},
        {"empty file", "", {}, ""},
        {"twelve lines: the first ten in file order", file_of(twelve), first_ten, ""},
        {"ten lines and then garbage that is never read", file_of(first_ten) + ",,\n", first_ten,
         ""},
        {"fourth line without a name: passed over",
         "500,0,anna\n300,1,bela\n900,2,cili\n100,0,\n50,0,dani\n",
         {{500, 0, "anna"}, {300, 1, "bela"}, {900, 2, "cili"}, {50, 0, "dani"}},
         MALFORMED},
        {"a blank line is passed over", "10,0,a\n\n20,0,b\n", {{10, 0, "a"}, {20, 0, "b"}},
         MALFORMED},
        {"several malformed lines are said once", "x\n1,0,a\n\n2,0,b\n,,\n\r\n",
         {{1, 0, "a"}, {2, 0, "b"}}, MALFORMED},
        {"malformed lines do not count toward the ten",
         "bad\n" + file_of(std::vector<Row>(first_ten.begin(), first_ten.begin() + 5)) + "\n" +
             file_of(std::vector<Row>(first_ten.begin() + 5, first_ten.end())) + "1,0,eleventh\n",
         first_ten, MALFORMED},
        {"a long name is cut to twelve",
         "100,0,abcdefghijklmnopqrst\n200,1,x\n",
         {{100, 0, "abcdefghijkl"}, {200, 1, "x"}},
         ""},
        {"CR LF line ends",
         "100,0,alpha\r\n200,1,beta\r\n",
         {{100, 0, "alpha"}, {200, 1, "beta"}},
         ""},
        {"no line end at the end", "7,1,last", {{7, 1, "last"}}, ""},
        {"as %d reads: blanks before numbers and name, signs",
         "  12, 1,\t name\n+5,-1,b\n-0,+2,c\n",
         {{12, 1, "name"}, {5, -1, "b"}, {0, 2, "c"}},
         ""},
        {"the comma must follow the digits", "12 ,1,a\n", {}, MALFORMED},
        {"hexadecimal is not a number here", "0x10,0,a\n", {}, MALFORMED},
        {"a sign without digits", "-,0,a\n", {}, MALFORMED},
        {"any difficulty is kept", "1,7,a\n2,-3,b\n", {{1, 7, "a"}, {2, -3, "b"}}, ""},
        {"32-bit limits are numbers",
         "2147483647,-2147483648,max\n-2147483648,0,min\n",
         {{2147483647, -2147483648, "max"}, {-2147483648, 0, "min"}},
         ""},
        {"score one above the limit", "5,0,ok\n2147483648,0,a\n9,0,b\n",
         {{5, 0, "ok"}, {9, 0, "b"}}, MALFORMED},
        {"score one below the limit", "-2147483649,0,a\n", {}, MALFORMED},
        {"twenty digits", "99999999999999999999,0,a\n", {}, MALFORMED},
        {"difficulty out of range", "1,2147483648,a\n", {}, MALFORMED},
        {"leading zeros are no overflow", "00000000000000000042,0,z\n", {{42, 0, "z"}}, ""},
        {"binary garbage", "\0\xff\x01,\x7f\x80,\n\0"s, {}, MALFORMED},
        {"a NUL ends the line early", "1,0,ab\0cd\n2,0,e\n"s, {{1, 0, "ab"}, {2, 0, "e"}}, ""},
        // A line is read in 53 characters: a longer one holds no entry, however it begins.
        {"a line over 53 characters is passed over whole",
         "1,0,abc" + std::string(60, 'x') + "\n2,0,b\n",
         {{2, 0, "b"}},
         MALFORMED},
        {"53 characters and a CR LF line end are an entry",
         "1,0,abcdefghijkl" + std::string(37, ' ') + "\r\n",
         {{1, 0, "abcdefghijkl"}},
         ""},
        {"54 characters are not",
         "1,0,abcdefghijkl" + std::string(38, ' ') + "\n",
         {},
         MALFORMED},
        {"a name is cut before a character that its twelfth byte would split",
         "1,0,abcdefghijk\xc3\xa9\n2,0,abcdefghij\xe2\x82\xac\n3,0,abcdefghi\xf0\x9f\x9a\x80\n",
         {{1, 0, "abcdefghijk"}, {2, 0, "abcdefghij"}, {3, 0, "abcdefghi"}},
         ""},
        {"a character that ends at the twelfth byte is kept",
         "1,0,abcdefghij\xc3\xa9x\n2,0,abcdefgh\xf0\x9f\x9a\x80\n",
         {{1, 0, "abcdefghij\xc3\xa9"}, {2, 0, "abcdefgh\xf0\x9f\x9a\x80"}},
         ""},
        {"bytes that are no UTF-8 are cut at twelve",
         "1,0,abcdefghijk\xff\xa9\n2,0,abcdefghijk\x80\x80\n3,0,abcdefghijk\xc3\n",
         {{1, 0, "abcdefghijk\xff"}, {2, 0, "abcdefghijk\x80"}, {3, 0, "abcdefghijk\xc3"}},
         ""},
        {"memory for the first entry runs out",
         "1,0,a\n2,0,b\n",
         {},
         "Hiba a top listának való memória foglalás közben!\n",
         1},
        {"memory for the third entry runs out",
         "1,0,a\n2,0,b\n3,0,c\n4,0,d\n",
         {{1, 0, "a"}, {2, 0, "b"}},
         "Hiba a top listának való memória foglalás közben!\n",
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the previous case would otherwise still be there for a case that wants none.
        std::remove("top_lista.txt");
        if (c.file)
            dir.write_file("top_lista.txt", *c.file);
        const std::vector<Row> &expected = c.rows;
        // The list starts with a pointer that must not be followed and a lowest score that no case
        // expects. A load that read the old head would crash, and one that returned early without
        // setting both fields would fail the checks below, the missing file included.
        list.head = reinterpret_cast<ScoreEntry *>(0x1);
        list.lowest = -77;
        CaptureStdout();
        // Armed directly before the load and switched off directly after it, so that the failure
        // cannot land in an allocation made by the test's own code.
        debugmalloc_fail_plain_alloc(c.failing_plain_alloc);
        load_highscores(&list);
        debugmalloc_fail_plain_alloc(0);
        EXPECT_EQ(GetCapturedStdout(), c.output);
        EXPECT_EQ(rows_of(list), expected);
        EXPECT_EQ(list.lowest, lowest_of(expected));
        // One tracked block for an entry kept and nothing more: after a load cut short by lack of
        // memory, the entries read so far stay and the failed one leaves no block.
        EXPECT_EQ(tracked_live_blocks(), live_at_start + static_cast<int>(expected.size()));
        // The next case overwrites the head pointer, so entries still held here would be lost and
        // the final count would be off.
        cleanup_scores(&list, nullptr);
    }
}

// Names reach the list in two ways, read from the file and passed in by save_score, and both have
// to fill the field to its end. The names cover a short one, one that is cut, and one given
// directly.
TEST_F(HighScoresTest, StoredNamesAreZeroFilledAfterTheirEnd) {
    // The checker fills new blocks with 'K': a byte that the copy left alone would show.
    dir.write_file("top_lista.txt", "1,0,ab\n2,0,abcdefghijklmnop\n");
    CaptureStdout();
    load_highscores(&list);
    ScoreManager scores{};
    scores.score = 5;
    Game game{};
    save_score(&list, "xyz", &scores, &game);
    GetCapturedStdout();
    // Builds the expected bytes of a whole name field, the text followed by zeros up to
    // NAME_MAX_LENGTH + 1.
    auto field = [](const char *name) {
        std::string bytes(name);
        bytes.resize(NAME_MAX_LENGTH + 1, '\0');
        return bytes;
    };
    std::vector<std::string> fields;
    for (ScoreEntry *e = list.head; e != nullptr; e = e->next)
        fields.emplace_back(e->name, sizeof e->name);
    // Saved best first.
    EXPECT_EQ(fields, (std::vector<std::string>{field("xyz"), field("abcdefghijkl"), field("ab")}));
}

// The list is kept from best to worst, and a new entry goes behind those with the same score: 3000
// put into 5000, 3000 comes last. An insertion also saves, so the list, its lowest score and the
// file are compared after each one.
TEST_F(HighScoresTest, InsertKeepsScoreOrderOlderFirstAndRewritesTheFile) {
    const std::vector<Row> two = {{5000, 0, "a"}, {3000, 1, "b"}};
    struct Case {
        const char *what;
        std::vector<Row> before;
        Row inserted;
        std::vector<Row> after;
    };
    const std::vector<Case> cases = {
        {"into an empty list", {}, {100, 2, "n"}, {{100, 2, "n"}}},
        {"equal score after the older",
         two,
         {3000, 2, "n"},
         {{5000, 0, "a"}, {3000, 1, "b"}, {3000, 2, "n"}}},
        {"equal to the head goes behind it",
         two,
         {5000, 2, "n"},
         {{5000, 0, "a"}, {5000, 2, "n"}, {3000, 1, "b"}}},
        {"highest goes first",
         two,
         {6000, 2, "n"},
         {{6000, 2, "n"}, {5000, 0, "a"}, {3000, 1, "b"}}},
        {"between", two, {4000, 2, "n"}, {{5000, 0, "a"}, {4000, 2, "n"}, {3000, 1, "b"}}},
        {"lowest goes last", two, {1000, 2, "n"}, {{5000, 0, "a"}, {3000, 1, "b"}, {1000, 2, "n"}}},
        {"behind a run of equals",
         {{5, 0, "a"}, {5, 0, "b"}, {5, 0, "c"}, {1, 0, "d"}},
         {5, 1, "n"},
         {{5, 0, "a"}, {5, 0, "b"}, {5, 0, "c"}, {5, 1, "n"}, {1, 0, "d"}}},
        {"negative scores", {{-10, 0, "a"}}, {-20, 0, "n"}, {{-10, 0, "a"}, {-20, 0, "n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("top_lista.txt", file_of(c.before));
        fill(&list, c.before);
        CaptureStdout();
        // The new entry belongs to the list from here on and is freed with it by the clean-up at
        // the end of the case.
        insert_to_highscores(&list, new_entry(c.inserted));
        EXPECT_EQ(GetCapturedStdout(), "Top lista elmentve\n");
        EXPECT_EQ(rows_of(list), c.after);
        EXPECT_EQ(list.lowest, lowest_of(c.after));
        EXPECT_EQ(dir.read_file("top_lista.txt"), file_of(c.after));
        // The save works through a temporary file, which must not stay in the folder once the list
        // is written.
        EXPECT_TRUE(leftovers(dir.path()).empty());
        cleanup_scores(&list, nullptr);
    }
}

// An empty list reports 0, but that is no real score: inserting 700 gives 700 and not the smaller
// of 0 and 700. After that a higher score leaves the value alone, an equal one keeps it, and -1
// takes it below zero.
TEST_F(HighScoresTest, LowestFollowsEveryInsertion) {
    list.head = nullptr;
    calculate_lowest_highscore(&list);
    EXPECT_EQ(list.lowest, 0);
    struct Step {
        int32_t score;
        int32_t lowest;
    };
    for (Step step : std::vector<Step>{{700, 700}, {900, 700}, {200, 200}, {200, 200}, {-1, -1}}) {
        CaptureStdout();
        insert_to_highscores(&list, new_entry({step.score, 0, "x"}));
        GetCapturedStdout();
        EXPECT_EQ(list.lowest, step.lowest) << "after inserting " << step.score;
    }
}

// The limit of ten is applied when reading, not when inserting or saving. The eleventh entry stays
// in memory and in the file until the next load drops it.
TEST_F(HighScoresTest, ElevenAreWrittenAndTenReadBack) {
    std::vector<Row> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({10000 - i * 100, i % 3, "name" + std::to_string(i)});
    fill(&list, ten);
    CaptureStdout();
    insert_to_highscores(&list, new_entry({50, 1, "eleventh"}));
    GetCapturedStdout();
    std::vector<Row> eleven = ten;
    eleven.push_back({50, 1, "eleventh"});
    EXPECT_EQ(rows_of(list), eleven);
    EXPECT_EQ(dir.read_file("top_lista.txt"), file_of(eleven));

    cleanup_scores(&list, nullptr);
    CaptureStdout();
    load_highscores(&list);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(rows_of(list), ten);
    // The tenth score is 10000 - 9 * 100 = 9100; the 50 behind it no longer counts.
    EXPECT_EQ(list.lowest, 9100);
}

// The rows hold both 32-bit limits and a name of the full twelve characters, so a value that was
// cut or overflowed on the way out or back would differ. They are already in score order, since
// loading keeps the order of the file.
TEST_F(HighScoresTest, SaveAndLoadRoundTrip) {
    const std::vector<Row> rows = {{2147483647, 2, "abcdefghijkl"},
                                   {12300, 1, "pilot1"},
                                   {0, 0, "z"},
                                   {-2147483648, -2147483648, "neg"}};
    fill(&list, rows);
    CaptureStdout();
    save_highscores(&list);
    EXPECT_EQ(GetCapturedStdout(), "Top lista elmentve\n");
    EXPECT_EQ(dir.read_file("top_lista.txt"), "2147483647,2,abcdefghijkl\n12300,1,pilot1\n0,0,z\n"
                                              "-2147483648,-2147483648,neg\n");
    cleanup_scores(&list, nullptr);
    CaptureStdout();
    load_highscores(&list);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(rows_of(list), rows);
    EXPECT_EQ(list.lowest, -2147483648);
}

TEST_F(HighScoresTest, SavedFileKeepsTheOldPermissions) {
    dir.write_file("top_lista.txt", "1,0,old\n");
    // Under the common umask of 022 a newly made file would get 0644, so 0640 shows that the mode
    // was carried over from the old file.
    ASSERT_EQ(chmod("top_lista.txt", 0640), 0);
    fill(&list, {{5, 0, "new"}, {1, 0, "old"}});
    CaptureStdout();
    save_highscores(&list);
    GetCapturedStdout();
    struct stat info;
    ASSERT_EQ(stat("top_lista.txt", &info), 0);
    // The mask leaves only the permission bits, as st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.read_file("top_lista.txt"), "5,0,new\n1,0,old\n");
}

// One save in a child process, under restrictions that hold only there. The list in memory
// is kept whatever became of the file: the child's report says whether it was.
ChildRun save_in_child(HighScores *list, const std::function<bool()> &prepare) {
    // The child's changes to the list do not reach the test's memory, so the comparison is made in
    // the child and comes back as text.
    return run_in_child([&] {
        // If the restriction could not be set up, the report differs from the expected "kept", and
        // the case fails instead of passing on a save that was never hindered.
        if (!prepare())
            return std::string("not prepared");
        std::vector<Row> before = rows_of(*list);
        save_highscores(list);
        return std::string(rows_of(*list) == before ? "kept" : "changed");
    });
}

// Whether the save fails before it can write or in the middle of writing, the old file must keep
// its content, the list its rows and the folder no temporary file. The list holds one row more
// than the file, so a save that got through would be noticed.
TEST_F(HighScoresTest, FailedSaveLeavesTheOldFileAndReports) {
    const std::string old_file = "900,0,old\n800,1,older\n";
    struct Case {
        const char *what;
        std::function<void()> arrange;  // in the test, before the child runs
        std::function<bool()> in_child; // restrictions that hold only for the save
        std::function<void()> tidy;
        std::string said; // the failed save's message
    };
    // In the first case the child also checks that the folder really refuses writes after the
    // change of user. In the second, a file may grow to 8 bytes while the first line,
    // "5000,2,newcomer" and its line end, needs 16. SIGXFSZ is ignored there because it would kill
    // the child; ignored, it lets the write fail with EFBIG.
    const std::vector<Case> cases = {
        {"neither the folder nor the file takes writes",
         [&] {
             chmod("top_lista.txt", 0444);
             chmod(dir.path().c_str(), 0555);
         },
         [] {
             // Root may write anywhere: the save runs as nobody.
             return drop_root_privileges() && access(".", W_OK) != 0;
         },
         [&] {
             chmod(dir.path().c_str(), 0700);
             chmod("top_lista.txt", 0644);
         },
         "Nem sikerült a file megnyitása: top_lista.txt"},
        {"writes fail: file size limit", [] {},
         [] {
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = {8, 8};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         [] {},
         std::string("Nem sikerült a top lista mentése: top_lista.txt (") + strerror(EFBIG) +
             ")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("top_lista.txt", old_file);
        fill(&list, {{5000, 2, "newcomer"}, {900, 0, "old"}, {800, 1, "older"}});
        c.arrange();
        ChildRun child = save_in_child(&list, c.in_child);
        // Permissions are restored before the first assertion: a fatal one leaves the test at
        // once, and the folder would stay read-only.
        c.tidy();
        ASSERT_TRUE(exited_cleanly(child)) << child.status;
        EXPECT_EQ(child.report, "kept");
        // The message of a successful save goes to standard output, so nothing may appear there;
        // the failure is reported on the error stream.
        EXPECT_EQ(child.out, "");
        EXPECT_NE(child.err.find(c.said), std::string::npos) << child.err;
        EXPECT_EQ(dir.read_file("top_lista.txt"), old_file);
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
        cleanup_scores(&list, nullptr);
    }
}

// Here the failure comes at the last step, when the finished temporary file should take the final
// name. The directory stays, the temporary file is removed, and the log carries the same message
// as a file that cannot be opened.
TEST_F(HighScoresTest, FailedRenameRemovesTheTemporaryFile) {
    // A directory in the file's place cannot be replaced by a file.
    std::filesystem::create_directory("top_lista.txt");
    fill(&list, {{1, 0, "a"}});
    LogCapture log;
    CaptureStdout();
    save_highscores(&list);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(log.text, "Nem sikerült a file megnyitása: top_lista.txt");
    EXPECT_TRUE(std::filesystem::is_directory("top_lista.txt"));
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(rows_of(list), (std::vector<Row>{{1, 0, "a"}}));
}

// Lack of memory for a line's text costs a message but not the line: the file still holds the
// three rows in order, and the save counts as successful.
TEST_F(HighScoresTest, LineWithoutMemoryIsStillWritten) {
    const std::vector<Row> rows = {{300, 0, "first"}, {200, 1, "second"}, {100, 2, "third"}};
    const std::string lost_line =
        "Hiba a szövegnek való memóriafoglalás közben.\nSor mentése sikertelen!\n";
    // Every tracked block takes two plain allocations, so entry k's line is the (2k-1)-th.
    for (int failing_entry : {1, 2, 3}) {
        SCOPED_TRACE(failing_entry);
        fill(&list, rows);
        CaptureStdout();
        // Only one allocation fails, so the message comes once and the other lines take the usual
        // way. For the second entry it is the third allocation, as the first line's block used
        // two.
        debugmalloc_fail_plain_alloc(2 * failing_entry - 1);
        save_highscores(&list);
        debugmalloc_fail_plain_alloc(0);
        EXPECT_EQ(GetCapturedStdout(), lost_line + "Top lista elmentve\n");
        EXPECT_EQ(dir.read_file("top_lista.txt"), file_of(rows));
        // Just the three entries remain, so the text buffers made for the lines were freed again.
        EXPECT_EQ(tracked_live_blocks(), live_at_start + 3);
        cleanup_scores(&list, nullptr);
    }
}

// The text comes without a line end, in a block that the caller must free.
TEST(CreateStringLine, FormatsOrReportsLackOfMemory) {
    int32_t start = tracked_live_blocks();
    char *line = create_string_line(-2147483648, 2, "abcdefghijkl");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "-2147483648,2,abcdefghijkl");
    AllocationRecord *record = debugmalloc_find(line);
    ASSERT_NE(record, nullptr);
    // The size is fixed and does not follow the text: this line needs 26 characters and a
    // terminating zero. Even two numbers of 11 characters, two commas and a name of twelve make
    // 36, which fits.
    EXPECT_EQ(record->user_size, 54u);
    EXPECT_STREQ(record->size_text, "54 * sizeof(char)");
    free(line);

    CaptureStdout();
    debugmalloc_fail_plain_alloc(1);
    // Without memory the result is null and the function itself prints the message, so a caller
    // has to check before using the line.
    EXPECT_EQ(create_string_line(1, 0, "a"), nullptr);
    debugmalloc_fail_plain_alloc(0);
    EXPECT_EQ(GetCapturedStdout(), "Hiba a szövegnek való memóriafoglalás közben.\n");
    EXPECT_EQ(tracked_live_blocks(), start);
}

} // namespace
