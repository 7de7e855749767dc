// The player's settings file: what each file gives, what is said about it, and what the file
// holds after the start and after a change in the game. Then the keys it sets steering the ship.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "loop_test_support.hpp"
#include "platform/settings.hpp"
#include "support/childprocess.hpp"
#include "support/environment.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string text_of(const Settings &settings) {
    char text[8192];
    size_t length = settings_text(settings, text, sizeof text);
    EXPECT_LT(length, sizeof text);
    return std::string(text, length);
}

const std::string DEFAULT_TEXT = text_of(default_settings());

// The default file's text with some of its lines ("name = value") replaced by others.
std::string defaults_but(const std::vector<std::string> &lines) {
    std::string text = DEFAULT_TEXT;
    for (const std::string &line : lines) {
        std::string name = line.substr(0, line.find(" = ") + 3);
        size_t at = text.find("\n" + name);
        EXPECT_NE(at, std::string::npos) << "no line " << name;
        if (at == std::string::npos)
            continue;
        size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, line);
    }
    return text;
}

bool exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string read_all(const std::string &path) {
    std::string text;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "<none>";
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    fclose(file);
    return text;
}

void write_all(const std::string &path, const std::string &text) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// What stands where the game looks for its settings: the file in skarnel/ under
// XDG_CONFIG_HOME.
enum class Layout {
    FILE,                  // the file, holding the case's text
    NO_FILE,               // the folder without the file
    NO_FOLDER,             // not even the folder
    FOLDER_CANNOT_BE_MADE, // under a folder the player may not write (a read-only home)
    READ_ONLY_FOLDER,      // the file, in a folder the player may not write
    LINK,                  // a link to a file holding the case's text
    FOLDER_AT_ITS_NAME,    // a folder where the file would be
};

struct Case {
    const char *name;
    Layout layout;
    const char *text;
    std::vector<std::string> uses; // the settings used: the defaults, but for these lines
    const char *said;              // at the start; {} stands for the settings folder
    bool change_written;           // a change in the game is written to the file
    const char *said_on_change;    // the first time only
};

// One case's folders: XDG_CONFIG_HOME, the settings folder in it, and the file.
struct CaseFolders {
    ScopedWorkDir dir;
    std::string home = dir.path() + "/config";
    std::string folder = home + "/skarnel";
    std::string file = folder + "/settings";

    void lay_out(const Case &c) {
        mkdir(home.c_str(), 0755);
        if (c.layout != Layout::NO_FOLDER && c.layout != Layout::FOLDER_CANNOT_BE_MADE)
            mkdir(folder.c_str(), 0755);
        switch (c.layout) {
        case Layout::FILE:
        case Layout::READ_ONLY_FOLDER:
            write_all(file, c.text);
            break;
        case Layout::LINK:
            write_all(dir.path() + "/kept_elsewhere", c.text);
            ASSERT_EQ(symlink("../../kept_elsewhere", file.c_str()), 0);
            break;
        case Layout::FOLDER_AT_ITS_NAME:
            mkdir(file.c_str(), 0755);
            break;
        default:
            break;
        }
        // The game runs as an unprivileged user, who may write the folders but for the cases'
        // read-only ones.
        chmod(dir.path().c_str(), 0777);
        chmod(home.c_str(), c.layout == Layout::FOLDER_CANNOT_BE_MADE ? 0555 : 0777);
        chmod(folder.c_str(), c.layout == Layout::READ_ONLY_FOLDER ? 0555 : 0777);
    }

    // Every folder writable again, so the case's folder can go.
    void open_up() {
        chmod(home.c_str(), 0777);
        chmod(folder.c_str(), 0777);
    }

    std::string with_folder(const char *text) const {
        std::string said = text;
        for (size_t at; (at = said.find("{}")) != std::string::npos;)
            said.replace(at, 2, folder);
        return said;
    }
};

// The game's start with the case's files, as an unprivileged user, then a change in the game
// (the sound turned off, on and off again): the settings used, what was said at the start, the
// file after the start and what was said on the changes.
std::vector<std::string> start_and_change(const CaseFolders &at) {
    ChildRun child = run_in_child([&] {
        if (!drop_root_privileges())
            return std::string("still root");
        StdoutCapture at_start;
        SettingsPlace place{};
        Settings settings = load_settings(&place);
        std::string said = at_start.take();
        std::string used = text_of(settings);
        std::string after_start = read_all(at.file);
        StdoutCapture on_change;
        for (int i = 0; i < 3; ++i) {
            settings.muted = !settings.muted;
            save_settings(&place, settings);
        }
        return join_fields({used, said, after_start, on_change.take()});
    });
    EXPECT_TRUE(exited_cleanly(child)) << child.status << ": " << child.report << child.err;
    return split_fields(child.report);
}

