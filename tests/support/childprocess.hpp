#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs test code in a forked child: for what must not happen in the test process (a kill,
// dropped privileges, a limit on file sizes) and for copies of the game side by side.

// How a child ended: its status as waitpid gives it, its standard output and error, and the
// text its body returned.
struct ChildRun {
    int status = -1;
    std::string out;
    std::string err;
    std::string report;
};

struct Child {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    int report_fd = -1;
};

// Starts body in a child that shares the parent's allocation registry; the child is ended by
// SIGALRM if it runs longer than timeout_seconds, so a hang fails a test instead of stopping it.
Child start_child(const std::function<std::string()> &body, unsigned timeout_seconds = 30);
ChildRun wait_child(Child &child);
ChildRun run_in_child(const std::function<std::string()> &body, unsigned timeout_seconds = 30);

// Root ignores file modes: as root, become the unprivileged user 65534 for good; otherwise
// nothing changes. False if the switch failed.
bool drop_root_privileges();
// The body exited by itself with status 0.
bool exited_cleanly(const ChildRun &run);
// The body was ended by SIGKILL.
bool was_killed(const ChildRun &run);

// Fields joined with NUL bytes, which none of them holds, and split back.
std::string join_fields(const std::vector<std::string> &fields);
std::vector<std::string> split_fields(const std::string &joined);
