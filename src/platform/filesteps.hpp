#pragma once

// The system calls of the game's file writes, by name, for a test seam: the top list's locked
// rewrite and a new file made in a folder (a recording).
enum FileStep {
    STEP_OPEN_TARGET,
    STEP_LOCK,
    STEP_OPEN_TEMP,
    STEP_SET_MODE,
    STEP_WRITE,
    STEP_TRUNCATE,
    STEP_SYNC,
    STEP_CLOSE_TEMP,
    STEP_RENAME,
    STEP_UNLOCK,
    // A new file in a folder: made under its temporary name, written, synced, closed, renamed
    // to its own name, and the folder synced.
    STEP_NEW_OPEN,
    STEP_NEW_WRITE,
    STEP_NEW_SYNC,
    STEP_NEW_CLOSE,
    STEP_NEW_RENAME,
    STEP_NEW_SYNC_FOLDER,
    FILE_STEP_COUNT
};

#ifdef LOCKED_FILE_FAULT_INJECTION
// Test seam: a test can make each step fail or let the process die there.
const char *file_step_name(FileStep step);
// The nth time step is reached from now on (1 = the next), it fails with error instead of
// running; an error of 0 kills the process there with SIGKILL.
void fail_file_step(FileStep step, int nth, int error);
// Cancels every pending fault and starts the counts from zero.
void clear_file_faults();
int file_step_reached(FileStep step);
// For the file code: true (errno set) when this step is to fail now.
bool file_step_fails(FileStep step);
#else
inline bool file_step_fails(FileStep) {
    return false;
}
#endif