TEST(SettingsFile, EachFileGivesItsSettingsSaysWhatItCannotReadAndIsWrittenOnlyOnAChange) {
    const Case cases[] = {
        {"missing: made with the defaults", Layout::NO_FILE, "", {}, "", true, ""},
        {"no folder yet: made too", Layout::NO_FOLDER, "", {}, "", true, ""},
        {"no folder can be made: the defaults, said once",
         Layout::FOLDER_CANNOT_BE_MADE,
         "",
         {},
         "Nem jött létre a beállítások mappája, a beállítások nem lesznek elmentve: {}: "
         "Permission denied\n",
         false,
         ""},
        {"empty: the defaults", Layout::FILE, "", {}, "", true, ""},
        {"the game's own file", Layout::FILE, DEFAULT_TEXT.c_str(), {}, "", true, ""},
        {"full screen on", Layout::FILE, "full_screen = on\n", {"full_screen = on"}, "", true, ""},
        {"full screen neither on nor off",
         Layout::FILE,
         "full_screen = yes\nmute = on\n",
         {"mute = on"},
         "Hibás sor a beállítások fájljában (1. sor: on vagy off lehet), kimarad: full_screen = "
         "yes\n",
         true,
         ""},
        {"muted, a comment, blank lines, CRLF, spaces",
         Layout::FILE,
         "# mine\r\n\r\n   mute=on   \r\n\n",
         {"mute = on"},
         "",
         true,
         ""},
        {"mute without a value",
         Layout::FILE,
         "mute =\n",
         {},
         "Hibás sor a beállítások fájljában (1. sor: on vagy off lehet), kimarad: mute =\n",
         true,
         ""},
        {"keys of the player's own",
         Layout::FILE,
         "key_thrust = I, Keypad 8\nkey_fire = left ctrl\nkey_full_screen = F10, Alt+Return\n",
         {"key_thrust = I, Keypad 8", "key_fire = Left Ctrl", "key_full_screen = F10, Alt+Return"},
         "",
         true,
         ""},
        {"two actions swap their keys",
         Layout::FILE,
         "key_pause = M\nkey_mute = P\n",
         {"key_pause = M", "key_mute = P"},
         "",
         true,
         ""},
        {"a key given to an action that has it by default",
         Layout::FILE,
         "key_turn_left = J\nkey_thrust = M\n",
         {"key_turn_left = J"},
         "Ugyanaz a billentyű két műveleté (M: key_thrust és key_mute), a key_thrust alapértéke "
         "marad\n",
         true,
         ""},
        {"a key given twice: the later line yields",
         Layout::FILE,
         "key_fire = Left Ctrl\nkey_brake = X, Left Ctrl\n",
         {"key_fire = Left Ctrl"},
         "Ugyanaz a billentyű két műveleté (Left Ctrl: key_brake és key_fire), a key_brake "
         "alapértéke marad\n",
         true,
         ""},
        {"a key with Alt and without is the same key",
         Layout::FILE,
         "key_fire = Return\n",
         {},
         "Ugyanaz a billentyű két műveleté (Return: key_fire és key_full_screen), a key_fire "
         "alapértéke marad\n",
         true,
         ""},
        {"an unknown key name",
         Layout::FILE,
         "key_thrust = W, Upp\nkey_brake = K\n",
         {"key_brake = K"},
         "Hibás sor a beállítások fájljában (1. sor: ismeretlen vagy itt nem használható "
         "billentyű: Upp), kimarad: key_thrust = W, Upp\n",
         true,
         ""},
        {"Alt with a held action",
         Layout::FILE,
         "key_fire = Alt+Space\n",
         {},
         "Hibás sor a beállítások fájljában (1. sor: ismeretlen vagy itt nem használható "
         "billentyű: Alt+Space), kimarad: key_fire = Alt+Space\n",
         true,
         ""},
        {"more keys than an action takes",
         Layout::FILE,
         "key_fire = 1, 2, 3, 4, 5\n",
         {},
         "Hibás sor a beállítások fájljában (1. sor: legfeljebb 4 billentyű), kimarad: key_fire "
         "= 1, 2, 3, 4, 5\n",
         true,
         ""},
        {"no keys",
         Layout::FILE,
         "key_fire = \n",
         {},
         "Hibás sor a beállítások fájljában (1. sor: nincs megadva billentyű), kimarad: "
         "key_fire =\n",
         true,
         ""},
        {"what no setting is",
         Layout::FILE,
         "volume = 7\nmute on\nmute = on\nmute = off\n",
         {"mute = on"},
         "Hibás sor a beállítások fájljában (1. sor: ismeretlen beállítás: volume), kimarad: "
         "volume = 7\n"
         "Hibás sor a beállítások fájljában (2. sor: nincs benne =), kimarad: mute on\n"
         "Hibás sor a beállítások fájljában (4. sor: a mute már szerepelt), kimarad: mute = off\n",
         true,
         ""},
        {"a link at its name: read, never written through",
         Layout::LINK,
         "mute = on\n",
         {"mute = on"},
         "A beállítások fájlja szimbolikus link: a játék olvassa, de nem írja felül: {}/settings\n",
         false,
         ""},
        {"a folder at its name",
         Layout::FOLDER_AT_ITS_NAME,
         "",
         {},
         "A beállítások helyén nem fájl áll, az alapértékek maradnak, és nem lesznek elmentve: "
         "{}/settings\n",
         false,
         ""},
        {"a read-only folder: read, a change said once",
         Layout::READ_ONLY_FOLDER,
         "full_screen = on\n",
         {"full_screen = on"},
         "",
         false,
         "Nem sikerült a beállítások mentése: settings.tmp: Permission denied\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaseFolders at;
        at.lay_out(c);
        std::string before = read_all(at.file);
        ScopedVariable config_home("XDG_CONFIG_HOME", at.home.c_str());
        std::vector<std::string> got = start_and_change(at);
        at.open_up();
        ASSERT_EQ(got.size(), 4u);
        std::string uses = defaults_but(c.uses);
        EXPECT_EQ(got[0], uses) << "the settings used";
        EXPECT_EQ(got[1], at.with_folder(c.said)) << "said at the start";
        bool made = c.layout == Layout::NO_FILE || c.layout == Layout::NO_FOLDER;
        std::string after_start = made ? DEFAULT_TEXT : before;
        EXPECT_EQ(got[2], after_start) << "the file after the start";
        EXPECT_EQ(got[3], at.with_folder(c.said_on_change)) << "said on the changes";
        Settings changed = parse_settings(uses.c_str());
        changed.muted = !changed.muted;
        EXPECT_EQ(read_all(at.file), c.change_written ? text_of(changed) : after_start)
            << "the file after the changes";
        if (c.layout == Layout::LINK) {
            struct stat info;
            EXPECT_TRUE(lstat(at.file.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                << "the link was replaced";
            EXPECT_EQ(read_all(at.dir.path() + "/kept_elsewhere"), c.text);
        }
        EXPECT_FALSE(exists(at.folder + "/settings.tmp")) << "a temporary file was left";
    }
}

// The keys of the player's own steer the ship, taps and all, and pause play; the keys they
// replace no longer do.
class PlayersKeys : public loop_test::GameLoopTest {
  protected:
    void SetUp() override {
        GameLoopTest::SetUp();
        CaptureStdout();
        r.keys.map = parse_settings("key_turn_left = J\nkey_pause = Q\n").keys;
        EXPECT_EQ(GetCapturedStdout(), "");
        r.game.state = STATE_NEW_GAME;
        frames(1);
        r.asteroids.spawn_timer = 100; // no rock comes
    }
    void TearDown() override {
        hold(SDL_SCANCODE_J, false);
        hold(SDL_SCANCODE_A, false);
        GameLoopTest::TearDown();
    }
    static void hold(SDL_Scancode key, bool held) {
        const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr))[key] = held ? 1 : 0;
    }
    // The ship's turn over three frames with the key held, or tapped once.
    double turn_of(SDL_Scancode key, bool tapped) {
        double before = r.player.angle;
        if (tapped) {
            loop_test::push_key(SDL_KEYDOWN, SDL_GetKeyFromScancode(key), key);
            loop_test::push_key(SDL_KEYUP, SDL_GetKeyFromScancode(key), key);
        } else {
            hold(key, true);
        }
        frames(3);
        hold(key, false);
        drain();
        return r.player.angle - before;
    }
};

TEST_F(PlayersKeys, ARemappedKeySteersAndTheDefaultKeyThenDoesNothing) {
    const struct {
        const char *what;
        SDL_Scancode key;
        bool tapped;
        double turn;
    } cases[] = {
        {"J held", SDL_SCANCODE_J, false, -18},
        {"J tapped", SDL_SCANCODE_J, true, -6},
        {"A held", SDL_SCANCODE_A, false, 0},
        {"A tapped", SDL_SCANCODE_A, true, 0},
        {"the left arrow, no longer among the keys", SDL_SCANCODE_LEFT, false, 0},
        {"D, not remapped", SDL_SCANCODE_D, false, 18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(turn_of(c.key, c.tapped), c.turn);
    }
    loop_test::push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P);
    frames(1);
    EXPECT_FALSE(r.pause.paused) << "P paused play";
    loop_test::push_key(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q);
    frames(1);
    EXPECT_TRUE(r.pause.paused) << "Q did not pause play";
}

} // namespace
