// The address index against the bucket walk it stands in for: one script of releases, resizes,
// overruns and a last faulty call over 100 000 live blocks, played once looking records up in
// the index and once walking the buckets, must write the same bytes. And when the index cannot
// be had the checker goes on as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "checker/child_process.hpp"
#include "checker/units.hpp"
#include "checker/checker_test.hpp"

namespace {

// Expected messages are built with this name, so it has to equal the file name the checker records
// for calls made here.
const char *const FILE_NAME = "test_checker_index.cpp";
// Tail of the message for a faulty free. The tests put the call site in front of it and compare
// the whole, newline included.
const char *const NOT_ALLOCATED_RELEASE =
    "olyan teruletet probalsz felszabaditani, ami nincs lefoglalva!\n";
const char *const NOT_ALLOCATED_RESIZE =
    "olyan teruletet probalsz atmeretezni, ami nincs lefoglalva!\n";

// The script's own note of a live block, kept apart from the checker's registry. user[size] is the
// first byte past the block and user[-1] the last one before it; the overrun step writes to one of
// these.
struct Block {
    unsigned char *user;
    size_t size;
    bool made_there; // by the other source file's copy, which also releases it
};

// The first three finish with a call that must abort the child. Exit leaves the remaining blocks
// live, so that the exit report has to list them.
enum class Ending { SecondRelease, ReleaseInside, ResizeOfReleased, Exit };

struct ScriptCase {
    const char *name;
    unsigned seed;
    Ending ending;
};

// Written in the child and read by the test after the child has ended, so it holds plain values
// only.
struct ScriptNotes {
    bool index_in_use;
    int overruns;
    int refused_resizes;
    // Counted before the ending runs. Only the Exit case compares it, because the other endings
    // abort instead of reporting.
    int32_t live_at_end;
    unsigned last_line;
};

constexpr size_t LIVE = 100000;
constexpr int STEPS = 3000;

// Every choice comes from one seeded generator, so two runs with the same seed make the same
// calls. An added, dropped or reordered draw changes the rest of the script.
class Script {
  public:
    // A step adds at most one block, so LIVE + STEPS entries are enough and blocks_ never moves
    // its storage during the run.
    Script(unsigned seed, ScriptNotes &notes) : random_(seed), notes_(notes) {
        blocks_.reserve(LIVE + STEPS);
    }

    // The notes are taken before end(), since a faulty ending aborts the process and does not come
    // back here.
    void play(Ending ending) {
        // Of every four blocks one comes from the other source file, one from calloc and two from
        // malloc: 25 000, 25 000 and 50 000.
        for (size_t i = 0; i < LIVE; ++i)
            blocks_.push_back(make(i % 4));
        for (int step = 0; step < STEPS; ++step)
            step_once();
        notes_.index_in_use = debugmalloc_singleton()->index_slots != nullptr;
        notes_.live_at_end = counters_now().live_blocks;
        end(ending);
    }

  private:
    // The distribution includes both its bounds, hence n - 1. n must be at least 1, since zero
    // would wrap to the largest size_t.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    // how selects the maker: 0 is the other source file, 1 is calloc, 2 and 3 are malloc.
    Block make(size_t how) {
        const size_t size = 1 + below(200);
        Block block{nullptr, size, how == 0};
        unsigned line = 0;
        if (how == 0)
            block.user = static_cast<unsigned char *>(other_unit_make(size, &line));
        else if (how == 1)
            block.user = static_cast<unsigned char *>(calloc(size, 1));
        else
            block.user = static_cast<unsigned char *>(malloc(size));
        // Byte 0 is always written, then the loop moves on by 1 to 7 bytes. It stays below size,
        // so filling a block never touches its canaries.
        for (size_t i = 0; i < size; i += 1 + below(7))
            block.user[i] = static_cast<unsigned char>(below(256));
        return block;
    }

    void release(const Block &block) {
        if (block.made_there)
            other_unit_release(block.user);
        else
            free(block.user);
    }

