#pragma once

// The storage that other copies of the game share with this one, around each change of the
// top list and its recordings, and of the settings. On the desktop that is the file system
// itself, which every copy sees at once and the file's own lock guards, so there is nothing to
// do. In a browser each tab plays on a copy of the files kept in the browser's storage
// (platform/web/): a change takes a lock across the tabs and reads the stored files anew before
// the change, and stores them again before the lock is let go, so no tab writes over what
// another saved.

// What a change is of, for what is said when the browser refuses it.
enum class StoredFiles {
    TOP_LIST, // the top list and its recordings
    SETTINGS,
};

// Call before the files are opened to be rewritten. False when the browser's storage could not
// be read: the change goes on with the files as this copy has them.
bool begin_storage_change(StoredFiles files);
// Call once the change is over, whether or not it was made. False when the browser refused to
// keep the files (said on the page): they stay in this copy until the next change.
bool end_storage_change(StoredFiles files);
