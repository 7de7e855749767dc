/*
 * Maps keys and controller controls to actions through one constant table, BINDINGS, with a row at
 * each action's index. The default key map copies the table's keys; held_keys samples the held
 * rows' keys by place, and note_key_press sorts single key presses into the sets of KeyPresses.
 * Controller controls and the name entry's keys are read from the table itself, so another key map
 * leaves them as they are. Loops over the held actions use a row's member pointer unchecked, which
 * the compile-time checks after the table make valid.
 */
#include "platform/bindings.hpp"

namespace {

// The code stays SDLK_UNKNOWN, so key_matches can never take a held row's key for a typed one.
constexpr Key held_key(SDL_Scancode place) {
    return Key{place, SDLK_UNKNOWN, 0};
}
constexpr Key typed_key(SDL_Keycode code) {
    return Key{SDL_SCANCODE_UNKNOWN, code, 0};
}
// KMOD_ALT covers the left and the right Alt, and key_matches asks for any one of the bits, so
// either will do.
constexpr Key typed_with_alt(SDL_Keycode code) {
    return Key{SDL_SCANCODE_UNKNOWN, code, KMOD_ALT};
}

// Shared by key_of_name and name_of_key, so that a name written by one is read back by the other.
constexpr const char *ALT_PREFIX = "Alt+";

constexpr PadControl pad_button(SDL_GameControllerButton button, const char *name) {
    return PadControl{PadInput::BUTTON, button, 0, name};
}
constexpr PadControl pad_axis_below(SDL_GameControllerAxis axis, Sint16 threshold,
                                    const char *name) {
    return PadControl{PadInput::AXIS_BELOW, axis, threshold, name};
}
constexpr PadControl pad_axis_above(SDL_GameControllerAxis axis, Sint16 threshold,
                                    const char *name) {
    return PadControl{PadInput::AXIS_ABOVE, axis, threshold, name};
}

// SDL's stick axes are negative to the left and upwards, so left and up compare below the negated
// threshold.
constexpr PadControl STICK_LEFT =
    pad_axis_below(SDL_CONTROLLER_AXIS_LEFTX, -STICK_THRESHOLD, "left stick left");
constexpr PadControl STICK_RIGHT =
    pad_axis_above(SDL_CONTROLLER_AXIS_LEFTX, STICK_THRESHOLD, "left stick right");
constexpr PadControl STICK_UP =
    pad_axis_below(SDL_CONTROLLER_AXIS_LEFTY, -STICK_THRESHOLD, "left stick up");
constexpr PadControl STICK_DOWN =
    pad_axis_above(SDL_CONTROLLER_AXIS_LEFTY, STICK_THRESHOLD, "left stick down");
constexpr PadControl DPAD_LEFT = pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, "d-pad left");
constexpr PadControl DPAD_RIGHT = pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "d-pad right");
constexpr PadControl DPAD_UP = pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP, "d-pad up");
constexpr PadControl DPAD_DOWN = pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, "d-pad down");
// A trigger rests at 0 and only grows when pulled, so one comparison above the threshold is
// enough.
constexpr PadControl RIGHT_TRIGGER =
    pad_axis_above(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TRIGGER_THRESHOLD, "right trigger");
constexpr PadControl LEFT_TRIGGER =
    pad_axis_above(SDL_CONTROLLER_AXIS_TRIGGERLEFT, TRIGGER_THRESHOLD, "left trigger");
constexpr PadControl PAD_A = pad_button(SDL_CONTROLLER_BUTTON_A, "A");
constexpr PadControl PAD_START = pad_button(SDL_CONTROLLER_BUTTON_START, "Start");

