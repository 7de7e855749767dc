/*
 * Do-nothing defaults that fill a Screen row's callbacks, so no slot is left null.
 */
#include "screens/screen.hpp"

void no_screen_work(GameRecords *) {}

ButtonList no_buttons(GameRecords *) {
    return ButtonList{nullptr, 0};
}

ScreenInput plain_input(GameRecords *) {
    // The empty braces zero every other field, so pause stays null.
    ScreenInput input{};
    input.full_screen = true;
    return input;
}

bool no_own_background(GameRecords *) {
    return false;
}

const Screen QUIT_SCREEN = {no_screen_work, no_screen_work, no_screen_work,   no_screen_work,
                            no_buttons,     plain_input,    no_own_background};
