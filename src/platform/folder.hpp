#pragma once

#include <climits>
#include <cstddef>
#include <sys/types.h>

// A folder of files the game keeps (the recordings), each opened, made, renamed and removed
// relative to the folder itself, never through a symbolic link at the file's own name: a link
// there, and whatever it leads to, is left as it is. The folder's own path is followed as the
// user laid it, links and all.
struct Folder {
    int fd; // -1 when not open
};

// Opens the folder at path, making it first when `make` asks and nothing stands there.
bool open_folder(Folder *folder, const char *path, bool make);
void close_folder(Folder *folder);

// What stands at a name in the folder, links not followed.
enum FolderEntry { ENTRY_NONE, ENTRY_REGULAR, ENTRY_OTHER };
FolderEntry folder_entry(const Folder *folder, const char *name, off_t *size = nullptr);
// A descriptor reading the regular file at name, and its size, or -1: a link at name, a FIFO
// (never waited for), a device or a folder is not opened.
int open_in_folder(const Folder *folder, const char *name, off_t *size);
// Removes the entry at name itself, never what a link there leads to.
bool remove_in_folder(const Folder *folder, const char *name);
// Renames one entry of the folder over another once what it holds is on disk.
bool rename_in_folder(const Folder *folder, const char *from, const char *to);

// Calls visit with the name of every entry but "." and "..", one at a time and without a list
// of them: a folder of any size costs no more memory than an empty one. visit may remove or
// rename the entry it was given.
void walk_folder(const Folder *folder, void (*visit)(const char *name, void *user), void *user);

// A file made exclusively under a temporary name (never one that stands there already), then
// written, put on disk and renamed to its own name: a kill at any moment leaves the old file
// (or none) under that name, or the new one whole.
struct NewFile {
    const Folder *folder;
    int fd;
    bool failed;
    char temp_name[NAME_MAX + 1];
};
// False, with errno, when the temporary file cannot be made (EEXIST: something stands there).
bool begin_new_file(NewFile *file, const Folder *folder, const char *temp_name);
bool write_new_file(NewFile *file, const void *bytes, size_t size);
// Renames the new file over `name` once it is on disk; false when anything failed.
bool commit_new_file(NewFile *file, const char *name);
// Closes a file not committed and removes its temporary name.
void abandon_new_file(NewFile *file);
