#pragma once

#include <SDL.h>
#include <cstdint>

#include "core/gamemanager.hpp"
#include "platform/bindings.hpp"
#include "platform/controllermanager.hpp"

// What one event does to the input step, whatever else it carries.
enum InputEvent : uint8_t {
    INPUT_NONE, // no event was pending
    INPUT_QUIT,
    INPUT_MOUSE_MOTION,
    INPUT_BUTTON_DOWN,
    INPUT_BUTTON_UP,
    INPUT_OTHER,
};

// Everything the input step read for one frame, through the bindings table. The first four
// are what a recording keeps: the kind of the frame's one event, the pointer of a motion, and
// the held controls (the keyboard joined with the controller, steering left out while the ship
// is frozen). Applying it reads nothing from SDL, so a frame can be fed again.
struct FrameInput {
    uint8_t event;   // an InputEvent
    int32_t mouse_x; // for a motion: the pointer, in game coordinates
    int32_t mouse_y;
    HeldControls held;
    // The rest is not recorded; a frame made of the first four alone reads as nothing more.
    ActionSet pressed{};  // since the last reading: keys as SDL took them in, controls newly held
    ActionSet released{}; // the controller's controls let go since the last reading
    bool pointer_moved = false; // queued motion, collapsed into where the pointer is now:
    int32_t pointer_x = 0;      // in game coordinates
    int32_t pointer_y = 0;
    // The event was the player's own doing (a key, the mouse, a controller, a touch), not the
    // system's (the window manager's focus, enter and expose, a device plugged in, a quit).
    bool players_event = false;
    bool focus_lost = false;    // the window lost the keyboard's focus
    bool pad_unplugged = false; // the controller in use went
    bool pad_used = false;      // anything of the controller held, newly pressed or let go
    // The name entry's own event, taken after the input step's while a name is typed: the key
    // of a key press, SDLK_UNKNOWN for none. The input step never acts on it.
    SDL_Keycode name_key = SDLK_UNKNOWN;
};

// What a frame adds to the held keys: a game controller's held controls, joined to the
// keyboard's, and whether play is paused (the ship then takes no steering; Escape still quits).
// Zero-filled it adds nothing.
struct ExtraControls {
    HeldControls pad;
    bool ship_frozen;
};

// How the screen shown takes this frame's input.
struct InputNeeds {
    bool typing;      // a name is typed: key presses are the name entry's
    bool pad_flies;   // the controller's held controls steer the ship
    bool ship_frozen; // play stands paused
};

// What the input step keeps between frames beside the controller: the keys it reads by (the
// bindings table's, or the player's own), the key presses caught as SDL takes them in (none
// waits behind the one-event-per-frame input step, none is lost between two readings, and the
// events stay queued for it as before), the loss of the window's focus, the keys held when
// typing began, and the controls held back.
struct KeyWatch {
    KeyMap map;
    KeyPresses presses;
    bool focus_lost;
    // Their repeats are not typed until the key is pressed anew.
    bool held_when_typing_began[SDL_NUM_SCANCODES];
    // Left out of the held controls until let go.
    HeldControls held_back;
};

// The held controls act on the ship and the quit unless the frame's event is a quit or a mouse
// button pressed.
inline bool held_controls_act(uint8_t event) {
    return event != INPUT_QUIT && event != INPUT_BUTTON_DOWN;
}

// Starts catching key presses, reading by the bindings table's keys until told otherwise.
void watch_keys(KeyWatch *keys);
void stop_watching_keys(KeyWatch *keys);
// A name is about to be typed: key presses still queued are not typing, and neither are the
// repeats of a key held now until it is pressed anew.
void start_typing(KeyWatch *keys);
// The controls of `held` act on nothing until they have been let go (each on its own): the
// input that ended a replay.
void hold_back(KeyWatch *keys, const HeldControls &held);

// The input step of one frame: the controller read, SDL pumped, queued pointer motion collapsed
// into where the pointer is now, then one event: the oldest pending one, or while a name is
// typed the oldest that is not a key press, which then goes to the name entry; the other events
// stay queued, one for each later frame. Then the held controls (a held row's key pressed since
// the last reading among them, though let go already: in the next frame whose held controls
// act), the presses caught since the last reading, the name entry's key press.
FrameInput take_frame_input(KeyWatch *keys, GamePad *pad, const InputNeeds &needs);
// The same without a controller or a key watch: the pointer, one event and the held controls.
FrameInput take_events_and_keys(const ExtraControls &extra);
// What SDL's held keys and one event already taken from the queue (null: no event) read as.
FrameInput read_frame_input(const SDL_Event *event, const ExtraControls &extra);
// The oldest key press queued, for the name entry, past the repeats of keys held since typing
// began; SDLK_UNKNOWN when none is queued.
SDL_Keycode take_name_key(KeyWatch *keys);

// The pointer, when it moved, is the game's.
void follow_pointer(Game *game, const FrameInput &input);
inline bool action_pressed(const FrameInput &input, Action action) {
    return has_action(input.pressed, action);
}
// Any of the player's input: an event of their own, a held control, the pointer moved, the
// controller used. The window system's events are no input: they come and go without the
// player.
bool input_seen(const FrameInput &input);
