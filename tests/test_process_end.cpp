// How the game's process ends: a close asked by a signal before SDL runs, while it runs and
// after it has shut down; output nobody reads; closed standard streams; an exit from under the
// game while its display is open. Each case runs in a child process of its own, as the signals
// and exit hooks it sets up are the process's for good.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop/renderer_probe.hpp"
#include "platform/process_end.hpp"
#include "support/childprocess.hpp"
#include "support/headless.hpp"

#include "checker/debugmalloc.hpp"

namespace {

const char *const LOST_LINE = "Megszakadt a kapcsolat a kijelzővel, a játék kilép.\n";
const char *const LEAK_BANNER = "* MEMORIASZIVARGAS VAN A PROGRAMBAN!!!\n";

bool readable(int fd) {
    pollfd watched = {fd, POLLIN, 0};
    return poll(&watched, 1, 0) == 1;
}

int quit_events_queued() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT);
}

TEST(CloseRequest, EverySignalAsksToCloseBeforeDuringAndAfterSdl) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        ChildRun run = run_in_child([signal_number] {
            take_over_signals();
            std::string seen;
            // Before SDL starts: the process lives on, and a wait on the descriptor ends.
            seen += close_requested() || readable(close_request_fd()) ? "asked early; " : "";
            raise(signal_number);
            seen += close_requested() && readable(close_request_fd()) ? "before SDL; " : "";
            use_headless_sdl();
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                return std::string("no SDL: ") + SDL_GetError();
            // Left to the game: SDL queues nothing of its own, the game one quit a signal.
            raise(signal_number);
            seen += "queued by SDL " + std::to_string(quit_events_queued()) + "; ";
            queue_close_requests();
            queue_close_requests();
            seen += "by the game " + std::to_string(quit_events_queued()) + "; ";
            SDL_Quit();
            raise(signal_number);
            seen += "after SDL";
            return seen;
        });
        EXPECT_TRUE(exited_cleanly(run)) << run.status << run.err;
        EXPECT_EQ(run.report, "before SDL; queued by SDL 0; by the game 2; after SDL");
    }
}

TEST(ClosedPipe, AWriteNobodyReadsFailsInsteadOfEndingTheGame) {
    ChildRun run = run_in_child([] {
        take_over_signals();
        int ends[2];
        if (pipe(ends) != 0)
            return std::string("no pipe");
        close(ends[0]);
        errno = 0;
        ssize_t written = write(ends[1], "x", 1);
        return std::to_string(written) + " " + strerror(errno);
    });
    EXPECT_TRUE(exited_cleanly(run)) << run.status;
    EXPECT_EQ(run.report, std::string("-1 ") + strerror(EPIPE));
}

bool is_null_device(int fd) {
    struct stat info, null_device;
    return fstat(fd, &info) == 0 && stat("/dev/null", &null_device) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == null_device.st_rdev;
}

TEST(StandardStreams, ClosedOnesAreOpenedOnTheNullDeviceAndNoFileTakesTheirNumber) {
    struct Case {
        const char *name;
        bool in, out, err; // which are closed at the start
    };
    const Case cases[] = {
        {"output", false, true, false},
        {"all three", true, true, true},
        {"input and error", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun run = run_in_child([&c] {
            const bool closed[] = {c.in, c.out, c.err};
            struct stat before[3] = {};
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
                fstat(fd, &before[fd]);
                if (closed[fd])
                    close(fd);
            }
            take_over_signals();
            keep_standard_streams_open();
            int opened = open("/dev/zero", O_RDONLY);
            std::string seen;
            for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
                struct stat now = {};
                bool kept = fstat(fd, &now) == 0 && now.st_dev == before[fd].st_dev &&
                            now.st_ino == before[fd].st_ino;
                seen += (closed[fd] ? is_null_device(fd) : kept) ? "ok " : "wrong ";
            }
            seen +=
                opened > STDERR_FILENO && close_request_fd() > STDERR_FILENO ? "above" : "below";
            return seen;
        });
        EXPECT_TRUE(exited_cleanly(run)) << run.status;
        EXPECT_EQ(run.report, "ok ok ok above");
    }
}

// An exit from under the game, as Xlib's when the X server is gone: with the display open the
// game says so and ends before the checker reports blocks in use as leaked; otherwise the
// checker's report is as ever.
TEST(LostDisplay, AnExitWhileTheDisplayIsOpenIsSaidAndSkipsTheLeakReport) {
    struct Case {
        const char *name;
        bool display_open;
        int status;
        std::string out;
        bool leak_report;
    };
    const Case cases[] = {
        {"while the display is open", true, 1, LOST_LINE, false},
        {"after it was closed", false, 3, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun run = run_in_child([&c] {
            watch_for_lost_display();
            use_headless_sdl();
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                return std::string("no SDL");
            void *in_use = malloc(32);
            memset(in_use, 0, 32);
            if (!c.display_open)
                SDL_Quit();
            exit(3);
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_EQ(WEXITSTATUS(run.status), c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.find(LEAK_BANNER) != std::string::npos, c.leak_report) << run.err;
    }
}

// The probe's wait ends on a close request, whenever it comes, and takes its child with it.
TEST(CloseRequest, EndsTheProbesWaitAndItsChild) {
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "asked before the probe" : "asked while it waits");
        ChildRun run = run_in_child([before] {
            take_over_signals();
            // The probe's child tells its process id through a page the two share.
            auto *child_pid = static_cast<pid_t *>(mmap(
                nullptr, sizeof(pid_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
            *child_pid = 0;
            static pid_t *shared = child_pid;
            if (before)
                raise(SIGTERM);
            ProbeAnswer answer = probe_in_child(
                [](int) {
                    *shared = getpid();
                    kill(getppid(), SIGTERM);
                    for (;;)
                        pause();
                },
                30000, 30000);
            RendererChoice choice = choice_after_probe(answer);
            bool gone = *child_pid == 0 || (kill(*child_pid, 0) != 0 && errno == ESRCH);
            return std::to_string(answer.end == PROBE_CLOSED) +
                   std::to_string(choice.kind == RENDERER_NONE) + choice.reason +
                   (gone ? " gone" : " still there");
        });
        EXPECT_TRUE(exited_cleanly(run)) << run.status << run.err;
        EXPECT_EQ(run.report, "11 gone");
    }
}

} // namespace
