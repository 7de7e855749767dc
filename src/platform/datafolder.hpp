#pragma once

#include <cstddef>

#include "core/assets.hpp"

// Where the game's images, sounds and top list are. A working folder whose assets/ holds the
// game's own files is played from as it is, its top list beside the assets; otherwise the
// installed data folder next to the program (bin/../share/skarnel) becomes the working folder,
// and the top list is kept in the player's own data folder, as the installed tree is never
// written.

constexpr const char *ASSET_FOLDER = "assets";

// The files of assets/ the game cannot be played without: the font every text and button is
// drawn with, and the ship. Any other folder named assets (a web project's) is not the game's.
constexpr AssetId REQUIRED_ASSETS[] = {ASSET_FONT_ATLAS, ASSET_SHIP};

// Whether the folder (ending in '/', or "" for the working folder) has an assets/ holding
// every file of REQUIRED_ASSETS.
bool holds_game_assets(const char *folder);

// The installed data folder of a program in `base_folder` (which ends in '/').
void installed_data_folder(const char *base_folder, char *folder, size_t room);

// The player's data folder of the game, ending in '/', by the XDG base-directory rules:
// skarnel/ under $XDG_DATA_HOME when that is set, not empty and absolute, otherwise under
// $HOME/.local/share. False, with the reason in `why`, when there is no absolute home folder
// to put it under.
bool player_data_folder(char *folder, size_t room, char *why, size_t why_room);

// Whether the system can take the path of every file the game keeps in the folder (ending in
// '/'): the folder with each of `names` (relative to it) no longer than PATH_MAX with its
// terminator, and no part of the folder's path longer than NAME_MAX. False, with the reason in
// `why`: the first path that does not fit.
bool fits_path_limits(const char *folder, const char *const names[], size_t count, char *why,
                      size_t why_room);

// Makes the folder and every missing one above it (for the player alone, mode 0700); true when
// it is a folder now. False, with the reason in `why`, when a file stands where a folder must
// be or a folder cannot be made.
bool make_folders(const char *folder, char *why, size_t why_room);

// Where the top list is kept this run.
struct TopListPlace {
    // Its path; empty for the file of that name in the working folder.
    char *path;
    size_t room;
    // Set when the player's data folder cannot be used (said once here): the list then has no
    // file, and the scores of the run stay in memory.
    bool *in_memory;
    // Every path the game makes in the list's folder, relative to it and each at its longest
    // (the list's own name among them): a folder that cannot hold them all is not used.
    const char *const *kept_paths;
    size_t kept_count;
};

// Makes the folder with the assets the working folder and says where the top list, a file
// named `top_list_name`, is kept. The player's data folder is found before the working folder
// changes. False, with one message on standard error naming the places and files looked for,
// when neither folder holds the game's assets.
bool enter_data_folder(const char *top_list_name, const TopListPlace &top_list);
