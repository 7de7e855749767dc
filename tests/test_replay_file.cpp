// The recording's file: what is written is read back bit for bit, and a damaged, cut, foreign
// or made-up file is refused with its fault, never read past its end or taken in part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "core/rules.hpp"
#include "play/asteroidmanager.hpp"
#include "play/replay_keeping.hpp"
#include "play/scoremanager.hpp"
#include "support/owned_recording.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

std::vector<uint8_t> bytes_of(const Recording &recording) {
    size_t size = 0;
    uint8_t *bytes = encode_recording(&recording, &size);
    std::vector<uint8_t> copy(bytes, bytes + size);
    free(bytes);
    return copy;
}

ReplayFault decode(const std::vector<uint8_t> &bytes) {
    OwnedRecording read;
    return decode_recording(bytes.data(), bytes.size(), &read.value);
}

struct Sample {
    const char *name;
    int32_t difficulty;
    uint32_t seed; // of the field's sequence, drawn on as many numbers again
    int32_t score;
    int bullets;
    int steps;
};

// A recording whose every field is set, bullets and steps varied by their index.
void fill_sample(const Sample &sample, Recording *recording) {
    Player player{};
    player.angle = -1234.5;
    player.speed = 302;
    player.acceleration = -110;
    BulletManager bullets{};
    std::vector<Bullet> flying(static_cast<size_t>(sample.bullets));
    for (size_t i = 0; i < flying.size(); ++i) {
        flying[i] = Bullet{{1.25 * i, -3.5 * i}, {-400.0 + i, 0.1 * i}, false, 6.0 * i, nullptr};
        if (i + 1 < flying.size())
            flying[i].next = &flying[i + 1];
    }
    bullets.bullets = flying.empty() ? nullptr : &flying[0];
    AsteroidManager field{};
    seed_random_sequence(&field.random, sample.seed);
    for (uint32_t i = 0; i < sample.seed % 1000; ++i)
        next_random(&field.random);
    field.spawn_timer = -0.0125;
    begin_recording(recording, sample.difficulty, &player, &bullets, &field);
    for (int i = 0; i < sample.steps; ++i) {
        FrameInput input{
            static_cast<uint8_t>(i % 6), i * 7 - 3, -i,
            HeldControls{i % 2 == 0, i % 3 == 0, i % 5 == 0, i % 7 == 0, i % 11 == 0, i % 13 == 0}};
        // Every fourth frame stood paused; no two paused ones in a row read the same.
        ReplayStep step{0.02 + i * 1e-6, input, i % 4 != 1};
        record_step(recording, step, false);
    }
    end_recording(recording, sample.score);
}

// A step a test may spoil in place.
ReplayStep *step_at(Recording *recording, uint32_t index) {
    return const_cast<ReplayStep *>(&recorded_step(recording, index));
}

void expect_same(const Recording &a, const Recording &b) {
    EXPECT_EQ(a.difficulty, b.difficulty);
    EXPECT_EQ(memcmp(&a.opening.random, &b.opening.random, sizeof a.opening.random), 0);
    EXPECT_EQ(a.final_score, b.final_score);
    EXPECT_EQ(a.opening.angle, b.opening.angle);
    EXPECT_EQ(a.opening.speed, b.opening.speed);
    EXPECT_EQ(a.opening.acceleration, b.opening.acceleration);
    EXPECT_EQ(a.opening.spawn_timer, b.opening.spawn_timer);
    ASSERT_EQ(a.opening.bullet_count, b.opening.bullet_count);
    for (uint32_t i = 0; i < a.opening.bullet_count; ++i) {
        const ReplayBullet &x = a.opening.bullets[i];
        const ReplayBullet &y = b.opening.bullets[i];
        EXPECT_TRUE(x.position.x == y.position.x && x.position.y == y.position.y &&
                    x.velocity.x == y.velocity.x && x.velocity.y == y.velocity.y &&
                    x.angle == y.angle)
            << "bullet " << i;
    }
    ASSERT_EQ(a.step_count, b.step_count);
    for (uint32_t i = 0; i < a.step_count; ++i) {
        const ReplayStep &x = recorded_step(&a, i);
        const ReplayStep &y = recorded_step(&b, i);
        bool same = x.dt == y.dt && x.stepped == y.stepped && x.input.event == y.input.event &&
                    x.input.mouse_x == y.input.mouse_x && x.input.mouse_y == y.input.mouse_y &&
                    memcmp(&x.input.held, &y.input.held, sizeof x.input.held) == 0;
        EXPECT_TRUE(same) << "step " << i;
    }
}

