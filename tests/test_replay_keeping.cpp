// The replays folder beside the top list: one recording for each of the ten best entries, the
// rest and every bad file removed at the next save, and a bad file refused with one message.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "play/replay.hpp"
#include "support/toplist.hpp"
#include "support/owned_recording.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A short game that ended with `score` at `difficulty`.
void make_game(Recording *recording, int32_t score, int32_t difficulty, int steps = 20) {
    Player player{};
    BulletManager bullets{};
    // The draw count follows the score, 540 for 500 points, so games with different scores also
    // differ in their opening.
    begin_recording(recording, difficulty, 40 + score, &player, &bullets, 0);
    for (int i = 0; i < steps; ++i)
        record_step(recording, ReplayStep{0.02, FrameInput{}, true});
    end_recording(recording, score);
}

// The length is passed on because the encoding may contain zero bytes. The encoder's buffer
// belongs to the caller, who frees it once the text holds a copy.
std::string bytes_text(const Recording &recording) {
    size_t size = 0;
    uint8_t *bytes = encode_recording(&recording, &size);
    std::string text(reinterpret_cast<char *>(bytes), size);
    free(bytes);
    return text;
}

// Each test gets its own folder and list. The folder outlives the single save() calls within a
// test, so a test can build up several saves and see what the last one leaves.
class ReplayKeeping : public testing::Test {
  protected:
    ScopedWorkDir dir;
    HighScores list{};
    ~ReplayKeeping() override { cleanup_highscores(&list); }

    // What the save of `name`'s game leaves in the folder, with the list already holding it.
    std::vector<std::string> save(const std::vector<Row> &rows, const std::string &name,
                                  int32_t score, int32_t difficulty) {
        // Emptied first so that `rows` is the whole list and not an addition to the previous
        // call's. The replays folder is left alone on purpose: its old files are what the next
        // save has to sort out.
        cleanup_highscores(&list);
        fill(&list, rows);
        OwnedRecording game;
        make_game(&game.value, score, difficulty);
        CaptureStdout();
        keep_replays(&list, name.c_str(), &game.value);
        GetCapturedStdout();
        // A folder that was never made and an empty one both come back as no files, so "nothing
        // kept" needs no second check.
        if (!dir.exists("replays"))
            return {};
        return folder_listing(dir.path() + "/replays");
    }
};

TEST_F(ReplayKeeping, KeepsTheSavedGameBesideTheListAndReadsItBack) {
    std::vector<std::string> files = save({{900, 2, "ace"}, {500, 1, "pilot"}}, "pilot", 500, 1);
    // The file name is built from score, difficulty, entry name and a number counting equal
    // entries from 0.
    EXPECT_EQ(files, std::vector<std::string>{"500_1_pilot_0.skr"});
    OwnedRecording read;
    ASSERT_EQ(read_entry_replay(&list, list.head->next, &read.value), REPLAY_OK);
    EXPECT_EQ(read.value.final_score, 500);
    EXPECT_EQ(read.value.step_count, 20u);
    // The entry without a recording has none to read, and says nothing about it.
    CaptureStdout();
    EXPECT_EQ(read_entry_replay(&list, list.head, &read.value), REPLAY_MISSING);
    EXPECT_EQ(GetCapturedStdout(), "");
}

// An hour of play: its file and its steps are larger than one block the checker allows.
TEST_F(ReplayKeeping, ALongGameIsKeptAndReadBackWhole) {
    cleanup_highscores(&list);
    fill(&list, {{64000, 0, "long"}});
    OwnedRecording game;
    // 180000 steps of 0.02 s are 3600 s, the hour named above.
    make_game(&game.value, 64000, 0, 180000);
    keep_replays(&list, "long", &game.value);
    ASSERT_FALSE(game.value.failed);
    OwnedRecording read;
    ASSERT_EQ(read_entry_replay(&list, list.head, &read.value), REPLAY_OK);
    EXPECT_EQ(read.value.step_count, 180000u);
}

TEST_F(ReplayKeeping, EqualEntriesKeepAFileEach) {
    save({{500, 1, "pilot"}}, "pilot", 500, 1);
    // The second save finds the first game's file under number 0 and must take number 1 instead of
    // overwriting it.
    std::vector<std::string> files = save({{500, 1, "pilot"}, {500, 1, "pilot"}}, "pilot", 500, 1);
    EXPECT_EQ(files, (std::vector<std::string>{"500_1_pilot_0.skr", "500_1_pilot_1.skr"}));
}

TEST_F(ReplayKeeping, AGameBelowTheTenthPlaceIsNotKept) {
    std::vector<Row> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({1000 - i, 0, "best" + std::to_string(i)});
    // The ten rows before it score 1000 down to 991, so this one is eleventh.
    rows.push_back({5, 0, "late"});
    EXPECT_TRUE(save(rows, "late", 5, 0).empty());
}

