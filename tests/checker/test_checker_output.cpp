// The checker's output, byte for byte: dump lines, the exit report with and without leaks, the
// dump's order and numbering, and the log file with its fall-back to standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "checker/child_process.hpp"
#include "checker/units.hpp"
#include "checker/checker_test.hpp"

namespace {

// The reports name the file of each allocation; for the blocks made here that is this name.
const char *const FILE_NAME = "test_checker_output.cpp";

const char *const NO_LEAK_BORDER = "****************************************************\n";
const char *const LEAK_BANNER = "\n********************************************************\n"
                                "* MEMORIASZIVARGAS VAN A PROGRAMBAN!!!\n"
                                "********************************************************\n\n";
const char *const DUMP_OPENING = "** DEBUGMALLOC DUMP ************************************\n";
const char *const DUMP_CLOSING = "** DEBUGMALLOC DUMP VEGE *******************************\n";

// Both figures are totals of everything ever allocated, not of what is live at the end.
std::string no_leak_report(int32_t blocks, size_t bytes) {
    return std::string(NO_LEAK_BORDER) + "* Debugmalloc: nincs memoriaszivargas a programban.\n" +
           "* Osszes foglalas: " + std::to_string(blocks) + " blokk, " + std::to_string(bytes) +
           " bajt.\n" + NO_LEAK_BORDER;
}

// A file that cannot be opened gives an empty string, so a missing log and an empty one look the
// same to the caller.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The checker's choice of bucket, repeated here to predict the dump order. The low four bits are
// dropped and the next eight kept: an address ending in 0x16a0 gives 0x16a, then bucket 0x6a.
// Addresses 0x1000 apart share a bucket.
size_t bucket_of(const void *pointer) {
    return (reinterpret_cast<uintptr_t>(pointer) >> 4) & 0xFF;
}

// Gives each test a directory of its own and a registry without live blocks. A test must release
// what it allocates in the parent, or the next one fails in SetUp.
class CheckerOutput : public testing::Test {
  protected:
    void SetUp() override {
        debugmalloc_fail_plain_alloc(0);
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/checker-output-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        log_ = dir_ + "/debugmalloc.log";
        // A copy first used in a forked child would not find the parent's registry (the
        // variable's name carries the parent's process id), so both copies start here.
        debugmalloc_singleton();
        other_unit_registry();
        // The reports read the whole registry: nothing else may be live.
        ASSERT_EQ(counters_now().live_blocks, 0);
    }
    // Logging is switched off before the file goes, and the file goes before the directory,
    // because rmdir removes only an empty one.
    void TearDown() override {
        debugmalloc_log_file(nullptr);
        unlink(log_.c_str());
        rmdir(dir_.c_str());
    }

    // What one checker call writes, caught through the log file.
    template <typename F> std::string logged(F call) {
        // The checker appends to its log, so text from an earlier call has to be removed first.
        unlink(log_.c_str());
        debugmalloc_log_file(log_.c_str());
        call();
        debugmalloc_log_file(nullptr);
        return read_file(log_);
    }

    std::string dir_, log_;
};

TEST_F(CheckerOutput, DumpLinesShowOffsetsHexAndText) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string lines;
    };
    // The last case sits on the edges of the printable range: 0x20 and 0x7e are shown as they are,
    // 0x1f and 0x7f become dots. Its 20 bytes also leave a second line with 12 empty columns.
    const Case cases[] = {
        {"nothing", "", ""},
        {"one byte that is not ASCII", "\xc3",
         "      0000  c3 " + std::string(15 * 3, ' ') + "  ." + std::string(15, ' ') + "\n"},
        {"one full line", "0123456789abcdef",
         "      0000  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66   0123456789abcdef\n"},
        {"printable edges and the rest", std::string("Hello, Skarnel!\xc3 ~\x1f\x7f", 20),
         "      0000  48 65 6c 6c 6f 2c 20 53 6b 61 72 6e 65 6c 21 c3   Hello, Skarnel!.\n"
         "      0010  20 7e 1f 7f " +
             std::string(12 * 3, ' ') + "   ~.." + std::string(12, ' ') + "\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logged([&] { debugmalloc_dump_memory(c.bytes.data(), c.bytes.size()); }), c.lines)
            << c.name;

    // A longer dump: 17 lines, the last one at offset 0x100.
    const std::string long_bytes = std::string(16 * 16, 'z') + "\xff";
    // 257 bytes make 16 full lines and one line with a single byte, at offset 256, which is 0x100.
    const std::string got =
        logged([&] { debugmalloc_dump_memory(long_bytes.data(), long_bytes.size()); });
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 17);
    const std::string last_line =
        "      0100  ff " + std::string(15 * 3, ' ') + "  ." + std::string(15, ' ') + "\n";
    ASSERT_GE(got.size(), last_line.size());
    EXPECT_EQ(got.substr(got.size() - last_line.size()), last_line);
}

