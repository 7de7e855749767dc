#pragma once

#include <SDL.h>
#include <cstddef>
#include <cstdint>

// What a player can ask for, one row each in BINDINGS. The held ones come first, in the order a
// recording keeps their bits.
enum Action : uint8_t {
    ACTION_QUIT,
    ACTION_THRUST,
    ACTION_BRAKE,
    ACTION_TURN_LEFT,
    ACTION_TURN_RIGHT,
    ACTION_FIRE,
    ACTION_PAUSE,
    ACTION_MUTE,
    ACTION_FULL_SCREEN,
    ACTION_PREVIOUS_BUTTON, // the controller pointing in the menus
    ACTION_NEXT_BUTTON,
    ACTION_CLICK,
    ACTION_NAME_DONE, // the name entry's
    ACTION_NAME_ERASE,
    ACTION_NAME_ADD,
    ACTION_NAME_NEXT,
    ACTION_NAME_PREVIOUS,
    ACTION_COUNT,
};
constexpr int HELD_ACTION_COUNT = ACTION_FIRE + 1;

// What the player holds down at one reading: the held actions, one field each.
struct HeldControls {
    bool quit;
    bool thrust;
    bool brake;
    bool turn_left;
    bool turn_right;
    bool fire;
};
static_assert(sizeof(HeldControls) == HELD_ACTION_COUNT, "a field for every held action");

// Actions, one bit each.
struct ActionSet {
    uint32_t bits;
};
static_assert(ACTION_COUNT <= 32, "every action has a bit");

inline bool has_action(ActionSet set, Action action) {
    return (set.bits >> action & 1u) != 0;
}
inline void add_action(ActionSet *set, Action action) {
    set->bits |= 1u << action;
}
inline ActionSet joined_actions(ActionSet a, ActionSet b) {
    return ActionSet{a.bits | b.bits};
}

// How a row is read.
enum class Reading : uint8_t {
    HELD,  // while held, each frame: its keys by their place on the keyboard
    PRESS, // once a press: its keys caught as SDL takes them in
    NAME,  // once a press, on the name entry: its keys from the name entry's own event
};

// A key of a row: by its place (a held row) or by what it types (the others). While a name is
// typed, a press of a key the name entry types or ends with is the name's, not the row's.
struct Key {
    SDL_Scancode place;
    SDL_Keycode code;
    Uint16 modifiers; // a press counts only with one of these held; 0: with or without
};

// A control of a game controller: a button, or an axis pushed past a threshold either way.
enum class PadInput : uint8_t { NONE, BUTTON, AXIS_BELOW, AXIS_ABOVE };
struct PadControl {
    PadInput kind;
    int which; // an SDL_GameControllerButton or SDL_GameControllerAxis
    Sint16 threshold;
    const char *name; // as the README's controller table names it
};

constexpr Sint16 STICK_THRESHOLD = 16000;  // half a tilt counts as a direction
constexpr Sint16 TRIGGER_THRESHOLD = 8000; // a quarter pull counts

constexpr int KEYS_PER_BINDING = 4;
constexpr int PAD_CONTROLS_PER_BINDING = 3;

// An action and everything bound to it. The controller's controls count once a press for every
// reading but the held one, which holds while any of them is held.
struct Binding {
    Action action;
    Reading reading;
    const char *does; // what it does, in the words of the README's controls and the manual page's
    bool HeldControls::*held;   // a held row's field; null for the others
    const char *setting;        // the name its keys are set by in the player's settings, or null
    Key keys[KEYS_PER_BINDING]; // by default
    PadControl pad[PAD_CONTROLS_PER_BINDING];
};

// The bindings table, indexed by the action: the one place a key or a controller's control is
// named.
extern const Binding BINDINGS[ACTION_COUNT];

// Every action's keys as this run reads them: the table's, or those of the player's settings.
struct KeyMap {
    Key keys[ACTION_COUNT][KEYS_PER_BINDING];
};
KeyMap default_key_map();
constexpr bool is_bound(const Key &key) {
    return key.place != SDL_SCANCODE_UNKNOWN || key.code != SDLK_UNKNOWN;
}

// The keys pressed since the last reading, by what they count for.
struct KeyPresses {
    ActionSet pressed;               // press rows
    ActionSet pressed_unless_typing; // press rows, but for a name being typed
    ActionSet went_down; // held rows: each held at the reading, even if let go before it
};

// The held rows' keys, read from SDL's key-state array.
HeldControls held_keys(const Uint8 *keyboard, const KeyMap &map);
// The rows whose controller controls are held now.
ActionSet pad_actions(SDL_GameController *controller);
// The held rows among `actions`.
HeldControls held_of(ActionSet actions);
bool any_held(const HeldControls &held);
// Notes what a new key press counts for.
void note_key_press(const SDL_Keysym &key, const KeyMap &map, KeyPresses *presses);
// Whether a key, pressed on the name entry, is bound to one of its rows.
bool name_key_means(SDL_Keycode key, Action action);
// A letter or a digit: what a name is typed with.
bool types_into_name(SDL_Keycode key);

// A key by its name, as SDL spells it ("W", "Up", "Left Shift", "Keypad Enter"; any case): a
// place for a held row, what it types for a press row, which may ask for Alt ("Alt+Return").
// False for a name SDL does not know, and for Alt with a held row.
bool key_of_name(const char *name, Reading reading, Key *key);
// The key's name as key_of_name reads it.
void name_of_key(const Key &key, char *name, size_t room);
// The held rows as the bits of a recording, the first row lowest, and back.
uint8_t held_bits(const HeldControls &held);
HeldControls held_of_bits(uint8_t bits);