TEST_F(ReplayKeeping, TheRecordingOfAnEntryPushedOutOfTheTenIsRemovedAtTheNextSave) {
    std::vector<Row> rows;
    for (int i = 0; i < 10; ++i) {
        // Inserting at the front keeps the highest score first: p0 has 100 points, p9 has 1000.
        // After ten saves the ten places are full, and "top" then pushes p0 out.
        rows.insert(rows.begin(), Row{100 * (i + 1), 0, "p" + std::to_string(i)});
        save(rows, "p" + std::to_string(i), 100 * (i + 1), 0);
    }
    rows.insert(rows.begin(), Row{5000, 0, "top"});
    std::vector<std::string> files = save(rows, "top", 5000, 0);
    ASSERT_EQ(files.size(), 10u);
    // The listing is in text order, where "1000" comes before "200".
    EXPECT_EQ(files.front(), "1000_0_p9_0.skr");
    for (const std::string &file : files)
        EXPECT_NE(file, "100_0_p0_0.skr");
}

TEST_F(ReplayKeeping, TheFolderStandsBesideAListKeptElsewhere) {
    mkdir((dir.path() + "/saves").c_str(), 0777);
    // The folder's place follows from the list's path, so the path has to be set before
    // keep_replays runs.
    snprintf(list.file_path, sizeof list.file_path, "%s/saves/top_lista.txt", dir.path().c_str());
    fill(&list, {{700, 0, "far"}});
    OwnedRecording game;
    make_game(&game.value, 700, 0);
    keep_replays(&list, "far", &game.value);
    EXPECT_TRUE(dir.exists("saves/replays/700_0_far_0.skr"));
    EXPECT_FALSE(dir.exists("replays"));
}

TEST_F(ReplayKeeping, ANameTheGameWouldNotTypeHasNoFile) {
    // A slash or leading dots could lead out of the folder if used in a path; capitals and a lone
    // dot are refused as well.
    for (const char *name : {"../up", "a/b", "UPPER", "dot.name"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(save({{300, 0, name}}, name, 300, 0).empty());
    }
}

// Every kind of bad file: one message naming it when read, nothing played, the list left as
// it was, and the file gone after the next save.
TEST_F(ReplayKeeping, ABadFileGivesOneMessageAndGoesAtTheNextSave) {
    OwnedRecording other_score;
    make_game(&other_score.value, 999, 0);
    OwnedRecording good;
    make_game(&good.value, 400, 0);
    std::string good_bytes = bytes_text(good.value);
    std::string wrong_version = good_bytes;
    // The first four bytes mark the file's kind and the version follows them, so this changes the
    // version alone.
    wrong_version[4] = 2;
    std::string corrupted = good_bytes;
    // One flipped bit in the last step leaves the length, the mark and the version as they were,
    // so only the damage to the contents can be reported.
    corrupted[good_bytes.size() - 3] ^= 0x10;
    struct Case {
        const char *name;
        std::string content;
        ReplayFault fault;
    };
    // The last case is a well-formed file holding 999 points under the name of a 400-point entry.
    // It decodes, but it does not belong to that entry and counts as foreign.
    const Case cases[] = {
        {"Truncated", good_bytes.substr(0, good_bytes.size() - 1), REPLAY_TRUNCATED},
        {"Empty", "", REPLAY_TRUNCATED},
        {"Corrupted", corrupted, REPLAY_CORRUPTED},
        {"WrongVersion", wrong_version, REPLAY_WRONG_VERSION},
        {"Foreign", "500,0,pilot\n", REPLAY_FOREIGN},
        {"AnotherEntrysGame", bytes_text(other_score.value), REPLAY_FOREIGN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The save at the end of each round replaced the list, so the next round starts again from
        // the single "bad" row.
        cleanup_highscores(&list);
        fill(&list, {{400, 0, "bad"}});
        mkdir((dir.path() + "/replays").c_str(), 0777);
        dir.write_file("replays/400_0_bad_0.skr", c.content);
        OwnedRecording read;
        CaptureStdout();
        EXPECT_EQ(read_entry_replay(&list, list.head, &read.value), c.fault);
        EXPECT_EQ(GetCapturedStdout(),
                  "Hibás visszajátszás-fájl, kimarad: replays/400_0_bad_0.skr\n");
        // A refused file must leave no partly read steps behind.
        EXPECT_EQ(read.value.chunks, nullptr);
        EXPECT_EQ(rows_of(list), (std::vector<Row>{{400, 0, "bad"}}));
        // Another game saved, not among the shown ones: the bad file still goes.
        std::vector<Row> rows{{400, 0, "bad"}};
        // With the bad row these make eleven. The saved game counts as the last of its equals, so
        // it falls outside the ten, gets no file, and an empty folder shows that the bad file went
        // too.
        for (int i = 0; i < 10; ++i)
            rows.push_back({10, 0, "low"});
        EXPECT_TRUE(save(rows, "low", 10, 0).empty());
    }
}

TEST_F(ReplayKeeping, TheBestReplayIsTheHighestEntryWithAGoodFile) {
    // Both saves use the same list, so the third entry's file survives the second save. With two
    // good files present, the test proves that the higher entry wins, past a first row without
    // any.
    save({{900, 0, "nofile"}, {600, 0, "second"}, {300, 0, "third"}}, "third", 300, 0);
    save({{900, 0, "nofile"}, {600, 0, "second"}, {300, 0, "third"}}, "second", 600, 0);
    OwnedRecording best;
    const ScoreEntry *entry = best_replay(&list, &best.value);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "second");
    EXPECT_EQ(best.value.final_score, 600);
    cleanup_highscores(&list);
    fill(&list, {{900, 0, "nofile"}});
    EXPECT_EQ(best_replay(&list, &best.value), nullptr);
}

} // namespace
