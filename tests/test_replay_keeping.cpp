// The replays folder beside the top list: one recording for each of the ten best entries, the
// rest and every bad file removed at the next save, and a bad file refused with one message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "play/replay_keeping.hpp"
#include "support/toplist.hpp"
#include "support/owned_recording.hpp"
#include "support/recordings.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The list of `rows` as the death screen saves `game`'s score into it, the recording kept
// under the list's lock.
bool save_into(HighScores *list, const Row &row, const Recording *game) {
    WhileSaved keep = keeping_replay_of(game);
    return insert_to_highscores(list, new_entry(row), &keep);
}

class ReplayKeeping : public testing::Test {
  protected:
    ScopedWorkDir dir;
    HighScores list{};
    ~ReplayKeeping() override { cleanup_highscores(&list); }

    // The list of `before` read from its file, then `saved`'s game saved into it: what the
    // folder holds afterwards.
    std::vector<std::string> save(const std::vector<Row> &before, const Row &saved) {
        cleanup_highscores(&list);
        dir.write_file("top_lista.txt", file_of(before));
        CaptureStdout();
        load_highscores(&list);
        OwnedRecording game;
        make_game(&game.value, saved.score, saved.difficulty);
        save_into(&list, saved, &game.value);
        GetCapturedStdout();
        if (!dir.exists("replays"))
            return {};
        return folder_listing(dir.path() + "/replays");
    }
};

TEST_F(ReplayKeeping, KeepsTheSavedGameBesideTheListAndReadsItBack) {
    std::vector<std::string> files = save({{900, 2, "ace"}}, {500, 1, "pilot"});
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
    OwnedRecording game;
    make_game(&game.value, 64000, 0, 180000);
    CaptureStdout();
    save_into(&list, {64000, 0, "long"}, &game.value);
    GetCapturedStdout();
    ASSERT_FALSE(game.value.failed);
    OwnedRecording read;
    ASSERT_EQ(read_entry_replay(&list, list.head, &read.value), REPLAY_OK);
    EXPECT_EQ(read.value.step_count, 180000u);
}

TEST_F(ReplayKeeping, EqualEntriesKeepAFileEach) {
    save({}, {500, 1, "pilot"});
    std::vector<std::string> files = save({{500, 1, "pilot"}}, {500, 1, "pilot"});
    EXPECT_EQ(files, (std::vector<std::string>{"500_1_pilot_0.skr", "500_1_pilot_1.skr"}));
}

TEST_F(ReplayKeeping, AGameBelowTheTenthPlaceIsNotKept) {
    std::vector<Row> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({1000 - i, 0, "best" + std::to_string(i)});
    EXPECT_TRUE(save(rows, {5, 0, "late"}).empty());
}

TEST_F(ReplayKeeping, TheRecordingOfAnEntryPushedOutOfTheTenIsRemovedAtTheNextSave) {
    std::vector<Row> rows;
    for (int i = 0; i < 10; ++i) {
        Row row{100 * (i + 1), 0, "p" + std::to_string(i)};
        save(rows, row);
        rows.insert(rows.begin(), row);
    }
    std::vector<std::string> files = save(rows, {5000, 0, "top"});
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(files.front(), "1000_0_p9_0.skr");
    for (const std::string &file : files)
        EXPECT_NE(file, "100_0_p0_0.skr");
}

TEST_F(ReplayKeeping, TheFolderStandsBesideAListKeptElsewhere) {
    mkdir((dir.path() + "/saves").c_str(), 0777);
    snprintf(list.file_path, sizeof list.file_path, "%s/saves/top_lista.txt", dir.path().c_str());
    OwnedRecording game;
    make_game(&game.value, 700, 0);
    CaptureStdout();
    save_into(&list, {700, 0, "far"}, &game.value);
    GetCapturedStdout();
    EXPECT_TRUE(dir.exists("saves/replays/700_0_far_0.skr"));
    EXPECT_FALSE(dir.exists("replays"));
}

