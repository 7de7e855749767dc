#pragma once

#include <SDL.h>

#include "platform/bindings.hpp"

// The first game controller plugged in, read once a frame like the keyboard, through the
// bindings table. Its events are switched off: a stream of stick motion would otherwise queue in
// front of keys and clicks.
struct GamePad {
    SDL_GameController *controller; // null while none is plugged in
    ActionSet held;                 // the actions its controls hold at this frame's reading
    ActionSet pressed;              // held now but not at the reading before
    ActionSet released;             // held at the reading before but not now
    bool unplugged;                 // the controller in use went since the reading before
};

void setup_game_pad(GamePad *pad);
// Takes a newly plugged controller, lets go of an unplugged one and reads the state.
void update_game_pad(GamePad *pad);
void cleanup_game_pad(GamePad *pad);
// Anything of the controller held, newly pressed or let go at this frame's reading.
bool pad_used(const GamePad &pad);
