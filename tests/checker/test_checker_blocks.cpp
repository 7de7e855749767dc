// Tracked blocks: sizes, fill, guards, resizing, the four counters, the buckets, the text
// fields, blocks crossing source files, the registry's environment variable, and which calls
// the redirection reaches.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "checker/plain_inline.hpp" // before the checker on purpose
#include "checker/child_process.hpp"
#include "checker/units.hpp"
#include "checker/checker_test.hpp"

// POSIX leaves this declaration to the program. registry_entries walks the raw list because getenv
// returns one match and cannot show duplicates.
extern char **environ;

namespace {

// Records are expected to hold the bare file name without directories, so this text has to follow
// a rename of the file.
const char *const FILE_NAME = "test_checker_blocks.cpp";

// Probe and PROBE_EXTRA exist to be written inside size expressions, whose spelling is later
// compared with the recorded text.
struct Probe {
    int a;
    double b;
};
#define PROBE_EXTRA 14

// True for length 0, so a resize that only shrinks passes the check of its empty filled rest.
bool all_bytes(const void *start, size_t length, unsigned char value) {
    const unsigned char *bytes = static_cast<const unsigned char *>(start);
    return std::all_of(bytes, bytes + length, [&](unsigned char b) { return b == value; });
}

// The raw block is 64 guard bytes, then user_size bytes, then 64 guard bytes: for 10 user bytes
// the rear guard starts at raw + 74. Reading the bytes here gives a check that does not depend on
// debugmalloc_canary_ok.
bool canaries_whole(const AllocationRecord *record) {
    const unsigned char *raw = static_cast<const unsigned char *>(record->raw_block);
    return all_bytes(raw, 64, 'K') && all_bytes(raw + 64 + record->user_size, 64, 'K');
}

// The tests share one registry within the process, so they compare counters with the snapshot from
// SetUp and never expect absolute values. A test that leaves a block behind fails in TearDown.
class CheckerBlocks : public testing::Test {
  protected:
    void SetUp() override {
        // Zero turns the injected failures off, as the tests below count on their allocations
        // succeeding.
        debugmalloc_fail_plain_alloc(0);
        start_ = counters_now();
    }
    void TearDown() override {
        // The totals ever allocated rise by design, so only the live count has to come back to its
        // start.
        EXPECT_EQ(counters_now().live_blocks, start_.live_blocks) << "the test left blocks";
    }
    Counters start_{};
};

TEST_F(CheckerBlocks, SizeZeroGivesAbsentAndCountsNothing) {
    struct Case {
        const char *call;
        std::function<void *()> make;
    };
    // calloc appears twice so that a zero in either factor is covered.
    const Case cases[] = {
        {"malloc(0)", [] { return malloc(0); }},
        {"calloc(0, 8)", [] { return calloc(0, 8); }},
        {"calloc(8, 0)", [] { return calloc(8, 0); }},
        {"realloc(absent, 0)", [] { return realloc(nullptr, 0); }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.make(), nullptr) << c.call;
        EXPECT_TRUE(counters_now() == start_) << c.call;
    }
    free(nullptr); // releasing absent does nothing
    EXPECT_TRUE(counters_now() == start_);
}

TEST_F(CheckerBlocks, LimitItselfIsAcceptedAndCanBeRaised) {
    // 1048576 is the limit in force at the start, and a block of exactly that size still passes.
    void *at_limit = malloc(1048576);
    ASSERT_NE(at_limit, nullptr);
    EXPECT_EQ(debugmalloc_find(at_limit)->user_size, 1048576u);
    // The limit applies to the product, 1024 * 1024 = 1048576, not to the single factors.
    void *product_at_limit = calloc(1024, 1024);
    ASSERT_NE(product_at_limit, nullptr);
    free(at_limit);
    free(product_at_limit);

    EXPECT_EQ(debugmalloc_singleton()->size_limit, 1048576);
    debugmalloc_max_block_size(2 * 1048576);
    void *above_old_limit = malloc(1048577);
    // Lowered again before the assertion: a failing ASSERT returns at once and would leave the
    // raised limit to later tests. The block made in between can still be released although it is
    // above the limit again.
    debugmalloc_max_block_size(1048576);
    ASSERT_NE(above_old_limit, nullptr);
    free(above_old_limit);
}

TEST_F(CheckerBlocks, FreshBlocksAreFilledAndGuarded) {
    struct Case {
        size_t size;
        bool zero;
    };
    // The sizes run from a single byte through 64, the length of one guard, up to the limit
    // itself.
    const Case cases[] = {{1, false},       {15, false}, {64, false},  {1000, false},
                          {1048576, false}, {1, true},   {1000, true}, {1048576, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.zero ? " zero-filled" : ""));
        void *block = c.zero ? calloc(c.size, 1) : malloc(c.size);
        ASSERT_NE(block, nullptr);
        const AllocationRecord *record = debugmalloc_find(block);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->user_block, block);
        EXPECT_EQ(static_cast<char *>(record->raw_block) + 64, block);
        EXPECT_EQ(record->user_size, c.size);
        // 0x4B is 'K', the same byte as in the guards. For calloc the user bytes must be zero
        // while the guards next to them stay 'K', which shows that the clearing stops exactly at
        // c.size.
        EXPECT_TRUE(all_bytes(block, c.size, c.zero ? 0x00 : 0x4B));
        EXPECT_TRUE(canaries_whole(record));
        EXPECT_TRUE(debugmalloc_canary_ok(record));
        free(block);
    }
}

