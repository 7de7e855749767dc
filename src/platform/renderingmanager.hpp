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
    // No window at all: the display did not answer (the reason is then the whole line to say),
    // or the game was asked to close meanwhile (no reason).
    RENDERER_NONE,
};

constexpr size_t RENDERER_REASON_ROOM = 192;

struct RendererChoice {
    RendererKind kind;
    // Why the software renderer, for the line that says it was chosen.
    char reason[RENDERER_REASON_ROOM];
};

struct TurnedSprites;
struct DrawnAreas;

struct Context {
    SDL_Window *window;
    SDL_Renderer *renderer;
    // The turned pictures sprites are drawn from (platform/turned_sprites.hpp); null draws
    // every turned sprite through the renderer's own turning.
    TurnedSprites *turned_sprites;
    // Where the frames drew (platform/drawn_areas.hpp); null draws the whole background in
    // every frame of play.
    DrawnAreas *drawn_areas;
};

// What init_context did.
enum ContextOpening {
    CONTEXT_OPEN = 0,   // the window and the renderer are both open, the turned pictures set up
    CONTEXT_FAILED = 1, // either could not be opened; the messages are printed
    // Not tried: the display did not answer in time (said in one line), or the game was asked
    // to close first.
    CONTEXT_NOT_OPENED = 2,
};
// A ContextOpening.
int init_context(Context *context);
bool ablak_init(Context *context);
// Makes the chosen renderer for the open window; a window that cannot have the accelerated
// one gets the software one. False, with the window closed and SDL shut down, when neither.
bool renderer_init(Context *context, const RendererChoice &choice);

// The renderer to make, from SDL's settings and, where they leave it open, the probe; none when
// the display does not answer in time, or a close is asked while the probe is waited for.
RendererChoice choose_renderer();
// False when SDL, not asked for one by name, fell back to a video driver that shows nothing
// (offscreen, dummy): there is no desktop session to open the window in.
bool has_display();
// Frees the turned pictures, destroys the renderer (and with it every texture), the window,
// then shuts SDL down.
void cleanup_context(Context *context);
// False while the window is minimized or hidden: nothing drawn would be seen. A context without
// a window (a test's renderer) is always seen.
bool window_seen(const Context *context);
// Takes the window off the screen at once (SDL waits for the display to unmap it), ahead of a
// clean-up that takes a while.
void hide_window(Context *context);
// The texture of a BMP file, or null when it cannot be read (a message names the file). Sprites
// are sampled smoothly when turned or scaled; pixel art keeps its hard pixels. A picture with
// no see-through pixel is drawn without blending.
SDL_Texture *load_sprite(Context *context, const char *path);
SDL_Texture *load_pixel_art(Context *context, const char *path);

// The renderer draws in the game's 1000 x 600 coordinates whatever the window's size: one to
// one in the window, scaled evenly in full screen.
void scale_to_game(SDL_Renderer *renderer);
// Between the 1000 x 600 window and full screen at the desktop's size; the picture keeps its
// proportions, with black bars where the screen's differ. Back when the switch is over.
void toggle_full_screen(Context *context);
// Whether copying the texture over the whole picture leaves nothing of what was there to be
// seen: it is drawn unblended, and the picture fills the renderer's output (no bars beside it).
bool covers_picture(const Context *context, SDL_Texture *texture);
// A target as large as the game's picture, to draw one into and copy it back unblended: in the
// window's pixel format, which the software renderer copies as a plain copy. Null when the
// renderer cannot make one.
SDL_Texture *new_picture_target(Context *context);
// Darkens everything drawn so far by a black layer of the given opacity.
void dim_whole_screen(Context *context, Uint8 alpha);
bool is_full_screen(const Context *context);
// True when the full screen may have been left other than by toggle_full_screen since the last
// call: in a browser by its own key (Escape) or menu, after which (as after any end of the
// page's full screen) it is true once. The desktop's window manager is not watched: never there.
bool full_screen_left_elsewhere(Context *context);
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
