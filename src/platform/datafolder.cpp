/*
 * Decides which folder the game runs from and where its top list is kept. enter_data_folder first
 * tries the working folder, then the installed folder found from the program's own place, which it
 * makes the working folder. In that second case it also works out, checks and creates a folder for
 * the player, and the helpers hand back the reason for a failure in a text buffer. Having no
 * assets ends in false, while having no usable player folder only keeps the scores in memory.
 */
#include "platform/datafolder.hpp"

#include <SDL.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *INSTALLED_DATA = "../share/skarnel/";
constexpr const char *GAME_FOLDER = "skarnel/";

// stat follows symbolic links, so a link to a regular file counts and a folder of that name does
// not.
bool is_regular_file(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Takes null because getenv gives null for a variable that is not set.
bool is_absolute(const char *path) {
    return path != nullptr && path[0] == '/';
}

// A manifest path without its leading "assets/".
const char *name_in_asset_folder(AssetId id) {
    const char *path = asset_path(id);
    size_t folder = strlen(ASSET_FOLDER);
    // The slash is checked as well, so a folder whose name merely starts with "assets" is not cut.
    // For "assets/x" the result points 7 characters into the same string.
    return strncmp(path, ASSET_FOLDER, folder) == 0 && path[folder] == '/' ? path + folder + 1
                                                                           : path;
}

// "file_a, file_b": what assets/ must hold, for the message that none was found.
void required_asset_names(char *names, size_t room) {
    names[0] = '\0';
    size_t used = 0;
    for (AssetId id : REQUIRED_ASSETS) {
        int written = snprintf(names + used, room - used, "%s%s", used > 0 ? ", " : "",
                               name_in_asset_folder(id));
        // snprintf returns the length it wanted to write. Adding that after a cut would push used
        // past room and make room - used wrap around, so the list ends here, cut but terminated.
        if (written < 0 || static_cast<size_t>(written) >= room - used)
            return;
        used += static_cast<size_t>(written);
    }
}

void report_no_assets(const char *installed) {
    char working[PATH_MAX];
    if (getcwd(working, sizeof working) == nullptr)
        snprintf(working, sizeof working, ".");
    char names[256];
    required_asset_names(names, sizeof names);
    fprintf(stderr,
            "A játék fájljai nem találhatók: nincs %s mappa (benne: %s) sem itt: %s/, sem itt: "
            "%s\n",
            ASSET_FOLDER, names, working, installed);
}

// A folder a program gave with a slash at its end, or several: without them.
int length_without_end_slashes(const char *path) {
    size_t length = strlen(path);
    // Stops at one character so that the root "/" is kept; "/home/a//" gives 7, the length of
    // "/home/a".
    while (length > 1 && path[length - 1] == '/')
        --length;
    return static_cast<int>(length);
}

// Makes the one folder unless it is there; false with the reason.
bool make_folder(const char *path, char *why, size_t why_room) {
    struct stat info;
    if (stat(path, &info) != 0) {
        // Only a missing folder is made; any other stat error is reported as it is. EEXIST means
        // something else made it in the meantime, and the second stat then tells whether it is a
        // folder.
        bool made = errno == ENOENT && (mkdir(path, 0700) == 0 || errno == EEXIST);
        if (!made || stat(path, &info) != 0) {
            snprintf(why, why_room, "%s: %s", path, strerror(errno));
            return false;
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        snprintf(why, why_room, "%s nem mappa", path);
        return false;
    }
    return true;
}

} // namespace

// The folder is put directly before each asset path, which is why it must end in a slash or be
// empty.
bool holds_game_assets(const char *folder) {
    for (AssetId id : REQUIRED_ASSETS) {
        char path[PATH_MAX + 64];
        snprintf(path, sizeof path, "%s%s", folder, asset_path(id));
        if (!is_regular_file(path))
            return false;
    }
    return true;
}

// From "/usr/bin/" this joins "/usr/bin/../share/skarnel/" and gives "/usr/share/skarnel/".
// realpath drops the final slash, so it is put back for callers that append names.
void installed_data_folder(const char *base_folder, char *folder, size_t room) {
    char joined[PATH_MAX + 32];
    snprintf(joined, sizeof joined, "%s%s", base_folder, INSTALLED_DATA);
    char resolved[PATH_MAX];
    // Without the folder the name stays as it was put together.
    if (realpath(joined, resolved) != nullptr)
        snprintf(folder, room, "%s/", resolved);
    else
        snprintf(folder, room, "%s", joined);
}

// The folder put together, or false with the reason when it would not fit.
bool joined_folder(char *folder, size_t room, const char *top, const char *below, char *why,
                   size_t why_room) {
    int length = snprintf(folder, room, "%.*s/%s", length_without_end_slashes(top), top, below);
    if (length >= 0 && static_cast<size_t>(length) < room)
        return true;
    // A path that was cut short would name some other folder, so none is left for the caller to
    // use.
    folder[0] = '\0';
    snprintf(why, why_room, "túl hosszú elérési út: %.*s/%s", length_without_end_slashes(top), top,
             below);
    return false;
}

bool player_data_folder(char *folder, size_t room, char *why, size_t why_room) {
    folder[0] = '\0';
    // A relative or empty XDG_DATA_HOME counts as unset: it would be taken against whatever
    // folder the game was started in.
    const char *data_home = getenv("XDG_DATA_HOME");
    // An absolute XDG_DATA_HOME settles it: if the path is too long this fails and does not fall
    // back to HOME.
    if (is_absolute(data_home))
        return joined_folder(folder, room, data_home, GAME_FOLDER, why, why_room);
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        snprintf(why, why_room, "nincs saját mappa (a HOME nincs megadva)");
        return false;
    }
    if (!is_absolute(home)) {
        snprintf(why, why_room, "a HOME nem abszolút elérési út: %s", home);
        return false;
    }
    char below[64];
    snprintf(below, sizeof below, ".local/share/%s", GAME_FOLDER);
    return joined_folder(folder, room, home, below, why, why_room);
}