TEST_F(CheckerOutput, LeakReportDumpsEveryLiveBlock) {
    unsigned line20 = 0, line100 = 0;
    // The report quotes the argument as it is written here, so 20 * sizeof(char) must keep this
    // spelling.
    char *block20 = static_cast<char *>(AT_LINE(line20, malloc(20 * sizeof(char))));
    // The text is exactly 20 bytes long, with two for the accented letter, so the closing zero is
    // not copied.
    memcpy(block20, "elveszett \xc3\xa9s marad!", 20);
    unsigned char *block100 = static_cast<unsigned char *>(AT_LINE(line100, malloc(100)));
    for (int i = 0; i < 100; ++i)
        block100[i] = static_cast<unsigned char>(i);
    // Puts a byte outside ASCII into the part that is dumped.
    block100[1] = 0xc3;

    const std::string record20 =
        "  " + pointer_text(block20) + ", 20 bajt, kanari: ok\n  " + FILE_NAME + ":" +
        std::to_string(line20) + ", malloc(20 * sizeof(char))\n" +
        "      0000  65 6c 76 65 73 7a 65 74 74 20 c3 a9 73 20 6d 61   elveszett ..s ma\n" +
        "      0010  72 61 64 21 " + std::string(12 * 3, ' ') + "  rad!" + std::string(12, ' ') +
        "\n";
    // Only the first 64 of the 100 bytes are expected, so the dump stops after four lines, at
    // offset 0x30.
    const std::string record100 =
        "  " + pointer_text(block100) + ", 100 bajt, kanari: ok\n  " + FILE_NAME + ":" +
        std::to_string(line100) + ", malloc(100)\n" +
        "      0000  00 c3 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f   ................\n"
        "      0010  10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f   ................\n"
        "      0020  20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f    !\"#$%&'()*+,-./\n"
        "      0030  30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f   0123456789:;<=>?\n";
    // Buckets in order; within one bucket the newer block comes first.
    const bool block20_first = bucket_of(block20) < bucket_of(block100);
    // In a shared bucket the comparison above is false, which puts the 100-byte block first; it is
    // the newer one.
    const std::string expected = std::string(LEAK_BANNER) + DUMP_OPENING + "** 1/2. rekord:\n" +
                                 (block20_first ? record20 : record100) + "** 2/2. rekord:\n" +
                                 (block20_first ? record100 : record20) + DUMP_CLOSING;

    // The child does nothing itself. It inherits the two live blocks and reports them when it
    // exits.
    ChildOutcome outcome = run_in_child([] {}, ChildEnd::NormalExit);
    free(block20);
    free(block100);
    EXPECT_TRUE(outcome.exited_cleanly());
    EXPECT_EQ(outcome.err, expected);
}

TEST_F(CheckerOutput, CleanExitShowsTheTotalsOfTheWholeRun) {
    // The totals run from the start of the process, so the work of earlier tests is in them and
    // only the difference can be foretold.
    const Counters before = counters_now();
    ChildOutcome outcome = run_in_child(
        [] {
            unsigned line = 0;
            void *here = malloc(10);
            void *there = other_unit_make(20, &line);
            void *resized = realloc(here, 30); // a block of its own
            other_unit_release(resized);
            free(there);
        },
        ChildEnd::NormalExit);
    EXPECT_TRUE(outcome.exited_cleanly());
    // Three blocks of 10, 20 and 30 bytes. The resize adds its full new size, not the 20 bytes of
    // growth.
    EXPECT_EQ(outcome.err, no_leak_report(before.blocks_ever + 3, before.bytes_ever + 60));
}

