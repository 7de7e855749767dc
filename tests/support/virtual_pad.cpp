/*
 * Drives an SDL virtual joystick that stands in for a game controller. The constructor starts the
 * controller subsystem and the destructor unplugs before leaving it, as detaching needs it
 * running. joystick_ tells whether the pad is attached: plug_in does nothing when it is set,
 * unplug nothing when it is null, so both can be repeated and a pad can be plugged in again.
 */
#include "support/virtual_pad.hpp"

#include <stdexcept>

VirtualPad::VirtualPad(bool plugged_in) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        throw std::runtime_error(SDL_GetError());
    if (plugged_in)
        plug_in();
}

VirtualPad::~VirtualPad() {
    unplug();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void VirtualPad::plug_in() {
    if (joystick_ != nullptr)
        return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    device_index_ = SDL_JoystickAttachVirtualEx(&desc);
    if (device_index_ < 0)
        throw std::runtime_error(SDL_GetError());
    joystick_ = SDL_JoystickOpen(device_index_);
    if (joystick_ == nullptr)
        throw std::runtime_error(SDL_GetError());
    // A trigger axis at 0 is in the middle of its raw range and would read as half pulled, so the
    // resting state is set at once.
    rest();
}

void VirtualPad::unplug() {
    if (joystick_ == nullptr)
        return;
    // The id has to be read before the close, which ends the handle's use.
    SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    // The device index may have moved since it was plugged in; the instance id does not.
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == id) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    device_index_ = -1;
}

void VirtualPad::hold(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
}

void VirtualPad::set_axis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
}

void VirtualPad::rest() {
    // A trigger's raw axis spans the whole range; let go, it is at the bottom of it.
    for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
        bool trigger =
            axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        set_axis(static_cast<SDL_GameControllerAxis>(axis), trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
    }
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
        release(static_cast<SDL_GameControllerButton>(button));
}
