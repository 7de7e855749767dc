// Whole small programs made of two source files each: what the checker writes by the time the
// process has ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "checker/child_process.hpp"
#include "checker/units.hpp"

namespace {

// Opens and closes the report of a run without leaks.
const char *const BORDER = "****************************************************\n";

// The sizes are program arguments and therefore text; the sum goes back to text for the expected
// report. For 10, 20 and 30 it gives 60.
std::string sum_text(const std::vector<std::string> &sizes) {
    size_t sum = 0;
    for (const std::string &size : sizes)
        sum += std::stoul(size);
    return std::to_string(sum);
}

TEST(CheckerPrograms, BalancedRunEndsWithTheTotals) {
    // Each argument stands for one block of that size. The last run expects 4 blocks and 1048644
    // bytes, so a large block is counted along with very small ones.
    const std::vector<std::vector<std::string>> runs = {
        {"10", "20", "30"},
        {"7"},
        {"1", "1048576", "64", "3"},
    };
    for (const std::vector<std::string> &sizes : runs) {
        ChildOutcome outcome = run_program(CHECKER_PROG_BALANCED, sizes);
        EXPECT_TRUE(outcome.exited_cleanly()) << outcome.exit_code << " " << outcome.signal;
        // The report belongs on standard error; standard output must stay empty.
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, std::string(BORDER) +
                                   "* Debugmalloc: nincs memoriaszivargas a programban.\n"
                                   "* Osszes foglalas: " +
                                   std::to_string(sizes.size()) + " blokk, " + sum_text(sizes) +
                                   " bajt.\n" + BORDER);
    }
}

TEST(CheckerPrograms, ARegistryAddressLeftBeforeAnExecIsNotFollowed) {
    // The program's own process id carries an address from before the exec; the program then
    // allocates in both its source files and releases each block in the other.
    char before_exec[32];
    // A real registry address, but only in this process: exec replaces the memory image, so the
    // started program must not use what it finds there.
    snprintf(before_exec, sizeof before_exec, "%p", static_cast<void *>(other_unit_registry()));
    struct Case {
        const char *what;
        std::string address;
        // Asks for a run without address randomisation, which the case with the program's own
        // first bytes needs to meet its fixed address.
        bool fixed_layout;
    };
    const std::vector<Case> cases = {
        {"the registry of the image before the exec", before_exec, false},
        {"an address in the first page, never mapped", "0x10", false},
        {"a null address", "0", false},
        // Without randomisation the program itself starts here: readable, but no registry.
        {"the program's own first bytes", "0x555555554000", true},
    };
    const std::vector<std::string> sizes = {"10", "20", "30"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildOutcome outcome =
            run_program_as_heir(CHECKER_PROG_BALANCED, sizes, c.address, c.fixed_layout);
        // Exit code 126 in this case means that the run without randomisation could not be had. It
        // fails with its own message, so it is not taken for a fault of the checker.
        ASSERT_FALSE(c.fixed_layout && outcome.exit_code == 126)
            << "no run without address randomisation here";
        EXPECT_TRUE(outcome.exited_cleanly()) << outcome.exit_code << " " << outcome.signal;
        EXPECT_EQ(outcome.out, "");
        // Only the program's own three blocks may be counted, 10 + 20 + 30 bytes. A registry taken
        // over from elsewhere would change the totals or crash the run.
        EXPECT_EQ(outcome.err, std::string(BORDER) +
                                   "* Debugmalloc: nincs memoriaszivargas a programban.\n"
                                   "* Osszes foglalas: 3 blokk, 60 bajt.\n" +
                                   BORDER);
    }
}

TEST(CheckerPrograms, LeakyRunEndsWithTheLeakReport) {
    // The leak is the point here; the sanitizer's own leak check must not judge it.
    const char *asan = getenv("ASAN_OPTIONS");
    // Options already set are kept and the new one goes last, after a colon, so that it overrides
    // an earlier detect_leaks.
    const std::string asan_options = std::string("ASAN_OPTIONS=") +
                                     (asan != nullptr ? std::string(asan) + ":" : "") +
                                     "detect_leaks=0";
    ChildOutcome outcome = run_program(CHECKER_PROG_LEAKY, {}, {asan_options});
    ASSERT_TRUE(outcome.exited_cleanly()) << outcome.err;

    std::istringstream out(outcome.out);
    std::string there, here;
    unsigned there_line = 0, here_line = 0;
    // The program prints an address and a source line for each of its two blocks, the other file's
    // block first. The expected report can only be built from these.
    ASSERT_TRUE(out >> there >> there_line >> here >> here_line) << outcome.out;

    // This block keeps its closing zero: the 20th byte is dumped as 00 and shown as a dot.
    const std::string there_record =
        "  " + there + ", 20 bajt, kanari: ok\n  prog_parts.cpp:" + std::to_string(there_line) +
        ", malloc(size)\n" +
        "      0000  65 6c 76 65 73 7a 65 74 74 20 c3 a9 73 20 6d 61   elveszett ..s ma\n" +
        "      0010  72 61 64 00 " + std::string(12 * 3, ' ') + "  rad." + std::string(12, ' ') +
        "\n";
    // Five bytes leave 11 empty columns, filled with spaces in the hex part and in the text part.
    const std::string here_record =
        "  " + here + ", 5 bajt, kanari: ok\n  leaky_main.cpp:" + std::to_string(here_line) +
        ", malloc(5 * sizeof(char))\n" + "      0000  68 61 6a 6f 21 " + std::string(11 * 3, ' ') +
        "  hajo!" + std::string(11, ' ') + "\n";
    // The addresses belong to a process that has ended, so they are only parsed for their bucket
    // number and never followed.
    auto bucket = [](const std::string &text) {
        void *pointer = nullptr;
        sscanf(text.c_str(), "%p", &pointer);
        return (reinterpret_cast<uintptr_t>(pointer) >> 4) & 0xFF;
    };
    // By bucket; in a shared bucket the newer block, made here, comes first.
    const bool there_first = bucket(there) < bucket(here);
    // The whole of standard error is compared, so a third record or a stray message would fail the
    // test as well.
    EXPECT_EQ(outcome.err, "\n********************************************************\n"
                           "* MEMORIASZIVARGAS VAN A PROGRAMBAN!!!\n"
                           "********************************************************\n\n"
                           "** DEBUGMALLOC DUMP ************************************\n"
                           "** 1/2. rekord:\n" +
                               (there_first ? there_record : here_record) + "** 2/2. rekord:\n" +
                               (there_first ? here_record : there_record) +
                               "** DEBUGMALLOC DUMP VEGE *******************************\n");
}

// The faulty release aborts the program, so no exit report may follow the message.
TEST(CheckerPrograms, ForeignReleaseAbortsWithoutAReport) {
    ChildOutcome outcome = run_program(CHECKER_PROG_FOREIGN, {});
    EXPECT_TRUE(outcome.aborted()) << outcome.exit_code << " " << outcome.signal;
    // The program prints the line of its faulty call first. Without a newline in the output, find
    // gives npos and the whole text is taken.
    const std::string line = outcome.out.substr(0, outcome.out.find('\n'));
    EXPECT_EQ(outcome.err, "debugmalloc: free @ foreign_main.cpp:" + line +
                               ": olyan teruletet probalsz felszabaditani, ami nincs "
                               "lefoglalva!\n");
}

} // namespace