    // Fills the gap with the last entry, which takes constant time however many blocks are live.
    // Afterwards blocks_[k] is another block, or is gone if k was the last, so a reference to it
    // must not be used any more.
    void forget(size_t k) {
        blocks_[k] = blocks_.back();
        blocks_.pop_back();
    }

    // Picks one live block and one of six equally likely actions. A step drops at most one block,
    // so at least 97 000 remain and below() never gets zero here.
    void step_once() {
        const size_t k = below(blocks_.size());
        Block &block = blocks_[k];
        switch (below(6)) {
        case 0:
            // The release has to come before forget(k), which overwrites the entry that block
            // refers to.
            release(block);
            forget(k);
            break;
        case 1: {
            const size_t size = 1 + below(300);
            block.user = static_cast<unsigned char *>(realloc(block.user, size));
            block.size = size;
            // The resize is called from this file, so the new block belongs to this file's copy
            // and is later released here, wherever the old one was made.
            block.made_there = false;
            break;
        }
        case 2:
            // Damages one byte just before or just after the block. The cast keeps the index
            // signed; with a size_t in the other branch, -1 would turn into a huge unsigned value.
            block.user[below(2) == 0 ? -1 : static_cast<ptrdiff_t>(block.size)] = 'X';
            release(block);
            forget(k);
            ++notes_.overruns;
            break;
        case 3:
            blocks_.push_back(make(below(4)));
            break;
        case 4:
            // Makes the next plain allocation fail, which refuses the resize below. A refused
            // realloc leaves the old block live, so the entry keeps its address and size.
            debugmalloc_fail_plain_alloc(1);
            if (realloc(block.user, block.size + 8) == nullptr)
                ++notes_.refused_resizes;
            break;
        default:
            // A resize to zero counts as a release here: the result is dropped and the block
            // forgotten.
            realloc(block.user, 0);
            forget(k);
            break;
        }
    }

    // Only the last call may be faulty, since it ends the process. Its line has to be in the notes
    // by then.
    void end(Ending ending) {
        Block &block = blocks_[below(blocks_.size())];
        switch (ending) {
        case Ending::SecondRelease:
            release(block);
            // The entry still holds the released address. Nothing is allocated between the two
            // releases, so the address cannot have become a live block again.
            AT_LINE(notes_.last_line, free(block.user));
            break;
        case Ending::ReleaseInside:
            // The offset runs from 1 to size, so the pointer is never the start of the block. For
            // a block of one byte it is always user + 1.
            AT_LINE(notes_.last_line, free(block.user + 1 + below(block.size)));
            break;
        case Ending::ResizeOfReleased:
            release(block);
            AT_LINE(notes_.last_line, realloc(block.user, 16));
            break;
        case Ending::Exit:
            break;
        }
    }

    std::mt19937 random_;
    ScriptNotes &notes_;
    std::vector<Block> blocks_;
};

class IndexAgainstWalk : public testing::TestWithParam<ScriptCase> {
  protected:
    void SetUp() override {
        // No refusal may be armed when a case starts; a count of 1 would make the next allocation
        // fail.
        debugmalloc_fail_plain_alloc(0);
        debugmalloc_fail_index_alloc(0);
        // A copy first used in a forked child would not find the parent's registry: both
        // copies find it here.
        debugmalloc_singleton();
        other_unit_registry();
    }

