#pragma once

// A screen that changes seldom, drawn once into a whole-window picture over its background and
// then copied whole in every frame until what it shows changes: a frame costs one copy, as the
// pause does, instead of the background and every letter again.

#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "platform/renderingmanager.hpp"

// Room for what a screen's picture shows, as far as it can change while the screen is shown.
constexpr size_t STILL_LOOK_BYTES = 512;

// What a still picture shows, as bytes: each screen adds the states and texts it is drawn from.
struct StillLook {
    unsigned char bytes[STILL_LOOK_BYTES];
    size_t size;
    bool fits; // false once something did not fit: never the same as any other look
};

StillLook empty_look();
void add_to_look(StillLook *look, const void *value, size_t size);
template <typename T> void add_value_to_look(StillLook *look, const T &value) {
    add_to_look(look, &value, sizeof value);
}
// The text and its end ("" for none), so that two texts side by side never read as others.
void add_text_to_look(StillLook *look, const char *text);

struct StillPicture {
    SDL_Texture *picture; // belongs to the renderer; null until made or where it cannot be
    bool drawn;           // `picture` shows `look`
    bool unusable;        // the renderer cannot draw into one
    StillLook look;
    uint64_t drawings; // how many times it was drawn
};

// How a screen is drawn: its background, and itself over it; both are given `user`.
struct StillDrawing {
    void (*background)(void *user);
    void (*screen)(void *user);
    void *user;
};

// Whether the screen is copied whole from its still picture, the background in it: the
// renderer draws into pictures and the game's picture fills the window (in full screen of
// other proportions the screen is drawn part by part, scaled as ever).
bool drawn_still(const StillPicture *still, const Context *context);
// The screen over its background, to the bit: copied from the still picture, drawn into it
// anew first when `look` differs from what it shows. Where drawn_still is false, the screen
// alone is drawn (the background is then the caller's); where the picture cannot be drawn,
// the background and the screen straight into the window.
// With `kept`, a piece of the last frame drawn over the picture (that frame's `kept` too) is
// left as the window shows it where it can be: true when it was.
bool draw_through_still(StillPicture *still, Context *context, const StillLook &look,
                        const StillDrawing &drawing, const SDL_Rect *kept = nullptr);
// Forgets the picture (it goes with the renderer).
void forget_still(StillPicture *still);
