// Arbitrary bytes as "top_lista.txt": the loader never crashes, leaks or takes a bad entry, it
// reads what the C library's "%d,%d,%s" reads wherever that is well defined (the name cut to
// twelve bytes, before a UTF-8 character they would split), and a save keeps every line.
#include <gtest/gtest.h>

#include <algorithm>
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
        // Characters of two, three and four bytes, which a cut at twelve bytes may split, and
        // look-alikes that are no characters: overlong, a surrogate, past U+10FFFF, cut short.
        static const char *const wide[] = {"\xc3\xa9",     "\xe2\x82\xac", "\xf0\x9f\x9a\x80",
                                           "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                           "\xc3",         "\xf0\x9f\x9a"};
        std::string text;
        for (int n = below(22); n > 0; --n) {
            if (below(4) == 0)
                text += wide[below(static_cast<int>(std::size(wide)))];
            else
                text += chars[static_cast<size_t>(below(static_cast<int>(chars.size())))];
        }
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

// The lines of a file without their LF; a last line without one counts too.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The length of the well-formed UTF-8 character at text[at], found by decoding it and
// encoding the code point again; 0 when none starts there.
size_t character_at(const std::string &text, size_t at) {
    const unsigned lead = static_cast<unsigned char>(text[at]);
    for (size_t length = 2; length <= 4 && at + length <= text.size(); ++length) {
        const unsigned prefix_bits = 0xFFu << (8 - length) & 0xFF;
        const unsigned prefix_mask = 0xFFu << (7 - length) & 0xFF;
        if ((lead & prefix_mask) != prefix_bits)
            continue;
        uint32_t code = lead & (0x7Fu >> length);
        for (size_t i = 1; i < length; ++i) {
            const unsigned byte = static_cast<unsigned char>(text[at + i]);
            if ((byte & 0xC0) != 0x80)
                return 0;
            code = code << 6 | (byte & 0x3F);
        }
        const size_t shortest = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        const bool valid =
            shortest == length && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        return valid ? length : 0;
    }
    return 0;
}

// The name as the game keeps it: whole when it fits in twelve bytes, else as many whole
// characters as fit (a byte of no character counts as one).
std::string kept_name(const std::string &whole) {
    if (whole.size() <= 12)
        return whole;
    size_t kept = 0;
    for (;;) {
        const size_t step = std::max<size_t>(character_at(whole, kept), 1);
        if (kept + step > 12)
            return whole.substr(0, kept);
        kept += step;
    }
}

// What sscanf reads from a line; false when it reads fewer than three items.
bool reference_parse(const std::string &line, int *score, int *difficulty, std::string *name) {
    char whole[512] = "";
    if (sscanf(line.c_str(), "%d,%d,%511s", score, difficulty, whole) != 3)
        return false;
    *name = whole;
    return true;
}

// The reference reading of a file: whole lines, those over 53 characters (a CR LF line end
// aside) passed over, the others read by sscanf, up to ten entries; names come whole. False
// when a line holds a number the C library does not define.
bool reference_rows(const std::string &content, std::vector<Row> *rows) {
    for (std::string line : lines_of(content)) {
        if (rows->size() == 10)
            break;
        std::string body = line;
        if (!body.empty() && body.back() == '\r')
            body.pop_back();
        if (body.size() > 53)
            continue;
        if (!sscanf_is_defined(line.c_str()))
            return false;
        int score = 0;
        int difficulty = 0;
        std::string name;
        if (reference_parse(line, &score, &difficulty, &name))
            rows->push_back({score, difficulty, name});
    }
    return true;
}

TEST(HighScoresFuzz, ArbitraryFilesGiveOnlyGoodEntries) {
    ScopedWorkDir dir;
    Generator gen(20240611u);
    const int32_t start = tracked_live_blocks();
    int compared = 0;
    int with_entries = 0;
    int saved = 0;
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
        if (reference_rows(content, &expected)) {
            ++compared;
            ASSERT_EQ(rows.size(), expected.size()) << "round " << round;
            for (size_t i = 0; i < rows.size(); ++i) {
                ASSERT_EQ(rows[i].score, expected[i].score) << "round " << round;
                ASSERT_EQ(rows[i].difficulty, expected[i].difficulty) << "round " << round;
                ASSERT_EQ(rows[i].name, kept_name(expected[i].name)) << "round " << round;
            }
        }

        // A save of what was read writes every line back, the entries first, best first (equal
        // scores as they stood).
        if (round % 8 == 0) {
            std::stable_sort(rows.begin(), rows.end(),
                             [](const Row &a, const Row &b) { return a.score > b.score; });
            CaptureStdout();
            save_highscores(&list);
            ASSERT_EQ(GetCapturedStdout(), "Top lista elmentve\n") << "round " << round;
            std::vector<std::string> before = lines_of(content);
            std::vector<std::string> after = lines_of(dir.read_file("top_lista.txt"));
            ASSERT_GE(after.size(), rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                int score = 0, difficulty = 0;
                std::string name;
                ASSERT_TRUE(reference_parse(after[i], &score, &difficulty, &name));
                ASSERT_EQ(score, rows[i].score) << "round " << round;
            }
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            ASSERT_EQ(after, before) << "round " << round;
            ++saved;
        }

        cleanup_scores(&list, nullptr);
        ASSERT_EQ(tracked_live_blocks(), start) << "round " << round;
    }
    // The generator must reach both the entries and the comparison often.
    EXPECT_GT(with_entries, 400);
    EXPECT_GT(compared, 2000);
    EXPECT_EQ(saved, 500);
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
        std::string name;
        bool reference = reference_parse(line, &score, &difficulty, &name);
        int32_t got_score = 0;
        int32_t got_difficulty = 0;
        char got_name[13] = "";
        bool got = parse_score_line(line.c_str(), &got_score, &got_difficulty, got_name);
        ASSERT_EQ(got, reference) << "\"" << line << "\"";
        if (got) {
            ++accepted;
            ASSERT_EQ(got_score, score) << line;
            ASSERT_EQ(got_difficulty, difficulty) << line;
            ASSERT_EQ(got_name, kept_name(name)) << line;
        }
    }
    EXPECT_GT(accepted, 5000);
}

} // namespace