    // Builds the function one child runs. The way of looking up is chosen before the first block
    // is made, so it holds for the whole script. notes is captured by reference and must outlive
    // the run.
    std::function<void()> play(bool walk, ScriptNotes &notes) {
        return [walk, &notes] {
            debugmalloc_walk_lookups(walk);
            Script(GetParam().seed, notes).play(GetParam().ending);
        };
    }
};

TEST_P(IndexAgainstWalk, SameMessagesAndReport) {
    SharedNotes<ScriptNotes> indexed_notes, walked_notes;
    // Side by side from one state of the plain allocator, so every block has the same address
    // in both.
    const std::vector<ChildOutcome> outcomes = run_in_children(
        {play(false, *indexed_notes), play(true, *walked_notes)}, ChildEnd::NormalExit);
    // The outcomes come in the order the functions were passed in: the index first, the walk
    // second.
    const ChildOutcome &indexed = outcomes[0], &walked = outcomes[1];

    // Had the index been given up, both children would have walked the buckets and equal output
    // would prove nothing.
    EXPECT_TRUE(indexed_notes->index_in_use) << "the index was given up on the way";

    EXPECT_TRUE(same_output(indexed.err, walked.err));
    EXPECT_EQ(indexed.signal, walked.signal);
    EXPECT_EQ(indexed.exit_code, walked.exit_code);

    // What the script must have made the checker say.
    const ScriptNotes &notes = *indexed_notes;
    // Without a single overrun the counts below would agree at zero and show nothing.
    EXPECT_GT(notes.overruns, 0);
    EXPECT_EQ(occurrences(indexed.err, " memoriateruletet tulindexelted!\n"), notes.overruns);
    // Damaged blocks are released in the same step, so the exit report adds no further damaged
    // canary to this count.
    EXPECT_EQ(occurrences(indexed.err, "kanari: **SERULT**\n"), notes.overruns);
    EXPECT_GT(notes.refused_resizes, 0);
    EXPECT_EQ(occurrences(indexed.err, "nem sikerult uj memoriat foglalni az atmeretezeshez!\n"),
              notes.refused_resizes);
    const Ending ending = GetParam().ending;
    if (ending == Ending::Exit) {
        EXPECT_TRUE(indexed.exited_cleanly());
        // The last record is numbered N/N, so finding its heading once shows that the report
        // reached the end with the right total.
        const std::string last = std::to_string(notes.live_at_end);
        EXPECT_EQ(occurrences(indexed.err, "** " + last + "/" + last + ". rekord:\n"), 1);
        return;
    }
    EXPECT_TRUE(indexed.aborted());
    const bool resize = ending == Ending::ResizeOfReleased;
    const std::string last_message =
        site_text(resize ? "realloc" : "free", FILE_NAME, notes.last_line) +
        (resize ? NOT_ALLOCATED_RESIZE : NOT_ALLOCATED_RELEASE);
    // Only the tail is compared, because the messages about overruns and refused resizes come
    // before it. The size check keeps the subtraction below from wrapping.
    ASSERT_GE(indexed.err.size(), last_message.size());
    EXPECT_EQ(indexed.err.substr(indexed.err.size() - last_message.size()), last_message);
}

// The names become parts of test names, so they must be unique and use only letters, digits and
// underscores.
const ScriptCase SCRIPTS[] = {
    {"second_release", 1, Ending::SecondRelease},
    {"release_inside_a_block", 2, Ending::ReleaseInside},
    {"resize_of_a_released_block", 3, Ending::ResizeOfReleased},
    {"exit_report", 4, Ending::Exit},
    {"exit_report_after_other_orders", 5, Ending::Exit},
};

// GoogleTest finds this through the type's namespace, so it has to stay beside ScriptCase;
// otherwise failures would show the raw bytes of the struct.
void PrintTo(const ScriptCase &c, std::ostream *os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, IndexAgainstWalk, testing::ValuesIn(SCRIPTS),
                         [](const testing::TestParamInfo<ScriptCase> &info) {
                             return std::string(info.param.name);
                         });

// --- the index's own tables refused -------------------------------------------------------

struct RefusedTable {
    const char *name;
    int nth; // the table that is refused: 1 is the next one the index asks for
};

// Counters are taken at three moments: before the first block, after all are made, and after the
// releases and resizes. The test compares the differences, so blocks from earlier do not matter.
struct RefusalNotes {
    Counters before, made, after;
    size_t made_bytes, released_bytes;
    int failures_before, failures_after;
    bool index_given_up;
    bool all_found, released_gone, resized_found;
    unsigned last_line;
};

// Divisible by four, so the shares are exact: 15 000 blocks are released and 7 500 resized.
constexpr size_t REFUSAL_BLOCKS = 30000;

void make_release_and_resize(RefusalNotes &notes, int nth) {
    notes.before = counters_now();
    notes.failures_before = debugmalloc_index_failures();
    // Armed after the failure count is read and before the first block, so the refusal falls into
    // the loop that follows.
    debugmalloc_fail_index_alloc(nth);
    std::vector<char *> blocks;
    for (size_t i = 0; i < REFUSAL_BLOCKS; ++i) {
        blocks.push_back(static_cast<char *>(malloc(1 + i % 50)));
        notes.made_bytes += 1 + i % 50;
    }
    notes.made = counters_now();
    notes.failures_after = debugmalloc_index_failures();
    notes.index_given_up = debugmalloc_singleton()->index_slots == nullptr;
    notes.all_found = true;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Records entered before the refusal must be found as well as those made after it. The
        // null check comes first, so a missing record gives false and no crash.
        const AllocationRecord *record = debugmalloc_find(blocks[i]);
        notes.all_found = notes.all_found && record != nullptr && record->user_block == blocks[i] &&
                          record->user_size == 1 + i % 50;
    }

