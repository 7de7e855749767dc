#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <sys/types.h>

#include "platform/filesteps.hpp"

// A small text file that more than one copy of the game reads and rewrites: opened without
// blocking and only if it is a regular file, locked while it is rewritten, and rewritten
// beside itself and renamed, so that a failure or a kill leaves the old bytes or the new ones,
// never half of each. Where it has to be rewritten in place, a failure puts the old bytes
// back; a kill in the middle of that cannot be undone (see begin_rewrite).

// What the temporary file's name adds to the name the game opened ("top_lista.txt.tmp").
constexpr const char *LOCKED_FILE_TEMP_SUFFIX = ".tmp";

// A reading stream on name, or null when it cannot be opened or is no regular file (a FIFO,
// a device, a directory): opening never waits for a writer.
FILE *open_regular_for_reading(const char *name);

struct LockedFile {
    int fd;           // the target, locked, open for reading and writing; -1 when closed
    bool created;     // no file stood there: this open made an empty one
    bool temp_made;   // the new content goes into temp_path
    bool committed;   // the new content is in place
    int temp_fd;      // open on temp_path while it is written, or -1
    int temp_lock_fd; // holds the new file's lock from its making; the target's fd once renamed
    off_t written;    // bytes of new content written so far
    bool write_failed;
    bool opened;           // the target was opened (the lock may still not have been had)
    bool locked_elsewhere; // another process held its lock for longer than the game waits
    int error;             // errno of the write, sync, close, rename or cut that failed
    bool in_place;         // the new content goes into the target itself: no file could be made
    int old_copy_fd;       // while rewritten in place: the old content, to read and to put back
    off_t old_size;
    char path[PATH_MAX]; // the target, symbolic links followed
    // Beside the target, named after the name the game opened ("top_lista.txt.tmp"), never
    // after a link's target, whose own ".tmp" may be the user's.
    char temp_path[PATH_MAX + NAME_MAX + 8];
};

// Follows symbolic links from name, opens the file they lead to (creating it when nothing is
// there) for reading and writing and takes its lock. False when it may not or cannot be read
// and written; then nothing is held and nothing was changed.
bool open_locked_file(LockedFile *file, const char *name);
// A stream reading, from its start, the content the locked file had when it was locked (also
// while it is being rewritten in place), or null; the caller closes it, the lock stays.
FILE *read_locked_file(LockedFile *file);
// Starts the new content: in a file beside the target, or, where none can be made there, in
// the target itself (its old content then kept outside the heap, whatever its size, and
// in_place set). A kill while the target is rewritten in place leaves it holding the new
// content's first bytes, as far as they were written, and the old content's after them.
bool begin_rewrite(LockedFile *file);
bool write_text(LockedFile *file, const char *text, size_t length);
// Puts the new content in place once it is on disk; on any failure the old content stays.
bool commit_rewrite(LockedFile *file);
// Whether the new content's file beside the target failed for want of space (or quota): the
// target may still take it in the blocks it has.
bool out_of_space(const LockedFile *file);
// Drops the file beside the target, freeing its blocks, and starts the new content again in
// the target itself, as begin_rewrite does where no file can be made beside it.
bool rewrite_in_place_instead(LockedFile *file);
// Drops the lock. An uncommitted rewrite is undone and a file this open made is removed.
void release_locked_file(LockedFile *file);
