#pragma once

// What the ship shows besides its sprite: the flame while thrust is held, the ring of its
// protection after a spawn, and the explosion where it was lost. All of it is drawn from the
// ship's own record, which the play step keeps up to date; drawing changes nothing.

#include "platform/renderingmanager.hpp"
#include "play/player.hpp"

struct AsteroidManager;

// How long the wreck burns, and the size it is drawn at around the lost ship's centre.
constexpr double WRECK_SECONDS = 1.0;
constexpr int WRECK_SIZE = 96;
// The protection ring's radius around the ship's centre: clear of the turned sprite.
constexpr double SHIELD_RADIUS = 40;
constexpr double SHIELD_WIDTH = 4;

// The ship was lost where it is now.
void start_ship_wreck(Player *player);
void update_ship_wreck(Player *player, double dt);
// Counts the steps the flame has burned in a row, from which it flickers; nothing else reads
// them.
void update_thrust_flame(Player *player);
// Flame, ship and protection ring, in that order; `shade` darkens the flame and the ring as a
// dimmed picture's sprites are (255: as they are).
void render_ship(Player *player, Context *context, Uint8 shade = 255);
void render_thrust_flame(const Player *player, Context *context, Uint8 shade = 255);
void render_shield(const Player *player, Context *context, Uint8 shade = 255);
// With the rocks' explosion strip and its pieces, for as long as the wreck's timer runs.
void render_ship_wreck(const Player *player, const AsteroidManager *asteroids, Context *context);
// The flame's length behind the ship: it grows with the thrust built up, and flickers from
// step to step among a few shapes. 0 without thrust.
double thrust_flame_length(const Player *player);
// Centre of the ship's rectangle, the point it turns about.
Vec2 ship_centre(Vec2 position);
