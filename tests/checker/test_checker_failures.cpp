// Every way the checker can fail, each in a forked child: the exact standard error, and either
// the abort (with no exit report after it) or what the call left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "checker/child_process.hpp"
#include "checker/units.hpp"
#include "checker/checker_test.hpp"

namespace {

// The expected messages name the bare file, so this has to follow a rename.
const char *const FILE_NAME = "test_checker_failures.cpp";

// Written by the child and read by the parent after the child has ended. The parent may compare or
// print pointer and result but not read through them, since those blocks existed only in the
// child; kept therefore holds a copy of the bytes.
struct Notes {
    unsigned line;       // the site the message names
    unsigned alloc_line; // where the block in question was allocated
    void *pointer;
    void *result;
    Counters before, after;
    int failures_before, failures_after;
    bool still_tracked;
    char kept[8];
    bool reached_end;
};

// n.line is known only once the act has run, so the expected text is put together afterwards.
std::string site(const char *call, const Notes &n) {
    return site_text(call, FILE_NAME, n.line);
}

// The name contains the id of the calling process, so it has to be built in the child that will
// look it up.
std::string registry_variable() {
    return "debugmallocsingleton" + std::to_string(getpid());
}

// Makes the 8-byte block whose address, contents and allocation line overrun_report later expects
// to see in the dump.
char *make_named_block(Notes &n) {
    char *block = static_cast<char *>(AT_LINE(n.alloc_line, malloc(8)));
    // Exactly eight characters without the terminator: a ninth byte would land in the rear guard
    // and damage it.
    memcpy(block, "Skarnel!", 8);
    n.pointer = block;
    return block;
}

// --- the registry -----------------------------------------------------------------------

void unparsable_address(Notes &) {
    // fresh_a_registry has not yet looked for a registry in this process, so it reads the variable
    // now and meets this text.
    setenv(registry_variable().c_str(), "nem-cim", 1);
    fresh_a_registry();
}
void empty_address(Notes &) {
    // A variable that is set but empty counts as unreadable, not as absent, so no new registry is
    // made.
    setenv(registry_variable().c_str(), "", 1);
    fresh_a_registry();
}
void registry_not_made(Notes &) {
    // No variable carries the child's process id yet, so a registry has to be made, and its plain
    // allocation is the first one after this call.
    debugmalloc_fail_plain_alloc(1);
    fresh_a_registry();
}

// --- allocation -------------------------------------------------------------------------

void too_large(Notes &n) {
    n.result = AT_LINE(n.line, malloc(1048577));
}
void above_lowered_limit(Notes &n) {
    // With a limit of 64, a request for 65 is one byte too many. The change ends with the child,
    // so nothing is restored.
    debugmalloc_max_block_size(64);
    n.result = AT_LINE(n.line, malloc(65));
}
void zero_filled_overflow(Notes &n) {
    // Plain multiplication would wrap around to SIZE_MAX - 3. The message is expected to say
    // SIZE_MAX, so the overflow has to be noticed and not just computed.
    n.result = AT_LINE(n.line, calloc(SIZE_MAX / 2, 4));
}
void resize_too_large(Notes &n) {
    char *block = make_named_block(n);
    n.result = AT_LINE(n.line, realloc(block, 2000000));
}

void block_not_got(Notes &n) {
    n.before = counters_now();
    n.failures_before = debugmalloc_injected_failures();
    // Makes the next plain allocation fail, which is the one for the user's block. The notes above
    // are taken first so that they show the state before the failure.
    debugmalloc_fail_plain_alloc(1);
    n.result = AT_LINE(n.line, malloc(40));
    n.failures_after = debugmalloc_injected_failures();
    n.after = counters_now();
}
void record_not_got(Notes &n) {
    // The user's block is obtained first and its record second, so failing the second plain
    // allocation hits the record. That case aborts.
    debugmalloc_fail_plain_alloc(2);
    n.result = AT_LINE(n.line, malloc(40));
}
// A released block's record is kept for the next allocation: taking it fails the same way.
void kept_record_not_got(Notes &n) {
    free(make_named_block(n));
    // Set after the first block was made and released, so the count covers only the allocation
    // below.
    debugmalloc_fail_plain_alloc(2);
    n.result = AT_LINE(n.line, malloc(40));
}

// --- release ----------------------------------------------------------------------------

void release_stack_address(Notes &n) {
    char local[16];
    AT_LINE(n.line, free(local));
}
void release_plain_block(Notes &n) {
    // The parentheses keep the macro from expanding. The block is valid for the C library but
    // unknown to the checker.
    void *plain = (malloc)(16);
    AT_LINE(n.line, free(plain));
}
void release_inner_address(Notes &n) {
    char *block = make_named_block(n);
    // Only the exact address that was handed out is accepted, even though block + 1 lies inside a
    // tracked block.
    AT_LINE(n.line, free(block + 1));
}
void release_canary_address(Notes &n) {
    char *block = make_named_block(n);
    // This is where the underlying block really starts, but the lookup goes by the user's address,
    // so it is refused too.
    AT_LINE(n.line, free(block - 64));
}
void release_twice(Notes &n) {
    char *block = make_named_block(n);
    free(block);
    // The first release removed the address from the registry, so the second gives the same
    // message as an address that was never allocated.
    AT_LINE(n.line, free(block));
}

// Damages one guard byte at an offset from the user's block: -1 is the last byte of the front
// guard and 8 the first byte of the rear one. The free that follows reports the damage and still
// releases the block.
void overrun_at(Notes &n, ptrdiff_t at) {
    char *block = make_named_block(n);
    n.before = counters_now();
    block[at] = 'X'; // still inside the underlying block: a canary byte
    AT_LINE(n.line, free(block));
    n.after = counters_now();
    n.still_tracked = debugmalloc_find(block) != nullptr;
}
void overrun_before(Notes &n) {
    overrun_at(n, -1);
}
void overrun_after(Notes &n) {
    overrun_at(n, 8);
}
void overrun_then_resize(Notes &n) {
    char *block = make_named_block(n);
    n.before = counters_now();
    block[8] = 'X';
    n.result = AT_LINE(n.line, realloc(block, 32));
    // Read before the new block is released below, so that the numbers show the resize alone.
    n.after = counters_now();
    n.still_tracked = debugmalloc_find(block) != nullptr;
    // Copied here because the parent cannot read the child's heap.
    memcpy(n.kept, n.result, sizeof n.kept);
    free(n.result);
}

// --- resize -----------------------------------------------------------------------------

void resize_stack_address(Notes &n) {
    char local[16];
    n.result = AT_LINE(n.line, realloc(local, 32));
}
void resize_inner_address(Notes &n) {
    char *block = make_named_block(n);
    n.result = AT_LINE(n.line, realloc(block + 4, 32));
}
void resize_released(Notes &n) {
    char *block = make_named_block(n);
    // From here on the address is no longer tracked, so the resize is refused like that of an
    // unknown block.
    free(block);
    n.result = AT_LINE(n.line, realloc(block, 32));
}
void resize_block_not_got(Notes &n) {
    char *block = make_named_block(n);
    n.before = counters_now();
    n.failures_before = debugmalloc_injected_failures();
    // Set after the old block was made, so the first plain allocation to come is the one for the
    // new block.
    debugmalloc_fail_plain_alloc(1);
    n.result = AT_LINE(n.line, realloc(block, 32));
    n.failures_after = debugmalloc_injected_failures();
    n.after = counters_now();
    n.still_tracked = debugmalloc_find(block) != nullptr;
    // The failed resize leaves the old block with its owner, so it can still be read and has to be
    // released here, after the counters were noted.
    memcpy(n.kept, block, sizeof n.kept);
    free(block);
}
void resize_record_not_got(Notes &n) {
    char *block = make_named_block(n);
    // The first plain allocation gives the new block; the second, for its record, fails.
    debugmalloc_fail_plain_alloc(2);
    n.result = AT_LINE(n.line, realloc(block, 32));
}

// --- expected standard error ------------------------------------------------------------

std::string not_allocated_release(const Notes &n) {
    // Compared byte for byte with standard error, so a change of wording in the checker has to be
    // repeated here.
    return site("free", n) + "olyan teruletet probalsz felszabaditani, ami nincs lefoglalva!\n";
}
std::string not_allocated_resize(const Notes &n) {
    return site("realloc", n) + "olyan teruletet probalsz atmeretezni, ami nincs lefoglalva!\n";
}
// The size comes as text because for an overflowing calloc it is SIZE_MAX and not the real
// product.
std::string too_large_text(const char *call, const Notes &n, const std::string &size) {
    return site(call, n) + "a blokk merete tul nagy, " + size +
           " bajt; debugmalloc_max_block_size() fuggvennyel novelheto.\n";
}

// Builds the whole report for one damaged byte. The two cases touch only the last line of the
// front guard or the first line of the rear one, so the caller passes those two lines and the rest
// comes from an undamaged dump.
std::string overrun_report(const Notes &n, const std::string &front_last_line,
                           const std::string &back_first_line, const char *call = "free") {
    const std::string p = pointer_text(n.pointer);
    const std::string whole = whole_canary_dump();
    // The undamaged dump has four lines of equal length, 16 bytes each for the 64 of a guard. The
    // first three are taken for the front guard and the last three for the rear.
    const size_t line_length = whole.size() / 4;
    // The user's bytes fill half a line, so the missing eight are padded with three spaces each in
    // the hex part and one each in the character part.
    return site(call, n) + "a " + p + " memoriateruletet tulindexelted!\n" + "  " + p +
           ", 8 bajt, kanari: **SERULT**\n" + "  " + FILE_NAME + ":" +
           std::to_string(n.alloc_line) + ", malloc(8)\n" + "    ELOTTE kanari: \n" +
           whole.substr(0, 3 * line_length) + front_last_line +
           "      0000  53 6b 61 72 6e 65 6c 21 " + std::string(8 * 3, ' ') + "  Skarnel!" +
           std::string(8, ' ') + "\n" + "    UTANA kanari: \n" + back_first_line +
           whole.substr(line_length);
}

// A damaged block is still released: one block and 8 bytes less are live, while the totals do not
// move.
void released_with_counters_down(const Notes &n) {
    EXPECT_FALSE(n.still_tracked);
    EXPECT_EQ(n.after.live_blocks, n.before.live_blocks - 1);
    EXPECT_EQ(n.after.live_bytes, n.before.live_bytes - 8);
    EXPECT_EQ(n.after.blocks_ever, n.before.blocks_ever);
    EXPECT_EQ(n.after.bytes_ever, n.before.bytes_ever);
}

// The act runs in the child; expected_err and check run in the parent once the notes are filled.
// check is called only when aborts is false, so only aborting cases may leave it null.
struct FailureCase {
    const char *name;
    void (*act)(Notes &);
    std::string (*expected_err)(const Notes &);
    bool aborts;
    void (*check)(const Notes &); // for the cases that go on
};

const FailureCase FAILURES[] = {
    {"unparsable_registry_address", unparsable_address,
     [](const Notes &) -> std::string { return "debugmalloc: nem lehet ertelmezni: nem-cim!\n"; },
     true, nullptr},
    {"empty_registry_address", empty_address,
     [](const Notes &) -> std::string { return "debugmalloc: nem lehet ertelmezni: !\n"; }, true,
     nullptr},
    {"registry_not_made", registry_not_made,
     [](const Notes &) -> std::string {
         return "debugmalloc: nem sikerult elinditani a memoriakezelest\n";
     },
     true, nullptr},
    {"size_above_limit", too_large,
     [](const Notes &n) { return too_large_text("malloc", n, "1048577"); }, true, nullptr},
    {"size_above_lowered_limit", above_lowered_limit,
     [](const Notes &n) { return too_large_text("malloc", n, "65"); }, true, nullptr},
    {"zero_filled_product_overflows", zero_filled_overflow,
     [](const Notes &n) { return too_large_text("calloc", n, std::to_string(SIZE_MAX)); }, true,
     nullptr},
    {"resize_above_limit", resize_too_large,
     [](const Notes &n) { return too_large_text("realloc", n, "2000000"); }, true, nullptr},
    {"underlying_block_not_got", block_not_got,
     [](const Notes &n) {
         return site("malloc", n) + "nem sikerult 40 meretu memoriat foglalni!\n";
     },
     false,
     [](const Notes &n) {
         EXPECT_EQ(n.result, nullptr);
         EXPECT_TRUE(n.after == n.before) << "a failed allocation is not counted";
         // Shows that the injected failure was used exactly once, so the null result came from it.
         EXPECT_EQ(n.failures_after, n.failures_before + 1);
     }},
    {"record_not_got", record_not_got,
     [](const Notes &n) {
         return site("malloc", n) +
                "le tudtam foglalni 40 memoriat, de utana a sajatnak nem, sry\n";
     },
     true, nullptr},
    {"kept_record_not_got", kept_record_not_got,
     [](const Notes &n) {
         return site("malloc", n) +
                "le tudtam foglalni 40 memoriat, de utana a sajatnak nem, sry\n";
     },
     true, nullptr},
    {"release_of_stack_address", release_stack_address, not_allocated_release, true, nullptr},
    {"release_of_plain_block", release_plain_block, not_allocated_release, true, nullptr},
    {"release_of_inner_address", release_inner_address, not_allocated_release, true, nullptr},
    {"release_of_canary_address", release_canary_address, not_allocated_release, true, nullptr},
    {"second_release", release_twice, not_allocated_release, true, nullptr},
    {"byte_before_block_overwritten", overrun_before,
     [](const Notes &n) {
         // Offset -1 is guard byte 63, the last one in the line that starts at 0x30, so 58, the
         // code of 'X', stands at its end.
         return overrun_report(
             n, "      0030  4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 58   KKKKKKKKKKKKKKKX\n",
             "      0000  4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b   KKKKKKKKKKKKKKKK\n");
     },
     false, released_with_counters_down},
    {"byte_after_block_overwritten", overrun_after,
     [](const Notes &n) {
         // Offset 8 is the first byte of the rear guard, so the 'X' opens its first line.
         return overrun_report(
             n, "      0030  4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b   KKKKKKKKKKKKKKKK\n",
             "      0000  58 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b   XKKKKKKKKKKKKKKK\n");
     },
     false, released_with_counters_down},
    {"byte_after_block_overwritten_then_resized", overrun_then_resize,
     [](const Notes &n) {
         // The heading names realloc, the call that found the damage, while the block's own line
         // still says malloc(8).
         return overrun_report(
             n, "      0030  4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b   KKKKKKKKKKKKKKKK\n",
             "      0000  58 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b   XKKKKKKKKKKKKKKK\n",
             "realloc");
     },
     false,
     [](const Notes &n) {
         // Reported, then resized as ever: the old block is gone, its bytes moved.
         ASSERT_NE(n.result, nullptr);
         EXPECT_FALSE(n.still_tracked);
         EXPECT_EQ(std::string(n.kept, sizeof n.kept), "Skarnel!");
         EXPECT_EQ(n.after.live_blocks, n.before.live_blocks);
         // The old 8 bytes go and the new 32 come, a gain of 24.
         EXPECT_EQ(n.after.live_bytes, n.before.live_bytes + 24);
         EXPECT_EQ(n.after.blocks_ever, n.before.blocks_ever + 1);
     }},
    {"resize_of_stack_address", resize_stack_address, not_allocated_resize, true, nullptr},
    {"resize_of_inner_address", resize_inner_address, not_allocated_resize, true, nullptr},
    {"resize_of_released_block", resize_released, not_allocated_resize, true, nullptr},
    {"resize_new_block_not_got", resize_block_not_got,
     [](const Notes &n) {
         // The message of any failed allocation comes first, then the one of the resize itself;
         // both name the line of the realloc.
         return site("realloc", n) + "nem sikerult 32 meretu memoriat foglalni!\n" +
                site("realloc", n) + "nem sikerult uj memoriat foglalni az atmeretezeshez!\n";
     },
     false,
     [](const Notes &n) {
         EXPECT_EQ(n.result, nullptr);
         EXPECT_TRUE(n.still_tracked) << "the old block stays allocated";
         EXPECT_EQ(std::string(n.kept, sizeof n.kept), "Skarnel!") << "and unchanged";
         EXPECT_TRUE(n.after == n.before);
         EXPECT_EQ(n.failures_after, n.failures_before + 1);
     }},
    {"resize_record_not_got", resize_record_not_got,
     [](const Notes &n) {
         return site("realloc", n) +
                "le tudtam foglalni 32 memoriat, de utana a sajatnak nem, sry\n";
     },
     true, nullptr},
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it the object's raw bytes would be printed.
void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class CheckerFailure : public testing::TestWithParam<FailureCase> {
  protected:
    void SetUp() override {
        // The registry exists before the fork, so a child's first plain allocation is the
        // one the case is about.
        debugmalloc_singleton();
        other_unit_registry();
        // The forked child inherits this state, so each case starts with no failure pending.
        debugmalloc_fail_plain_alloc(0);
    }
};

TEST_P(CheckerFailure, WritesItsMessageThenAbortsOrGoesOn) {
    const FailureCase &c = GetParam();
    SharedNotes<Notes> notes;
    // An aborting case ends with a normal exit if it does not abort: the exit report would
    // then show up in the comparison.
    ChildOutcome outcome = run_in_child(
        [&] {
            c.act(*notes);
            // Reached only if the act returned, so after an abort it must still be false.
            notes->reached_end = true;
        },
        c.aborts ? ChildEnd::NormalExit : ChildEnd::QuickExit);

    // The whole output is compared, so an extra line fails the case just as a missing one does.
    EXPECT_EQ(outcome.err, c.expected_err(*notes));
    if (c.aborts) {
        EXPECT_TRUE(outcome.aborted()) << "signal " << outcome.signal;
        EXPECT_FALSE(notes->reached_end);
    } else {
        EXPECT_TRUE(outcome.exited_cleanly());
        EXPECT_TRUE(notes->reached_end);
        c.check(*notes);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCase, CheckerFailure, testing::ValuesIn(FAILURES),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                             // Googletest accepts only letters, digits and underscores here and
                             // needs each name to be unique, which binds the names in FAILURES.
                             return std::string(info.param.name);
                         });

} // namespace
