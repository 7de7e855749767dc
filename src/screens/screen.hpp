#pragma once

#include "ui/button.hpp"

// Every record of the game, as the screens take them: gameloop's GameRecords.
struct GameRecords;

// The buttons of one screen, in screen order (absent ones are null).
struct ButtonList {
    Button *const *buttons;
    int count;
};

// A screen, one row a GameState code. When the state changes, the loop leaves the screen shown
// and enters the next one, once each; in every frame of its state it updates the screen, then
// draws it. Drawing only reads the records. Its buttons are the ones a controller steps
// through and the ones whose sound players the game has. A screen asks for the next state with
// change_state.
struct Screen {
    void (*enter)(GameRecords *records);
    void (*update)(GameRecords *records);
    void (*draw)(GameRecords *records);
    void (*leave)(GameRecords *records);
    ButtonList (*buttons)(GameRecords *records);
};

// For a verb a screen has no work in.
void no_screen_work(GameRecords *records);
ButtonList no_buttons(GameRecords *records);

// The loop ends after the frame.
extern const Screen QUIT_SCREEN;
