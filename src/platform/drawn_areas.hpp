#pragma once

// Where a frame drew on the window over its background, so that the next frame of play need put
// the background back only there: SDL's software renderer draws into the window's own pixels,
// which stay as they were from one frame to the next, and a frame of play changes a small part
// of them. A frame counts as drawn all over unless it began with the background, copied whole
// or put back, and drew no more pieces than are kept.

#include <SDL.h>

#include "platform/renderingmanager.hpp"

// The pieces a frame keeps; beyond them it counts as the whole window.
constexpr int DRAWN_AREAS_KEPT = 512;

struct DrawnPieces {
    SDL_Rect rects[DRAWN_AREAS_KEPT];
    int count;
    bool whole;              // drawn all over: the pieces do not tell
    SDL_Texture *background; // what lies under the pieces, the whole window over
};

// The window as a frame was presented to it: a change may have given it new pixels.
struct WindowState {
    Uint32 flags;
    int width, height;
};

struct DrawnAreas {
    DrawnPieces drawing; // the frame being drawn
    DrawnPieces shown;   // the frame last presented
    WindowState shown_in;
};

// Null when there is no memory: every frame of play then draws the whole background.
DrawnAreas *new_drawn_areas();
void free_drawn_areas(DrawnAreas *areas);

// The whole window is this opaque background now (copied whole, or its pieces put back).
void note_background_drawn(Context *context, SDL_Texture *background);
// What a draw covered; nothing without the context's areas.
void note_drawn(Context *context, const SDL_Rect &area);
void note_drawn_whole(Context *context);
// An opaque picture of the whole window copied over it, the background of what follows.
void copy_background(Context *context, SDL_Texture *picture);
// The same, where the shown frame was drawn over this very picture, only over its pieces: the
// window shows the rest of it already.
void put_back_background(Context *context, SDL_Texture *picture);
// put_back_background, but the shown frame's piece `kept` (one it has, with the pieces within
// it) left as the window shows it, and counted as drawn again, where no other piece reaches
// into it; false when it could not be kept, and the picture was put back there too.
bool put_back_background_keeping(Context *context, SDL_Texture *picture, const SDL_Rect &kept);
// The picture's pixels changed: a frame shown over it no longer shows it.
void note_picture_changed(Context *context, SDL_Texture *picture);
// The frame drawn is presented: its pieces are now those shown, and the next frame starts as
// drawn all over until it draws a background.
void note_presented(Context *context);
// The pieces of the shown frame, the only places where the window differs from `background`;
// false where the whole background must be drawn (the frame was drawn all over or over
// another background, the renderer does not keep the window's pixels, the picture is scaled,
// or the window changed).
bool shown_pieces(const Context *context, SDL_Texture *background, const SDL_Rect **rects,
                  int *count);
