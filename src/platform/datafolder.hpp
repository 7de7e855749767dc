#pragma once

#include <cstddef>

// Where the game's images, sounds and top list are. A folder holding assets/ is played from
// as it is, its top list beside the assets; otherwise the installed data folder next to the
// program (bin/../share/skarnel) becomes the working folder, and the top list is kept in the
// player's own data folder, as the installed tree is never written.

// The installed data folder of a program in `base_folder` (which ends in '/').
void installed_data_folder(const char *base_folder, char *folder, size_t room);

// Makes the folder with the assets the working folder and writes the path of the top list,
// a file named `top_list_name`, into `top_list_path` (left empty for that name in the working
// folder). False, with one message on standard error naming the places looked in, when
// neither holds assets/.
bool enter_data_folder(const char *top_list_name, char *top_list_path, size_t room);
