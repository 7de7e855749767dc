#include "core/random_sequence.hpp"

namespace {

// The sums 3 and 31 back: slot - 3 and the slot itself, which still holds the oldest.
constexpr uint32_t SEPARATION = 3;
// The seeding runs the generator this far before its first number is given out.
constexpr int DISCARDED = 10 * RANDOM_TABLE_SIZE;

// The table's first words: the multiplicative generator x -> 16807 x mod (2^31 - 1), computed
// as glibc does it (Schrage's split into 127773 q + r), which keeps a seed past 2^31 (a
// negative int there) giving glibc's numbers too.
int32_t next_seed_word(int32_t word) {
    int64_t high = word / 127773;
    int64_t low = word % 127773;
    int64_t next = 16807 * low - 2836 * high;
    if (next < 0)
        next += 2147483647;
    return static_cast<int32_t>(next);
}

} // namespace

void seed_random_sequence(RandomSequence *sequence, uint32_t seed) {
    int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
    sequence->table[0] = static_cast<uint32_t>(word);
    for (uint32_t i = 1; i < RANDOM_TABLE_SIZE; ++i) {
        word = next_seed_word(word);
        sequence->table[i] = static_cast<uint32_t>(word);
    }
    // The first sum goes where the fourth word stands: three back is the first word.
    sequence->slot = SEPARATION;
    for (int i = 0; i < DISCARDED; ++i)
        next_random(sequence);
}

void start_random_sequence(RandomSequence *sequence) {
    seed_random_sequence(sequence, 1);
}

int32_t next_random(RandomSequence *sequence) {
    uint32_t slot = sequence->slot;
    uint32_t three_back = (slot + RANDOM_TABLE_SIZE - SEPARATION) % RANDOM_TABLE_SIZE;
    // Unsigned: the sums wrap at 2^32, as glibc's do.
    uint32_t sum = sequence->table[slot] + sequence->table[three_back];
    sequence->table[slot] = sum;
    sequence->slot = (slot + 1) % RANDOM_TABLE_SIZE;
    // The lowest bit is the least random: dropped.
    return static_cast<int32_t>(sum >> 1);
}

bool valid_random_sequence(const RandomSequence *sequence) {
    return sequence->slot < RANDOM_TABLE_SIZE;
}
