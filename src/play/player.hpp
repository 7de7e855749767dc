#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/audiomanager.hpp"
#include "core/extramath.hpp"
#include "core/gamemanager.hpp"
#include "platform/inputmanager.hpp"
#include "platform/renderingmanager.hpp"

// The ship's drawn rectangle; its turning centre is the rectangle's.
constexpr int SHIP_WIDTH = 64;
constexpr int SHIP_HEIGHT = 32;
// How far a held turn key turns the ship a frame, in degrees: it always points at a whole
// multiple of it.
constexpr double SHIP_TURN_DEGREES = 6;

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
    AudioManager audio;    // the ship's own playback device
    bool thrusting;        // W or the pad's thrust held at the latest reading: the flame shows
    uint32_t flame_frames; // steps in a row the flame has burned: its flicker follows them
    ShipWreck wreck;
    uint32_t rules; // the rules' number the ship and its shots move by (their sine and
                    // cosine): these rules in play, a replay's own in a replay
};

void init_player(Player *player, Context *context);
void cleanup_player(Player *player);
void setup_player(Player *player);
void spawn_player(Player *player);
void try_respawn_player(Player *player, Game *game);
// A frame's input for a caller without the game loop, whose own input step also reads the pad
// and leaves the name entry its key presses: the pointer, the oldest pending event, never a
// motion, and the held keys, applied; the other events stay queued, one for each later call.
void process_input(Player *player, Game *game);
void process_input(Player *player, Game *game, const ExtraControls &extra);
// The input step for one event already taken from the queue (null: no event).
void handle_input_event(Player *player, Game *game, const SDL_Event *event);
void handle_input_event(Player *player, Game *game, const SDL_Event *event,
                        const ExtraControls &extra);
// What a frame's input does to the ship and the Game record: the pointer, then quit, mouse and
// click, then, unless the event was a quit or a button press, the held controls.
void apply_frame_input(Player *player, Game *game, const FrameInput &input);
void update_player(Player *player, Game *game);
void check_hyperspace(Player *player);
void render_player(Player *player, Context *context);
