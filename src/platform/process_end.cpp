#include "platform/process_end.hpp"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "checker/debugmalloc.hpp"

namespace {

volatile sig_atomic_t close_signals = 0;
int close_queued = 0; // of close_signals, those passed on to SDL
// Written by the handler, read by waits that end on a close.
int close_pipe[2] = {-1, -1};

const int CLOSE_SIGNALS[] = {SIGINT, SIGTERM};

void note_close_request(int) {
    int saved = errno;
    close_signals = close_signals + 1;
    char byte = 1;
    ssize_t written = write(close_pipe[1], &byte, 1);
    (void)written; // a full pipe is readable already
    errno = saved;
}

// The descriptor moved above the standard ones, which may be closed and opened again later.
int above_standard_streams(int fd) {
    if (fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

void make_close_pipe() {
    if (pipe2(close_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    for (int &fd : close_pipe)
        fd = above_standard_streams(fd);
}

void end_if_display_lost() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    printf("Megszakadt a kapcsolat a kijelzővel, a játék kilép.\n");
    fflush(stdout);
    _exit(EXIT_FAILURE);
}

} // namespace

void take_over_signals() {
    make_close_pipe();
    struct sigaction close_asked = {};
    close_asked.sa_handler = note_close_request;
    sigemptyset(&close_asked.sa_mask);
    // Restarted: a signal that comes to one of SDL's threads must not fail its calls. A wait
    // that is to end on a close watches close_request_fd.
    close_asked.sa_flags = SA_RESTART;
    for (int signal_number : CLOSE_SIGNALS)
        sigaction(signal_number, &close_asked, nullptr);
    signal(SIGPIPE, SIG_IGN);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool close_requested() {
    return close_signals > 0;
}

int close_request_fd() {
    return close_pipe[0];
}

void queue_close_requests() {
    for (; close_queued < close_signals; ++close_queued) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

void restore_default_signals() {
    for (int signal_number : CLOSE_SIGNALS)
        signal(signal_number, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

void keep_standard_streams_open() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the ones below it are open.
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}

void watch_for_lost_display() {
    // Exit hooks run last registered first: this one before the checker's report.
    debugmalloc_singleton();
    atexit(end_if_display_lost);
}
