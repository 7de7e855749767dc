// The recorded games kept with the tests (tests/data/recordings/), each played to its end as
// the replay plays it and compared with the world written beside it, after every step of play
// and at the end. A change of any rule a recording depends on parts a game from its recording
// at the frame where it first shows; once the rules' number is raised, the recordings are
// refused as another version's until they are made anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/rules.hpp"
#include "play/replay_file.hpp"
#include "play/world_text.hpp"
#include "screens/replay_screen.hpp"
#include "support/case_names.hpp"
#include "support/owned_recording.hpp"
#include "support/recordings.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

const std::string FOLDER = SKARNEL_TEST_DATA "/recordings/";
const char *const REMAKE =
    "make the recordings of tests/data/recordings/ anew with tools/remake_fixtures.sh";

struct KeptGame {
    const char *name;
    // Of the first format, which the game no longer writes: not made anew. Its rules are the
    // first ones, which a build plays only where its C library computes their sine and cosine
    // as Debian's did, and only while the rules are the second ones; elsewhere it is refused
    // as another version's.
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
    if (kept.first_format && !plays_by_rules(FIRST_RULES)) {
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

// The kept long game's file, damaged before its replay began or once it had begun, watched on
// the replay screen: it plays as the game was played up to the first step of the block it cannot
// read, then ends there with the message for a damaged file and goes back, as at its end. The
// replay reads no further than the block play is in: a cut or a write past it, once it began,
// leaves what comes before it playing. The file is left as it was found.
TEST(RecordedGames, AGameDamagedPastItsFirstBlockPlaysUpToTheDamageThenEndsThere) {
    enum Kind { BYTE_CHANGED, CUT_THERE, WRITTEN_OVER_FROM_THERE };
    struct Damage {
        const char *what;
        Kind kind;
        uint32_t block; // the block it falls in, the first the replay cannot read
        size_t offset;  // from the block's start
        bool once_begun;
    };
    constexpr size_t STEP = 18;
    const Damage cases[] = {
        {"a step of the second block changed", BYTE_CHANGED, 1, 100 * STEP + 3, false},
        {"the last block's checksum changed", BYTE_CHANGED, 3, (15000 - 3 * 4096) * STEP, false},
        {"cut after the first block once the replay began", CUT_THERE, 1, 0, true},
        {"cut in the third block once the replay began", CUT_THERE, 2, 1000, true},
        {"written over from the second block on once the replay began", WRITTEN_OVER_FROM_THERE, 1,
         0, true},
    };
    const std::vector<std::string> world = world_lines(FOLDER + "basic_long.world");
    const std::string kept = read_file(FOLDER + "basic_long.skr");
    ASSERT_EQ(kept.size(), replay_block_at(0, 3) + (15000 - 3 * 4096) * STEP + 4)
        << "basic_long is no longer 15000 steps without bullets in flight at its start";
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedWorkDir dir;
        const std::string path = dir.path() + "/basic_long.skr";
        dir.write_file("basic_long.skr", kept);
        size_t at = replay_block_at(0, c.block) + c.offset;
        auto damage = [&] {
            if (c.kind == CUT_THERE) {
                ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(at)), 0);
                return;
            }
            // In place, as another program would, not by a new file in its stead.
            int fd = open(path.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            std::string over = c.kind == BYTE_CHANGED ? std::string(1, kept[at] ^ 0x20)
                                                      : std::string(kept.size() - at, '\x5a');
            ASSERT_EQ(pwrite(fd, over.data(), over.size(), static_cast<off_t>(at)),
                      static_cast<ssize_t>(over.size()));
            close(fd);
        };
        if (!c.once_begun)
            damage();
        int32_t live_before = tracked_live_blocks();
        OwnedStream recording;
        ASSERT_EQ(open_stream_at(path, &recording.value), REPLAY_OK);
        Game live_game{};
        Player live_ship{};
        live_ship.audio.silent = true;
        BulletManager live_bullets{};
        AsteroidManager live_field{};
        ScoreManager live_scores{};
        PlayRecords live{&live_game, &live_ship, &live_bullets, &live_field, &live_scores};
        ReplayScreen screen{};
        ASSERT_TRUE(start_replay(&screen, &recording.value, live, STATE_TOP_LIST, false));
        live_game.state = STATE_REPLAY;
        if (c.once_begun)
            damage();
        const std::string file_left = read_file(path);
        testing::internal::CaptureStdout();
        PlayRecords own{&screen.game, &screen.player, &screen.bullets, &screen.asteroids,
                        &screen.scores};
        std::vector<std::string> played;
        for (int frame = 0; frame < 20000 && live_game.state == STATE_REPLAY; ++frame) {
            uint32_t before = screen.next_step;
            update_replay(&screen, FrameInput{}, &live_game);
            if (screen.running && !screen.finished && screen.next_step > before) {
                char line[48];
                format_frame_line(screen.next_step - 1, world_digest(own), line, sizeof line);
                played.push_back(line);
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Hibás visszajátszás-fájl, kimarad: " + path + "\n");
        EXPECT_EQ(live_game.state, STATE_TOP_LIST);
        EXPECT_FALSE(screen.running);
        cleanup_replay_screen(&screen);
        std::vector<std::string> written;
        for (const std::string &line : world)
            if (is_frame(line) && std::stoul(line.substr(6)) < c.block * REPLAY_BLOCK_STEPS)
                written.push_back(line);
        EXPECT_EQ(played.size(), written.size());
        std::string parting = first_parting("basic_long", written, played);
        EXPECT_TRUE(parting.empty()) << parting;
        EXPECT_EQ(read_file(path), file_left);
        EXPECT_EQ(tracked_live_blocks(), live_before);
    }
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
