#pragma once

#include <SDL.h>
#include <cstdint>

#include "core/assets.hpp"
#include "core/extramath.hpp"
#include "core/gamemanager.hpp"
#include "core/random_sequence.hpp"
#include "platform/renderingmanager.hpp"

struct BulletManager;
struct Player;
struct ScoreManager;

enum AsteroidSize : int {
    ASTEROID_LARGE = 1,
    ASTEROID_MIDDLE = 2,
    ASTEROID_SMALL = 3,
};

struct Asteroid {
    SDL_Texture *texture; // the manager's sprite for its size, shared
    Vec2 velocity;        // moves by 2.5 x velocity pixels per second
    Vec2 position;        // top-left of the sprite; also its hit-test point
    int size;             // an AsteroidSize code
    bool hit;             // dropped at the next update
    double angle;         // for drawing only
    double radius;
    Asteroid *next;
};

struct AsteroidExplosion {
    Vec2 position;
    double timer; // seconds left, from 1.0
    AsteroidExplosion *next;
};

struct Explosionmanager {
    SDL_Texture *texture; // a row of 64 x 64 frames
    AsteroidExplosion *explosions;
};

struct AsteroidManager {
    SDL_Texture *large_texture;
    SDL_Texture *middle_texture;
    SDL_Texture *small_texture;
    SDL_Texture *background;
    double spawn_interval;
    double spawn_timer;
    Explosionmanager *explosion_manager; // owned, or null if it could not be made
    Asteroid *asteroids;                 // in the order appended
    // What its rocks draw from: the game's sequence from start-up on, a replay's from where
    // its game began.
    RandomSequence random;
};

// What sets one rock size apart from the others, a row a size: the spawner, the hit tests,
// the shattering and the drawing all read it.
struct RockKind {
    int size;                               // its AsteroidSize code
    AssetId sprite;                         // the image loaded into `texture` at set-up
    SDL_Texture *AsteroidManager::*texture; // the manager's texture for this size
    double radius;                          // for the hit tests
    int width;                              // the drawn rectangle
    int height;
    int points;     // for shattering one
    int pieces;     // how many it breaks into
    int piece_size; // and of which size; 0 when it breaks into none
};

inline constexpr RockKind ROCK_KINDS[] = {
    {ASTEROID_LARGE, ASSET_LARGE_ROCK, &AsteroidManager::large_texture, 50, 64, 64, 300, 3,
     ASTEROID_MIDDLE},
    {ASTEROID_MIDDLE, ASSET_MIDDLE_ROCK, &AsteroidManager::middle_texture, 24, 46, 41, 200, 3,
     ASTEROID_SMALL},
    {ASTEROID_SMALL, ASSET_SMALL_ROCK, &AsteroidManager::small_texture, 13, 23, 24, 100, 0, 0},
};

// The row of a size code; null for a code that is no rock size.
const RockKind *rock_kind(int size);

// Asteroid field and spawner.
void setup_asteroid_spawner(AsteroidManager *manager, Context *context, int difficulty);
// A field of its own that draws with the sprites of `sprites`: a replay plays on one.
void setup_asteroid_field_like(AsteroidManager *manager, const AsteroidManager *sprites,
                               int difficulty);
void change_diff(AsteroidManager *manager, int difficulty);
void try_spawn_asteroid(AsteroidManager *manager, Game *game);
void spawn_asteroid(AsteroidManager *manager);
// The one place the rules draw a random number: the next of the field's sequence.
int draw_random(AsteroidManager *manager);
Vec2 get_random_asteroid_start(AsteroidManager *manager);
Vec2 get_random_asteroid_vel(AsteroidManager *manager, Vec2 position);
void try_append_asteroid(AsteroidManager *manager, Asteroid *asteroid);
void update_asteroids(AsteroidManager *manager, Game *game);
void render_background(AsteroidManager *manager, Context *context);
// Whether the window shows the background still, but for the pieces the last frame drew over
// it (whose every draw said where it drew: drawn_areas.hpp).
bool background_kept_by_window(AsteroidManager *manager, Context *context);
// The background put back over those pieces alone where the window keeps it; else copied
// whole, as render_background.
void render_background_over_last_frame(AsteroidManager *manager, Context *context);
void render_asteroids(AsteroidManager *manager, Context *context);
void render_asteroid(Asteroid *asteroid, Context *context);
void clear_asteroids(AsteroidManager *manager);
void cleanup_asteroid_manager(AsteroidManager *manager);

// Hits and shattering.
void update_bullet_hits(BulletManager *bullets, AsteroidManager *manager, ScoreManager *scores,
                        Player *player);
void check_player_hit(Player *player, AsteroidManager *manager);
void shatter_asteroid(AsteroidManager *manager, int size, Vec2 position, ScoreManager *scores,
                      Player *player);

// Explosions.
void spawn_explosion(AsteroidManager *manager, Vec2 position);
void add_explosion(AsteroidManager *manager, AsteroidExplosion *explosion);
void update_explosions(AsteroidManager *manager, Game *game);
void render_explosions(AsteroidManager *manager, Context *context);
// The strip's frame for an explosion with `timer` seconds left, the one rule every explosion
// is drawn by; false when it shows none.
bool explosion_frame(double timer, int strip_width, SDL_Rect *source);
// The width of the loaded strip, 0 without one.
int explosion_strip_width(const AsteroidManager *manager);
// A few burning pieces thrown out of a blast drawn `size` pixels wide about `centre`, `age`
// seconds after it, each a small copy of the strip's `frame` that the blast itself shows. Where
// they fly comes from where the blast is, so a blast always throws them alike and no random
// number of the game's is drawn for them. They are drawn before the blast, beneath it.
void render_explosion_pieces(Context *context, SDL_Texture *strip, const SDL_Rect &frame,
                             Vec2 centre, double size, double age);