// Both axis comparisons are strict: with a threshold of -16000 a reading of -16000 is not held,
// and -16001 is.
bool control_held(SDL_GameController *controller, const PadControl &control) {
    switch (control.kind) {
    case PadInput::BUTTON:
        return SDL_GameControllerGetButton(
                   controller, static_cast<SDL_GameControllerButton>(control.which)) != 0;
    case PadInput::AXIS_BELOW:
        return SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(
                                                         control.which)) < control.threshold;
    case PadInput::AXIS_ABOVE:
        return SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(
                                                         control.which)) > control.threshold;
    // Control slots a row leaves out are zero-filled and so of kind NONE; they end here and never
    // count as held.
    default:
        return false;
    }
}

// The SDLK_UNKNOWN test keeps an empty key slot from matching a press that SDL has no key code
// for. A key bound without modifiers matches whatever modifiers are down.
bool key_matches(const Key &key, const SDL_Keysym &pressed) {
    return key.code != SDLK_UNKNOWN && key.code == pressed.sym &&
           (key.modifiers == 0 || (pressed.mod & key.modifiers) != 0);
}

// A name being typed takes its characters, Backspace and either Enter, with Alt or without.
bool typing_takes(const Key &key) {
    return types_into_name(key.code) || key.code == SDLK_RETURN || key.code == SDLK_KP_ENTER ||
           key.code == SDLK_BACKSPACE;
}

} // namespace

// A row an action: the action, how it is read, what it does, a held row's field, the setting
// of its keys; then its keys and its controller controls. The formatter keeps off it, so a row
// keeps its two lines.
// clang-format off
constexpr Binding BINDINGS[ACTION_COUNT] = {
    {ACTION_QUIT, Reading::HELD, "quit", &HeldControls::quit, "key_quit",
        {held_key(SDL_SCANCODE_ESCAPE)}, {}},
    {ACTION_THRUST, Reading::HELD, "thrust", &HeldControls::thrust, "key_thrust",
        {held_key(SDL_SCANCODE_W), held_key(SDL_SCANCODE_UP)}, {STICK_UP, DPAD_UP, RIGHT_TRIGGER}},
    {ACTION_BRAKE, Reading::HELD, "brake", &HeldControls::brake, "key_brake",
        {held_key(SDL_SCANCODE_S), held_key(SDL_SCANCODE_DOWN)},
        {STICK_DOWN, DPAD_DOWN, LEFT_TRIGGER}},
    {ACTION_TURN_LEFT, Reading::HELD, "turn left", &HeldControls::turn_left, "key_turn_left",
        {held_key(SDL_SCANCODE_A), held_key(SDL_SCANCODE_LEFT)}, {STICK_LEFT, DPAD_LEFT}},
    {ACTION_TURN_RIGHT, Reading::HELD, "turn right", &HeldControls::turn_right, "key_turn_right",
        {held_key(SDL_SCANCODE_D), held_key(SDL_SCANCODE_RIGHT)}, {STICK_RIGHT, DPAD_RIGHT}},
    {ACTION_FIRE, Reading::HELD, "fire", &HeldControls::fire, "key_fire",
        {held_key(SDL_SCANCODE_SPACE)}, {PAD_A}},
    {ACTION_PAUSE, Reading::PRESS, "pause", nullptr, "key_pause",
        {typed_key(SDLK_p)}, {PAD_START}},
    {ACTION_MUTE, Reading::PRESS, "sound off", nullptr, "key_mute",
        {typed_key(SDLK_m)}, {}},
    {ACTION_FULL_SCREEN, Reading::PRESS, "full screen", nullptr, "key_full_screen",
        {typed_key(SDLK_F11), typed_with_alt(SDLK_RETURN), typed_with_alt(SDLK_KP_ENTER)}, {}},
    {ACTION_PREVIOUS_BUTTON, Reading::PRESS, "previous button", nullptr, nullptr,
        {}, {STICK_UP, DPAD_UP}},
    {ACTION_NEXT_BUTTON, Reading::PRESS, "next button", nullptr, nullptr,
        {}, {STICK_DOWN, DPAD_DOWN}},
    {ACTION_CLICK, Reading::PRESS, "click", nullptr, nullptr,
        {}, {PAD_A}},
    {ACTION_NAME_DONE, Reading::NAME, "save", nullptr, nullptr,
        {typed_key(SDLK_RETURN)}, {PAD_A}},
    {ACTION_NAME_ERASE, Reading::NAME, "take back", nullptr, nullptr,
        {typed_key(SDLK_BACKSPACE)}, {STICK_LEFT, DPAD_LEFT}},
    {ACTION_NAME_ADD, Reading::NAME, "add a character", nullptr, nullptr,
        {}, {STICK_RIGHT, DPAD_RIGHT}},
    {ACTION_NAME_NEXT, Reading::NAME, "next character", nullptr, nullptr,
        {}, {STICK_UP, DPAD_UP}},
    {ACTION_NAME_PREVIOUS, Reading::NAME, "previous character", nullptr, nullptr,
        {}, {STICK_DOWN, DPAD_DOWN}},
};
// clang-format on