// Allocates until two blocks share a bucket and a second bucket is in use, releases the rest, and
// checks the order of the three that stay.
TEST_F(CheckerOutput, DumpGoesByBucketThenNewestFirst) {
    // Collect two blocks of one bucket and one of another.
    std::vector<void *> made;
    std::map<size_t, void *> by_bucket;
    void *first = nullptr, *second = nullptr, *other = nullptr;
    while (second == nullptr || by_bucket.size() < 2) {
        // Bounds the loop, should the allocator never give the addresses it waits for.
        ASSERT_LT(made.size(), 10000u);
        void *block = malloc(16);
        made.push_back(block);
        // emplace keeps the block already stored for a bucket. When the bucket is taken,
        // at->second is therefore the older block and block the newer one.
        auto [at, fresh] = by_bucket.emplace(bucket_of(block), block);
        if (!fresh && second == nullptr) {
            first = at->second;
            second = block;
        }
    }
    for (const auto &[bucket, block] : by_bucket)
        if (bucket != bucket_of(first))
            other = block;
    // Exactly three blocks may stay live, since the expected headings are numbered out of three.
    for (void *block : made)
        if (block != first && block != second && block != other)
            free(block);

    // The older block, first, comes after second in both orders; only the place of the other
    // bucket varies with the addresses.
    std::vector<void *> expected_order = bucket_of(other) < bucket_of(first)
                                             ? std::vector<void *>{other, second, first}
                                             : std::vector<void *>{second, first, other};
    std::string got = logged([] { debugmalloc_dump(); });
    std::string expected_heads = DUMP_OPENING;
    for (size_t i = 0; i < expected_order.size(); ++i)
        expected_heads += "** " + std::to_string(i + 1) + "/3. rekord:\n  " +
                          pointer_text(expected_order[i]) + ", 16 bajt, kanari: ok\n";
    expected_heads += DUMP_CLOSING;

    std::istringstream lines(got);
    std::string line, heads;
    // Keeps the headings and the pointer lines. The contents are left out because these blocks
    // were never filled.
    while (std::getline(lines, line))
        if (line.rfind("** ", 0) == 0 || line.find(" bajt, kanari: ") != std::string::npos)
            heads += line + "\n";
    EXPECT_EQ(heads, expected_heads);

    free(first);
    free(second);
    free(other);
}

TEST_F(CheckerOutput, LogFileIsAppendedMessageByMessage) {
    {
        // The inner scope closes the stream, so the earlier line is in the file before the child
        // opens it.
        std::ofstream earlier(log_, std::ios::binary);
        earlier << "korabbi sor\n";
    }
    struct Notes {
        unsigned failed_line, second_release_line;
    };
    SharedNotes<Notes> notes;
    ChildOutcome outcome = run_in_child(
        [&] {
            debugmalloc_log_file(log_.c_str());
            // The refused malloc gives the first message and the second release gives the last
            // one, which aborts.
            debugmalloc_fail_plain_alloc(1);
            AT_LINE(notes->failed_line, malloc(12));
            void *block = malloc(8);
            free(block);
            AT_LINE(notes->second_release_line, free(block));
        },
        ChildEnd::NormalExit);
    EXPECT_TRUE(outcome.aborted());
    EXPECT_EQ(outcome.err, "");
    // Each message was closed into the file before the abort.
    EXPECT_EQ(read_file(log_),
              "korabbi sor\n" + site_text("malloc", FILE_NAME, notes->failed_line) +
                  "nem sikerult 12 meretu memoriat foglalni!\n" +
                  site_text("free", FILE_NAME, notes->second_release_line) +
                  "olyan teruletet probalsz felszabaditani, ami nincs lefoglalva!\n");
}