const Sample SAMPLES[] = {
    {"Empty", DIFFICULTY_BASIC, 0, 0, 0, 0},
    {"StepsOnly", DIFFICULTY_HARD, 12345, 4200, 0, 50},
    {"BulletsInFlight", DIFFICULTY_IMPOSSIBLE, 4294967295u, -7, 3, 9000},
    {"ExtremeScore", DIFFICULTY_BASIC, 1, std::numeric_limits<int32_t>::max(), 1, 1},
};

TEST(ReplayFile, ReadsBackWhatWasWritten) {
    for (const Sample &sample : SAMPLES) {
        SCOPED_TRACE(sample.name);
        OwnedRecording written;
        fill_sample(sample, &written.value);
        std::vector<uint8_t> bytes = bytes_of(written.value);
        OwnedRecording read;
        ASSERT_EQ(decode_recording(bytes.data(), bytes.size(), &read.value), REPLAY_OK);
        expect_same(written.value, read.value);
    }
}

TEST(ReplayFile, EveryShorterCutIsTruncated) {
    OwnedRecording written;
    fill_sample({"", DIFFICULTY_HARD, 99, 1300, 2, 40}, &written.value);
    std::vector<uint8_t> bytes = bytes_of(written.value);
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        EXPECT_EQ(decode(cut), REPLAY_TRUNCATED);
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(decode(longer), REPLAY_CORRUPTED);
}

TEST(ReplayFile, EveryFlippedBitIsRefused) {
    OwnedRecording written;
    fill_sample({"", DIFFICULTY_BASIC, 5, 300, 1, 12}, &written.value);
    std::vector<uint8_t> bytes = bytes_of(written.value);
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        SCOPED_TRACE(bit);
        std::vector<uint8_t> flipped = bytes;
        flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        ReplayFault fault = decode(flipped);
        EXPECT_NE(fault, REPLAY_OK);
        if (bit < 32) {
            EXPECT_EQ(fault, REPLAY_FOREIGN);
        } else if (bit < 48) {
            EXPECT_EQ(fault, REPLAY_WRONG_VERSION);
        } else if (bit < 80) {
            EXPECT_EQ(fault, REPLAY_OTHER_RULES);
        }
    }
}

