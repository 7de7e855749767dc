#include "platform/controllermanager.hpp"

#include <cstdio>

// Nothing is lost by ignoring these, because the state is polled. The joystick types are listed
// beside the controller ones since SDL reports an opened controller's movements in both forms.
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

// The record is cleared before SDL is started, so a failure leaves no controller and no control
// held.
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

// Joysticks that SDL has no controller mapping for are passed over, and a controller that fails to
// open does not stop the search. Null means none could be opened.
static SDL_GameController *open_first_controller() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_IsGameController(index)) {
            SDL_GameController *controller = SDL_GameControllerOpen(index);
            if (controller != nullptr)
                return controller;
        }
    return nullptr;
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
    ActionSet before = pad->held;
    pad->held = pad->controller != nullptr ? pad_actions(pad->controller) : ActionSet{};
    pad->pressed = ActionSet{pad->held.bits & ~before.bits};
    pad->released = ActionSet{before.bits & ~pad->held.bits};
}

void cleanup_game_pad(GamePad *pad) {
    // A subsystem that never started is not stopped either, which keeps SDL's count of starts and
    // stops even.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
        return;
    if (pad->controller != nullptr)
        SDL_GameControllerClose(pad->controller);
    pad->controller = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool pad_used(const GamePad &pad) {
    // What is pressed is held; what was let go is not.
    return pad.held.bits != 0 || pad.released.bits != 0;
}
