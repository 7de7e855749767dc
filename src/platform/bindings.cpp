#include "platform/bindings.hpp"

namespace {

constexpr Key held_key(SDL_Scancode place) {
    return Key{place, SDLK_UNKNOWN, 0, false};
}
constexpr Key typed_key(SDL_Keycode code) {
    return Key{SDL_SCANCODE_UNKNOWN, code, 0, false};
}
// Enter with Alt is still Enter to a name being typed.
constexpr Key typed_with_alt(SDL_Keycode code) {
    return Key{SDL_SCANCODE_UNKNOWN, code, KMOD_ALT, true};
}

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
constexpr PadControl RIGHT_TRIGGER =
    pad_axis_above(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, TRIGGER_THRESHOLD, "right trigger");
constexpr PadControl LEFT_TRIGGER =
    pad_axis_above(SDL_CONTROLLER_AXIS_TRIGGERLEFT, TRIGGER_THRESHOLD, "left trigger");
constexpr PadControl PAD_A = pad_button(SDL_CONTROLLER_BUTTON_A, "A");
constexpr PadControl PAD_START = pad_button(SDL_CONTROLLER_BUTTON_START, "Start");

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
    default:
        return false;
    }
}

bool key_matches(const Key &key, const SDL_Keysym &pressed) {
    return key.code != SDLK_UNKNOWN && key.code == pressed.sym &&
           (key.modifiers == 0 || (pressed.mod & key.modifiers) != 0);
}

} // namespace

// A row an action: the action, how it is read, what it does, a held row's field; then its keys
// and its controller controls. The formatter keeps off it, so a row keeps its two lines.
// clang-format off
constexpr Binding BINDINGS[ACTION_COUNT] = {
    {ACTION_QUIT, Reading::HELD, "quit", &HeldControls::quit,
        {held_key(SDL_SCANCODE_ESCAPE)}, {}},
    {ACTION_THRUST, Reading::HELD, "thrust", &HeldControls::thrust,
        {held_key(SDL_SCANCODE_W)}, {STICK_UP, DPAD_UP, RIGHT_TRIGGER}},
    {ACTION_BRAKE, Reading::HELD, "brake", &HeldControls::brake,
        {held_key(SDL_SCANCODE_S)}, {STICK_DOWN, DPAD_DOWN, LEFT_TRIGGER}},
    {ACTION_TURN_LEFT, Reading::HELD, "turn left", &HeldControls::turn_left,
        {held_key(SDL_SCANCODE_A)}, {STICK_LEFT, DPAD_LEFT}},
    {ACTION_TURN_RIGHT, Reading::HELD, "turn right", &HeldControls::turn_right,
        {held_key(SDL_SCANCODE_D)}, {STICK_RIGHT, DPAD_RIGHT}},
    {ACTION_FIRE, Reading::HELD, "fire", &HeldControls::fire,
        {held_key(SDL_SCANCODE_SPACE)}, {PAD_A}},
    {ACTION_PAUSE, Reading::PRESS, "pause", nullptr,
        {typed_key(SDLK_p)}, {PAD_START}},
    {ACTION_MUTE, Reading::PRESS, "sound off", nullptr,
        {typed_key(SDLK_m)}, {}},
    {ACTION_FULL_SCREEN, Reading::PRESS, "full screen", nullptr,
        {typed_key(SDLK_F11), typed_with_alt(SDLK_RETURN), typed_with_alt(SDLK_KP_ENTER)}, {}},
    {ACTION_PREVIOUS_BUTTON, Reading::PRESS, "previous button", nullptr,
        {}, {STICK_UP, DPAD_UP}},
    {ACTION_NEXT_BUTTON, Reading::PRESS, "next button", nullptr,
        {}, {STICK_DOWN, DPAD_DOWN}},
    {ACTION_CLICK, Reading::PRESS, "click", nullptr,
        {}, {PAD_A}},
    {ACTION_NAME_DONE, Reading::NAME, "save", nullptr,
        {typed_key(SDLK_RETURN)}, {PAD_A}},
    {ACTION_NAME_ERASE, Reading::NAME, "take back", nullptr,
        {typed_key(SDLK_BACKSPACE)}, {STICK_LEFT, DPAD_LEFT}},
    {ACTION_NAME_ADD, Reading::NAME, "add a character", nullptr,
        {}, {STICK_RIGHT, DPAD_RIGHT}},
    {ACTION_NAME_NEXT, Reading::NAME, "next character", nullptr,
        {}, {STICK_UP, DPAD_UP}},
    {ACTION_NAME_PREVIOUS, Reading::NAME, "previous character", nullptr,
        {}, {STICK_DOWN, DPAD_DOWN}},
};
// clang-format on

// A row for every action at the action's place, the held ones first with a field each.
constexpr bool rows_in_order() {
    for (int action = 0; action < ACTION_COUNT; ++action) {
        const Binding &binding = BINDINGS[action];
        bool held = action < HELD_ACTION_COUNT;
        if (binding.action != action || (binding.reading == Reading::HELD) != held ||
            (binding.held != nullptr) != held)
            return false;
    }
    return true;
}
static_assert(rows_in_order(), "BINDINGS is indexed by the action");

HeldControls held_keys(const Uint8 *keyboard) {
    HeldControls held{};
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        for (const Key &key : BINDINGS[action].keys)
            if (key.place != SDL_SCANCODE_UNKNOWN && keyboard[key.place] != 0)
                held.*BINDINGS[action].held = true;
    return held;
}

ActionSet pad_actions(SDL_GameController *controller) {
    ActionSet held{};
    for (const Binding &binding : BINDINGS)
        for (const PadControl &control : binding.pad)
            if (control_held(controller, control))
                add_action(&held, binding.action);
    return held;
}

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

void note_key_press(const SDL_Keysym &key, ActionSet *pressed, ActionSet *pressed_unless_typing) {
    for (const Binding &binding : BINDINGS) {
        if (binding.reading != Reading::PRESS)
            continue;
        for (const Key &bound : binding.keys)
            if (key_matches(bound, key))
                add_action(bound.typing_takes_it ? pressed_unless_typing : pressed, binding.action);
    }
}

bool name_key_means(SDL_Keycode key, Action action) {
    const Binding &binding = BINDINGS[action];
    if (binding.reading != Reading::NAME || key == SDLK_UNKNOWN)
        return false;
    for (const Key &bound : binding.keys)
        if (bound.code == key)
            return true;
    return false;
}

uint8_t held_bits(const HeldControls &held) {
    uint8_t bits = 0;
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        if (held.*BINDINGS[action].held)
            bits = static_cast<uint8_t>(bits | 1 << action);
    return bits;
}

HeldControls held_of_bits(uint8_t bits) {
    HeldControls held{};
    for (int action = 0; action < HELD_ACTION_COUNT; ++action)
        held.*BINDINGS[action].held = (bits >> action & 1) != 0;
    return held;
}
