// One release and one allocation per step with a fixed number of blocks live, through the
// checker and through the plain allocator: the slot to renew is random, and so is the new
// block's size (16 to 1000 bytes). The same source built with AddressSanitizer gives the third
// column; pair_ratios.py sets the figures side by side.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "checker/debugmalloc.hpp"

namespace {

constexpr size_t STEPS = 1 << 16;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds released memory back in its quarantine (256 MB unless told otherwise)
// and hands out fresh memory till that is full; its steady cost only shows after that.
constexpr size_t WARM_UP_BYTES = size_t{768} << 20;
#else
constexpr size_t WARM_UP_BYTES = 0;
#endif

struct Step {
    size_t slot;
    size_t size;
};

std::vector<Step> make_steps(size_t live) {
    std::mt19937 random(static_cast<unsigned>(live));
    std::uniform_int_distribution<size_t> slot(0, live - 1), size(16, 1000);
    std::vector<Step> steps(STEPS);
    for (Step &step : steps)
        step = {slot(random), size(random)};
    return steps;
}

struct Tracked {
    static void *make(size_t size) { return malloc(size); }
    static void release(void *block) { free(block); }
};

struct Plain {
    static void *make(size_t size) { return (malloc)(size); }
    static void release(void *block) { (free)(block); }
};

template <typename Allocator> void renew(std::vector<void *> &blocks, const Step &step) {
    Allocator::release(blocks[step.slot]);
    void *block = Allocator::make(step.size);
    static_cast<char *>(block)[0] = 1; // the block is used, as a game record would be
    benchmark::DoNotOptimize(block);
    blocks[step.slot] = block;
}

template <typename Allocator> void release_then_allocate(benchmark::State &state) {
    const size_t live = static_cast<size_t>(state.range(0));
    const std::vector<Step> steps = make_steps(live);
    std::vector<void *> blocks(live);
    for (size_t i = 0; i < live; ++i)
        blocks[i] = Allocator::make(steps[i % STEPS].size);

    // Once per process: the quarantine stays full from then on.
    static bool warmed_up = false;
    for (size_t at = 0, released = 0; !warmed_up && released < WARM_UP_BYTES; ++at) {
        const Step &step = steps[at % STEPS];
        renew<Allocator>(blocks, step);
        released += step.size;
    }
    warmed_up = true;

    size_t at = 0;
    for (auto _ : state)
        renew<Allocator>(blocks, steps[at++ % STEPS]);
    for (void *block : blocks)
        Allocator::release(block);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void tracked_pair(benchmark::State &state) {
    release_then_allocate<Tracked>(state);
}
void plain_pair(benchmark::State &state) {
    release_then_allocate<Plain>(state);
}

BENCHMARK(tracked_pair)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(plain_pair)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
