// Arbitrary bytes as "top_lista.txt": the loader never crashes, leaks or takes a bad entry, and
// it reads exactly what the C library's "%d,%d,%12s" reads wherever that is well defined.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "play/scoremanager.hpp"
#include "support/toplist.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class Generator {
  public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    int below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

    std::string number() {
        std::string text;
        switch (below(6)) {
        case 0:
            text = std::to_string(static_cast<int32_t>(rng_()));
            break;
        case 1: // just past the 32-bit limits
            text = below(2) ? "2147483648" : "-2147483649";
            break;
        case 2: // long runs of digits, with leading zeros now and then
            text = below(3) == 0 ? std::string(static_cast<size_t>(below(25)), '0') : "";
            for (int n = 1 + below(25); n > 0; --n)
                text += static_cast<char>('0' + below(10));
            break;
        case 3:
            text = below(2) ? "2147483647" : "-2147483648";
            break;
        default:
            text = std::to_string(below(100000));
        }
        if (below(8) == 0)
            text.insert(0, below(2) ? " " : "\t");
        if (below(12) == 0)
            text.insert(0, "+");
        return text;
    }

    std::string name() {
        static const std::string chars = "abcdefghijklmnopqrstuvwxyz0123456789ABCZ_'\x80\xff";
        std::string text;
        for (int n = below(22); n > 0; --n)
            text += chars[static_cast<size_t>(below(static_cast<int>(chars.size())))];
        return text;
    }

    // A line that is mostly well formed, with a fault now and then.
    std::string structured_line() {
        std::string line = number() + "," + number() + "," + name();
        if (below(6) == 0)
            line[static_cast<size_t>(below(static_cast<int>(line.size())))] = mixed_byte();
        if (below(10) == 0)
            line.insert(static_cast<size_t>(below(static_cast<int>(line.size()) + 1)),
                        std::string(static_cast<size_t>(below(80)), 'x'));
        return line + (below(4) == 0 ? "\r\n" : "\n");
    }

    char mixed_byte() {
        static const char bias[] = "0123456789,,,,---+++   \t\r\n\n\nabcz\0\xff\x80\x0b\x0c";
        if (below(4) == 0)
            return static_cast<char>(below(256));
        return bias[below(static_cast<int>(sizeof bias - 1))];
    }

    std::string file() {
        std::string text;
        switch (below(3)) {
        case 0: // raw bytes, NULs included
            for (int n = below(400); n > 0; --n)
                text += static_cast<char>(below(256));
            break;
        case 1: // a biased mix of the characters that matter to the reader
            for (int n = below(400); n > 0; --n)
                text += mixed_byte();
            break;
        default:
            for (int n = below(16); n > 0; --n)
                text += structured_line();
        }
        return text;
    }

    std::string raw_line() {
        std::string text;
        if (below(2))
            return structured_line();
        for (int n = below(60); n > 0; --n)
            text += mixed_byte();
        return text;
    }

  private:
    std::mt19937 rng_;
};

// Where the C library itself is defined: both numbers hold at most nine significant digits.
bool sscanf_is_defined(const char *line) {
    const char *p = line;
    for (int field = 0; field < 2; ++field) {
        while (isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '+' || *p == '-')
            ++p;
        while (*p == '0')
            ++p;
        int digits = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            ++digits;
        }
        if (digits > 9)
            return false;
        if (*p != ',')
            return true; // the scan stops here, before any undefined conversion
        ++p;
    }
    return true;
}

// The reference reading of a file: fgets chunks of 53 characters, each read by sscanf.
// Lines with numbers beyond nine digits are left out of the comparison.
bool reference_rows(const std::string &path, std::vector<Row> *rows) {
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    char line[54];
    bool comparable = true;
    while (rows->size() < 10 && fgets(line, sizeof line, file) != nullptr) {
        if (!sscanf_is_defined(line)) {
            comparable = false;
            break;
        }
        int score = 0;
        int difficulty = 0;
        char name[13];
        if (sscanf(line, "%d,%d,%12s", &score, &difficulty, name) != 3)
            break;
        rows->push_back({score, difficulty, name});
    }
    fclose(file);
    return comparable;
}

TEST(HighScoresFuzz, ArbitraryFilesGiveOnlyGoodEntries) {
    ScopedWorkDir dir;
    Generator gen(20240611u);
    const int32_t start = tracked_live_blocks();
    int compared = 0;
    int with_entries = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string content = gen.file();
        dir.write_file("top_lista.txt", content);
        HighScores list{};
        CaptureStdout();
        load_highscores(&list);
        GetCapturedStdout();

        std::vector<Row> rows;
        int count = 0;
        int32_t lowest = 0;
        for (ScoreEntry *e = list.head; e != nullptr; e = e->next, ++count) {
            size_t length = strnlen(e->name, sizeof e->name);
            ASSERT_LT(length, sizeof e->name) << "unterminated name, round " << round;
            ASSERT_GE(length, 1u) << "round " << round;
            for (size_t i = 0; i < length; ++i)
                ASSERT_FALSE(isspace(static_cast<unsigned char>(e->name[i]))) << "round " << round;
            lowest = count == 0 ? e->score : std::min(lowest, e->score);
            rows.push_back({e->score, e->difficulty, e->name});
        }
        ASSERT_LE(count, 10) << "round " << round;
        ASSERT_EQ(list.lowest, lowest) << "round " << round;
        with_entries += count > 0;

        std::vector<Row> expected;
        if (reference_rows(dir.path() + "/top_lista.txt", &expected)) {
            ++compared;
            ASSERT_EQ(rows, expected) << "round " << round;
        }

        cleanup_scores(&list, nullptr);
        ASSERT_EQ(tracked_live_blocks(), start) << "round " << round;
    }
    // The generator must reach both the entries and the comparison often.
    EXPECT_GT(with_entries, 400);
    EXPECT_GT(compared, 2000);
}

TEST(HighScoresFuzz, LineParserAgreesWithTheCLibrary) {
    Generator gen(7u);
    int accepted = 0;
    for (int round = 0; round < 100000; ++round) {
        const std::string line = gen.raw_line();
        if (!sscanf_is_defined(line.c_str()))
            continue;
        int score = 0;
        int difficulty = 0;
        char name[13] = "";
        bool reference = sscanf(line.c_str(), "%d,%d,%12s", &score, &difficulty, name) == 3;
        int32_t got_score = 0;
        int32_t got_difficulty = 0;
        char got_name[13] = "";
        bool got = parse_score_line(line.c_str(), &got_score, &got_difficulty, got_name);
        ASSERT_EQ(got, reference) << "\"" << line << "\"";
        if (got) {
            ++accepted;
            ASSERT_EQ(got_score, score) << line;
            ASSERT_EQ(got_difficulty, difficulty) << line;
            ASSERT_STREQ(got_name, name) << line;
        }
    }
    EXPECT_GT(accepted, 5000);
}

} // namespace
