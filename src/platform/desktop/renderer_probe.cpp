#include "platform/desktop/renderer_probe.hpp"

#include <SDL_opengl.h>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The OpenGL renderer string of the context SDL's GL renderer made current, or null.
const char *gl_renderer_name(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || strncmp(info.name, "opengl", 6) != 0)
        return nullptr;
    using GetString = const GLubyte *(APIENTRY *)(GLenum);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr)
        return nullptr;
    return reinterpret_cast<const char *>(get_string(GL_RENDERER));
}

// The probe's question: can SDL make its accelerated renderer here, and what draws it? A
// process that loads the OpenGL driver keeps some 70 MB of it for good, which the game need
// not pay where it draws in software anyway; and a driver that hangs or crashes on loading
// takes only the child with it.
void ask_for_accelerated_renderer(int answer_fd) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !has_display()) {
        write_probe_answer(answer_fd, PROBE_NO_DISPLAY, "");
        return;
    }
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    SDL_Renderer *renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (renderer == nullptr) {
        // SDL's own reason says only that no driver matched; loading OpenGL tells why, where
        // that is what failed (no library, no GLX).
        char reason[sizeof ProbeAnswer{}.text];
        snprintf(reason, sizeof reason, "%s", SDL_GetError());
        if (SDL_GL_LoadLibrary(nullptr) != 0)
            snprintf(reason, sizeof reason, "%s", SDL_GetError());
        write_probe_answer(answer_fd, PROBE_NO_RENDERER, reason);
        return;
    }
    const char *drawn_by = gl_renderer_name(renderer);
    SDL_RendererInfo info;
    if (drawn_by == nullptr && SDL_GetRendererInfo(renderer, &info) == 0)
        drawn_by = info.name;
    write_probe_answer(answer_fd, PROBE_RENDERER, drawn_by != nullptr ? drawn_by : "");
}

// The first byte of an answer on the pipe, by ProbeEnd.
constexpr char ANSWER_TAGS[] = {'R', 'N', 'D'};

// Standard output and error are the game's; a crash leaves no core file in the game's folder.
void quieten_child() {
    int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        if (nothing > STDERR_FILENO)
            close(nothing);
    }
    prctl(PR_SET_DUMPABLE, 0);
}

int64_t monotonic_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads what the child writes until every copy of the pipe's other end is closed (true) or
// the deadline has passed (false).
bool read_until_closed(int fd, int64_t deadline, char *got, size_t room, size_t *length) {
    *length = 0;
    for (;;) {
        int64_t left = deadline - monotonic_ms();
        if (left <= 0)
            return false;
        pollfd readable = {fd, POLLIN, 0};
        int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char block[256];
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        // What comes past the room is read and dropped, so the child never blocks on it.
        size_t keep =
            static_cast<size_t>(n) < room - *length ? static_cast<size_t>(n) : room - *length;
        memcpy(got + *length, block, keep);
        *length += keep;
    }
}

// The answer the child wrote, if it wrote one.
bool parse_answer(const char *got, size_t length, ProbeAnswer *answer) {
    if (length == 0)
        return false;
    for (size_t end = 0; end < sizeof ANSWER_TAGS; ++end) {
        if (got[0] != ANSWER_TAGS[end])
            continue;
        answer->end = static_cast<ProbeEnd>(end);
        answer->code = 0;
        snprintf(answer->text, sizeof answer->text, "%.*s", static_cast<int>(length - 1), got + 1);
        return true;
    }
    return false;
}

RendererChoice software(const char *format, ...) __attribute__((format(printf, 1, 2)));
RendererChoice software(const char *format, ...) {
    RendererChoice choice{RENDERER_SOFTWARE, ""};
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(choice.reason, sizeof choice.reason, format, arguments);
    va_end(arguments);
    return choice;
}

