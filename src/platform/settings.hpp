#pragma once

#include <climits>
#include <cstddef>

#include "platform/bindings.hpp"

// The player's choices, kept from one run to the next: full screen and the sound as the player
// last left them, and the keys of each action.
struct Settings {
    bool full_screen;
    bool muted;
    KeyMap keys;
};

Settings default_settings();

// The file, in the player's settings folder: a small text file a person can edit, one
// "name = value" a line under a comment header.
constexpr const char *SETTINGS_FILE = "settings";
constexpr const char *SETTINGS_TEMP_FILE = "settings.tmp";
// No settings file is near this long: what lies beyond is not read.
constexpr size_t SETTINGS_MOST_BYTES = 16 * 1024;

// Where the settings are kept this run.
struct SettingsPlace {
    char folder[PATH_MAX]; // ending in '/'; empty when there is none
    // Changes are written to the file. Not when there is no folder, or when a link, anything
    // but a regular file, or a file the game cannot read stands at the file's name.
    bool writable;
    bool failure_said; // a save that failed was said; the next ones are not
};

// Reads the player's settings from the settings folder (skarnel/ under $XDG_CONFIG_HOME, or
// ~/.config), each problem said once on standard output: a line it cannot read (the setting
// keeps its default, the others are taken), a key given to two actions or a name SDL does not
// know (that action keeps its default keys). The file is not written, but where it is missing:
// then it is made with the defaults, for the player to find. Without a folder, the defaults.
Settings load_settings(SettingsPlace *place);
// The same in the folder already in `place`.
Settings read_settings_in(SettingsPlace *place);
// The settings as the file's new content: written to a temporary file beside it, put on disk
// and renamed over it, never through a link, as a change of the storage the game's other copies
// share (platform/shared_storage.hpp). A failure is said once a run.
void save_settings(SettingsPlace *place, const Settings &settings);

// The file's text for the settings: the header, then every setting in a fixed order. The length
// of the whole text, which fits when it is below `room`.
size_t settings_text(const Settings &settings, char *text, size_t room);
// The settings a file's text gives, each line it cannot take said, the keys given twice sorted
// out.
Settings parse_settings(const char *text);