TEST_F(CheckerOutput, UnopenableLogFileFallsBackToStandardErrorOnce) {
    // The directory in between does not exist, so opening the log for writing must fail.
    const std::string path = dir_ + "/nincs-ilyen-mappa/debugmalloc.log";
    struct Notes {
        unsigned lines[2];
        bool path_cleared;
    };
    SharedNotes<Notes> notes;
    const Counters before = counters_now();
    ChildOutcome outcome = run_in_child(
        [&] {
            debugmalloc_log_file(path.c_str());
            // The first message finds the log unopenable, complains and clears the path. The
            // second must go straight to standard error, without repeating the complaint.
            for (unsigned &line : notes->lines) {
                debugmalloc_fail_plain_alloc(1);
                AT_LINE(line, malloc(5));
                notes->path_cleared = debugmalloc_singleton()->log_path[0] == '\0';
            }
        },
        ChildEnd::NormalExit);
    EXPECT_TRUE(outcome.exited_cleanly());
    EXPECT_TRUE(notes->path_cleared);
    // The exit report follows on standard error too. Its totals are those from before the child,
    // as refused allocations do not count.
    EXPECT_EQ(outcome.err, "debugmalloc: nem tudom megnyitni a " + path + " fajlt irasra!\n" +
                               site_text("malloc", FILE_NAME, notes->lines[0]) +
                               "nem sikerult 5 meretu memoriat foglalni!\n" +
                               site_text("malloc", FILE_NAME, notes->lines[1]) +
                               "nem sikerult 5 meretu memoriat foglalni!\n" +
                               no_leak_report(before.blocks_ever, before.bytes_ever));
}

// The dump lines as printf makes them, the reference for the hand-made ones.
std::string printf_dump(const unsigned char *bytes, size_t length) {
    std::string text;
    for (size_t row = 0; row * 16 < length; ++row) {
        // Room for the longest piece used: six spaces, five offset digits, two spaces and the
        // closing zero take 14 bytes.
        char piece[16];
        snprintf(piece, sizeof piece, "      %04x  ", static_cast<unsigned>(row * 16));
        text += piece;
        for (size_t col = 0; col < 16; ++col) {
            const size_t at = row * 16 + col;
            if (at < length)
                snprintf(piece, sizeof piece, "%02x ", bytes[at]);
            // Columns past the end become three spaces, so the text part starts at the same place
            // on a short last line.
            text += at < length ? piece : "   ";
        }
        text += "  ";
        for (size_t col = 0; col < 16; ++col) {
            const size_t at = row * 16 + col;
            text += at >= length                             ? ' '
                    : bytes[at] >= 0x20 && bytes[at] <= 0x7E ? char(bytes[at])
                                                             : '.';
        }
        text += "\n";
    }
    return text;
}

TEST_F(CheckerOutput, DumpsOfEveryByteValueAndLength) {
    // 37 bytes past 0x10000 give two full lines and one of five bytes, all with five-digit
    // offsets.
    std::vector<unsigned char> bytes(0x10000 + 37);
    // 7 is odd, so each run of 256 bytes holds every byte value once; i / 256 shifts the pattern
    // from run to run.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
    // Past 0xffff the offset takes a fifth digit; the longer dumps fill the buffer many times.
    for (size_t length : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{256}, size_t{4099},
                          size_t{0x10000}, bytes.size()}) {
        EXPECT_TRUE(same_output(logged([&] { debugmalloc_dump_memory(bytes.data(), length); }),
                                printf_dump(bytes.data(), length)))
            << length << " bytes";
    }
}