TEST_F(CheckerBlocks, EveryCanaryByteIsChecked) {
    for (size_t size : {1, 8, 13, 64}) {
        unsigned char *block = static_cast<unsigned char *>(malloc(size));
        const AllocationRecord *record = debugmalloc_find(block);
        ASSERT_NE(record, nullptr);
        unsigned char *front = static_cast<unsigned char *>(record->raw_block);
        // With sizes such as 1 or 13 the rear guard starts at an odd address, so the check has to
        // work on unaligned bytes.
        unsigned char *back = block + size;
        for (unsigned char *canary : {front, back}) {
            for (size_t i = 0; i < 64; ++i) {
                // 'k' differs from 'K' in one bit only, 0x20. One byte is damaged at a time and
                // then restored, so each result belongs to that byte alone and the final free
                // finds whole guards and reports nothing.
                canary[i] = 'k';
                EXPECT_FALSE(debugmalloc_canary_ok(record))
                    << (canary == front ? "front" : "back") << " byte " << i << " of " << size;
                canary[i] = 'K';
            }
        }
        memset(block, 0, size); // the user area itself is no canary
        EXPECT_TRUE(debugmalloc_canary_ok(record));
        free(block);
    }
}

TEST_F(CheckerBlocks, ResizeKeepsTheCommonBytes) {
    struct Case {
        const char *name;
        size_t old_size; // 0: an absent pointer
        size_t new_size;
    };
    const Case cases[] = {
        {"to zero releases", 16, 0},
        {"absent allocates", 0, 24},
        {"smaller keeps the first bytes", 32, 10},
        {"larger keeps all and fills the rest", 10, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char *old_block = nullptr;
        // The bytes are 1, 2, 3 and so on up to 32 at most, so none of them can be mistaken for
        // the fill byte 0x4B, which is 75.
        if (c.old_size > 0) {
            old_block = static_cast<unsigned char *>(malloc(c.old_size));
            for (size_t i = 0; i < c.old_size; ++i)
                old_block[i] = static_cast<unsigned char>(i + 1);
        }
        // Taken after the old block was made, so the differences below come from the resize alone.
        const Counters before = counters_now();
        unsigned line = 0;
        unsigned char *resized =
            static_cast<unsigned char *>(AT_LINE(line, realloc(old_block, c.new_size)));

        if (old_block != nullptr) {
            // The old pointer serves only as a lookup key. The check also requires that the new
            // block does not sit at the old address.
            EXPECT_EQ(debugmalloc_find(old_block), nullptr) << "the old block is released";
        }
        const Counters after = counters_now();
        // A resize counts as one release and one new allocation. From 32 to 10 bytes the live
        // blocks stay the same and the live bytes fall by 22, while the totals rise by 1 block and
        // by the full 10 bytes. From 16 to 0 only the release counts.
        EXPECT_EQ(after.live_blocks, before.live_blocks - (c.old_size > 0) + (c.new_size > 0));
        EXPECT_EQ(after.live_bytes, before.live_bytes - c.old_size + c.new_size);
        EXPECT_EQ(after.blocks_ever, before.blocks_ever + (c.new_size > 0));
        EXPECT_EQ(after.bytes_ever, before.bytes_ever + c.new_size);
        if (c.new_size == 0) {
            EXPECT_EQ(resized, nullptr);
            continue;
        }
        ASSERT_NE(resized, nullptr);
        // From 10 to 40 bytes, 10 are kept and the other 30 must hold the fill byte. From 32 to
        // 10, 10 are kept and the rest is empty.
        const size_t kept = std::min(c.old_size, c.new_size);
        for (size_t i = 0; i < kept; ++i)
            EXPECT_EQ(resized[i], i + 1) << "byte " << i;
        EXPECT_TRUE(all_bytes(resized + kept, c.new_size - kept, 0x4B));
        const AllocationRecord *record = debugmalloc_find(resized);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(canaries_whole(record));
        EXPECT_STREQ(record->call_name, "realloc");
        // Only the size argument is recorded, in its source spelling; the pointer argument is left
        // out.
        EXPECT_STREQ(record->size_text, "c.new_size");
        EXPECT_STREQ(record->source_file, FILE_NAME);
        EXPECT_EQ(record->source_line, line);
        free(resized);
    }
}

TEST_F(CheckerBlocks, CountersFollowAllocationAndRelease) {
    struct Case {
        std::vector<size_t> sizes;
        std::vector<size_t> released; // indices into sizes
        int32_t live_blocks;
        size_t live_bytes;
        int32_t blocks_ever;
        size_t bytes_ever;
    };
    // For example, 10, 20 and 30 with index 1 released leave 10 + 30 = 40 bytes in 2 live blocks,
    // while the totals stay at 3 blocks and 60 bytes.
    const Case cases[] = {
        {{10}, {}, 1, 10, 1, 10},         {{10, 20, 30}, {1}, 2, 40, 3, 60},
        {{100, 1}, {0, 1}, 0, 0, 2, 101}, {{5, 5, 5, 5}, {3, 0}, 2, 10, 4, 20},
        {{0, 7}, {}, 1, 7, 1, 7}, // the empty one is not a block
    };
    for (const Case &c : cases) {
        const Counters before = counters_now();
        std::vector<void *> blocks;
        for (size_t size : c.sizes)
            blocks.push_back(malloc(size));
        for (size_t index : c.released) {
            free(blocks[index]);
            // Cleared so that the cleanup loop below does not release it a second time;
            // free(nullptr) does nothing, which also covers the result of malloc(0).
            blocks[index] = nullptr;
        }
        const Counters after = counters_now();
        EXPECT_EQ(after.live_blocks - before.live_blocks, c.live_blocks);
        EXPECT_EQ(after.live_bytes - before.live_bytes, c.live_bytes);
        EXPECT_EQ(after.blocks_ever - before.blocks_ever, c.blocks_ever);
        EXPECT_EQ(after.bytes_ever - before.bytes_ever, c.bytes_ever);
        for (void *block : blocks)
            free(block);
        const Counters end = counters_now();
        EXPECT_EQ(end.live_blocks, before.live_blocks);
        EXPECT_EQ(end.live_bytes, before.live_bytes);
        EXPECT_EQ(end.blocks_ever, after.blocks_ever) << "totals keep counting";
    }
}

// Walks every bucket: links both ways, records in the bucket of their address and newest
// first, and the live counters equal to what the buckets hold.
void expect_registry_consistent(const std::vector<void *> &order_made) {
    const AllocationRegistry *registry = debugmalloc_singleton();
    int32_t count = 0;
    size_t bytes = 0;
    for (size_t bucket = 0; bucket < 256; ++bucket) {
        // Head and tail are sentinels that hold no block, so the walk starts after the head and an
        // empty bucket has head->next == tail.
        const AllocationRecord *head = &registry->bucket_heads[bucket];
        const AllocationRecord *tail = &registry->bucket_tails[bucket];
        // A failing ASSERT leaves only this helper, not the test that called it. It still keeps
        // the walk from following a broken link.
        ASSERT_EQ(head->previous, nullptr);
        ASSERT_EQ(tail->next, nullptr);
        // The position in order_made of the last node matched so far. It starts one past the end,
        // so the first match passes; after that the positions must fall, as in 7, 4, 1.
        ptrdiff_t newer = static_cast<ptrdiff_t>(order_made.size());
        const AllocationRecord *node = head->next;
        for (; node != tail; node = node->next) {
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(node->next->previous, node);
            // The bucket number is bits 4 to 11 of the address. For 0x12340 the shift gives 0x1234
            // and the mask 0x34, bucket 52; addresses 4096 bytes apart share a bucket.
            EXPECT_EQ((reinterpret_cast<uintptr_t>(node->user_block) >> 4) & 0xFF, bucket);
            auto at = std::find(order_made.begin(), order_made.end(), node->user_block);
            // Blocks that the caller did not list have no known age. They skip the order check but
            // still count towards the totals.
            if (at != order_made.end()) {
                EXPECT_LT(at - order_made.begin(), newer) << "newest first in bucket " << bucket;
                newer = at - order_made.begin();
            }
            ++count;
            bytes += node->user_size;
        }
        // The loop checks the back link of each node's successor, so the first link after the head
        // is left for here. In an empty bucket this is the tail's link to the head.
        ASSERT_EQ(head->next->previous, head);
    }
    EXPECT_EQ(count, registry->live_blocks);
    EXPECT_EQ(bytes, registry->live_bytes);
}

TEST_F(CheckerBlocks, ManyBlocksShareBucketsAndAreFoundTillReleased) {
    // The fixed seed repeats the sizes and the release order from run to run. With 3000 blocks in
    // 256 buckets at least one bucket holds 12 or more, so the links are tested on real chains.
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> size(1, 300);
    std::vector<void *> blocks;
    for (int i = 0; i < 3000; ++i)
        blocks.push_back(malloc(size(random)));
    expect_registry_consistent(blocks);

    std::vector<void *> release_order = blocks;
    std::shuffle(release_order.begin(), release_order.end(), random);
    for (size_t i = 0; i < release_order.size(); ++i) {
        free(release_order[i]);
        // Each check walks all the buckets and searches the whole list, so it runs after every
        // 500th release only. The last index, 2999, already meets the first condition; the second
        // keeps a final check if the number of blocks changes.
        if (i % 500 == 499 || i == release_order.size() - 1) {
            expect_registry_consistent(blocks);
            // After release i, the blocks 0 to i must be unknown and the later ones still found.
            // The loop makes no tracked block, so a released address cannot come back to life in
            // between.
            for (size_t j = 0; j < release_order.size(); ++j)
                ASSERT_EQ(debugmalloc_find(release_order[j]) != nullptr, j > i) << j;
        }
    }
    EXPECT_EQ(counters_now().live_blocks, start_.live_blocks);
    EXPECT_EQ(counters_now().live_bytes, start_.live_bytes);
}

TEST(CheckerTextFields, CopiesAreCutAndPadded) {
    struct Case {
        size_t capacity;
        const char *source;
        std::string field; // all capacity bytes
    };
    // The explicit lengths are needed because a std::string built from a literal alone ends at its
    // first zero byte. Capacity 1 leaves room for the terminator only, so "x" disappears.
    const Case cases[] = {
        {8, "abc", std::string("abc\0\0\0\0\0", 8)}, {4, "abc", std::string("abc\0", 4)},
        {4, "abcdef", std::string("abc\0", 4)},      {1, "x", std::string("\0", 1)},
        {3, "", std::string("\0\0\0", 3)},
    };
    for (const Case &c : cases) {
        char buffer[16];
        // The '#' marks show both mistakes: one left inside the field means missing padding, and
        // one lost at index capacity means a write past the end.
        memset(buffer, '#', sizeof buffer);
        debugmalloc_strlcpy(buffer, c.source, c.capacity);
        EXPECT_EQ(std::string(buffer, c.capacity), c.field) << c.source << " in " << c.capacity;
        EXPECT_EQ(buffer[c.capacity], '#') << "nothing past the field";
    }

    // Each text is longer than its field. The fields keep 63, 31 and 127 characters, followed by
    // the terminator.
    const std::string file(70, 'f'), call(40, 'c'), size_text(200, 's');
    // Called directly, because the malloc macro would supply the texts of this very line instead
    // of the long ones.
    void *block =
        debugmalloc_malloc_full(4, call.c_str(), size_text.c_str(), file.c_str(), 9, false);
    const AllocationRecord *record = debugmalloc_find(block);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->source_file), file.substr(0, 63));
    EXPECT_EQ(std::string(record->call_name), call.substr(0, 31));
    EXPECT_EQ(std::string(record->size_text), size_text.substr(0, 127));
    free(block);

    const std::string path(300, 'p');
    debugmalloc_log_file(path.c_str());
    EXPECT_EQ(std::string(debugmalloc_singleton()->log_path), path.substr(0, 255));
    // A null path empties the field, which also keeps the long path from staying set for later
    // tests in this process.
    debugmalloc_log_file(nullptr);
    EXPECT_EQ(debugmalloc_singleton()->log_path[0], '\0');
}

