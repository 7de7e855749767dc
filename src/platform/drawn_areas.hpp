#pragma once

// Where a frame drew on the window, so that the next frame of play need put the background
// back only there: SDL's software renderer draws into the window's own pixels, which stay as
// they were from one frame to the next, and a frame of play changes a small part of them. A
// frame that drew over the whole window, or more pieces than are kept, counts as all of it.

#include <SDL.h>

#include "platform/renderingmanager.hpp"

// The pieces a frame keeps; beyond them it counts as the whole window.
constexpr int DRAWN_AREAS_KEPT = 512;

struct DrawnPieces {
    SDL_Rect rects[DRAWN_AREAS_KEPT];
    int count;
    bool whole;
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

// What a draw covered; nothing without the context's areas.
void note_drawn(Context *context, const SDL_Rect &area);
void note_drawn_whole(Context *context);
// The frame drawn is presented: its pieces are now those shown.
void note_presented(Context *context);
// The pieces of the shown frame, the only places where the window differs from the
// background; false where the whole background must be drawn (it was covered whole, the
// renderer does not keep the window's pixels, or the picture is scaled).
bool shown_pieces(const Context *context, const SDL_Rect **rects, int *count);
