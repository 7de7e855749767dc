#pragma once

#include <SDL.h>
#include <cstddef>
#include <cstdint>

constexpr int WINDOW_WIDTH = 1000;
constexpr int WINDOW_HEIGHT = 600;

// How the window's renderer is made.
enum RendererKind {
    // SDL's accelerated renderer, the one SDL_RENDER_DRIVER names where that is set; SDL's
    // software renderer when none can be made.
    RENDERER_ACCELERATED = 0,
    // SDL's software renderer, drawing straight into the window (framebuffer acceleration
    // off), so no OpenGL library is loaded for it.
    RENDERER_SOFTWARE,
};

constexpr size_t RENDERER_REASON_ROOM = 192;

struct RendererChoice {
    RendererKind kind;
    // Why the software renderer, for the line that says it was chosen.
    char reason[RENDERER_REASON_ROOM];
};

struct Context {
    SDL_Window *window;
    SDL_Renderer *renderer;
};

// 0 when the window and the renderer are both open, 1 on failure.
int init_context(Context *context);
bool ablak_init(Context *context);
// Makes the chosen renderer for the open window; a window that cannot have the accelerated
// one gets the software one. False, with the window closed and SDL shut down, when neither.
bool renderer_init(Context *context, const RendererChoice &choice);

// How the child process that asked SDL for its accelerated renderer ended.
enum ProbeEnd {
    PROBE_RENDERER,    // it made one; text: what draws it (the OpenGL renderer string)
    PROBE_NO_RENDERER, // it could not; text: SDL's reason
    PROBE_NO_DISPLAY,  // it found no display to ask on
    PROBE_EXITED,      // it ended without an answer; code: its exit status
    PROBE_CRASHED,     // it was ended by signal `code` before it answered
    PROBE_TIMED_OUT,   // it did not answer in time, and was killed
    PROBE_NOT_STARTED, // no child process could be made; code: errno
};

struct ProbeAnswer {
    ProbeEnd end;
    int code;
    char text[128];
};

// Asked in the child process; it answers through write_probe_answer on the descriptor.
using ProbeQuestion = void (*)(int answer_fd);
// The longest the game waits for the probe's answer. A desktop answers in a tenth of that; a
// driver that takes longer is not waited for (the start-up second comes on top of it).
constexpr int PROBE_TIME_LIMIT_MS = 1000;

// Runs the question in a child process with no terminal output and no core dump, and waits
// for its answer at most time_limit_ms; a child still running then is killed. Call it before
// SDL_Init: the child must not share the caller's display connection.
ProbeAnswer probe_in_child(ProbeQuestion question, int time_limit_ms);
// One answer (end PROBE_RENDERER, PROBE_NO_RENDERER or PROBE_NO_DISPLAY) from the child.
void write_probe_answer(int answer_fd, ProbeEnd end, const char *text);
// The accelerated renderer where the probe found one that a real driver draws; the software
// renderer, with the reason, in every other case.
RendererChoice choice_after_probe(const ProbeAnswer &answer);
// The renderer to make, from SDL's settings and, where they leave it open, the probe.
RendererChoice choose_renderer();
// False when SDL, not asked for one by name, fell back to a video driver that shows nothing
// (offscreen, dummy): there is no desktop session to open the window in.
bool has_display();
// Whether an OpenGL renderer string names one of Mesa's software rasterisers.
bool is_software_rasteriser(const char *gl_renderer);
// Destroys the renderer (and with it every texture), the window, then shuts SDL down.
void cleanup_context(Context *context);
// False while the window is minimized or hidden: nothing drawn would be seen. A context without
// a window (a test's renderer) is always seen.
bool window_seen(const Context *context);
// Takes the window off the screen at once (SDL waits for the display to unmap it), ahead of a
// clean-up that takes a while.
void hide_window(Context *context);
// The texture of a BMP file, or null when it cannot be read (a message names the file). Sprites
// are sampled smoothly when turned or scaled; pixel art keeps its hard pixels.
SDL_Texture *load_sprite(Context *context, const char *path);
SDL_Texture *load_pixel_art(Context *context, const char *path);

// The renderer draws in the game's 1000 x 600 coordinates whatever the window's size: one to
// one in the window, scaled evenly in full screen.
void scale_to_game(SDL_Renderer *renderer);
// Between the 1000 x 600 window and full screen at the desktop's size; the picture keeps its
// proportions, with black bars where the screen's differ.
void toggle_full_screen(Context *context);
// Darkens everything drawn so far by a black layer of the given opacity.
void dim_whole_screen(Context *context, Uint8 alpha);
bool is_full_screen(const Context *context);
// The pointer in the game's 1000 x 600 coordinates, whatever size the window has; outside the
// picture (on a bar) it lies outside that range.
void get_game_mouse_state(int32_t *x, int32_t *y);
// Window pixels to game coordinates through the renderer's scaling.
void window_to_game(SDL_Renderer *renderer, int window_x, int window_y, int32_t *x, int32_t *y);
// Pictures of the game are far smaller: a header claiming more is damaged.
constexpr int LARGEST_IMAGE_SIDE = 4096;
// The decoded BMP file, or null with a message naming the file when it is missing, cannot be
// decoded, or its header claims a side above LARGEST_IMAGE_SIDE (then nothing is decoded).
SDL_Surface *load_bmp_file(const char *path);
// A square icon of the sprite at `path`, centred on a transparent ground; null when the file
// cannot be read. The caller frees it.
SDL_Surface *make_window_icon(const char *path);
// Gives the window the icon made from the sprite at `path`; without the file it keeps none.
void set_window_icon(Context *context, const char *path);