TEST_F(CheckerBlocks, BlocksCrossBetweenSourceFiles) {
    // Both source files must reach the same registry; the rest of the test depends on it.
    EXPECT_EQ(other_unit_registry(), debugmalloc_singleton());

    unsigned line = 0;
    void *made_there = other_unit_make(24, &line);
    const AllocationRecord *record = debugmalloc_find(made_there);
    ASSERT_NE(record, nullptr);
    // The record names the file where the call is written, not the one that asked for the block.
    EXPECT_STREQ(record->source_file, "other_unit.cpp");
    EXPECT_EQ(record->source_line, line);
    EXPECT_STREQ(record->size_text, "size");
    free(made_there);
    // The release happened here, yet the other file's lookup must see it at once. The stale
    // pointer is only a key and is not read through.
    EXPECT_EQ(other_unit_find(made_there), nullptr);

    void *made_here = malloc(16);
    EXPECT_NE(other_unit_find(made_here), nullptr);
    other_unit_release(made_here);
    EXPECT_EQ(debugmalloc_find(made_here), nullptr);
    EXPECT_EQ(counters_now().live_bytes, start_.live_bytes);
    // 24 bytes made there and 16 made here give 40.
    EXPECT_EQ(counters_now().bytes_ever, start_.bytes_ever + 40);
}