// A video driver that shows nothing, asked for by name: SDL offers it no accelerated renderer.
const char *invisible_driver_asked() {
    const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked != nullptr && (strcmp(asked, "dummy") == 0 || strcmp(asked, "offscreen") == 0))
        return asked;
    return nullptr;
}

} // namespace

void write_probe_answer(int answer_fd, ProbeEnd end, const char *text) {
    // The other ends are the parent's findings, never an answer.
    if (static_cast<size_t>(end) >= sizeof ANSWER_TAGS)
        return;
    char answer[sizeof ProbeAnswer{}.text + 1];
    int length = snprintf(answer, sizeof answer, "%c%s", ANSWER_TAGS[end], text);
    if (length < 0)
        return;
    size_t size = static_cast<size_t>(length) < sizeof answer ? static_cast<size_t>(length)
                                                              : sizeof answer - 1;
    ssize_t written = write(answer_fd, answer, size);
    (void)written; // a lost answer reads as the child's end
}

ProbeAnswer probe_in_child(ProbeQuestion question, int time_limit_ms) {
    ProbeAnswer answer{PROBE_NOT_STARTED, 0, ""};
    int64_t deadline = monotonic_ms() + time_limit_ms;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        answer.code = errno;
        return answer;
    }
    fflush(stdout); // the child must not print again what the game printed so far
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        quieten_child();
        question(ends[1]);
        _exit(0); // no clean-up and no allocation report: they are the game's
    }
    close(ends[1]);
    if (child < 0) {
        answer.code = errno;
        close(ends[0]);
        return answer;
    }
    char got[sizeof answer.text + 1];
    size_t length = 0;
    bool closed = read_until_closed(ends[0], deadline, got, sizeof got, &length);
    close(ends[0]);
    // Closed, the child has ended or is ending; otherwise it may never.
    if (!closed)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (parse_answer(got, length, &answer))
        return answer;
    if (!closed) {
        answer.end = PROBE_TIMED_OUT;
        answer.code = time_limit_ms;
    } else if (WIFSIGNALED(status)) {
        answer.end = PROBE_CRASHED;
        answer.code = WTERMSIG(status);
    } else {
        answer.end = PROBE_EXITED;
        answer.code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    return answer;
}

RendererChoice choice_after_probe(const ProbeAnswer &answer) {
    switch (answer.end) {
    case PROBE_RENDERER:
        // Drawing through a software OpenGL costs several times the CPU and memory of SDL's
        // own software renderer writing straight into the window, for the same picture.
        if (is_software_rasteriser(answer.text))
            return software("%s", answer.text);
        return RendererChoice{RENDERER_ACCELERATED, ""};
    case PROBE_NO_RENDERER:
        return software("nincs gyorsított megjelenítő: %s", answer.text);
    case PROBE_NO_DISPLAY:
        return software("az OpenGL-próba nem talált kijelzőt");
    case PROBE_EXITED:
        return software("az OpenGL-próba válasz nélkül kilépett, kód: %d", answer.code);
    case PROBE_CRASHED:
        return software("az OpenGL-próba összeomlott: %s", strsignal(answer.code));
    case PROBE_TIMED_OUT:
        return software("az OpenGL-próba %d ms alatt nem válaszolt", answer.code);
    case PROBE_NOT_STARTED:
        break;
    }
    return software("az OpenGL-próba nem indult el: %s", strerror(answer.code));
}

RendererChoice choose_renderer() {
    // A render driver named in SDL's own setting is taken as it is.
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr)
        return RendererChoice{RENDERER_ACCELERATED, ""};
    if (const char *driver = invisible_driver_asked())
        return software("SDL videómeghajtó: %s", driver);
    return choice_after_probe(probe_in_child(ask_for_accelerated_renderer, PROBE_TIME_LIMIT_MS));
}

bool is_software_rasteriser(const char *gl_renderer) {
    const char *software[] = {"llvmpipe", "softpipe", "swrast"};
    for (const char *word : software)
        if (strstr(gl_renderer, word) != nullptr)
            return true;
    return false;
}

