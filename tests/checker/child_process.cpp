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

// Forks; the child points fd 1 and 2 at the capture files and runs in_child, which must not
// return.
template <typename F> ChildOutcome fork_captured(F in_child) {
    FILE *err = open_capture();
    FILE *out = open_capture();
    // Nothing buffered may be written twice, once by each process.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        in_child();
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    ChildOutcome outcome;
    outcome.err = read_all(err);
    outcome.out = read_all(out);
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signalled = WIFSIGNALED(status);
    outcome.signal = outcome.signalled ? WTERMSIG(status) : 0;
    return outcome;
}

} // namespace

ChildOutcome run_in_child(const std::function<void()> &body, ChildEnd end) {
    return fork_captured([&] {
        body();
        if (end == ChildEnd::NormalExit) {
            fflush(stdout);
            exit(0);
        }
        fflush(stdout);
        _exit(0);
    });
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
