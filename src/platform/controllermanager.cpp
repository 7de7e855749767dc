#include "platform/controllermanager.hpp"

#include <cstdio>

static const Uint32 CONTROLLER_EVENTS_OFF[] = {
    SDL_JOYAXISMOTION,
    SDL_JOYBALLMOTION,
    SDL_JOYHATMOTION,
    SDL_JOYBUTTONDOWN,
    SDL_JOYBUTTONUP,
    SDL_JOYBATTERYUPDATED,
    SDL_CONTROLLERAXISMOTION,
    SDL_CONTROLLERBUTTONDOWN,
    SDL_CONTROLLERBUTTONUP,
    SDL_CONTROLLERTOUCHPADDOWN,
    SDL_CONTROLLERTOUCHPADMOTION,
    SDL_CONTROLLERTOUCHPADUP,
    SDL_CONTROLLERSENSORUPDATE,
};

void setup_game_pad(GamePad *pad) {
    *pad = GamePad{};
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        printf("A játékvezérlő nem indult el megfelelően: %s\n", SDL_GetError());
        return;
    }
    // Plugging and unplugging still come as events; they are rare and the state does not need
    // them, but without them SDL would stop looking for new controllers by itself.
    for (Uint32 type : CONTROLLER_EVENTS_OFF)
        SDL_EventState(type, SDL_IGNORE);
}

static SDL_GameController *open_first_controller() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_IsGameController(index)) {
            SDL_GameController *controller = SDL_GameControllerOpen(index);
            if (controller != nullptr)
                return controller;
        }
    return nullptr;
}

static PadControls read_controls(SDL_GameController *controller) {
    auto button = [controller](SDL_GameControllerButton which) {
        return SDL_GameControllerGetButton(controller, which) != 0;
    };
    auto axis = [controller](SDL_GameControllerAxis which) {
        return SDL_GameControllerGetAxis(controller, which);
    };
    PadControls controls{};
    Sint16 stick_x = axis(SDL_CONTROLLER_AXIS_LEFTX);
    Sint16 stick_y = axis(SDL_CONTROLLER_AXIS_LEFTY);
    controls.left = stick_x < -STICK_THRESHOLD || button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    controls.right = stick_x > STICK_THRESHOLD || button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    controls.up = stick_y < -STICK_THRESHOLD || button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    controls.down = stick_y > STICK_THRESHOLD || button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    controls.thrust = controls.up || axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_THRESHOLD;
    controls.brake = controls.down || axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_THRESHOLD;
    controls.a = button(SDL_CONTROLLER_BUTTON_A);
    controls.start = button(SDL_CONTROLLER_BUTTON_START);
    return controls;
}

// Held in `now` and not in `before`.
static PadControls newly_held(const PadControls &now, const PadControls &before) {
    return PadControls{now.left && !before.left,     now.right && !before.right,
                       now.up && !before.up,         now.down && !before.down,
                       now.thrust && !before.thrust, now.brake && !before.brake,
                       now.a && !before.a,           now.start && !before.start};
}

void update_game_pad(GamePad *pad) {
    pad->unplugged = false;
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
        return;
    // Also looks for controllers plugged in since the last frame.
    SDL_GameControllerUpdate();
    if (pad->controller != nullptr && !SDL_GameControllerGetAttached(pad->controller)) {
        SDL_GameControllerClose(pad->controller);
        pad->controller = nullptr;
        pad->unplugged = true;
    }
    if (pad->controller == nullptr)
        pad->controller = open_first_controller();
    PadControls before = pad->held;
    pad->held = pad->controller != nullptr ? read_controls(pad->controller) : PadControls{};
    pad->pressed = newly_held(pad->held, before);
    pad->released = newly_held(before, pad->held);
}

void cleanup_game_pad(GamePad *pad) {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
        return;
    if (pad->controller != nullptr)
        SDL_GameControllerClose(pad->controller);
    pad->controller = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool pad_used(const GamePad &pad) {
    const PadControls *states[] = {&pad.held, &pad.pressed, &pad.released};
    for (const PadControls *c : states)
        if (c->left || c->right || c->up || c->down || c->thrust || c->brake || c->a || c->start)
            return true;
    return false;
}

static const char NAME_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
static constexpr int NAME_CHARACTER_COUNT = sizeof NAME_CHARACTERS - 1;

static char turned(char current, int step) {
    int at = 0;
    while (at < NAME_CHARACTER_COUNT && NAME_CHARACTERS[at] != current)
        ++at;
    int next = ((at + step) % NAME_CHARACTER_COUNT + NAME_CHARACTER_COUNT) % NAME_CHARACTER_COUNT;
    return NAME_CHARACTERS[next];
}

static void push_key_press(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// Replaces the last character with the one `step` places on; an empty name starts at either
// end of the characters.
static void turn_last_character(const char *name, int step) {
    size_t length = SDL_strlen(name);
    if (length == 0) {
        push_key_press(step > 0 ? NAME_CHARACTERS[0] : NAME_CHARACTERS[NAME_CHARACTER_COUNT - 1]);
        return;
    }
    push_key_press(SDLK_BACKSPACE);
    push_key_press(turned(name[length - 1], step));
}

void push_name_edits(const char *name, const PadControls &pressed) {
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0)
        return;
    if (pressed.up)
        turn_last_character(name, +1);
    else if (pressed.down)
        turn_last_character(name, -1);
    else if (pressed.right)
        push_key_press(NAME_CHARACTERS[0]);
    else if (pressed.left)
        push_key_press(SDLK_BACKSPACE);
    else if (pressed.a)
        push_key_press(SDLK_RETURN);
}
