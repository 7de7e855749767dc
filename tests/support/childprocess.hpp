#pragma once

#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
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

// Standard output caught in an anonymous file in memory. gtest's capture keeps a file in /tmp,
// which a child killed in the middle of a save would leave behind.
class StdoutCapture {
  public:
    StdoutCapture() {
        fflush(stdout);
        file_ = memfd_create("skarnel-stdout", 0);
        saved_ = dup(STDOUT_FILENO);
        dup2(file_, STDOUT_FILENO);
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;
    ~StdoutCapture() { take(); }

    // What was printed since the start; standard output goes back where it went before.
    std::string take() {
        std::string text;
        if (file_ < 0)
            return text;
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        lseek(file_, 0, SEEK_SET);
        char buffer[4096];
        for (ssize_t got; (got = read(file_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        close(file_);
        close(saved_);
        file_ = saved_ = -1;
        return text;
    }

  private:
    int file_ = -1;
    int saved_ = -1;
};

// A pipe that lets a process on once a byte comes through.
class Gate {
  public:
    Gate() {
        if (pipe(fds_) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~Gate() {
        close(fds_[0]);
        close(fds_[1]);
    }
    void open_for(int count) {
        for (int i = 0; i < count; ++i)
            if (write(fds_[1], "x", 1) != 1)
                return;
    }
    // False if no byte came in time.
    bool pass(int timeout_ms = 20000) {
        struct pollfd ready = {fds_[0], POLLIN, 0};
        char byte;
        return poll(&ready, 1, timeout_ms) == 1 && read(fds_[0], &byte, 1) == 1;
    }

  private:
    int fds_[2];
};
