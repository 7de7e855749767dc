#include "checker/child_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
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

std::string read_all(FILE *file) {
    std::string text;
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
        _exit(127);
    }
    return pid;
}

ChildOutcome collect(pid_t pid, const Capture &capture) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    ChildOutcome outcome;
    outcome.err = read_all(capture.err);
    outcome.out = read_all(capture.out);
    outcome.exited = WIFEXITED(status);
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
    std::vector<pid_t> pids(bodies.size());
    fflush(nullptr);
    for (size_t i = 0; i < bodies.size(); ++i)
        pids[i] = fork_into(captures[i], [&] { finish_body(bodies[i], end); });
    std::vector<ChildOutcome> outcomes;
    for (size_t i = 0; i < bodies.size(); ++i)
        outcomes.push_back(collect(pids[i], captures[i]));
    return outcomes;
}

ChildOutcome run_program(const std::string &path, const std::vector<std::string> &args,
                         const std::vector<std::string> &extra_env) {
    // Everything the child needs is built before the fork.
    std::vector<std::string> env_text;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const std::string &extra : extra_env)
            replaced = replaced ||
                       text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            env_text.push_back(text);
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char *> env;
    for (std::string &entry : env_text)
        env.push_back(entry.data());
    env.push_back(nullptr);

    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    return fork_captured([&] { execve(path.c_str(), argv.data(), env.data()); });
}