// Counts the entries for one exact name. The "=" belongs to the prefix so that a name ending in 12
// does not also match one ending in 123.
int registry_entries(const std::string &name) {
    const std::string prefix = name + "=";
    int count = 0;
    for (char **entry = environ; *entry != nullptr; ++entry)
        count += strncmp(*entry, prefix.c_str(), prefix.size()) == 0;
    return count;
}

TEST(CheckerRegistry, VariableIsSetOnceAndFoundByTheOtherCopy) {
    // Filled in the child and read by the parent, whose own memory a forked child cannot change.
    // Only plain values fit here, as a pointer into the child's heap would mean nothing to the
    // parent.
    struct Notes {
        bool absent_before;
        int entries_after_first, entries_after_second;
        bool text_in_pointer_format;
        bool parses_to_registry;
        bool same_text_kept;
        bool same_registry;
        int32_t live_after, ever_after;
    };
    SharedNotes<Notes> notes;
    // A child has a process id of its own, so its first copies start from no variable.
    ChildOutcome outcome = run_in_child(
        [&] {
            const std::string name = "debugmallocsingleton" + std::to_string(getpid());
            notes->absent_before = getenv(name.c_str()) == nullptr;
            AllocationRegistry *created = fresh_a_registry();
            const char *text = getenv(name.c_str());
            notes->entries_after_first = registry_entries(name);
            notes->text_in_pointer_format = text != nullptr && pointer_text(created) == text;
            void *parsed = nullptr;
            // The text must read back with %p to the same address, so that a copy holding nothing
            // but the text can reach the registry.
            notes->parses_to_registry =
                text != nullptr && sscanf(text, "%p", &parsed) == 1 && parsed == created;

            AllocationRegistry *found = fresh_b_registry();
            notes->same_registry = found == created;
            // Compares the pointers and not the contents, so a replaced string counts as a change
            // even if it reads the same.
            notes->same_text_kept = getenv(name.c_str()) == text;
            notes->entries_after_second = registry_entries(name);

            // One copy makes the block and the other releases it. Ending with 0 live blocks and 1
            // ever shows that both steps reached the same registry.
            fresh_b_release(fresh_a_make(12));
            notes->live_after = created->live_blocks;
            notes->ever_after = created->blocks_ever;
        },
        ChildEnd::QuickExit);
    // Checked first because the notes mean little if the child ended early.
    ASSERT_TRUE(outcome.exited_cleanly()) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(notes->absent_before);
    EXPECT_EQ(notes->entries_after_first, 1);
    EXPECT_TRUE(notes->text_in_pointer_format);
    EXPECT_TRUE(notes->parses_to_registry);
    EXPECT_TRUE(notes->same_registry);
    EXPECT_TRUE(notes->same_text_kept) << "the second copy must not set the variable again";
    EXPECT_EQ(notes->entries_after_second, 1);
    EXPECT_EQ(notes->live_after, 0);
    EXPECT_EQ(notes->ever_after, 1);
}

