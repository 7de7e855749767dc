#pragma once

// The desktop's start-up question, asked in a child process: can SDL make its accelerated
// renderer here, and what draws it?

#include "platform/renderingmanager.hpp"

// How the child process that asked SDL for its accelerated renderer ended.
enum ProbeEnd {
    PROBE_RENDERER,    // it made one; text: what draws it (the OpenGL renderer string)
    PROBE_NO_RENDERER, // it could not; text: SDL's reason
    PROBE_NO_DISPLAY,  // it found no display to ask on
    PROBE_EXITED,      // it ended without an answer; code: its exit status
    PROBE_CRASHED,     // it was ended by signal `code` before it answered
    PROBE_TIMED_OUT,   // the display answered it, but it did not answer in time; killed
    // The display did not answer its connection within `code` ms; killed.
    PROBE_DISPLAY_SILENT,
    PROBE_CLOSED,      // the game was asked to close while it waited; killed
    PROBE_NOT_STARTED, // no child process could be made; code: errno
};

struct ProbeAnswer {
    ProbeEnd end;
    int code;
    char text[128];
};

// Asked in the child process; it says when the display has answered its connection
// (say_display_answered), then answers through write_probe_answer on the descriptor.
using ProbeQuestion = void (*)(int answer_fd);
// The longest the game waits for the probe's answer. A desktop answers in a tenth of that; a
// driver that takes longer is not waited for (the start-up second comes on top of it).
constexpr int PROBE_TIME_LIMIT_MS = 1000;
// The longest the game waits for the display to answer the probe's connection, which neither
// SDL nor Xlib gives up on: a frozen X server, a stalled forwarded one, a socket that stays
// silent. A display answers within milliseconds.
constexpr int DISPLAY_TIME_LIMIT_MS = 3000;

// Runs the question in a child process with no terminal output, no core dump and the signals
// a new program has, and waits for the display to answer it at most display_limit_ms, and for
// its answer at most time_limit_ms from the start; a child still running then, or when a close
// is asked, is killed. Call it before SDL_Init: the child must not share the caller's display
// connection.
ProbeAnswer probe_in_child(ProbeQuestion question, int display_limit_ms, int time_limit_ms);
// From the child: the display answered its connection.
void say_display_answered(int answer_fd);
// One answer (end PROBE_RENDERER, PROBE_NO_RENDERER or PROBE_NO_DISPLAY) from the child.
void write_probe_answer(int answer_fd, ProbeEnd end, const char *text);
// The accelerated renderer where the probe found one that a real driver draws; no renderer
// where the display did not answer (the reason is the line that says so) or a close was asked;
// the software renderer, with the reason, in every other case.
RendererChoice choice_after_probe(const ProbeAnswer &answer);
// Whether an OpenGL renderer string names one of Mesa's software rasterisers.
bool is_software_rasteriser(const char *gl_renderer);
