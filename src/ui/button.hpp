#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/audiomanager.hpp"
#include "core/extramath.hpp"
#include "ui/fontmanager.hpp"
#include "core/gamemanager.hpp"
#include "platform/inputmanager.hpp"
#include "platform/renderingmanager.hpp"
#include "ui/still_picture.hpp"

// What check_button does when a button is clicked. A BUTTON_LABEL does nothing of its own: the
// HUD line, which is never clicked, and the top list's replay rows, which have no label and
// whose clicks the top-list screen takes itself (take_click).
enum ButtonType : int32_t {
    BUTTON_LABEL = -1,
    BUTTON_START = 0,
    BUTTON_QUIT = 1,
    BUTTON_TOP_LIST = 2,
    BUTTON_DIFFICULTY = 3,
    BUTTON_BACK = 6,
    BUTTON_SAVE_AND_BACK = 7,
};

// Room a button label keeps beyond its first text, for later, longer texts.
constexpr int BUTTON_LABEL_SLACK = 31;

// A clickable text box of the main menu, the death screen or the top list; the HUD line is
// one too.
struct Button {
    Vec2 position;
    Vec2 size;
    int32_t type; // a ButtonType code
    bool pressed;
    bool hovered;
    FontSurface *label; // owned, or null
    AudioManager audio; // plays the click sound
};

// What the button shows (none for null) added to a still picture's look.
void add_button_to_look(StillLook *look, const Button *button);
void setup_button(Button **slot, Vec2 position, Vec2 size, int32_t type, Vec2 label_position,
                  const char *text);
void check_button(Button *button, Game *game);
// For a button without an action or a sound player of its own: true when the pointer is on it
// and clicked, the click then consumed and its sound played through `sound`; sets hovered.
bool take_click(Button *button, Game *game, AudioManager *sound);
void draw_button(Button *button, Context *context, SDL_Texture **atlas);
void cleanup_button(Button *button);

// Pointing without a mouse (a game controller's up and down). The buttons are given in their
// screen order; absent ones are skipped.
// The first button whose hit area holds the pointer, or -1.
int pointed_button(Button *const *buttons, int count, const Game *game);
// Moves the pointer onto the button `step` places on from the one it is on, going round;
// from no button, down (+1) reaches the first and up (-1) the last.
void point_to_next_button(Button *const *buttons, int count, Game *game, int step);
// A controller's up and down point at the buttons, its A clicks the one pointed at.
void steer_buttons_with_pad(Button *const *buttons, int count, Game *game, const FrameInput &input);
