/*
 * Runs a function in a forked child and gathers what it printed, the string it returned and how it
 * ended. start_child hands back the reading ends of three pipes, and wait_child must follow to
 * drain them and reap the process; between the two calls several children can run side by side. A
 * pid of -1 marks a Child that never started or was already waited for. join_fields and
 * split_fields let a body pack several strings into its single report.
 */
#include "support/childprocess.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "checker/debugmalloc.hpp"

namespace {

constexpr uid_t NOBODY = 65534;

void write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

// Each copy of the checker finds the registry under the process id: a child takes over the
// parent's one, which fork copied, or blocks made before the fork could not be released.
void adopt_registry(AllocationRegistry *registry) {
    char name[64];
    char value[64];
    // The name needs the child's own pid, so this runs after the fork: pid 4321 sets
    // debugmallocsingleton4321.
    snprintf(name, sizeof name, "debugmallocsingleton%d", static_cast<int>(getpid()));
    snprintf(value, sizeof value, "%p", static_cast<void *>(registry));
    setenv(name, value, 1);
}

} // namespace

Child start_child(const std::function<std::string()> &body, unsigned timeout_seconds) {
    Child child;
    int out_pipe[2];
    int err_pipe[2];
    int report_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(report_pipe) != 0)
        return child;
    AllocationRegistry *registry = debugmalloc_singleton();
    // Text still buffered here would be copied by the fork and turn up again in the child's
    // captured output.
    fflush(nullptr);
    child.pid = fork();
    if (child.pid == 0) {
        adopt_registry(registry);
        alarm(timeout_seconds);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(report_pipe[0]);
        std::string report = body();
        // _exit skips the stdio flush, so text the body left buffered would be lost.
        fflush(nullptr);
        write_all(report_pipe[1], report);
        // No at-exit work: the checker's exit report belongs to the test process.
        _exit(0);
    }
    // While the parent held a writing end, the pipes would never reach end of file and wait_child
    // would hang.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(report_pipe[1]);
    child.out_fd = out_pipe[0];
    child.err_fd = err_pipe[0];
    child.report_fd = report_pipe[0];
    return child;
}

ChildRun wait_child(Child &child) {
    ChildRun run;
    if (child.pid < 0)
        return run;
    // All three at once: a child blocked on one full pipe would never close the others.
    struct pollfd fds[3] = {
        {child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}, {child.report_fd, POLLIN, 0}};
    std::string *texts[3] = {&run.out, &run.err, &run.report};
    int open_count = 3;
    while (open_count > 0) {
        if (poll(fds, 3, -1) < 0)
            break;
        for (int i = 0; i < 3; ++i) {
            // A closed pipe may raise just POLLHUP, so any event leads to a read, whose 0 means
            // end of file.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
                continue;
            }
            close(fds[i].fd);
            fds[i].fd = -1;
            --open_count;
        }
    }
    waitpid(child.pid, &run.status, 0);
    child = Child{};
    return run;
}

ChildRun run_in_child(const std::function<std::string()> &body, unsigned timeout_seconds) {
    Child child = start_child(body, timeout_seconds);
    return wait_child(child);
}

bool drop_root_privileges() {
    if (geteuid() != 0)
        return true;
    // Groups go first, because a process that has given up user id 0 may no longer change them;
    // setting the saved ids too bars the way back.
    return setgroups(0, nullptr) == 0 && setresgid(NOBODY, NOBODY, NOBODY) == 0 &&
           setresuid(NOBODY, NOBODY, NOBODY) == 0 && geteuid() == NOBODY;
}

bool exited_cleanly(const ChildRun &run) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

bool was_killed(const ChildRun &run) {
    return WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL;
}

std::string join_fields(const std::vector<std::string> &fields) {
    std::string joined;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            joined += '\0';
        joined += fields[i];
    }
    return joined;
}

std::vector<std::string> split_fields(const std::string &joined) {
    // Starting with one field means the result is never empty: a, NUL, NUL, b gives "a", "" and
    // "b", while an empty string gives one empty field.
    std::vector<std::string> fields(1);
    for (char ch : joined) {
        if (ch == '\0')
            fields.emplace_back();
        else
            fields.back() += ch;
    }
    return fields;
}
