/*
 * Runs code or a program in a forked child and returns what it wrote and how it ended. The capture
 * files are opened before the fork, so both processes share them; the parent waits for the child,
 * then reads them. A body runs in the copied process, while a program replaces it through execve.
 */
#include "checker/child_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

FILE *open_capture() {
    FILE *file = tmpfile();
    if (file == nullptr)
        throw std::runtime_error("tmpfile failed");
    return file;
}

// Closes the file too, so it can be read only once; a tmpfile is deleted by that.
std::string read_all(FILE *file) {
    std::string text;
    // The child's writes moved the file offset, which a fork shares, to the end.
    rewind(file);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return text;
}

struct Capture {
    FILE *err;
    FILE *out;
};

Capture open_captures() {
    return {open_capture(), open_capture()};
}

// Forks; the child points fd 1 and 2 at its capture files and runs in_child, which must not
// return.
template <typename F> pid_t fork_into(const Capture &capture, F in_child) {
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(fileno(capture.out), STDOUT_FILENO);
        dup2(fileno(capture.err), STDERR_FILENO);
        in_child();
        // Reached when execve fails. _exit skips the at-exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    return pid;
}

ChildOutcome collect(pid_t pid, const Capture &capture) {
    int status = 0;
    // A signal can interrupt the wait, so it is tried again.
    while (waitpid(pid, &status, 0) < 0) {
    }
    ChildOutcome outcome;
    outcome.err = read_all(capture.err);
    outcome.out = read_all(capture.out);
    outcome.exited = WIFEXITED(status);
    // Code and signal are each valid only for their own kind of ending: exit(3) gives 3 and 0, an
    // abort -1 and SIGABRT.
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signalled = WIFSIGNALED(status);
    outcome.signal = outcome.signalled ? WTERMSIG(status) : 0;
    return outcome;
}

template <typename F> ChildOutcome fork_captured(F in_child) {
    const Capture capture = open_captures();
    // Nothing buffered may be written twice, once by each process.
    fflush(nullptr);
    return collect(fork_into(capture, in_child), capture);
}

[[noreturn]] void finish_body(const std::function<void()> &body, ChildEnd end) {
    body();
    // _exit would drop output still buffered in stdout.
    fflush(stdout);
    if (end == ChildEnd::NormalExit)
        exit(0);
    _exit(0);
}

} // namespace

ChildOutcome run_in_child(const std::function<void()> &body, ChildEnd end) {
    return fork_captured([&] { finish_body(body, end); });
}

std::vector<ChildOutcome> run_in_children(const std::vector<std::function<void()>> &bodies,
                                          ChildEnd end) {
    std::vector<Capture> captures;
    for (size_t i = 0; i < bodies.size(); ++i)
        captures.push_back(open_captures());
    // Allocated before the first fork, as the outcomes are after the last, so the parent's heap
    // stays the same between forks.
    std::vector<pid_t> pids(bodies.size());
    fflush(nullptr);
    for (size_t i = 0; i < bodies.size(); ++i)
        pids[i] = fork_into(captures[i], [&] { finish_body(bodies[i], end); });
    std::vector<ChildOutcome> outcomes;
    for (size_t i = 0; i < bodies.size(); ++i)
        outcomes.push_back(collect(pids[i], captures[i]));
    return outcomes;
}

namespace {

// The environment and arguments of a program run, built before the fork: the child of a
// fork may only write into memory that is already there.
struct ProgramCall {
    // env and argv point into these strings, so the text vectors must not change once the pointers
    // are taken.
    std::vector<std::string> env_text;
    std::vector<char *> env;
    std::vector<std::string> argv_text;
    std::vector<char *> argv;
    char own_entry[256] = "";
};

// With room_for_own_entry, the environment keeps a slot for a variable the child writes.
void prepare_call(ProgramCall *call, const std::string &path, const std::vector<std::string> &args,
                  const std::vector<std::string> &extra_env, bool room_for_own_entry) {
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        // Compares names up to and including the '=', so PATH=/x replaces PATH but not PATHS. Each
        // extra needs an '='.
        for (const std::string &extra : extra_env)
            replaced = replaced ||
                       text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            call->env_text.push_back(text);
    }
    call->env_text.insert(call->env_text.end(), extra_env.begin(), extra_env.end());
    for (std::string &entry : call->env_text)
        call->env.push_back(entry.data());
    // Points into call itself, which must therefore stay where it is until the execve.
    if (room_for_own_entry)
        call->env.push_back(call->own_entry);
    // execve finds the end of both arrays by a null pointer.
    call->env.push_back(nullptr);

    call->argv_text.push_back(path);
    call->argv_text.insert(call->argv_text.end(), args.begin(), args.end());
    for (std::string &arg : call->argv_text)
        call->argv.push_back(arg.data());
    call->argv.push_back(nullptr);
}

} // namespace

ChildOutcome run_program(const std::string &path, const std::vector<std::string> &args,
                         const std::vector<std::string> &extra_env) {
    ProgramCall call;
    prepare_call(&call, path, args, extra_env, false);
    return fork_captured([&] { execve(path.c_str(), call.argv.data(), call.env.data()); });
}

ChildOutcome run_program_as_heir(const std::string &path, const std::vector<std::string> &args,
                                 const std::string &registry_address, bool fixed_layout) {
    ProgramCall call;
    prepare_call(&call, path, args, {}, true);
    return fork_captured([&] {
        // The id exists only after the fork, and execve keeps it: process 4321 sets
        // debugmallocsingleton4321.
        snprintf(call.own_entry, sizeof call.own_entry, "debugmallocsingleton%d=%s",
                 static_cast<int>(getpid()), registry_address.c_str());
        // Takes effect at the execve, so it must come first; 126 tells this failure from execve's
        // 127.
        if (fixed_layout && personality(ADDR_NO_RANDOMIZE) == -1)
            _exit(126);
        execve(path.c_str(), call.argv.data(), call.env.data());
    });
}
