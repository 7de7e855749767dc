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

#include "platform/process_end.hpp"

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
    // Before OpenGL is loaded: a driver that hangs is not a display that does not answer.
    say_display_answered(answer_fd);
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

// Only whether the display answers: the renderer SDL's own setting names is taken as it is.
void ask_whether_display_answers(int answer_fd) {
    if (SDL_Init(SDL_INIT_VIDEO) == 0)
        say_display_answered(answer_fd);
}

// The first byte of an answer on the pipe, by ProbeEnd.
constexpr char ANSWER_TAGS[] = {'R', 'N', 'D'};
// Written before the answer, once the display has answered.
constexpr char DISPLAY_ANSWERED_TAG = 'C';

// Standard output and error are the game's; a crash leaves no core file in the game's folder;
// a signal the game takes as a close request ends the child.
void quieten_child() {
    restore_default_signals();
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

// What the child wrote, up to the room of an answer: the answer alone, without the tag that
// said the display answered.
struct Reply {
    char got[sizeof ProbeAnswer{}.text + 1];
    size_t length;
    bool display_answered;
};

void take_in(Reply *reply, const char *block, size_t size) {
    if (size > 0 && reply->length == 0 && !reply->display_answered &&
        block[0] == DISPLAY_ANSWERED_TAG) {
        reply->display_answered = true;
        ++block;
        --size;
    }
    // What comes past the room is read and dropped, so the child never blocks on it.
    size_t room = sizeof reply->got - reply->length;
    size_t keep = size < room ? size : room;
    memcpy(reply->got + reply->length, block, keep);
    reply->length += keep;
}

enum WaitEnd { WAIT_CHILD_DONE, WAIT_TIMED_OUT, WAIT_CLOSE_ASKED };

// Reads what the child writes until every copy of the pipe's other end is closed, a close is
// asked, or the deadline has passed: the display's until it has answered (an answer says so
// too), the answer's from then on.
WaitEnd read_reply(int fd, int64_t display_deadline, int64_t answer_deadline, Reply *reply) {
    for (;;) {
        bool answered = reply->display_answered || reply->length > 0;
        int64_t left = (answered ? answer_deadline : display_deadline) - monotonic_ms();
        if (close_requested())
            return WAIT_CLOSE_ASKED;
        if (left <= 0)
            return WAIT_TIMED_OUT;
        pollfd watched[] = {{fd, POLLIN, 0}, {close_request_fd(), POLLIN, 0}};
        int ready = poll(watched, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return WAIT_TIMED_OUT;
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char block[256];
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return WAIT_CHILD_DONE;
        take_in(reply, block, static_cast<size_t>(n));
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

RendererChoice choice_of(RendererKind kind, const char *format, va_list arguments) {
    RendererChoice choice{kind, ""};
    vsnprintf(choice.reason, sizeof choice.reason, format, arguments);
    return choice;
}

RendererChoice software(const char *format, ...) __attribute__((format(printf, 1, 2)));
RendererChoice software(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    RendererChoice choice = choice_of(RENDERER_SOFTWARE, format, arguments);
    va_end(arguments);
    return choice;
}

RendererChoice no_window(const char *format, ...) __attribute__((format(printf, 1, 2)));
RendererChoice no_window(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    RendererChoice choice = choice_of(RENDERER_NONE, format, arguments);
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

void say_display_answered(int answer_fd) {
    ssize_t written = write(answer_fd, &DISPLAY_ANSWERED_TAG, 1);
    (void)written; // a lost word reads as a display that did not answer
}

ProbeAnswer probe_in_child(ProbeQuestion question, int display_limit_ms, int time_limit_ms) {
    ProbeAnswer answer{PROBE_NOT_STARTED, 0, ""};
    int64_t start = monotonic_ms();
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
    Reply reply{};
    WaitEnd waited = read_reply(ends[0], start + display_limit_ms, start + time_limit_ms, &reply);
    close(ends[0]);
    // Done, the child has ended or is ending; otherwise it may never.
    if (waited != WAIT_CHILD_DONE)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (parse_answer(reply.got, reply.length, &answer))
        return answer;
    if (waited == WAIT_CLOSE_ASKED) {
        answer.end = PROBE_CLOSED;
    } else if (waited == WAIT_TIMED_OUT && !reply.display_answered) {
        answer.end = PROBE_DISPLAY_SILENT;
        answer.code = display_limit_ms;
    } else if (waited == WAIT_TIMED_OUT) {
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
    case PROBE_DISPLAY_SILENT:
        return no_window("A kijelző nem válaszol: %d ms alatt sem jött létre vele kapcsolat, a "
                         "játék kilép.",
                         answer.code);
    case PROBE_CLOSED:
        return no_window("%s", "");
    case PROBE_NOT_STARTED:
        break;
    }
    return software("az OpenGL-próba nem indult el: %s", strerror(answer.code));
}

RendererChoice choose_renderer() {
    const char *invisible = invisible_driver_asked();
    // A render driver named in SDL's own setting is taken as it is, where a display answers.
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) {
        if (invisible == nullptr) {
            ProbeAnswer answer = probe_in_child(ask_whether_display_answers, DISPLAY_TIME_LIMIT_MS,
                                                DISPLAY_TIME_LIMIT_MS);
            if (answer.end == PROBE_DISPLAY_SILENT || answer.end == PROBE_CLOSED)
                return choice_after_probe(answer);
        }
        return RendererChoice{RENDERER_ACCELERATED, ""};
    }
    // Nothing to connect to.
    if (invisible != nullptr)
        return software("SDL videómeghajtó: %s", invisible);
    return choice_after_probe(
        probe_in_child(ask_for_accelerated_renderer, DISPLAY_TIME_LIMIT_MS, PROBE_TIME_LIMIT_MS));
}

bool is_software_rasteriser(const char *gl_renderer) {
    const char *software[] = {"llvmpipe", "softpipe", "swrast"};
    for (const char *word : software)
        if (strstr(gl_renderer, word) != nullptr)
            return true;
    return false;
}
