#pragma once

#include <SDL.h>

// What a game controller asks for at one reading of its state.
struct PadControls {
    bool left; // stick or d-pad
    bool right;
    bool up;
    bool down;
    bool thrust; // up or the right trigger
    bool brake;  // down or the left trigger
    bool a;      // fires in play, clicks in the menus
    bool start;  // pauses
};

// The first game controller plugged in, read once a frame like the keyboard. Its events are
// switched off: a stream of stick motion would otherwise queue in front of keys and clicks.
struct GamePad {
    SDL_GameController *controller; // null while none is plugged in
    PadControls held;               // at this frame's reading
    PadControls pressed;            // held now but not at the reading before
    PadControls released;           // held at the reading before but not now
    bool unplugged;                 // the controller in use went since the reading before
};

constexpr Sint16 STICK_THRESHOLD = 16000;  // half a tilt counts as a direction
constexpr Sint16 TRIGGER_THRESHOLD = 8000; // a quarter pull counts

void setup_game_pad(GamePad *pad);
// Takes a newly plugged controller, lets go of an unplugged one and reads the state.
void update_game_pad(GamePad *pad);
void cleanup_game_pad(GamePad *pad);
// Anything of the controller held, newly pressed or let go at this frame's reading.
bool pad_used(const GamePad &pad);

// A name typed with the controller, as an arcade does it: up and down turn the last character
// through a-z and 0-9, right adds one, left takes one back, A ends the name. Each edit is
// queued as the key presses the keyboard would make, so the name entry checks it as it checks
// typing. An edit waits while key presses of an earlier one are still queued, since the last
// character it changes would be out of date.
void push_name_edits(const char *name, const PadControls &pressed);