    // Every other block released in a shuffled order, then every fourth one resized (the new
    // blocks may take the released addresses).
    std::vector<size_t> order(blocks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(15));
    notes.released_gone = true;
    for (size_t i : order) {
        if (i % 2 == 0) {
            free(blocks[i]);
            notes.released_bytes += 1 + i % 50;
            // Asked straight after the release. This loop allocates nothing, so the address cannot
            // belong to a new block yet.
            notes.released_gone = notes.released_gone && debugmalloc_find(blocks[i]) == nullptr;
        }
    }
    notes.resized_found = true;
    for (size_t i : order) {
        // These indexes are all odd, so the loop above left their blocks live.
        if (i % 4 == 1) {
            char *resized = static_cast<char *>(realloc(blocks[i], 100));
            // blocks[i] still holds the old address here, so it may be overwritten only after this
            // check.
            notes.resized_found = notes.resized_found && debugmalloc_find(resized) != nullptr &&
                                  debugmalloc_find(blocks[i]) == nullptr;
            blocks[i] = resized;
        }
    }
    notes.after = counters_now();

    // Block 1 was resized above and is live, so this release is correct and only the next one is
    // faulty.
    free(blocks[1]);
    AT_LINE(notes.last_line, free(blocks[1]));
}

class IndexTableRefused : public testing::TestWithParam<RefusedTable> {
  protected:
    void SetUp() override {
        // The registry is made in the parent, so the tables refused in the child are those asked
        // for as the index grows.
        debugmalloc_singleton();
        debugmalloc_fail_plain_alloc(0);
        debugmalloc_fail_index_alloc(0);
    }
};

TEST_P(IndexTableRefused, CheckerGoesOnWalkingTheBuckets) {
    SharedNotes<RefusalNotes> notes;
    const ChildOutcome outcome = run_in_child(
        [&] { make_release_and_resize(*notes, GetParam().nth); }, ChildEnd::NormalExit);

    // Exactly one refusal: the count would stay the same if the index had never asked for its nth
    // table.
    EXPECT_EQ(notes->failures_after, notes->failures_before + 1) << "no table was refused";
    EXPECT_TRUE(notes->index_given_up);
    EXPECT_TRUE(notes->all_found);
    EXPECT_TRUE(notes->resized_found);
    EXPECT_TRUE(notes->released_gone);
    // The refusal is said nowhere and counted nowhere.
    EXPECT_TRUE(outcome.aborted());
    EXPECT_EQ(outcome.err, site_text("free", FILE_NAME, notes->last_line) + NOT_ALLOCATED_RELEASE);
    const RefusalNotes &n = *notes;
    EXPECT_EQ(n.made.live_blocks, n.before.live_blocks + static_cast<int32_t>(REFUSAL_BLOCKS));
    EXPECT_EQ(n.made.live_bytes, n.before.live_bytes + n.made_bytes);
    EXPECT_EQ(n.made.blocks_ever, n.before.blocks_ever + static_cast<int32_t>(REFUSAL_BLOCKS));
    // A resize swaps one live block for another, so only the 15 000 releases lower this count.
    EXPECT_EQ(n.after.live_blocks, n.made.live_blocks - static_cast<int32_t>(REFUSAL_BLOCKS / 2));
    const size_t resized = REFUSAL_BLOCKS / 4;
    // Each resize counts as a block of its own in the running total, which adds 7 500.
    EXPECT_EQ(n.after.blocks_ever, n.made.blocks_ever + static_cast<int32_t>(resized));
    size_t resized_old_bytes = 0;
    for (size_t i = 1; i < REFUSAL_BLOCKS; i += 4)
        resized_old_bytes += 1 + i % 50;
    // The resized blocks lose their old sizes, such as 2 bytes for i = 1 and 6 for i = 5, and gain
    // 100 bytes each, 750 000 in all.
    EXPECT_EQ(n.after.live_bytes,
              n.made.live_bytes - n.released_bytes - resized_old_bytes + 100 * resized);
}

