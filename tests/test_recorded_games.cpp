// The recorded games kept with the tests (tests/data/recordings/), each played to its end as
// the replay plays it and compared with the world written beside it, after every step of play
// and at the end. A change of any rule a recording depends on parts a game from its recording
// at the frame where it first shows; once the rules' number is raised, the recordings are
// refused as another version's until they are made anew.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/rules.hpp"
#include "play/replay_file.hpp"
#include "play/world_text.hpp"
#include "support/case_names.hpp"
#include "support/owned_recording.hpp"

#include "checker/debugmalloc.hpp"

namespace {

const std::string FOLDER = SKARNEL_TEST_DATA "/recordings/";
const char *const REMAKE =
    "make the recordings of tests/data/recordings/ anew with tools/remake_fixtures.sh";

struct KeptGame {
    const char *name;
    // Of the first format, which the game no longer writes: not made anew. Its rules are the
    // first ones, so once the rules' number is raised it is refused as another version's.
    bool first_format;
};

void PrintTo(const KeptGame &kept, std::ostream *out) {
    *out << kept.name;
}

const KeptGame KEPT[] = {
    {"basic_first_game", false},        {"hard_second_game", false},
    {"impossible_every_loss", false},   {"basic_long", false},
    {"format1_hard_second_game", true},
};

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a world file, without its comments.
std::vector<std::string> world_lines(const std::string &path) {
    std::istringstream in(read_file(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

void add_line(void *user, const char *line) {
    static_cast<std::vector<std::string> *>(user)->push_back(line);
}

bool is_frame(const std::string &line) {
    return line.rfind("frame ", 0) == 0;
}

// Where the played lines first part from the written ones, said as a frame of play where it is
// one, else as a line of the world at the end.
std::string first_parting(const std::string &name, const std::vector<std::string> &written,
                          const std::vector<std::string> &played) {
    for (size_t i = 0; i < written.size() || i < played.size(); ++i) {
        std::string want = i < written.size() ? written[i] : "(its end)";
        std::string got = i < played.size() ? played[i] : "(its end)";
        if (want == got)
            continue;
        std::ostringstream said;
        if (is_frame(want) || is_frame(got)) {
            std::string frame = is_frame(want) ? want : got;
            said << name << " parts from its recorded game at frame "
                 << frame.substr(6, frame.find(' ', 6) - 6) << " (written \"" << want
                 << "\", played \"" << got << "\")";
        } else {
            said << name << " ends in another world: written \"" << want << "\", played \"" << got
                 << "\"";
        }
        said << ". Either a rule a recording depends on changed (if that was meant, raise "
                "RULES_NUMBER in src/core/rules.hpp and "
             << REMAKE
             << "), or this build computes the step otherwise (its compiler's floating-point "
                "flags, its C library's sin and cos).";
        return said.str();
    }
    return "";
}

class RecordedGame : public testing::TestWithParam<KeptGame> {};

TEST_P(RecordedGame, PlaysToTheWorldWrittenBesideIt) {
    const KeptGame &kept = GetParam();
    std::string bytes = read_file(FOLDER + kept.name + ".skr");
    ASSERT_FALSE(bytes.empty()) << FOLDER << kept.name << ".skr is not there";
    OwnedRecording recording;
    ReplayFault fault = decode_recording(reinterpret_cast<const uint8_t *>(bytes.data()),
                                         bytes.size(), &recording.value);
    if (kept.first_format && RULES_NUMBER != 1) {
        EXPECT_EQ(fault, REPLAY_OTHER_RULES) << kept.name << " is of the first rules";
        return;
    }
    ASSERT_FALSE(made_by_another_version(fault))
        << kept.name << " was made by another version of the game (another format, or rules "
        << "other than the rules' number " << RULES_NUMBER << "): " << REMAKE << ".";
    ASSERT_EQ(fault, REPLAY_OK) << kept.name << " could not be read";
    std::vector<std::string> played;
    testing::internal::CaptureStdout();
    bool ended = play_recording_to_end(recording.value, add_line, &played);
    // Headless and silent: what another build prints of the world is all it prints.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(ended);
    std::vector<std::string> written = world_lines(FOLDER + kept.name + ".world");
    ASSERT_FALSE(written.empty()) << FOLDER << kept.name << ".world is not there";
    std::string parting = first_parting(kept.name, written, played);
    EXPECT_TRUE(parting.empty()) << parting;
}

INSTANTIATE_TEST_SUITE_P(Kept, RecordedGame, testing::ValuesIn(KEPT),
                         [](const testing::TestParamInfo<KeptGame> &info) {
                             return case_identifier(info.param.name);
                         });

// Every recording kept there is one of the table's, with its world beside it.
TEST(RecordedGames, TheFolderHoldsTheTablesGamesAndTheirWorlds) {
    std::vector<std::string> found;
    for (const auto &file : std::filesystem::directory_iterator(FOLDER))
        found.push_back(file.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    for (const KeptGame &kept : KEPT) {
        expected.push_back(std::string(kept.name) + ".skr");
        expected.push_back(std::string(kept.name) + ".world");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

#ifdef __GLIBC__

// The world's doubles are C's hexadecimal notation as glibc's printf writes it, whatever C
// library writes the world.
TEST(WorldText, WritesDoublesAsTheCLibrarysHexadecimalNotation) {
    const double values[] = {0.0,         -0.0,     1.0,      -1.5,         0.1,
                             1e300,       -123.456, DBL_MIN,  DBL_TRUE_MIN, 3 * DBL_TRUE_MIN,
                             DBL_MIN / 3, DBL_MAX,  HUGE_VAL, -HUGE_VAL,    2.5e-320,
                             1000.0 / 3};
    for (double value : values) {
        Game game{};
        Player player{};
        BulletManager bullets{};
        Bullet bullet{{value, -value}, {value, value}, false, value, nullptr};
        bullets.bullets = &bullet;
        AsteroidManager field{};
        ScoreManager scores{};
        std::vector<std::string> lines;
        write_world(PlayRecords{&game, &player, &bullets, &field, &scores}, add_line, &lines);
        char expected[256];
        snprintf(expected, sizeof expected, "bullet %a %a moving %a %a turned %a hit 0", value,
                 -value, value, value, value);
        SCOPED_TRACE(expected);
        ASSERT_EQ(lines.size(), 3u + 1);
        EXPECT_EQ(lines.back(), expected);
        EXPECT_EQ(strtod(lines.back().c_str() + strlen("bullet "), nullptr), value);
    }
}

#endif

} // namespace