TEST_F(CheckerBlocks, OnlyCallsWrittenAfterTheCheckerAreRedirected) {
    struct Case {
        const char *name;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"a source file without the checker",
         [] {
             void *block = plain_unit_make(32);
             EXPECT_EQ(debugmalloc_find(block), nullptr);
             plain_unit_release(block);
         }},
        {"inline code of a header included before it",
         [] {
             // Macros act only on text that follows their definition. If the header were included
             // after the checker, its calls would be redirected and this case would fail.
             char *copy = plain_inline_copy("hajo");
             EXPECT_EQ(debugmalloc_find(copy), nullptr);
             plain_inline_release(copy);
         }},
        {"SDL's allocator",
         [] {
             // The library was compiled on its own, so macros in this source file cannot reach the
             // calls inside it.
             void *block = SDL_malloc(32);
             EXPECT_EQ(debugmalloc_find(block), nullptr);
             SDL_free(block);
         }},
        {"the name in parentheses",
         [] {
             // A function-like macro expands only where its name is directly followed by an
             // opening parenthesis, so this calls the C library. The block has to go to (free) as
             // well: the redirected free aborts on an address it does not know.
             void *block = (malloc)(32);
             EXPECT_EQ(debugmalloc_find(block), nullptr);
             (free)(block);
             // strdup allocates inside the C library, so its result is released in the same plain
             // way.
             char *copy = strdup("pontszam");
             (free)(copy);
         }},
    };
    for (const Case &c : cases) {
        c.use();
        EXPECT_TRUE(counters_now() == start_) << c.name;
    }
}

