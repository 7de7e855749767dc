/*
 * An SDL event watch sets flags in the caller's HotKeys, where they stay until take_hot_keys
 * copies and clears them, so two presses of P between takes count as one. The record must outlive
 * the watch, which holds a pointer to it.
 */
#include "platform/hotkeymanager.hpp"

static void note_key(HotKeys *keys, const SDL_KeyboardEvent &key) {
    // A held key repeats; only a new press counts.
    if (key.repeat != 0)
        return;
    switch (key.keysym.sym) {
    case SDLK_p:
        keys->pause = true;
        break;
    case SDLK_F11:
        keys->full_screen = true;
        break;
    case SDLK_m:
        keys->mute = true;
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // KMOD_ALT covers both Alt keys.
        if ((key.keysym.mod & KMOD_ALT) != 0)
            keys->alt_enter = true;
        break;
    default:
        break;
    }
}

static int note_hot_key(void *record, SDL_Event *event) {
    HotKeys *keys = static_cast<HotKeys *>(record);
    if (event->type == SDL_KEYDOWN)
        note_key(keys, event->key);
    else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        keys->focus_lost = true;
    // SDL ignores the result of an event watch.
    return 1;
}

void watch_hot_keys(HotKeys *keys) {
    *keys = HotKeys{};
    SDL_AddEventWatch(note_hot_key, keys);
}

void stop_watching_hot_keys(HotKeys *keys) {
    // Removes the watch only if keys is the pointer it was added with.
    SDL_DelEventWatch(note_hot_key, keys);
}

HotKeys take_hot_keys(HotKeys *keys) {
    HotKeys taken = *keys;
    *keys = HotKeys{};
    return taken;
}
