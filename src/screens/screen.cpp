#include "screens/screen.hpp"

void no_screen_work(GameRecords *) {}

ButtonList no_buttons(GameRecords *) {
    return ButtonList{nullptr, 0};
}

const Screen QUIT_SCREEN = {no_screen_work, no_screen_work, no_screen_work, no_screen_work,
                            no_buttons};