// A file whose checksum was made to fit still has to hold values a game can have.
TEST(ReplayFile, ValuesNoGameHasAreRefusedEvenWithAFittingChecksum) {
    struct Case {
        const char *name;
        void (*spoil)(Recording *);
    };
    const Case cases[] = {
        {"DifficultyPastTheLast", [](Recording *r) { r->difficulty = 3; }},
        {"NegativeDifficulty", [](Recording *r) { r->difficulty = -1; }},
        {"SequencePastItsTable", [](Recording *r) { r->opening.random.slot = RANDOM_TABLE_SIZE; }},
        {"SpeedPastItsLimit", [](Recording *r) { r->opening.speed = 303; }},
        {"NanAngle",
         [](Recording *r) { r->opening.angle = std::numeric_limits<double>::quiet_NaN(); }},
        {"InfiniteTimer",
         [](Recording *r) { r->opening.spawn_timer = std::numeric_limits<double>::infinity(); }},
        {"NanBullet",
         [](Recording *r) {
             r->opening.bullets[0].velocity.y = std::numeric_limits<double>::quiet_NaN();
         }},
        {"NegativeTimeStep", [](Recording *r) { step_at(r, 2)->dt = -0.02; }},
        {"EndlessTimeStep",
         [](Recording *r) { step_at(r, 0)->dt = std::numeric_limits<double>::infinity(); }},
        {"UnknownEvent", [](Recording *r) { step_at(r, 1)->input.event = INPUT_OTHER + 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OwnedRecording written;
        fill_sample({"", DIFFICULTY_HARD, 10, 100, 2, 5}, &written.value);
        c.spoil(&written.value);
        EXPECT_EQ(decode(bytes_of(written.value)), REPLAY_CORRUPTED);
    }
}

TEST(ReplayFile, HeldBitsNoInputStepSetsAreRefused) {
    OwnedRecording written;
    fill_sample({"", DIFFICULTY_HARD, 10, 100, 0, 1}, &written.value);
    std::vector<uint8_t> bytes = bytes_of(written.value);
    bytes.back() |= 0x80; // the held keys' byte ends the file
    fit_replay_checksum(bytes.data(), bytes.size());
    EXPECT_EQ(decode(bytes), REPLAY_CORRUPTED);
}

// Random bytes, random changes of a good file and good files with random values whose checksum
// is made to fit: never a crash or a read past the end (the sanitizer build runs this), never a
// leak, and what is taken holds only values a game can have.
TEST(ReplayFile, FuzzedFilesNeverCrashLeakOrPassBadValues) {
    std::mt19937 rng(20261224);
    OwnedRecording good;
    fill_sample({"", DIFFICULTY_IMPOSSIBLE, 77, 2500, 2, 30}, &good.value);
    const std::vector<uint8_t> good_bytes = bytes_of(good.value);
    int32_t live_before = tracked_live_blocks();
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes;
        switch (round % 3) {
        case 0: // random bytes behind a good prefix now and then
            bytes.resize(rng() % 800);
            for (uint8_t &byte : bytes)
                byte = static_cast<uint8_t>(rng());
            if (rng() % 2 == 0)
                for (size_t i = 0; i < 6 && i < bytes.size(); ++i)
                    bytes[i] = good_bytes[i];
            break;
        case 1: // a good file with a few bytes changed
            bytes = good_bytes;
            for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
                bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            break;
        default: { // changed bytes past the header with the checksum made to fit
            bytes = good_bytes;
            for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
                bytes[26 + rng() % (bytes.size() - 26)] = static_cast<uint8_t>(rng());
            fit_replay_checksum(bytes.data(), bytes.size());
        }
        }
        OwnedRecording read;
        ReplayFault fault = decode_recording(bytes.data(), bytes.size(), &read.value);
        if (fault != REPLAY_OK) {
            EXPECT_EQ(read.value.chunks, nullptr);
            EXPECT_EQ(read.value.opening.bullets, nullptr);
            continue;
        }
        ++taken;
        EXPECT_LE(read.value.step_count, REPLAY_MAX_STEPS);
        for (uint32_t i = 0; i < read.value.step_count; ++i) {
            const ReplayStep &step = recorded_step(&read.value, i);
            ASSERT_TRUE(!step.stepped || (std::isfinite(step.dt) && step.dt >= 0)) << round;
            ASSERT_LE(step.input.event, INPUT_OTHER) << round;
        }
    }
    // Some changes only touch values a game can have: they must still be taken.
    EXPECT_GT(taken, 0);
    EXPECT_EQ(tracked_live_blocks(), live_before);
}

// A file of the first format, as the game wrote before it kept its random sequence (the one
// kept with the tests, made by that build): read with the sequence drawn again from the start
// as many numbers as it counted, 2 million at most.
TEST(ReplayFile, AFileOfTheFirstFormatDrawsItsSequenceAgain) {
    if (RULES_NUMBER != 1)
        GTEST_SKIP() << "the first rules no longer hold: test_recorded_games sees it refused";
    std::ifstream in(SKARNEL_TEST_DATA "/recordings/format1_hard_second_game.skr",
                     std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), REPLAY_HEAD_SIZE);
    ASSERT_EQ(file[4], 1) << "not of the first format";
    constexpr size_t DRAWS_AT = 10;
    uint64_t counted = 0;
    for (int i = 0; i < 8; ++i)
        counted |= static_cast<uint64_t>(file[DRAWS_AT + i]) << (8 * i);
    ASSERT_GT(counted, 0u) << "its game began after another";
    struct Case {
        uint64_t draws;
        ReplayFault fault;
    };
    const Case cases[] = {
        {counted, REPLAY_OK}, {0, REPLAY_OK}, {2000000, REPLAY_OK}, {2000001, REPLAY_CORRUPTED}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.draws);
        std::vector<uint8_t> bytes = file;
        for (int i = 0; i < 8; ++i)
            bytes[DRAWS_AT + i] = static_cast<uint8_t>(c.draws >> (8 * i));
        fit_replay_checksum(bytes.data(), bytes.size());
        OwnedRecording read;
        ASSERT_EQ(decode_recording(bytes.data(), bytes.size(), &read.value), c.fault);
        if (c.fault != REPLAY_OK)
            continue;
        RandomSequence expected;
        start_random_sequence(&expected);
        for (uint64_t i = 0; i < c.draws; ++i)
            next_random(&expected);
        EXPECT_EQ(memcmp(&read.value.opening.random, &expected, sizeof expected), 0);
        EXPECT_EQ(read.value.difficulty, DIFFICULTY_HARD);
    }
}

} // namespace
