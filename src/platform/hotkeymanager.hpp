#pragma once

#include <SDL.h>

// Presses of the keys that work beside the game's own, and the loss of the window's focus,
// caught as SDL takes them in: none waits behind the one-event-per-frame input step, and the
// events stay queued for it as before.
struct HotKeys {
    bool pause;       // P
    bool full_screen; // F11
    bool alt_enter;   // also full screen, except where Enter ends a name
    bool mute;        // M
    bool focus_lost;
};

void watch_hot_keys(HotKeys *keys);
void stop_watching_hot_keys(HotKeys *keys);
// What came since the last call; the record starts empty again.
HotKeys take_hot_keys(HotKeys *keys);
