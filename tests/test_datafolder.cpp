/*
 * Checks how the game finds its files and the player's data folder: from the environment to a
 * path, then that path against the system's limits, then the making of the folder, and last the
 * entry point that chooses where to play. The functions that resolve, measure and make a folder
 * return a bool and write their reason into the caller's buffer; these tests compare the Hungarian
 * wording, so a changed message has to change here too. The environment and the current folder
 * belong to the whole process, so tests set them through scoped helpers. Relative paths in the
 * bodies rely on ScopedWorkDir having made its own folder the current one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/datafolder.hpp"
#include "play/replay_keeping.hpp"
#include "support/childprocess.hpp"
#include "support/environment.hpp"
#include "support/owned_recording.hpp"
#include "support/toplist.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

// Which assets folder is the game's, and where the player's data folder is and how it is made.

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// An absolute XDG_DATA_HOME wins and HOME is then not needed. An unset, empty or relative one
// falls back to .local/share under HOME, which must itself be absolute. Slashes at the end are
// folded into one, so "/data/p//" gives "/data/p/skarnel/".
TEST(PlayerDataFolder, FollowsTheXdgRules) {
    struct Case {
        const char *name;
        const char *data_home;
        const char *home;
        const char *folder; // null: none
        const char *why;
    };
    const Case cases[] = {
        {"unset", nullptr, "/home/p", "/home/p/.local/share/skarnel/", ""},
        {"empty counts as unset", "", "/home/p", "/home/p/.local/share/skarnel/", ""},
        {"relative is ignored", "rel/data", "/home/p", "/home/p/.local/share/skarnel/", ""},
        {"absolute", "/data/p", "/home/p", "/data/p/skarnel/", ""},
        {"absolute, slash at its end", "/data/p//", "/home/p", "/data/p/skarnel/", ""},
        {"absolute, no home needed", "/data/p", nullptr, "/data/p/skarnel/", ""},
        {"home with a slash at its end", nullptr, "/home/p/", "/home/p/.local/share/skarnel/", ""},
        {"no home", nullptr, nullptr, nullptr, "nincs saját mappa (a HOME nincs megadva)"},
        {"empty home", "rel/data", "", nullptr, "nincs saját mappa (a HOME nincs megadva)"},
        {"relative home", nullptr, "home/p", nullptr, "a HOME nem abszolút elérési út: home/p"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable data_home("XDG_DATA_HOME", c.data_home);
        ScopedVariable home("HOME", c.home);
        // Starts with text in it, so the rows without a folder show that a failure empties the
        // buffer and does not just leave it alone.
        char folder[PATH_MAX] = "unchanged";
        char why[256] = "";
        bool found = player_data_folder(folder, sizeof folder, why, sizeof why);
        EXPECT_EQ(found, c.folder != nullptr);
        EXPECT_EQ(std::string(folder), c.folder != nullptr ? c.folder : "");
        EXPECT_EQ(std::string(why), c.why);
    }
}

// The path must be refused whole: a cut one would still be a valid path, but to some other folder.
TEST(PlayerDataFolder, AFolderLongerThanAPathCanBeIsRefusedNotCut) {
    struct Case {
        const char *name;
        const char *variable; // set to a folder of PATH_MAX characters
    };
    const Case cases[] = {{"XDG_DATA_HOME", "XDG_DATA_HOME"}, {"HOME", "HOME"}};
    // One slash and PATH_MAX - 1 letters make PATH_MAX characters, one more than a buffer of
    // PATH_MAX bytes holds beside its terminator, even before anything is added below it.
    const std::string long_folder = "/" + std::string(PATH_MAX - 1, 'd');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both are cleared before the one under test is set. A usable XDG_DATA_HOME left over from
        // the real environment would win, and the HOME row would test nothing.
        ScopedVariable data_home("XDG_DATA_HOME", nullptr);
        ScopedVariable home("HOME", nullptr);
        ScopedVariable set(c.variable, long_folder.c_str());
        char folder[PATH_MAX] = "unchanged";
        // The message quotes the whole refused path after its own words, so it needs more than
        // PATH_MAX bytes.
        char why[2 * PATH_MAX] = "";
        EXPECT_FALSE(player_data_folder(folder, sizeof folder, why, sizeof why));
        EXPECT_STREQ(folder, "");
        // The refused path is quoted with what would have been added to it, and that differs by
        // variable: .local/share comes in only below HOME.
        std::string below =
            std::string(c.variable) == "HOME" ? "/.local/share/skarnel/" : "/skarnel/";
        EXPECT_EQ(std::string(why), "túl hosszú elérési út: " + long_folder + below);
    }
}

// A folder of the given length, ending in '/', its parts of at most NAME_MAX bytes.
std::string folder_of_length(size_t length) {
    std::string folder = "/";
    while (folder.size() < length) {
        // The 1 taken off is for the slash that closes the part. The loop condition keeps this
        // subtraction from wrapping below zero.
        size_t part = std::min<size_t>(200, length - folder.size() - 1);
        folder += std::string(part > 0 ? part : 1, 'd') + "/";
    }
    folder.resize(length - 1);
    return folder + "/";
}

// Each path the game makes in its data folder, with the folder just under, at and over the
// longest the system takes.
TEST(PathLimits, EachPathTheGameMakesMustFitWithItsFolder) {
    const char *const *kept = paths_kept_beside_list();
    const std::vector<std::string> names(kept, kept + KEPT_PATH_COUNT);
    // Pins the list, because the sums below need the longest path to be last. That one is 64
    // characters: -2147483648 is the longest a 32-bit integer prints, at 11 characters, and it
    // stands there three times.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "top_lista.txt", "top_lista.txt.tmp", "replays",
                         "replays/-2147483648_-2147483648_xxxxxxxxxxxx_-2147483648.skr.tmp"}));
    for (const std::string &name : names) {
        for (int over : {-1, 0, 1}) {
            SCOPED_TRACE(name + ", " + std::to_string(over) + " over the limit");
            // The length of folder and name together, without the terminator. PATH_MAX counts the
            // terminator, so PATH_MAX - 1 is the longest that fits; where PATH_MAX is 4096, the
            // three rounds try 4094, 4095 and 4096.
            size_t length = PATH_MAX - 1 + over;
            std::string folder = folder_of_length(length - name.size());
            // A list of one, so that the verdict depends on this name and not on a longer one
            // beside it.
            const char *one[] = {name.c_str()};
            char why[2 * PATH_MAX] = "";
            EXPECT_EQ(fits_path_limits(folder.c_str(), one, 1, why, sizeof why), over <= 0);
            EXPECT_EQ(std::string(why), over <= 0
                                            ? ""
                                            : "túl hosszú elérési út: " + folder + name + " (" +
                                                  std::to_string(length) + " bájt, legfeljebb " +
                                                  std::to_string(PATH_MAX - 1) + ")");
            // All the game's paths at once: the longest one decides, and is named.
            bool all_fit = length - name.size() + names.back().size() < PATH_MAX;
            // The call above may have left its message here, which would spoil the search for an
            // absent one.
            why[0] = '\0';
            EXPECT_EQ(fits_path_limits(folder.c_str(), kept, KEPT_PATH_COUNT, why, sizeof why),
                      all_fit);
            // Position 0 means the message starts with this text; npos means it does not occur at
            // all.
            EXPECT_EQ(std::string(why).find("túl hosszú elérési út: " + folder),
                      all_fit ? std::string::npos : 0u);
        }
    }
}

TEST(PathLimits, NoPartOfTheFolderMayBeLongerThanANameCanBe) {
    for (int over : {-1, 0, 1}) {
        SCOPED_TRACE(std::to_string(over) + " over the limit");
        // NAME_MAX does not count a terminator, unlike PATH_MAX, so a part of exactly NAME_MAX
        // bytes is still allowed. The whole path stays far below PATH_MAX, which leaves the length
        // of this part as the one possible reason for a refusal.
        std::string part(NAME_MAX + over, 'n');
        std::string folder = "/home/p/" + part + "/skarnel/";
        char why[2 * PATH_MAX] = "";
        EXPECT_EQ(fits_path_limits(folder.c_str(), paths_kept_beside_list(), KEPT_PATH_COUNT, why,
                                   sizeof why),
                  over <= 0);
        EXPECT_EQ(std::string(why), over <= 0
                                        ? ""
                                        : "túl hosszú név az elérési útban: " + part + " (" +
                                              std::to_string(part.size()) + " bájt, legfeljebb " +
                                              std::to_string(NAME_MAX) + ")");
    }
}

// The permission bits without the file type. A path that cannot be looked up gives 0, the same as
// a folder with no permissions, so callers make sure first that the folder was made.
mode_t mode_of(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A path is made part by part, and the first part that exists but is not a folder stops it.
// Folders that already exist, also through a link, are accepted.
TEST(MakeFolders, MakesWhatIsMissingAndNamesWhatIsInTheWay) {
    struct Case {
        const char *name;
        const char *folder;  // under the test's folder
        const char *in_way;  // the file or folder that stood in the way, or null
        const char *made;    // a folder that is there afterwards, or null
        const char *missing; // one that is not, or null
    };
    const Case cases[] = {
        {"all missing", "a/b/c/", nullptr, "a/b/c", nullptr},
        {"without a final slash", "d/e", nullptr, "d/e", nullptr},
        {"already there", "there/", nullptr, "there", nullptr},
        {"through a link to a folder", "link/deeper/", nullptr, "there/deeper", nullptr},
        {"doubled slashes", "f//g/", nullptr, "f/g", nullptr},
        {"a file in its place", "file/", "file", nullptr, nullptr},
        {"a file above it", "file/below/", "file", nullptr, nullptr},
        {"a file further up", "h/file2/below/", "h/file2", "h", "h/file2/below"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that what one row makes cannot count as already there in
        // the next.
        ScopedWorkDir dir;
        fs::create_directory("there");
        fs::create_directory_symlink("there", "link");
        dir.write_file("file", "not a folder");
        fs::create_directory("h");
        dir.write_file("h/file2", "not a folder");
        // The folder is asked for by its absolute path, while the checks below look at the same
        // places relative to the current folder.
        std::string folder = dir.path() + "/" + c.folder;
        char why[PATH_MAX + 64] = "";
        bool made = make_folders(folder.c_str(), why, sizeof why);
        EXPECT_EQ(made, c.in_way == nullptr);
        if (c.in_way != nullptr) {
            // The message names the part that is in the way, not the folder asked for, and without
            // a final slash: for h/file2/below/ it ends in "h/file2 nem mappa".
            EXPECT_EQ(std::string(why), dir.path() + "/" + c.in_way + " nem mappa");
        }
        if (c.made != nullptr) {
            EXPECT_TRUE(fs::is_directory(c.made));
        }
        if (c.missing != nullptr) {
            EXPECT_FALSE(fs::exists(c.missing));
        }
    }
}

TEST(MakeFolders, AMadeFolderIsThePlayersAlone) {
    ScopedWorkDir dir;
    char why[PATH_MAX + 64] = "";
    // Asserted, not just expected: if nothing was made, mode_of would give 0 and the two checks
    // below would pass for the wrong reason.
    ASSERT_TRUE(make_folders((dir.path() + "/share/skarnel/").c_str(), why, sizeof why)) << why;
    // 077 covers the bits of the group and of others. 0700 passes, while 0755 would leave 055. The
    // folder on the way is held to the same rule as the last one.
    EXPECT_EQ(mode_of("share") & 077, 0u);
    EXPECT_EQ(mode_of("share/skarnel") & 077, 0u);
}

TEST(MakeFolders, AFolderThatMayNotBeMadeIsNamedWithTheReason) {
    ScopedWorkDir dir;
    // Nobody may pass into the test's folder, but not write in `closed` below it.
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory("closed");
    // Readable and passable but not writable, so the lookup gets through and it is the making of
    // skarnel that fails.
    fs::permissions("closed", fs::perms(0555));
    std::string folder = dir.path() + "/closed/skarnel/";
    // Root is not stopped by permission bits, so the attempt has to run without root's rights.
    // They are dropped in a child, which leaves the test process with its own.
    ChildRun run = run_in_child([&] {
        // This text comes back as the child's report, so a failed drop shows up in the comparison
        // below instead of passing as a result of make_folders.
        if (!drop_root_privileges())
            return std::string("could not drop root");
        char why[PATH_MAX + 64] = "";
        bool made = make_folders(folder.c_str(), why, sizeof why);
        return std::string(made ? "made" : "not made") + ": " + why;
    });
    // Opened again before the checks, because entries in a folder can be removed only while it is
    // writable.
    fs::permissions("closed", fs::perms::owner_all);
    EXPECT_TRUE(exited_cleanly(run)) << run.err;
    EXPECT_EQ(run.report, "not made: " + dir.path() + "/closed/skarnel: Permission denied");
    EXPECT_FALSE(fs::exists("closed/skarnel"));
}

TEST(GameAssets, OnlyAnAssetsFolderWithTheGamesOwnFilesCounts) {
    struct Case {
        const char *name;
        // A plain function pointer, so the layouts below must be lambdas that capture nothing.
        void (*lay_out)(const ScopedWorkDir &dir);
        bool counts;
    };
    auto every_required = [](const ScopedWorkDir &dir) {
        fs::create_directory("assets");
        for (AssetId id : REQUIRED_ASSETS)
            dir.write_file(asset_path(id), "BM");
    };
    // Presence under the right name decides, not content: the layouts that count hold just two
    // bytes per file. A folder of that name does not stand in for the file, but a link to a file
    // does.
    const Case cases[] = {
        {"no assets folder", [](const ScopedWorkDir &) {}, false},
        {"an empty one", [](const ScopedWorkDir &) { fs::create_directory("assets"); }, false},
        {"someone else's files",
         [](const ScopedWorkDir &dir) {
             fs::create_directory("assets");
             dir.write_file("assets/logo.png", "png");
             dir.write_file("assets/style.css", "css");
         },
         false},
        {"one of the game's files missing",
         [](const ScopedWorkDir &dir) {
             fs::create_directory("assets");
             dir.write_file(asset_path(REQUIRED_ASSETS[0]), "BM");
         },
         false},
        {"a folder of a required file's name",
         [](const ScopedWorkDir &dir) {
             fs::create_directory("assets");
             dir.write_file(asset_path(REQUIRED_ASSETS[0]), "BM");
             fs::create_directory(asset_path(REQUIRED_ASSETS[1]));
         },
         false},
        {"an assets file, not a folder",
         [](const ScopedWorkDir &dir) { dir.write_file("assets", "not a folder"); }, false},
        {"every required file", every_required, true},
        {"every required file, linked",
         [](const ScopedWorkDir &dir) {
             fs::create_directory("elsewhere");
             fs::create_directory("assets");
             for (AssetId id : REQUIRED_ASSETS) {
                 std::string name = fs::path(asset_path(id)).filename();
                 dir.write_file("elsewhere/" + name, "BM");
                 // A relative link is resolved from the folder it lies in, here assets, hence the
                 // step up with "../".
                 fs::create_symlink("../elsewhere/" + name, asset_path(id));
             }
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkDir dir;
        c.lay_out(dir);
        // The argument is a prefix put before the asset paths: empty means the current folder, and
        // any other ends in a slash. Both forms must agree on the same layout.
        EXPECT_EQ(holds_game_assets(""), c.counts);
        EXPECT_EQ(holds_game_assets((dir.path() + "/").c_str()), c.counts);
    }
}

TEST(EnterDataFolder, TheGamesAssetsHerePlayHereWithTheListBesideThem) {
    ScopedWorkDir dir(true);
    // Both outputs start with the opposite of what is expected, so the checks prove that the call
    // wrote them.
    char path[PATH_MAX] = "unchanged";
    bool in_memory = true;
    ASSERT_TRUE(enter_data_folder(
        "top_lista.txt",
        TopListPlace{path, sizeof path, &in_memory, paths_kept_beside_list(), KEPT_PATH_COUNT}));
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(in_memory);
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
}

TEST(EnterDataFolder, WithoutTheGamesAssetsTheMessageNamesWhatWasLookedFor) {
    ScopedWorkDir dir;
    // An assets folder with a stranger's file in it: its name alone must not make this the game's
    // folder.
    fs::create_directory("assets");
    dir.write_file("assets/logo.png", "png");
    char path[PATH_MAX];
    bool in_memory = false;
    CaptureStdout();
    CaptureStderr();
    bool entered =
        enter_data_folder("top_lista.txt", TopListPlace{path, sizeof path, &in_memory,
                                                        paths_kept_beside_list(), KEPT_PATH_COUNT});
    std::string out = GetCapturedStdout();
    std::string err = GetCapturedStderr();
    // The test program is not installed: there are no installed data beside it.
    EXPECT_FALSE(entered);
    EXPECT_EQ(out, "");
    std::string looked_for;
    // Joins the bare file names with ", ", in the order of REQUIRED_ASSETS, as the message lists
    // them.
    for (AssetId id : REQUIRED_ASSETS)
        looked_for +=
            (looked_for.empty() ? "" : ", ") + fs::path(asset_path(id)).filename().string();
    std::string start = "A játék fájljai nem találhatók: nincs assets mappa (benne: " + looked_for +
                        ") sem itt: " + fs::canonical(dir.path()).string() + "/, sem itt: ";
    // True only if the message starts with this text. The second place looked in depends on where
    // the test program lies, so it is left out of the comparison.
    EXPECT_EQ(err.rfind(start, 0), 0u) << err;
    // The first line break is also the last character, so the message is a single line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
}

// A run whose player's data folder cannot be used was told so at start: its list has no file,
// so nothing is read, written or said again, and its scores stay in memory.
TEST(ListInMemory, IsNeitherReadNorSavedAndKeepsItsScores) {
    ScopedWorkDir dir;
    const std::string beside = "100,0,beside\n";
    // A readable list under the usual name: if the flag were ignored, loading would bring this row
    // in and saving would overwrite it.
    dir.write_file("top_lista.txt", beside);
    HighScores list{};
    list.in_memory = true;
    CaptureStdout();
    load_highscores(&list);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(list.head, nullptr);

    // A recording of one step with the same score as the first entry, so that there is a replay
    // that could be kept. The listing at the end shows that no replays folder came of it.
    OwnedRecording game;
    Player player{};
    BulletManager bullets{};
    AsteroidManager field{};
    begin_recording(&game.value, 2, &player, &bullets, &field);
    record_step(&game.value, ReplayStep{0.02, FrameInput{}, true});
    end_recording(&game.value, 700);
    WhileSaved keep = keeping_replay_of(&game.value);
    CaptureStdout();
    // False tells that nothing was saved, not that the entry was refused: the rows below show both
    // entries in the list.
    EXPECT_FALSE(insert_to_highscores(&list, new_entry({700, 2, "uj"}), &keep));
    EXPECT_FALSE(insert_to_highscores(&list, new_entry({300, 1, "masik"})));
    EXPECT_FALSE(save_highscores(&list, &keep));
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(rows_of(list), (std::vector<Row>{{700, 2, "uj"}, {300, 1, "masik"}}));
    EXPECT_EQ(list.lowest, 300);
    // The file from the start is still the only entry, so neither a temporary list nor a replay
    // was left beside it.
    EXPECT_EQ(folder_listing(dir.path()), std::vector<std::string>{"top_lista.txt"});
    EXPECT_EQ(dir.read_file("top_lista.txt"), beside);
    cleanup_highscores(&list);
}

} // namespace
