#pragma once

#include <SDL.h>

// A game controller that is not there: SDL's virtual joystick with the standard layout (buttons
// and axes in SDL's game-controller order), which SDL opens as a game controller. Plugged in on
// construction, or later with plug_in; set values reach the game at its next reading.
class VirtualPad {
  public:
    explicit VirtualPad(bool plugged_in = true);
    ~VirtualPad();
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    void plug_in();
    void unplug();
    bool plugged_in() const { return joystick_ != nullptr; }
    void hold(SDL_GameControllerButton button, bool down = true);
    void release(SDL_GameControllerButton button) { hold(button, false); }
    void set_axis(SDL_GameControllerAxis axis, Sint16 value);
    // Sticks centred, triggers let go, no button held.
    void rest();

  private:
    SDL_Joystick *joystick_ = nullptr; // our own handle, for setting its state
    int device_index_ = -1;
};
