/*
 * Counts how often each file step is reached and, in builds with LOCKED_FILE_FAULT_INJECTION,
 * makes one fail on demand: fail_file_step arms an entry of step_faults, which file_step_fails
 * counts down.
 */
#include "platform/filesteps.hpp"

#ifdef LOCKED_FILE_FAULT_INJECTION

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {
struct StepFault {
    int countdown;
    int error;
    int reached;
};
StepFault step_faults[FILE_STEP_COUNT];
} // namespace

const char *file_step_name(FileStep step) {
    // Indexed by FileStep, so the order must match the enum.
    static const char *const names[FILE_STEP_COUNT] = {
        "open_target", "lock",       "open_temp",  "set_mode",        "write",    "truncate",
        "sync",        "close_temp", "rename",     "unlock",          "new_open", "new_write",
        "new_sync",    "new_close",  "new_rename", "new_sync_folder",
    };
    return names[step];
}

void fail_file_step(FileStep step, int nth, int error) {
    step_faults[step].countdown = nth;
    step_faults[step].error = error;
}

void clear_file_faults() {
    for (StepFault &fault : step_faults)
        fault = StepFault{0, 0, 0};
}

int file_step_reached(FileStep step) {
    return step_faults[step].reached;
}

bool file_step_fails(FileStep step) {
    StepFault &fault = step_faults[step];
    ++fault.reached;
    // A countdown of 2 passes once, then fails at 0, where the step is disarmed: each fault
    // strikes once.
    if (fault.countdown <= 0 || --fault.countdown > 0)
        return false;
    if (fault.error == 0)
        kill(getpid(), SIGKILL);
    errno = fault.error;
    return true;
}

#endif