// Live blocks of many sizes and contents, two with a damaged canary; given back unharmed.
class ReportedBlocks {
  public:
    // The fixed seed repeats the same sizes, 1 to 150 bytes, and the same contents. count must not
    // be zero, since two blocks are damaged below.
    explicit ReportedBlocks(size_t count) {
        std::mt19937 random(42);
        for (size_t i = 0; i < count; ++i) {
            const size_t size = 1 + random() % 150;
            unsigned char *block = static_cast<unsigned char *>(malloc(size));
            for (size_t b = 0; b < size; ++b)
                block[b] = static_cast<unsigned char>(random());
            blocks_.push_back(block);
            sizes_.push_back(size);
        }
        // With 300 blocks, number 100 loses the byte before it and number 200 the byte after it,
        // so both canaries are covered.
        blocks_[count / 3][-1] = '!';
        blocks_[2 * count / 3][sizes_[2 * count / 3]] = '!';
    }
    // Puts the two canary bytes back before releasing; otherwise the checker would report overruns
    // here.
    ~ReportedBlocks() {
        const size_t count = blocks_.size();
        blocks_[count / 3][-1] = 'K';
        blocks_[2 * count / 3][sizes_[2 * count / 3]] = 'K';
        for (unsigned char *block : blocks_)
            free(block);
    }
    const std::vector<unsigned char *> &blocks() const { return blocks_; }

  private:
    std::vector<unsigned char *> blocks_;
    std::vector<size_t> sizes_;
};

TEST_F(CheckerOutput, ExitReportIsTheSameInTheLogFileAsOnStandardError) {
    // The blocks live in the parent and both children inherit them, so the two reports list the
    // same addresses and contents.
    ReportedBlocks leaked(300);
    const ChildOutcome on_stderr = run_in_child([] {}, ChildEnd::NormalExit);
    const ChildOutcome to_file =
        run_in_child([&] { debugmalloc_log_file(log_.c_str()); }, ChildEnd::NormalExit);

    EXPECT_TRUE(on_stderr.exited_cleanly());
    EXPECT_TRUE(to_file.exited_cleanly());
    EXPECT_EQ(to_file.err, "");
    // Shows first that the report is complete; two reports cut off at the same place would also be
    // equal.
    ASSERT_EQ(occurrences(on_stderr.err, "** 300/300. rekord:\n"), 1) << "the whole report";
    EXPECT_EQ(occurrences(on_stderr.err, "kanari: **SERULT**\n"), 2);
    EXPECT_TRUE(same_output(read_file(log_), on_stderr.err));
}

TEST_F(CheckerOutput, ReportCutShortKeepsEveryRecordFinishedBefore) {
    ReportedBlocks leaked(200);
    const ChildOutcome whole = run_in_child([] {}, ChildEnd::NormalExit);
    ASSERT_TRUE(whole.exited_cleanly());

    // The block dumped halfway through; its record is made to crash the report.
    std::vector<size_t> record_starts;
    // Collects where each heading starts. The first match is the opening line itself; later ones
    // begin at the newline before the heading, hence the + 1. Block contents cannot look like a
    // heading, since a newline byte is dumped as a dot.
    for (size_t at = whole.err.find("** "); at != std::string::npos;
         at = whole.err.find("\n** ", at + 1))
        record_starts.push_back(whole.err[at] == '\n' ? at + 1 : at);
    ASSERT_GT(record_starts.size(), 100u);
    const size_t cut = record_starts[100]; // the opening line comes first, then the records
    // The pointer stands on the line after the heading, behind a newline and two spaces, which the
    // + 3 skips.
    const size_t pointer_at = whole.err.find("\n  ", cut) + 3;
    void *victim = nullptr;
    ASSERT_EQ(sscanf(whole.err.c_str() + pointer_at, "%p", &victim), 1);
    // The child is forked later, so the record has the same address there.
    AllocationRecord *record = debugmalloc_find(victim);
    ASSERT_NE(record, nullptr);

    const ChildOutcome cut_short = run_in_child(
        [&] {
            debugmalloc_log_file(log_.c_str());
            // Reading the block through an address in the first page crashes the report. The
            // change stays in the child, so the parent can still release the block.
            record->raw_block = reinterpret_cast<void *>(16);
        },
        ChildEnd::NormalExit);
    EXPECT_FALSE(cut_short.exited_cleanly());
    // The log must end exactly where record 100 begins: 99 whole records, and not even the heading
    // of the one that crashed.
    EXPECT_TRUE(same_output(read_file(log_), whole.err.substr(0, cut)));
}

} // namespace