TEST_F(ReplayKeeping, ANameTheGameWouldNotTypeHasNoFile) {
    for (const char *name : {"../up", "a/b", "UPPER", "dot.name"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(save({}, {300, 0, name}).empty());
    }
}

// Every kind of bad file: one message naming it when read (the top list, from its first bytes
// alone, tells what they can), nothing played, the list left as it was; a file of another
// version is not played either, without the message. It stays while its entry is shown, and
// goes at the save that pushes the entry out if the game made it.
TEST_F(ReplayKeeping, ABadFileGivesOneMessageAndGoesWithItsEntry) {
    OwnedRecording other_score;
    make_game(&other_score.value, 999, 0);
    OwnedRecording good;
    make_game(&good.value, 400, 0);
    std::string good_bytes = recording_bytes(good.value);
    std::string corrupted = good_bytes;
    corrupted[good_bytes.size() - 3] ^= 0x10;
    struct Case {
        const char *name;
        std::string content;
        ReplayFault fault;      // read whole
        ReplayFault peek_fault; // by its first bytes, as the top list opens
        bool games_own;         // removed once its entry is no longer shown
    };
    const Case cases[] = {
        {"Truncated", good_bytes.substr(0, good_bytes.size() - 1), REPLAY_TRUNCATED,
         REPLAY_TRUNCATED, true},
        // What a save of the game killed before it wrote anything left: not a bad file.
        {"Empty", "", REPLAY_MISSING, REPLAY_MISSING, true},
        {"Corrupted", corrupted, REPLAY_CORRUPTED, REPLAY_OK, true},
        {"WrongVersion", of_unknown_format(good_bytes), REPLAY_WRONG_VERSION, REPLAY_WRONG_VERSION,
         true},
        {"OtherRules", of_other_rules(good_bytes), REPLAY_OTHER_RULES, REPLAY_OTHER_RULES, true},
        {"Foreign", "500,0,pilot\n", REPLAY_FOREIGN, REPLAY_FOREIGN, false},
        {"AnotherEntrysGame", recording_bytes(other_score.value), REPLAY_FOREIGN, REPLAY_FOREIGN,
         true},
    };
    const std::string said = "Hibás visszajátszás-fájl, kimarad: replays/400_0_bad_0.skr\n";
    std::vector<Row> nine_above;
    for (int i = 0; i < 9; ++i)
        nine_above.push_back({1000 + i, 0, "top" + std::to_string(i)});
    std::vector<Row> with_bad = nine_above;
    with_bad.push_back({400, 0, "bad"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.path() + "/replays");
        mkdir((dir.path() + "/replays").c_str(), 0777);
        dir.write_file("replays/400_0_bad_0.skr", c.content);
        cleanup_highscores(&list);
        fill(&list, {{400, 0, "bad"}});
        auto says = [&](ReplayFault fault) {
            bool bad =
                fault != REPLAY_OK && fault != REPLAY_MISSING && !made_by_another_version(fault);
            return bad ? said : "";
        };
        CaptureStdout();
        EXPECT_EQ(peek_entry_replay(&list, list.head), c.peek_fault);
        EXPECT_EQ(GetCapturedStdout(), says(c.peek_fault));
        OwnedRecording read;
        CaptureStdout();
        EXPECT_EQ(read_entry_replay(&list, list.head, &read.value), c.fault);
        EXPECT_EQ(GetCapturedStdout(), says(c.fault));
        EXPECT_EQ(read.value.chunks, nullptr);
        EXPECT_EQ(rows_of(list), (std::vector<Row>{{400, 0, "bad"}}));
        // Still the tenth: a save below it leaves the file, one above it removes it.
        EXPECT_EQ(save(with_bad, {300, 0, "low"}), std::vector<std::string>{"400_0_bad_0.skr"});
        std::vector<std::string> after = save(with_bad, {500, 0, "up"});
        std::vector<std::string> expected{"500_0_up_0.skr"};
        if (!c.games_own)
            expected.insert(expected.begin(), "400_0_bad_0.skr");
        EXPECT_EQ(after, expected);
    }
}

// What a killed save left, the entry's game whole in its temporary file, takes the place of a
// damaged file at the next save, never of one another version made: that one stays while its
// entry is shown.
TEST_F(ReplayKeeping, AKilledSavesWholeFileTakesADamagedOnesPlaceNotAnotherVersions) {
    OwnedRecording game;
    make_game(&game.value, 400, 0);
    const std::string whole = recording_bytes(game.value);
    std::string damaged = whole;
    damaged[whole.size() - 2] ^= 0x01;
    struct Case {
        const char *what;
        std::string standing;
        bool replaced;
    };
    const Case cases[] = {
        {"damaged", damaged, true},
        {"of a format this one does not know", of_unknown_format(whole), false},
        {"of other rules", of_other_rules(whole), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path() + "/replays");
        mkdir((dir.path() + "/replays").c_str(), 0777);
        dir.write_file("replays/400_0_mine_0.skr", c.standing);
        dir.write_file("replays/400_0_mine_0.skr.tmp", whole);
        EXPECT_EQ(save({{400, 0, "mine"}}, {300, 0, "low"}),
                  (std::vector<std::string>{"300_0_low_0.skr", "400_0_mine_0.skr"}));
        EXPECT_EQ(dir.read_file("replays/400_0_mine_0.skr"), c.replaced ? whole : c.standing);
    }
}

TEST_F(ReplayKeeping, TheBestReplayIsTheHighestEntryWithAGoodFile) {
    save({{900, 0, "nofile"}}, {300, 0, "third"});
    save({{900, 0, "nofile"}, {300, 0, "third"}}, {600, 0, "second"});
    OwnedRecording best;
    const ScoreEntry *entry = best_replay(&list, &best.value);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "second");
    EXPECT_EQ(best.value.final_score, 600);
    // One another version made is passed over, without a word.
    const std::string second = "replays/600_0_second_0.skr";
    dir.write_file(second, of_other_rules(dir.read_file(second)));
    CaptureStdout();
    entry = best_replay(&list, &best.value);
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "third");
    cleanup_highscores(&list);
    fill(&list, {{900, 0, "nofile"}});
    EXPECT_EQ(best_replay(&list, &best.value), nullptr);
}

} // namespace