// A row for every action at the action's place, the held ones first with a field each.
constexpr bool rows_in_order() {
    for (int action = 0; action < ACTION_COUNT; ++action) {
        const Binding &binding = BINDINGS[action];
        // The held actions are the lowest values of Action: 5 (ACTION_FIRE) must be a held row
        // with a field, 6 (ACTION_PAUSE) must be neither.
        bool held = action < HELD_ACTION_COUNT;
        if (binding.action != action || (binding.reading == Reading::HELD) != held ||
            (binding.held != nullptr) != held)
            return false;
    }
    return true;
}
// A row out of place stops the build; otherwise one action's keys would drive another, or a null
// member pointer would be followed.
static_assert(rows_in_order(), "BINDINGS is indexed by the action");

// Every row with keys but the name entry's has its keys set by the player's settings.
constexpr bool settings_name_the_rows_with_keys() {
    for (const Binding &binding : BINDINGS) {
        // Only the first key slot is looked at, so a row's keys must fill its slots from the
        // front.
        if ((binding.setting != nullptr) !=
            (is_bound(binding.keys[0]) && binding.reading != Reading::NAME))
            return false;
    }
    return true;
}
static_assert(settings_name_the_rows_with_keys(), "a setting for every row with keys");

// Slots without a key are copied too and stay unbound, which the readers of the map skip.
KeyMap default_key_map() {
    KeyMap map{};
    for (int action = 0; action < ACTION_COUNT; ++action)
        for (int i = 0; i < KEYS_PER_BINDING; ++i)
            map.keys[action][i] = BINDINGS[action].keys[i];
    return map;
}

// The array must be indexed by scancode, as SDL's own is. Any one of a row's keys is enough to
// hold its action, and empty slots are passed over so that they do not read the entry for the
// unknown scancode.
HeldControls held_keys(const Uint8 *keyboard, const KeyMap &map) {
    HeldControls held{};
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        for (const Key &key : map.keys[action])
            if (key.place != SDL_SCANCODE_UNKNOWN && keyboard[key.place] != 0)
                held.*BINDINGS[action].held = true;
    return held;
}

// Rows are taken whatever their reading, so one control can set several actions: the stick pushed
// up gives ACTION_THRUST, ACTION_PREVIOUS_BUTTON and ACTION_NAME_NEXT together. The caller picks
// those that fit the moment, and update_game_pad finds new presses by comparing two of these sets.
ActionSet pad_actions(SDL_GameController *controller) {
    ActionSet held{};
    for (const Binding &binding : BINDINGS)
        for (const PadControl &control : binding.pad)
            if (control_held(controller, control))
                add_action(&held, binding.action);
    return held;
}

// Bits from HELD_ACTION_COUNT up have no field and are dropped.
HeldControls held_of(ActionSet actions) {
    HeldControls held{};
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        held.*BINDINGS[action].held = has_action(actions, static_cast<Action>(action));
    return held;
}

bool any_held(const HeldControls &held) {
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        if (held.*BINDINGS[action].held)
            return true;
    return false;
}

