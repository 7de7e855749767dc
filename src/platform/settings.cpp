/*
 * Keeps the player's switches and key bindings in a text file of "name = value" lines that can be
 * edited by hand. Reading checks what stands at the file's name, starts from the defaults, takes
 * over the lines it can and then undoes keys shared by two actions. Saving builds the whole text
 * anew from the tables SWITCHES and BINDINGS and replaces the old file through a temporary one, so
 * lines and remarks the player added do not outlive a save. SettingsPlace joins the two: reading
 * decides whether the file may be written, so it has to come before a save.
 */
#include "platform/settings.hpp"

#include <SDL.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/stat.h>

#include "platform/datafolder.hpp"
#include "platform/folder.hpp"
#include "platform/lockedfile.hpp"
#include "platform/shared_storage.hpp"

namespace {

// The settings beside the keys: each on or off.
struct Switch {
    const char *name;
    bool Settings::*field;
};
// Both the writer and the reader go through this table, and Parsed::switch_set is indexed by a
// row's place in it.
constexpr Switch SWITCHES[] = {{"full_screen", &Settings::full_screen}, {"mute", &Settings::muted}};
constexpr const char *ON = "on";
constexpr const char *OFF = "off";
// Between the keys of one action. No key SDL names holds it, though "," and "Keypad ," end in
// a comma.
constexpr const char *KEY_SEPARATOR = ", ";
constexpr char COMMENT = '#';

// A line longer than this is no setting.
constexpr size_t LINE_ROOM = 256;
// A text that does not fit with its terminator is refused by write_settings, not saved cut.
constexpr size_t TEXT_ROOM = 4096;
constexpr size_t WHY_ROOM = PATH_MAX + 128;

// This is a format string: its one %d takes KEYS_PER_BINDING, and a literal percent sign in it
// would have to be doubled. Each line starts with # so that read_line skips it when the file is
// read back.
const char *const HEADER =
    "# Skarnel beállításai. A játék indításkor olvassa, és újraírja, amikor a játékban teljes\n"
    "# képernyőre váltasz vagy némítasz; kézzel is átírható. Soronként egy \"név = érték\", a #\n"
    "# kezdetű sor megjegyzés. Amit nem tud olvasni, azt a játék indításkor kiírja, és annak\n"
    "# a beállításnak az alapértéke marad.\n"
    "# full_screen, mute: on vagy off.\n"
    "# key_...: a művelet billentyűi az SDL-nevükön (például W, Up, Space, Left Shift,\n"
    "# Keypad 8), vesszővel és szóközzel elválasztva, legfeljebb %d. Az Alt+ előtag\n"
    "# (Alt+Return) csak Alttal együtt számít; a tartott műveleteknél (key_quit ... key_fire)\n"
    "# nem használható. Egy billentyű csak egy műveleté lehet.\n";

const char *const NO_FOLDER =
    "Nem jött létre a beállítások mappája, a beállítások nem lesznek elmentve: %s\n";
const char *const UNREADABLE =
    "A beállítások fájlja nem olvasható, az alapértékek maradnak, és nem lesznek elmentve: %s: "
    "%s\n";
const char *const NOT_A_FILE =
    "A beállítások helyén nem fájl áll, az alapértékek maradnak, és nem lesznek elmentve: %s\n";
const char *const THROUGH_A_LINK =
    "A beállítások fájlja szimbolikus link: a játék olvassa, de nem írja felül: %s\n";
const char *const TOO_LONG =
    "A beállítások fájlja túl hosszú, csak az első %zu bájtja számít: %s\n";
const char *const BAD_LINE = "Hibás sor a beállítások fájljában (%d. sor: %s), kimarad: %s\n";
const char *const SHARED_KEY =
    "Ugyanaz a billentyű két műveleté (%s: %s és %s), a %s alapértéke marad\n";
const char *const SAVE_FAILED = "Nem sikerült a beállítások mentése: %s\n";

// ---------------------------------------------------------------------------------------------
// The text

// Text put together piece by piece; `length` counts what did not fit too.
struct Writer {
    char *text;
    size_t room;
    size_t length;
};

// Works like vsnprintf over several calls. With room 10 and length 8, five more characters store
// one and the terminator, and length becomes 13; the next call finds used at 10 and no room left,
// so it stores nothing and only counts.
void append(Writer *writer, const char *format, ...) {
    size_t used = writer->length < writer->room ? writer->length : writer->room;
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(writer->text + used, writer->room - used, format, arguments);
    va_end(arguments);
    if (written > 0)
        writer->length += static_cast<size_t>(written);
}

void append_keys(Writer *writer, const Key (&keys)[KEYS_PER_BINDING]) {
    bool first = true;
    for (const Key &key : keys) {
        // Unbound slots may stand between bound ones; `first` rather than the slot's index decides
        // on the separator, so the list never starts with one.
        if (!is_bound(key))
            continue;
        char name[64];
        name_of_key(key, name, sizeof name);
        append(writer, "%s%s", first ? "" : KEY_SEPARATOR, name);
        first = false;
    }
}

// Cuts in place and returns a pointer into the same buffer, so the text must be writable and
// outlive the result. The '\r' goes too, so a file with Windows line ends reads the same.
char *trimmed(char *text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    size_t length = strlen(text);
    while (length > 0 &&
           (text[length - 1] == ' ' || text[length - 1] == '\t' || text[length - 1] == '\r'))
        text[--length] = '\0';
    return text;
}

// ---------------------------------------------------------------------------------------------
// Reading

// What the lines read so far have set.
struct Parsed {
    Settings settings;
    bool switch_set[std::size(SWITCHES)];
    // Line numbers start at 1, which leaves 0 free for "not set by the file". sort_out_shared_keys
    // also compares them to find the later line.
    int keys_line[ACTION_COUNT]; // the line that set an action's keys; 0: they are its defaults
};

// The field is written only for a valid value, so a refused one leaves the default standing.
bool read_switch(const char *value, bool *field, char *why, size_t room) {
    if (strcmp(value, ON) != 0 && strcmp(value, OFF) != 0) {
        snprintf(why, room, "%s vagy %s lehet", ON, OFF);
        return false;
    }
    *field = strcmp(value, ON) == 0;
    return true;
}

// The keys of a list, in `keys` (the rest unbound).
bool read_keys(char *value, Reading reading, Key (&keys)[KEYS_PER_BINDING], char *why,
               size_t room) {
    for (Key &key : keys)
        key = Key{};
    if (value[0] == '\0') {
        snprintf(why, room, "nincs megadva billentyű");
        return false;
    }
    int count = 0;
    // Cuts the list where it stands. For "W, Up" the separator is found at index 1, "W" is ended
    // there and next points at "Up"; the second round finds no separator, so next is null and the
    // loop ends after that name.
    for (char *name = value; name != nullptr;) {
        char *next = strstr(name, KEY_SEPARATOR);
        if (next != nullptr) {
            *next = '\0';
            next += strlen(KEY_SEPARATOR);
        }
        name = trimmed(name);
        // Checked before the key is stored, as keys[count] would lie past the array for one name
        // too many.
        if (count == KEYS_PER_BINDING) {
            snprintf(why, room, "legfeljebb %d billentyű", KEYS_PER_BINDING);
            return false;
        }
        if (!key_of_name(name, reading, &keys[count])) {
            snprintf(why, room, "ismeretlen vagy itt nem használható billentyű: %s", name);
            return false;
        }
        ++count;
        name = next;
    }
    return true;
}

int switch_named(const char *name) {
    for (size_t i = 0; i < std::size(SWITCHES); ++i)
        if (strcmp(SWITCHES[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

int action_named(const char *name) {
    // A binding without a setting name is not the file's to change: it is passed over here, and
    // settings_text does not write it either.
    for (const Binding &binding : BINDINGS)
        if (binding.setting != nullptr && strcmp(binding.setting, name) == 0)
            return binding.action;
    return -1;
}

// One line's setting taken; false, with the reason, for a line it cannot take.
bool read_setting(Parsed *parsed, char *line, int number, char *why, size_t room) {
    // The first = divides the line, so the value may hold one itself: "name = =" gives the value
    // "=".
    char *equals = strchr(line, '=');
    if (equals == nullptr) {
        snprintf(why, room, "nincs benne =");
        return false;
    }
    *equals = '\0';
    const char *name = trimmed(line);
    char *value = trimmed(equals + 1);
    int which = switch_named(name);
    if (which >= 0) {
        if (parsed->switch_set[which]) {
            snprintf(why, room, "a %s már szerepelt", name);
            return false;
        }
        parsed->switch_set[which] = true;
        return read_switch(value, &(parsed->settings.*SWITCHES[which].field), why, room);
    }
    int action = action_named(name);
    if (action < 0) {
        snprintf(why, room, "ismeretlen beállítás: %s", name);
        return false;
    }
    // Only a line whose keys were taken counts as a repeat here: after a refused one, a later line
    // may still set the action.
    if (parsed->keys_line[action] != 0) {
        snprintf(why, room, "a %s már szerepelt", name);
        return false;
    }
    Key keys[KEYS_PER_BINDING];
    // The table is indexed by the action's number here and in sort_out_shared_keys, so each row of
    // BINDINGS has to stand at the place its action gives.
    if (!read_keys(value, BINDINGS[action].reading, keys, why, room))
        return false;
    // Copied only once the whole list has been read, so one bad name leaves all of the action's
    // default keys, not a mixture.
    for (int i = 0; i < KEYS_PER_BINDING; ++i)
        parsed->settings.keys.keys[action][i] = keys[i];
    parsed->keys_line[action] = number;
    return true;
}

// Takes one line without its newline. It works on a copy, because trimming and splitting write
// terminators into the text.
void read_line(Parsed *parsed, const char *start, size_t length, int number) {
    char line[LINE_ROOM];
    char why[128] = "";
    // 255 bytes still fit beside the terminator, 256 do not. Of a longer line the first 255 are
    // kept, enough to recognise a comment, which is skipped without a message whatever its length,
    // and to show the line in the message.
    bool fits = length < sizeof line;
    size_t kept = fits ? length : sizeof line - 1;
    memcpy(line, start, kept);
    line[kept] = '\0';
    char *text = trimmed(line);
    if (text[0] == '\0' || text[0] == COMMENT)
        return;
    // read_setting cuts the text at the = and between keys, so the message needs a copy made
    // before that.
    char shown[LINE_ROOM];
    snprintf(shown, sizeof shown, "%s", text);
    if (!fits)
        snprintf(why, sizeof why, "túl hosszú sor");
    if (fits && read_setting(parsed, text, number, why, sizeof why))
        return;
    printf(BAD_LINE, number, why, shown);
}

// The key's name, without Alt: what two actions share when they share it.
void base_name(Key key, char *name, size_t room) {
    // The key came by value, so the caller's keeps its modifiers. Without them "Alt+Return" and
    // "Return" get the same name and count as shared.
    key.modifiers = 0;
    name_of_key(key, name, room);
}

// A key both actions have, by its name; false when they share none.
bool shared_key(const KeyMap &map, int a, int b, char *name, size_t room) {
    // Compares each bound key of one action with each of the other. The name is filled in as it
    // goes, so it means something only when the result is true.
    for (const Key &one : map.keys[a]) {
        if (!is_bound(one))
            continue;
        base_name(one, name, room);
        for (const Key &other : map.keys[b]) {
            char other_name[64];
            if (!is_bound(other))
                continue;
            base_name(other, other_name, sizeof other_name);
            if (SDL_strcasecmp(name, other_name) == 0)
                return true;
        }
    }
    return false;
}

// A key given to two actions is said, and the action set later in the file keeps its defaults
// instead (the defaults share no key), until no key is shared.
void sort_out_shared_keys(Parsed *parsed) {
    KeyMap &map = parsed->settings.keys;
    const KeyMap defaults = default_key_map();
    // Defaults put back may clash with keys the file gave to a pair already looked at, so the
    // pairs are gone through again after any change. This ends: each change turns one nonzero
    // keys_line into 0, and none is set again here.
    for (bool changed = true; changed;) {
        changed = false;
        for (int a = 0; a < ACTION_COUNT; ++a) {
            for (int b = a + 1; b < ACTION_COUNT; ++b) {
                char name[64];
                if (BINDINGS[a].setting == nullptr || BINDINGS[b].setting == nullptr ||
                    !shared_key(map, a, b, name, sizeof name))
                    continue;
                int yields = parsed->keys_line[b] >= parsed->keys_line[a] ? b : a;
                // The yielding line is the larger of the two, so 0 means that both actions have
                // their defaults and there is nothing to put back.
                if (parsed->keys_line[yields] == 0)
                    continue;
                printf(SHARED_KEY, name, BINDINGS[a].setting, BINDINGS[b].setting,
                       BINDINGS[yields].setting);
                for (int i = 0; i < KEYS_PER_BINDING; ++i)
                    map.keys[yields][i] = defaults.keys[yields][i];
                parsed->keys_line[yields] = 0;
                changed = true;
            }
        }
    }
}

// Up to room - 1 bytes of the regular file at path (links followed), terminated; `cut` when it
// holds more. False, with errno, when it cannot be read.
bool read_text_file(const char *path, char *text, size_t room, bool *cut) {
    FILE *file = open_regular_for_reading(path);
    if (file == nullptr)
        return false;
    // One byte is left for the terminator. A full buffer alone does not mean a cut file, so one
    // more byte is tried: a file of exactly room - 1 bytes is whole.
    size_t got = fread(text, 1, room - 1, file);
    bool failed = ferror(file) != 0;
    *cut = got == room - 1 && fgetc(file) != EOF;
    fclose(file);
    if (failed) {
        // A stream's error flag carries no reason, and fclose may have changed errno, so the
        // caller's message is given a definite one.
        errno = EIO;
        return false;
    }
    text[got] = '\0';
    // A line cut short is no line of the file.
    if (*cut) {
        // Ends the text after its last newline: "mute = on\nfull_scr" keeps only the first line.
        // Without any newline nothing is kept.
        char *last = strrchr(text, '\n');
        *(last != nullptr ? last + 1 : text) = '\0';
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

// The new content into a file made beside the old one, put on disk, renamed over it.
bool write_in_folder(const Folder *folder, const char *text, size_t length, char *why,
                     size_t room) {
    // A link, or anything but a regular file, come to stand at the name meanwhile stays as it is.
    if (folder_entry(folder, SETTINGS_FILE) == ENTRY_OTHER) {
        snprintf(why, room, "%s: nem szabályos fájl", SETTINGS_FILE);
        return false;
    }
    // What a save killed in its middle left is taken over.
    if (folder_entry(folder, SETTINGS_TEMP_FILE) == ENTRY_REGULAR)
        remove_in_folder(folder, SETTINGS_TEMP_FILE);
    NewFile file;
    if (!begin_new_file(&file, folder, SETTINGS_TEMP_FILE)) {
        snprintf(why, room, "%s: %s", SETTINGS_TEMP_FILE, strerror(errno));
        return false;
    }
    if (!write_new_file(&file, text, length)) {
        // The reason is put into words before the clean-up, whose own calls could change errno.
        snprintf(why, room, "%s: %s", SETTINGS_TEMP_FILE, strerror(errno));
        abandon_new_file(&file);
        return false;
    }
    if (!commit_new_file(&file, SETTINGS_FILE)) {
        snprintf(why, room, "%s: %s", SETTINGS_FILE, strerror(errno));
        return false;
    }
    return true;
}

bool write_settings(const char *folder_path, const Settings &settings, char *why, size_t room) {
    char text[TEXT_ROOM];
    size_t length = settings_text(settings, text, sizeof text);
    // settings_text also counts what did not fit, so a length equal to the room already means that
    // the last character was lost to the terminator. This is tested before anything on disk is
    // touched.
    if (length >= sizeof text) {
        snprintf(why, room, "túl hosszú szöveg");
        return false;
    }
    if (!make_folders(folder_path, why, room))
        return false;
    Folder folder;
    if (!open_folder(&folder, folder_path, false)) {
        snprintf(why, room, "%s: %s", folder_path, strerror(errno));
        return false;
    }
    // The result is kept so that the folder is closed after a failure as well.
    bool written = write_in_folder(&folder, text, length, why, room);
    close_folder(&folder);
    return written;
}

// No file yet: one with the defaults, for the player to find and edit.
Settings made_with_defaults(SettingsPlace *place) {
    Settings defaults = default_settings();
    char why[WHY_ROOM] = "";
    if (!make_folders(place->folder, why, sizeof why)) {
        printf(NO_FOLDER, why);
        return defaults;
    }
    // Has to come before the save, which does nothing while the place is not writable. If the save
    // fails, it prints the reason itself and the defaults are used all the same.
    place->writable = true;
    save_settings(place, defaults);
    return defaults;
}

} // namespace

Settings default_settings() {
    Settings settings{};
    settings.keys = default_key_map();
    return settings;
}

// Returns the length the whole text needs, without the terminator, as snprintf does: the text is
// complete only if the result is less than room.
size_t settings_text(const Settings &settings, char *text, size_t room) {
    Writer writer{text, room, 0};
    // With no binding or switch written yet the buffer is already a valid empty string; with a
    // room of 0 it is not touched at all.
    if (room > 0)
        text[0] = '\0';
    append(&writer, HEADER, KEYS_PER_BINDING);
    for (const Switch &setting : SWITCHES)
        append(&writer, "%s = %s\n", setting.name, settings.*setting.field ? ON : OFF);
    for (const Binding &binding : BINDINGS) {
        if (binding.setting == nullptr)
            continue;
        append(&writer, "%s = ", binding.setting);
        append_keys(&writer, settings.keys.keys[binding.action]);
        append(&writer, "\n");
    }
    return writer.length;
}

Settings parse_settings(const char *text) {
    Parsed parsed{};
    // The defaults go in first, so a setting that is absent or refused keeps its own without
    // further work.
    parsed.settings = default_settings();
    int number = 1;
    for (const char *start = text; *start != '\0'; ++number) {
        const char *end = strchr(start, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - start) : strlen(start);
        read_line(&parsed, start, length, number);
        // Steps over the newline too, if there is one: for "a\nb" the length is 1 and start moves
        // by 2. Empty lines are counted like the others, so the numbers match what an editor
        // shows.
        start += length + (end != nullptr ? 1 : 0);
    }
    // Waits for the last line, as which action yields depends on the line numbers of both.
    sort_out_shared_keys(&parsed);
    return parsed.settings;
}

Settings load_settings(SettingsPlace *place) {
    *place = SettingsPlace{};
    char why[WHY_ROOM] = "";
    if (!player_config_folder(place->folder, sizeof place->folder, why, sizeof why)) {
        place->folder[0] = '\0';
        printf(NO_FOLDER, why);
        return default_settings();
    }
    return read_settings_in(place);
}

Settings read_settings_in(SettingsPlace *place) {
    // Stays false on each early return below that gives the defaults for something unreadable, so
    // a later save leaves what stands there alone.
    place->writable = false;
    place->failure_said = false;
    char path[PATH_MAX + 16];
    // Nothing is put between the two parts, so the folder's path has to end in a slash.
    snprintf(path, sizeof path, "%s%s", place->folder, SETTINGS_FILE);
    struct stat info;
    // lstat looks at the link itself. A link that leads nowhere is therefore not taken for a
    // missing file: opening it fails below, and no file with defaults is made in its place.
    if (lstat(path, &info) != 0) {
        if (errno == ENOENT)
            return made_with_defaults(place);
        printf(UNREADABLE, path, strerror(errno));
        return default_settings();
    }
    bool link = S_ISLNK(info.st_mode);
    if (!link && !S_ISREG(info.st_mode)) {
        printf(NOT_A_FILE, path);
        return default_settings();
    }
    // The extra byte is for the terminator, so read_text_file takes up to SETTINGS_MOST_BYTES of
    // content, the number the message about a long file gives.
    char text[SETTINGS_MOST_BYTES + 1];
    bool cut = false;
    // A file the game cannot read is the player's still: it is not written over.
    if (!read_text_file(path, text, sizeof text, &cut)) {
        printf(UNREADABLE, path, strerror(errno));
        return default_settings();
    }
    if (link)
        printf(THROUGH_A_LINK, path);
    else
        place->writable = true;
    if (cut)
        printf(TOO_LONG, SETTINGS_MOST_BYTES, path);
    return parse_settings(text);
}

void save_settings(SettingsPlace *place, const Settings &settings) {
    if (!place->writable)
        return;
    char why[WHY_ROOM] = "";
    // Where other copies of the game keep copies of the files, this one's is stored with them.
    begin_storage_change(StoredFiles::SETTINGS);
    bool written = write_settings(place->folder, settings, why, sizeof why);
    // Called after a failed write too, so that each begin_storage_change has its end.
    end_storage_change(StoredFiles::SETTINGS);
    if (written)
        return;
    // Only the first failure is printed, not one for every switch the player flips;
    // read_settings_in clears the mark, a later successful save does not.
    if (!place->failure_said)
        printf(SAVE_FAILED, why);
    place->failure_said = true;
}
