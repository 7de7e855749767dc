// The game's own random sequence is the C library's unseeded rand() of Debian, number for
// number: against the real rand() where the C library is glibc, and against the digest of its
// first million numbers checked in beside the tests everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/random_sequence.hpp"

namespace {

// 64-bit FNV-1a over each number's four little-endian bytes.
struct Digest {
    uint64_t hash = 14695981039346656037ull;
    void add(uint32_t number) {
        for (int i = 0; i < 4; ++i)
            hash = (hash ^ ((number >> (8 * i)) & 0xff)) * 1099511628211ull;
    }
};

struct CheckedIn {
    uint64_t count = 0;
    uint64_t digest = 0;
    std::vector<int32_t> first;
};

CheckedIn read_checked_in() {
    std::ifstream file(SKARNEL_TEST_DATA "/random_sequence.txt");
    CheckedIn checked;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "count")
            fields >> checked.count;
        else if (key == "fnv1a64")
            fields >> std::hex >> checked.digest;
        for (int32_t number; key == "first" && fields >> number;)
            checked.first.push_back(number);
    }
    return checked;
}

TEST(RandomSequence, TheFirstMillionNumbersAreTheCheckedInOnes) {
    CheckedIn checked = read_checked_in();
    ASSERT_EQ(checked.count, 1000000u) << "tests/data/random_sequence.txt not read";
    ASSERT_EQ(checked.first.size(), 5u);
    RandomSequence sequence;
    start_random_sequence(&sequence);
    Digest digest;
    for (uint64_t i = 0; i < checked.count; ++i) {
        int32_t number = next_random(&sequence);
        ASSERT_TRUE(number >= 0 && number <= RANDOM_MAX) << i;
        if (i < checked.first.size()) {
            EXPECT_EQ(number, checked.first[i]) << i;
        }
        digest.add(static_cast<uint32_t>(number));
    }
    EXPECT_EQ(digest.hash, checked.digest) << std::hex << digest.hash;
}

#ifdef __GLIBC__

// srand(1) starts the sequence an unseeded rand() gives (the C standard says so).
TEST(RandomSequence, IsTheCLibrarysUnseededRandForTenMillionNumbers) {
    EXPECT_EQ(RAND_MAX, RANDOM_MAX);
    srand(1);
    RandomSequence sequence;
    start_random_sequence(&sequence);
    for (int i = 0; i < 10000000; ++i) {
        int32_t expected = rand();
        int32_t got = next_random(&sequence);
        if (got != expected)
            FAIL() << "number " << i << ": " << got << ", rand() gave " << expected;
    }
}

// The checked-in digest is glibc's own, so a build without glibc compares with the real thing.
TEST(RandomSequence, TheCheckedInDigestIsTheCLibrarys) {
    CheckedIn checked = read_checked_in();
    ASSERT_EQ(checked.count, 1000000u);
    srand(1);
    Digest digest;
    for (uint64_t i = 0; i < checked.count; ++i)
        digest.add(static_cast<uint32_t>(rand()));
    EXPECT_EQ(digest.hash, checked.digest);
}

// Every seed the tests start a field's sequence with, and the seeds at the edges of glibc's
// arithmetic: 0 (taken as 1), the largest int, and those past it, which glibc takes negative.
TEST(RandomSequence, EverySeedGivesWhatSrandGives) {
    for (uint32_t seed : {0u, 1u, 2u, 3u, 7u, 42u, 12345u, 2147483646u, 2147483647u, 2147483648u,
                          3000000000u, 4294967295u}) {
        SCOPED_TRACE(seed);
        srand(seed);
        RandomSequence sequence;
        seed_random_sequence(&sequence, seed);
        for (int i = 0; i < 100000; ++i) {
            int32_t expected = rand();
            int32_t got = next_random(&sequence);
            if (got != expected)
                FAIL() << "number " << i << ": " << got << ", rand() gave " << expected;
        }
    }
}

#endif

// A state copied away and put back goes on exactly where it stood: what a recording relies on.
TEST(RandomSequence, ACopiedStateGoesOnAsTheOriginal) {
    RandomSequence sequence;
    start_random_sequence(&sequence);
    for (int i = 0; i < 1000; ++i)
        next_random(&sequence);
    RandomSequence copy = sequence;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(next_random(&copy), next_random(&sequence)) << i;
    EXPECT_TRUE(valid_random_sequence(&copy));
    copy.slot = RANDOM_TABLE_SIZE;
    EXPECT_FALSE(valid_random_sequence(&copy));
}

} // namespace
