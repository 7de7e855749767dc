#pragma once

#include <SDL.h>

#include "platform/audiomanager.hpp"
#include "core/extramath.hpp"
#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"

// The ship's drawn rectangle; its turning centre is the rectangle's.
constexpr int SHIP_WIDTH = 64;
constexpr int SHIP_HEIGHT = 32;

// The explosion where the ship was lost: the ship's own, apart from the rocks' explosions.
struct ShipWreck {
    Vec2 position; // the lost ship's top-left
    double timer;  // seconds left, from 1.0; 0 or less: nothing to show
};

struct Player {
    Vec2 position;         // top-left of the 64 x 32 ship; also its hit-test point
    double angle;          // heading in degrees, 0 along +x, never normalised
    double speed;          // along the heading, kept within [-205, 302]
    double acceleration;   // added to speed once per frame
    bool accelerating;     // W or S held at the latest reading
    double shoot_cooldown; // seconds until the next shot may be requested
    bool shoot;            // a shot was requested at the latest reading
    bool dead;
    double radius;
    int lives;
    int new_points;       // points of the latest hit, waiting for the score manager
    double invincibility; // seconds of protection left after a spawn
    SDL_Texture *texture;
    AudioManager audio; // the ship's own playback device
    bool thrusting;     // W or the pad's thrust held at the latest reading: the flame shows
    ShipWreck wreck;
};

void init_player(Player *player, Context *context);
void cleanup_player(Player *player);
void setup_player(Player *player);
void spawn_player(Player *player);
void try_respawn_player(Player *player, Game *game);
// Brings SDL's held keys and pointer up to date whatever is queued: the pointer motion queued
// since the last reading collapses into Game.mouse_x / mouse_y, which stay as they were until
// the first motion. True when the pointer moved since the last reading.
bool pump_input(Game *game);
// What the player holds down at one reading.
struct HeldControls {
    bool quit;
    bool thrust;
    bool brake;
    bool turn_left;
    bool turn_right;
    bool fire;
};

// Whether anything at all is held.
bool any_held(const HeldControls &held);

// What a frame adds to the held keys: a game controller's held controls, joined to the
// keyboard's, and whether play is paused (the ship then takes no steering; Escape still quits).
// Zero-filled it adds nothing.
struct ExtraControls {
    HeldControls pad;
    bool ship_frozen;
};

// What one event does to the input step, whatever else it carries.
enum InputEvent : uint8_t {
    INPUT_NONE, // no event was pending
    INPUT_QUIT,
    INPUT_MOUSE_MOTION,
    INPUT_BUTTON_DOWN,
    INPUT_BUTTON_UP,
    INPUT_OTHER,
};

// Whether an event is the player's own doing (a key, the mouse, a controller, a touch) rather
// than the system's (the window manager's focus, enter and expose, a device plugged in, a quit).
bool is_player_event(const SDL_Event *event);

// Everything the input step read for one frame: the kind of its one event, the pointer of a
// motion, and the held controls (the keyboard joined with the controller, steering left out
// while the ship is frozen). Applying it reads nothing from SDL, so a frame can be fed again.
struct FrameInput {
    uint8_t event;   // an InputEvent
    int32_t mouse_x; // for a motion: the pointer, in game coordinates
    int32_t mouse_y;
    HeldControls held;
};

// A frame's input for a caller without the game loop, whose own input step also reads the pad
// and leaves the name entry its key presses: pump_input, then the oldest pending event, never
// a motion, handed to handle_input_event; the other events stay queued, one for each later call.
void process_input(Player *player, Game *game);
void process_input(Player *player, Game *game, const ExtraControls &extra);
// The input step for one event already taken from the queue (null: no event): quit, mouse and
// click for the Game record, then, unless the event was a quit or a button press, the held
// keys. The FrameInput form gives what was read.
void handle_input_event(Player *player, Game *game, const SDL_Event *event);
void handle_input_event(Player *player, Game *game, const SDL_Event *event,
                        const ExtraControls &extra);
FrameInput handle_frame_input(Player *player, Game *game, const SDL_Event *event,
                              const ExtraControls &extra);
// The two halves of the input step: what SDL says now, and what that does.
FrameInput read_frame_input(const SDL_Event *event, const ExtraControls &extra);
void apply_frame_input(Player *player, Game *game, const FrameInput &input);
void update_player(Player *player, Game *game);
void check_hyperspace(Player *player);
void render_player(Player *player, Context *context);
