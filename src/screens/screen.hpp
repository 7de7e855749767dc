#pragma once

#include "screens/pause_screen.hpp"
#include "ui/button.hpp"

// Every record of the game, as the screens take them: gameloop's GameRecords.
struct GameRecords;

// The buttons of one screen, in screen order (absent ones are null).
struct ButtonList {
    Button *const *buttons;
    int count;
};

// How a screen takes the frame's input, asked before the input step and again after it.
struct ScreenInput {
    bool own_input;     // the screen takes the input for itself: the live ship and the pointer's
                        // buttons do not see it, but the pointer still moves
    bool typing;        // a name is typed: key presses are the name entry's, not the input step's
    bool pad_flies;     // the controller's held controls steer the ship
    bool full_screen;   // F11 and Alt+Enter switch between full screen and the window
    bool mute;          // M turns every sound off and on
    PauseScreen *pause; // P and Start toggle it, the window's focus or the controller lost set
                        // it; null: the screen does not pause
};

// A screen, one row a GameState code. When the state changes, the loop leaves the screen shown
// and enters the next one, once each; in every frame of its state it updates the screen, then
// draws it on the background (unless the screen draws its own). Drawing only reads the
// records. Its buttons are the ones a controller steps through and the ones whose sound players
// the game has; its input, how it takes the frame's input. A screen asks for the next state with
// change_state.
struct Screen {
    void (*enter)(GameRecords *records);
    void (*update)(GameRecords *records);
    void (*draw)(GameRecords *records);
    void (*leave)(GameRecords *records);
    ButtonList (*buttons)(GameRecords *records);
    ScreenInput (*input)(GameRecords *records);
    // Its drawing covers the whole picture, background and all, so the loop draws none under it
    // (a still picture copied whole, a darkened background of its own). Asked before and after
    // the update: a screen whose work ended what covered the picture is drawn on the background.
    bool (*own_background)(GameRecords *records);
};

// For a verb a screen has no work in.
void no_screen_work(GameRecords *records);
ButtonList no_buttons(GameRecords *records);
// For a screen drawn on the loop's background.
bool no_own_background(GameRecords *records);
// The input of a screen that only switches the window mode beside the input step's own.
ScreenInput plain_input(GameRecords *records);

// The loop ends after the frame.
extern const Screen QUIT_SCREEN;