// The spacing of the size expression is part of what is checked.
// clang-format off
void *make_with_odd_spacing(unsigned &line) {
    // PROBE_EXTRA has to be recorded by name, not as 14, even though the whole call is itself an
    // argument of AT_LINE.
    return AT_LINE(line, malloc(sizeof(Probe) +sizeof(char)*PROBE_EXTRA));
}
// clang-format on

TEST_F(CheckerBlocks, SitesPassTheirTextAsWritten) {
    // Each make stores the line of its own call in the argument, to be compared with the record
    // afterwards.
    struct Case {
        std::function<void *(unsigned &line)> make;
        const char *call;
        const char *size_text;
        size_t size;
        bool zero;
    };
    // calloc records both arguments as one text, "3, sizeof(Probe)", while user_size holds their
    // product. realloc records its size argument alone.
    const Case cases[] = {
        {make_with_odd_spacing, "malloc", "sizeof(Probe) +sizeof(char)*PROBE_EXTRA",
         sizeof(Probe) + PROBE_EXTRA, false},
        {[](unsigned &line) { return AT_LINE(line, calloc(3, sizeof(Probe))); }, "calloc",
         "3, sizeof(Probe)", 3 * sizeof(Probe), true},
        {[](unsigned &line) { return AT_LINE(line, realloc(nullptr, 2 * sizeof(Probe))); },
         "realloc", "2 * sizeof(Probe)", 2 * sizeof(Probe), false},
    };
    for (const Case &c : cases) {
        unsigned line = 0;
        void *block = c.make(line);
        const AllocationRecord *record = debugmalloc_find(block);
        ASSERT_NE(record, nullptr) << c.size_text;
        EXPECT_STREQ(record->call_name, c.call);
        EXPECT_STREQ(record->size_text, c.size_text);
        EXPECT_STREQ(record->source_file, FILE_NAME);
        EXPECT_EQ(record->source_line, line);
        EXPECT_EQ(record->user_size, c.size);
        EXPECT_TRUE(all_bytes(block, c.size, c.zero ? 0 : 0x4B));
        free(block);
    }
}

} // namespace
