#include "platform/inputmanager.hpp"

#include "platform/page_turn.hpp"
#include "platform/process_end.hpp"
#include "platform/renderingmanager.hpp"

namespace {

int note_watched_event(void *record, SDL_Event *event) {
    KeyWatch *keys = static_cast<KeyWatch *>(record);
    // A held key repeats; only a new press counts.
    if (event->type == SDL_KEYDOWN && event->key.repeat == 0)
        note_key_press(event->key.keysym, &keys->pressed, &keys->pressed_unless_typing);
    else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        keys->focus_lost = true;
    return 1;
}

int keep_unless_held_when_typing_began(void *record, SDL_Event *event) {
    if (event->type != SDL_KEYDOWN)
        return 1;
    bool *held = static_cast<KeyWatch *>(record)->held_when_typing_began;
    SDL_Scancode code = event->key.keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES || !held[code])
        return 1;
    if (event->key.repeat)
        return 0;
    held[code] = false; // pressed anew: from now on it types
    return 1;
}

bool is_player_event(const SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return true;
    default:
        return false;
    }
}

uint8_t input_event_of(const SDL_Event *event) {
    if (event == nullptr)
        return INPUT_NONE;
    switch (event->type) {
    case SDL_QUIT:
        return INPUT_QUIT;
    case SDL_MOUSEMOTION:
        return INPUT_MOUSE_MOTION;
    case SDL_MOUSEBUTTONDOWN:
        return INPUT_BUTTON_DOWN;
    case SDL_MOUSEBUTTONUP:
        return INPUT_BUTTON_UP;
    default:
        return INPUT_OTHER;
    }
}

HeldControls joined(HeldControls keys, const ExtraControls &extra) {
    for (int action = 0; action < HELD_ACTION_COUNT; ++action) {
        bool HeldControls::*field = BINDINGS[action].held;
        // A paused ship takes no steering; Escape still quits.
        if (extra.ship_frozen)
            keys.*field = keys.*field && action == ACTION_QUIT;
        else
            keys.*field = keys.*field || extra.pad.*field;
    }
    return keys;
}

// SDL refreshes its held keys only when it pumps, and a mouse sends up to a thousand motion
// events a second: without both, a moving pointer would hold the keyboard back. True when the
// pointer moved since the last reading.
bool pump_pointer(int32_t *x, int32_t *y) {
    // A close asked by a signal is queued as SDL's own handler would have queued it.
    queue_close_requests();
    SDL_PumpEvents();
    if (SDL_HasEvent(SDL_MOUSEMOTION) == SDL_FALSE)
        return false;
    SDL_FlushEvent(SDL_MOUSEMOTION);
    get_game_mouse_state(x, y);
    return true;
}

// The oldest pending event; after pump_pointer no motion is queued, so never a motion.
bool take_oldest_event(SDL_Event *taken) {
    return SDL_PeepEvents(taken, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

// Takes the oldest pending event that is not a key-down, leaving the key-downs queued. It does
// not pump: after pump_pointer no motion is queued, so the event taken is never one.
bool take_event_other_than_key_down(SDL_Event *taken) {
    SDL_Event pending[64];
    int count = SDL_PeepEvents(pending, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) {
        if (pending[i].type != SDL_KEYDOWN) {
            // The first event of its type in the queue is the one just found.
            Uint32 type = pending[i].type;
            return SDL_PeepEvents(taken, 1, SDL_GETEVENT, type, type) == 1;
        }
    }
    return false;
}

// A key press comes as a key-down followed at once by a text-input event: while a name is
// typed, if the input step took one event of any kind, the name entry would miss most key-downs
// and the input step would miss the clicks and close requests it took.
FrameInput take_pointer_event_and_keys(bool typing, const ExtraControls &extra) {
    int32_t x = 0, y = 0;
    bool moved = pump_pointer(&x, &y);
    SDL_Event event;
    bool taken = typing ? take_event_other_than_key_down(&event) : take_oldest_event(&event);
    FrameInput input = read_frame_input(taken ? &event : nullptr, extra);
    input.players_event = taken && is_player_event(&event);
    input.pointer_moved = moved;
    input.pointer_x = x;
    input.pointer_y = y;
    return input;
}

// A control held back stays so while it is held, and is left out of the reading till then.
void leave_out_held_back(HeldControls *held_back, HeldControls *held) {
    for (int action = 0; action < HELD_ACTION_COUNT; ++action) {
        bool HeldControls::*field = BINDINGS[action].held;
        held_back->*field = held_back->*field && held->*field;
        held->*field = held->*field && !(held_back->*field);
    }
}

} // namespace

void watch_keys(KeyWatch *keys) {
    *keys = KeyWatch{};
    SDL_AddEventWatch(note_watched_event, keys);
}

void stop_watching_keys(KeyWatch *keys) {
    SDL_DelEventWatch(note_watched_event, keys);
}

void start_typing(KeyWatch *keys) {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_KEYDOWN);
    const Uint8 *held = SDL_GetKeyboardState(nullptr);
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        keys->held_when_typing_began[code] = held[code] != 0;
}

void hold_back(KeyWatch *keys, const HeldControls &held) {
    keys->held_back = held;
}

FrameInput read_frame_input(const SDL_Event *event, const ExtraControls &extra) {
    FrameInput input{};
    input.event = input_event_of(event);
    // The current pointer, not the event's own coordinates.
    if (input.event == INPUT_MOUSE_MOTION)
        get_game_mouse_state(&input.mouse_x, &input.mouse_y);
    input.held = joined(held_keys(SDL_GetKeyboardState(nullptr)), extra);
    return input;
}

SDL_Keycode take_name_key(KeyWatch *keys) {
    // Only key presses are taken; everything else stays queued for the input step.
    SDL_PumpEvents();
    SDL_FilterEvents(keep_unless_held_when_typing_began, keys);
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) <= 0)
        return SDLK_UNKNOWN;
    return event.key.keysym.sym;
}

FrameInput take_events_and_keys(const ExtraControls &extra) {
    return take_pointer_event_and_keys(false, extra);
}

FrameInput take_frame_input(KeyWatch *keys, GamePad *pad, const InputNeeds &needs) {
    give_page_its_turn();
    update_game_pad(pad);
    ExtraControls extra{};
    extra.ship_frozen = needs.ship_frozen;
    // The controller flies the ship only where the screen says; elsewhere it points.
    if (needs.pad_flies)
        extra.pad = held_of(pad->held);
    FrameInput input = take_pointer_event_and_keys(needs.typing, extra);
    leave_out_held_back(&keys->held_back, &input.held);
    if (needs.typing)
        input.name_key = take_name_key(keys);
    input.pressed = joined_actions(pad->pressed, keys->pressed);
    // On the name entry Enter is the name's, with Alt or without.
    if (!needs.typing)
        input.pressed = joined_actions(input.pressed, keys->pressed_unless_typing);
    input.released = pad->released;
    input.focus_lost = keys->focus_lost;
    keys->pressed = ActionSet{};
    keys->pressed_unless_typing = ActionSet{};
    keys->focus_lost = false;
    input.pad_unplugged = pad->unplugged;
    input.pad_used = pad_used(*pad);
    return input;
}

void follow_pointer(Game *game, const FrameInput &input) {
    if (!input.pointer_moved)
        return;
    game->mouse_x = input.pointer_x;
    game->mouse_y = input.pointer_y;
}

bool input_seen(const FrameInput &input) {
    return input.players_event || any_held(input.held) || input.pointer_moved || input.pad_used;
}
