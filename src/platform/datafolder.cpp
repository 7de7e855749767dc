/*
 * Finds the folder that holds the game's assets and makes it the working folder, so that relative
 * asset paths open. The current folder is tried first and left as it is if it fits; otherwise the
 * installed folder, reached from the program's own location, is entered. Only in the second case
 * is a top list path in the player's own folder filled in. This has to run before the first asset
 * is loaded.
 */
#include "platform/datafolder.hpp"

#include <SDL.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *ASSET_FOLDER = "assets";
constexpr const char *INSTALLED_DATA = "../share/skarnel/";

// The name is joined without a separator, so `folder` must be empty or end in a slash.
bool holds_assets(const char *folder) {
    char assets[PATH_MAX + 16];
    snprintf(assets, sizeof assets, "%s%s", folder, ASSET_FOLDER);
    struct stat info;
    return stat(assets, &info) == 0 && S_ISDIR(info.st_mode);
}

// The top list in the player's own data folder (SDL makes the folder).
void player_top_list(const char *top_list_name, char *top_list_path, size_t room) {
    char *folder = SDL_GetPrefPath(nullptr, "skarnel");
    if (folder == nullptr) {
        printf("Nem jött létre a top lista mappája, a pontok nem lesznek elmentve: %s\n",
               SDL_GetError());
        // No file can be made under a device: the list stays in memory for this run.
        snprintf(top_list_path, room, "/dev/null/%s", top_list_name);
        return;
    }
    // SDL's folder name already ends in a separator.
    snprintf(top_list_path, room, "%s%s", folder, top_list_name);
    SDL_free(folder);
}

void report_no_assets(const char *installed) {
    char working[PATH_MAX];
    if (getcwd(working, sizeof working) == nullptr)
        snprintf(working, sizeof working, ".");
    fprintf(stderr, "A játék fájljai nem találhatók: nincs %s mappa sem itt: %s/, sem itt: %s\n",
            ASSET_FOLDER, working, installed);
}

} // namespace

// For "/usr/bin/" the joined name is "/usr/bin/../share/skarnel/" and the result
// "/usr/share/skarnel/"; realpath drops the last slash, so it is put back.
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

bool enter_data_folder(const char *top_list_name, char *top_list_path, size_t room) {
    // An empty path tells the caller that no separate place for the top list was chosen.
    top_list_path[0] = '\0';
    if (holds_assets(""))
        return true;
    char installed[PATH_MAX + 32] = "";
    char *base = SDL_GetBasePath();
    if (base != nullptr) {
        installed_data_folder(base, installed, sizeof installed);
        SDL_free(base);
    }
    // The assets are looked for before the folder is changed, so a failure leaves the working
    // folder as it was.
    if (installed[0] == '\0' || !holds_assets(installed) || chdir(installed) != 0) {
        report_no_assets(installed[0] != '\0' ? installed : INSTALLED_DATA);
        return false;
    }
    player_top_list(top_list_name, top_list_path, room);
    return true;
}