bool fits_path_limits(const char *folder, const char *const names[], size_t count, char *why,
                      size_t why_room) {
    size_t folder_length = strlen(folder);
    for (size_t i = 0; i < count; ++i) {
        size_t length = folder_length + strlen(names[i]);
        // The terminator needs a byte too, so a length of PATH_MAX is already one too many.
        if (length >= PATH_MAX) {
            snprintf(why, why_room, "túl hosszú elérési út: %s%s (%zu bájt, legfeljebb %d)", folder,
                     names[i], length, PATH_MAX - 1);
            return false;
        }
    }
    for (const char *part = folder; *part != '\0';) {
        size_t length = strcspn(part, "/");
        if (length > NAME_MAX) {
            snprintf(why, why_room,
                     "túl hosszú név az elérési útban: %.*s (%zu bájt, legfeljebb "
                     "%d)",
                     static_cast<int>(length), part, length, NAME_MAX);
            return false;
        }
        // Steps over the name and its slash, but not over the terminator. Doubled slashes give a
        // name of length 0, which passes.
        part += length + (part[length] == '/' ? 1 : 0);
    }
    return true;
}

bool make_folders(const char *folder, char *why, size_t why_room) {
    char part[PATH_MAX];
    if (snprintf(part, sizeof part, "%s", folder) >= static_cast<int>(sizeof part)) {
        snprintf(why, why_room, "túl hosszú elérési út: %s", folder);
        return false;
    }
    // Each folder from the top down: the one in the way is the one named.
    size_t length = strlen(part);
    // For "/home/a/" this makes "/home" at 5 and "/home/a" at 7, then skips the end at 8. Starting
    // at 1 keeps the leading slash from being cut to an empty name.
    for (size_t end = 1; end <= length; ++end) {
        if (end < length && part[end] != '/')
            continue;
        if (part[end - 1] == '/')
            continue; // the folder before a doubled or final slash is made already
        // The path is cut in place for each step, so the character has to go back before the next,
        // longer part is tried.
        char kept = part[end];
        part[end] = '\0';
        if (!make_folder(part, why, why_room))
            return false;
        part[end] = kept;
    }
    return true;
}

bool enter_data_folder(const char *top_list_name, const TopListPlace &top_list) {
    // Set before any return, so the caller finds both defined even on failure. When the working
    // folder holds the assets, the path stays empty.
    top_list.path[0] = '\0';
    *top_list.in_memory = false;
    if (holds_game_assets(""))
        return true;
    char installed[PATH_MAX + 32] = "";
    // SDL allocates this string, so it is freed with SDL_free; it can be null, and installed then
    // stays empty.
    char *base = SDL_GetBasePath();
    if (base != nullptr) {
        installed_data_folder(base, installed, sizeof installed);
        SDL_free(base);
    }
    if (installed[0] == '\0' || !holds_game_assets(installed)) {
        report_no_assets(installed[0] != '\0' ? installed : INSTALLED_DATA);
        return false;
    }
    // Found before the working folder changes, though only an absolute folder is taken.
    char player[PATH_MAX];
    char why[2 * PATH_MAX] = "";
    bool usable = player_data_folder(player, sizeof player, why, sizeof why);
    if (chdir(installed) != 0) {
        report_no_assets(installed);
        return false;
    }
    // The order matters: the limits are checked before anything is created, and the first step to
    // fail skips the rest, so why keeps its reason.
    if (usable &&
        fits_path_limits(player, top_list.kept_paths, top_list.kept_count, why, sizeof why) &&
        make_folders(player, why, sizeof why)) {
        snprintf(top_list.path, top_list.room, "%s%s", player, top_list_name);
        return true;
    }
    // The assets were found, so the game can still be played and the result is true.
    printf("Nem jött létre a top lista mappája, a pontok nem lesznek elmentve: %s\n", why);
    *top_list.in_memory = true;
    return true;
}