// With the third table refused, the index has already grown twice and is given up with many
// records in it.
const RefusedTable REFUSED_TABLES[] = {
    {"first_growth", 1},
    {"third_growth", 3},
};

void PrintTo(const RefusedTable &c, std::ostream *os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Tables, IndexTableRefused, testing::ValuesIn(REFUSED_TABLES),
                         [](const testing::TestParamInfo<RefusedTable> &info) {
                             return std::string(info.param.name);
                         });

TEST(IndexTableRefusedAtStart, NewRegistryWorksWithoutOne) {
    struct Notes {
        bool registry_made, without_index;
        int failures_before, failures_after;
        int32_t live_after;
    };
    SharedNotes<Notes> notes;
    // A child's first copies make a registry of their own: the first table is asked for then.
    const ChildOutcome outcome = run_in_child(
        [&] {
            notes->failures_before = debugmalloc_index_failures();
            debugmalloc_fail_index_alloc(1);
            AllocationRegistry *registry = fresh_a_registry();
            notes->failures_after = debugmalloc_index_failures();
            notes->registry_made = registry != nullptr;
            notes->without_index = registry->index_slots == nullptr;
            std::vector<void *> blocks;
            // One copy makes the blocks and the other releases them in shuffled order, so both
            // must find the same records without an index.
            for (int i = 0; i < 2000; ++i)
                blocks.push_back(fresh_a_make(24));
            std::shuffle(blocks.begin(), blocks.end(), std::mt19937(6));
            for (void *block : blocks)
                fresh_b_release(block);
            notes->live_after = registry->live_blocks;
        },
        ChildEnd::QuickExit);
    EXPECT_TRUE(outcome.exited_cleanly()) << outcome.err;
    // Neither the refusal nor the quick exit may write anything.
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(notes->failures_after, notes->failures_before + 1);
    EXPECT_TRUE(notes->registry_made);
    EXPECT_TRUE(notes->without_index);
    EXPECT_EQ(notes->live_after, 0);
}

// Memory that went back to the plain allocator behind the checker's back leaves its record in
// place; when the same address is handed out again the walk finds the newer record first, and
// so must every lookup.
TEST(IndexAndBuckets, ReusedAddressIsLookedUpAsTheWalkDoes) {
    struct Notes {
        bool same_address;
        unsigned newer_line;
        unsigned found_line;
    };
    SharedNotes<Notes> notes;
    const ChildOutcome outcome = run_in_child(
        [&] {
            char *older = static_cast<char *>(malloc(40));
            (free)(older - 64);
            // The same size again makes it likely that the same memory comes back. The call stands
            // on another line than the first malloc, which is how the two records are told apart.
            char *newer = static_cast<char *>(AT_LINE(notes->newer_line, malloc(40)));
            notes->same_address = newer == older;
            if (notes->same_address)
                notes->found_line = debugmalloc_find(newer)->source_line;
        },
        ChildEnd::QuickExit);
    ASSERT_TRUE(outcome.exited_cleanly()) << outcome.err;
    // With a different address there are no two records to choose between, so the case is skipped
    // and not failed.
    if (!notes->same_address)
        GTEST_SKIP() << "the plain allocator did not hand the same memory out again";
    EXPECT_EQ(notes->found_line, notes->newer_line);
}

} // namespace