void note_key_press(const SDL_Keysym &key, const KeyMap &map, KeyPresses *presses) {
    // All rows are tried without stopping at a match, so a key bound to two actions counts for
    // both. The name entry's rows fit neither branch and are left to name_key_means.
    for (const Binding &binding : BINDINGS) {
        for (const Key &bound : map.keys[binding.action]) {
            // A held row compares places and a press row compares key codes. Press rows are split
            // by the bound key: F11 goes to pressed, while P and Alt+Return go to
            // pressed_unless_typing, since typing_takes looks at the code and not at Alt. The sets
            // hold one bit an action, so two presses before a reading count once.
            if (binding.reading == Reading::HELD && bound.place != SDL_SCANCODE_UNKNOWN &&
                bound.place == key.scancode)
                add_action(&presses->went_down, binding.action);
            else if (binding.reading == Reading::PRESS && key_matches(bound, key))
                add_action(typing_takes(bound) ? &presses->pressed_unless_typing
                                               : &presses->pressed,
                           binding.action);
        }
    }
}

bool name_key_means(SDL_Keycode key, Action action) {
    const Binding &binding = BINDINGS[action];
    // Unused key slots hold SDLK_UNKNOWN, so an unknown key has to be turned away before the loop
    // or it would match them.
    if (binding.reading != Reading::NAME || key == SDLK_UNKNOWN)
        return false;
    for (const Key &bound : binding.keys)
        if (bound.code == key)
            return true;
    return false;
}

// SDL's codes for these keys are their ASCII values. The keypad's digits have codes of their own
// and fall outside the ranges.
bool types_into_name(SDL_Keycode key) {
    return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
}

// The key is written even when the result is false, so the caller must look at the result before
// using it. "alt+return" for a press row drops its first four characters, looks up "return" and
// gives SDLK_RETURN with KMOD_ALT.
bool key_of_name(const char *name, Reading reading, Key *key) {
    bool alt = SDL_strncasecmp(name, ALT_PREFIX, SDL_strlen(ALT_PREFIX)) == 0;
    const char *base = alt ? name + SDL_strlen(ALT_PREFIX) : name;
    // A held row is read by the key's place, whatever else is held with it.
    if (reading == Reading::HELD) {
        SDL_Scancode place = SDL_GetScancodeFromName(base);
        *key = held_key(place);
        // Held rows are polled by place without modifiers, so an Alt prefix could not be honoured
        // and is refused.
        return !alt && place != SDL_SCANCODE_UNKNOWN;
    }
    SDL_Keycode code = SDL_GetKeyFromName(base);
    *key = alt ? typed_with_alt(code) : typed_key(code);
    return code != SDLK_UNKNOWN;
}

// A key with a place is named by its scancode and any other by its key code, the same split
// key_of_name makes by reading. A name longer than the room is cut short.
void name_of_key(const Key &key, char *name, size_t room) {
    const char *base = key.place != SDL_SCANCODE_UNKNOWN ? SDL_GetScancodeName(key.place)
                                                         : SDL_GetKeyName(key.code);
    SDL_snprintf(name, room, "%s%s", (key.modifiers & KMOD_ALT) != 0 ? ALT_PREFIX : "", base);
}

// Each action's number is its bit: thrust (1) and fire (5) give 2 + 32 = 34. Eight bits are the
// limit for held actions here, and changing their order changes what stored bits mean.
uint8_t held_bits(const HeldControls &held) {
    uint8_t bits = 0;
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        if (held.*BINDINGS[action].held)
            bits = static_cast<uint8_t>(bits | 1 << action);
    return bits;
}

// Undoes held_bits: 34 sets thrust and fire again. Bits above the last held action are ignored.
HeldControls held_of_bits(uint8_t bits) {
    HeldControls held{};
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        held.*BINDINGS[action].held = (bits >> action & 1) != 0;
    return held;
}
