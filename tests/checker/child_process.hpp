#pragma once

#include <csignal>
#include <functional>
#include <new>
#include <string>
#include <sys/mman.h>
#include <type_traits>
#include <vector>

// What a child process left behind: its standard error and output, byte for byte, and how it
// ended.
struct ChildOutcome {
    std::string err;
    std::string out;
    bool exited = false;
    int exit_code = -1;
    bool signalled = false;
    int signal = 0;

    bool aborted() const { return signalled && signal == SIGABRT; }
    bool exited_cleanly() const { return exited && exit_code == 0; }
};

enum class ChildEnd {
    NormalExit, // exit(0): the at-exit handlers (and so the checker's report) run
    QuickExit,  // _exit(0): nothing more is written
};

// Runs body in a forked copy of this process with its standard error and output caught.
ChildOutcome run_in_child(const std::function<void()> &body, ChildEnd end);

// Runs each body in a copy of this process forked one right after the other, so all start from
// the same state, the plain allocator's included; the outcomes come in the same order.
std::vector<ChildOutcome> run_in_children(const std::vector<std::function<void()>> &bodies,
                                          ChildEnd end);

// Runs a program; each NAME=VALUE of extra_env replaces or adds that variable.
ChildOutcome run_program(const std::string &path, const std::vector<std::string> &args,
                         const std::vector<std::string> &extra_env = {});

// Runs a program from a child that first sets the checker's registry variable of its own
// process id, as an earlier program image of the process (before an exec) leaves it. With
// fixed_layout the program runs without address randomisation; a child that cannot have that
// exits with 126.
ChildOutcome run_program_as_heir(const std::string &path, const std::vector<std::string> &args,
                                 const std::string &registry_address, bool fixed_layout);

// A record that a forked child fills in and the parent reads after the child has ended.
template <typename T> class SharedNotes {
    static_assert(std::is_trivially_copyable_v<T>, "the child writes it as raw memory");

  public:
    SharedNotes() {
        void *memory =
            mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        notes_ = new (memory) T{};
    }
    ~SharedNotes() { munmap(notes_, sizeof(T)); }
    SharedNotes(const SharedNotes &) = delete;
    SharedNotes &operator=(const SharedNotes &) = delete;

    T &operator*() { return *notes_; }
    T *operator->() { return notes_; }

  private:
    T *notes_;
};
