/*
 * Runs the asteroid field: timed spawns, movement, hits by bullets and on the player, splitting,
 * scoring, explosions and the drawing of all these. Asteroids and explosions are malloc'd nodes in
 * two lists that the manager owns, and new ones join at the tail. A hit only flags an asteroid;
 * update_asteroids unlinks and frees it later. Spawning and splitting draw from the manager's own
 * random sequence in a fixed order, while the look of a blast is computed from its position and
 * leaves that sequence alone. A setup function must run before anything else here.
 */
#include "play/asteroidmanager.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/audiomanager.hpp"
#include "platform/drawn_areas.hpp"
#include "platform/turned_sprites.hpp"
#include "play/bulletmanager.hpp"
#include "core/linkedlist.hpp"
#include "play/play_area.hpp"
#include "play/player.hpp"
#include "play/scoremanager.hpp"

#include "checker/debugmalloc.hpp"

namespace {

// The side of one square frame in the explosion strip, and also the size a blast is drawn at.
constexpr int EXPLOSION_FRAME = 64;
constexpr double BULLET_RADIUS = 6;

// The pieces a blast throws: how many, how far (a 64-pixel blast's pixels after a second,
// between the two; thrown hard, they slow as they go) and how large at first and at the end
// of the strip, as shares of the blast's size.
constexpr int EXPLOSION_PIECES = 5;
constexpr double PIECE_NEAREST = 60;
constexpr double PIECE_FARTHEST = 110;
constexpr double PIECE_FIRST_SIZE = 0.27;
constexpr double PIECE_LAST_SIZE = 0.14;
constexpr double FULL_TURN = 6.283185307179586;

// The next of a blast's own numbers in [0, 1): a small mix of its position's bits.
double blast_number(uint32_t *state) {
    // The state moves on before it is mixed, so each call with the same state variable gives the
    // next number. Unsigned overflow simply wraps and is part of the mix.
    uint32_t x = *state += 0x9E3779B9u;
    x = (x ^ (x >> 16)) * 0x85EBCA6Bu;
    x = (x ^ (x >> 13)) * 0xC2B2AE35u;
    x ^= x >> 16;
    // Dividing by 2 to the 32nd keeps even the largest 32-bit value just below 1.
    return x / 4294967296.0;
}

// A rock takes its size's radius and sprite.
void take_kind(Asteroid *asteroid, const AsteroidManager *manager, const RockKind &kind) {
    asteroid->size = kind.size;
    asteroid->radius = kind.radius;
    // The kind names a member of the manager, not a texture, so one shared table serves every
    // manager with its own sprites.
    asteroid->texture = manager->*kind.texture;
}

// Drops the asteroid when it left the play area or was shattered.
bool asteroid_gone(const Asteroid *asteroid) {
    return outside_play_area(asteroid->position) || asteroid->hit;
}

// The pointer is stored even when the allocation failed, so a null explosion_manager means "no
// explosions" to the functions that check for it.
Explosionmanager *new_explosion_manager(AsteroidManager *manager) {
    Explosionmanager *explosions =
        static_cast<Explosionmanager *>(malloc(sizeof(Explosionmanager)));
    manager->explosion_manager = explosions;
    if (explosions == nullptr) {
        // The game goes on without explosion animations.
        printf("A robbanáskezelőnek nem sikerült memóriát foglalni\n");
        return nullptr;
    }
    explosions->explosions = nullptr;
    explosions->texture = nullptr;
    return explosions;
}

void create_explosion_manager(AsteroidManager *manager, Context *context) {
    Explosionmanager *explosions = new_explosion_manager(manager);
    if (explosions != nullptr)
        explosions->texture = load_sprite(context, asset_path(ASSET_EXPLOSION));
}

} // namespace

// Returns null for a size that is not in the table. spawn_asteroid uses the result for
// ASTEROID_LARGE unchecked, so the table must keep that entry.
const RockKind *rock_kind(int size) {
    for (const RockKind &kind : ROCK_KINDS)
        if (kind.size == size)
            return &kind;
    return nullptr;
}

// The lists are set to empty without freeing anything, so a manager that still holds asteroids
// must be cleared first.
void setup_asteroid_spawner(AsteroidManager *manager, Context *context, int difficulty) {
    for (const RockKind &kind : ROCK_KINDS)
        manager->*kind.texture = load_sprite(context, asset_path(kind.sprite));
    change_diff(manager, difficulty);
    // With the timer at 0, the first update that has any time in it spawns an asteroid at once.
    manager->spawn_timer = 0;
    manager->asteroids = nullptr;
    start_random_sequence(&manager->random); // as an unseeded rand(), every run the same
    manager->background = load_sprite(context, asset_path(ASSET_BACKGROUND));
    create_explosion_manager(manager, context);
}

// Sets up a second field that borrows the textures of one already set up, without loading them
// again. Those textures must outlive both fields; cleanup_asteroid_manager destroys none.
void setup_asteroid_field_like(AsteroidManager *manager, const AsteroidManager *sprites,
                               int difficulty) {
    for (const RockKind &kind : ROCK_KINDS)
        manager->*kind.texture = sprites->*kind.texture;
    manager->background = sprites->background;
    change_diff(manager, difficulty);
    manager->spawn_timer = 0;
    manager->asteroids = nullptr;
    start_random_sequence(&manager->random);
    Explosionmanager *explosions = new_explosion_manager(manager);
    // With no source to copy from, the texture stays null, explosion_strip_width gives 0 and no
    // blast is drawn.
    if (explosions != nullptr && sprites->explosion_manager != nullptr)
        explosions->texture = sprites->explosion_manager->texture;
}

// The interval is 5 / (2 * (difficulty + 1)) seconds: 2.5 at difficulty 0, 1.25 at 1 and 0.5 at 4.
// Difficulty must not be -1, which would divide by zero. A wait already running is not shortened;
// the new interval counts from the next spawn.
void change_diff(AsteroidManager *manager, int difficulty) {
    manager->spawn_interval = 5 * (1 / static_cast<double>((difficulty + 1) + (difficulty + 1)));
}

// Spawns at most one asteroid a call, however long the frame took.
void try_spawn_asteroid(AsteroidManager *manager, Game *game) {
    manager->spawn_timer = manager->spawn_timer - game->delta_time;
    if (manager->spawn_timer < 0) {
        spawn_asteroid(manager);
        // The overshoot is not carried into the next interval.
        manager->spawn_timer = manager->spawn_interval;
    }
}

void spawn_asteroid(AsteroidManager *manager) {
    Asteroid *asteroid = static_cast<Asteroid *>(malloc(sizeof(Asteroid)));
    if (asteroid == nullptr) {
        printf("Az aszteroidának nem sikerült memóriát foglalni\n");
        return;
    }
    // The position comes first because the velocity is chosen from it, to head inwards.
    asteroid->position = get_random_asteroid_start(manager);
    asteroid->velocity = get_random_asteroid_vel(manager, asteroid->position);
    take_kind(asteroid, manager, *rock_kind(ASTEROID_LARGE));
    asteroid->hit = false;
    asteroid->angle = 0;
    asteroid->next = nullptr;
    try_append_asteroid(manager, asteroid);
}

int draw_random(AsteroidManager *manager) {
    return next_random(&manager->random);
}

// Draws twice: first the side (0 above, 1 below, 2 left, otherwise right), then the place along
// it. Each starting point must lie within what outside_play_area accepts, or update_asteroids
// would drop the asteroid on its first move.
Vec2 get_random_asteroid_start(AsteroidManager *manager) {
    int side = draw_random(manager) % 4;
    switch (side) {
    case 0:
        return init_vec2(draw_random(manager) % 1000, -40);
    case 1:
        return init_vec2(draw_random(manager) % 1000, 640);
    case 2:
        return init_vec2(-40, draw_random(manager) % 600);
    default:
        return init_vec2(1000, draw_random(manager) % 600 + 40);
    }
}

// Each axis points towards the far half of the window. From (1000, 200), x falls in -29 to -10 and
// y in 10 to 29, so a new asteroid drifts into view instead of away.
Vec2 get_random_asteroid_vel(AsteroidManager *manager, Vec2 position) {
    // Two statements: x draws its random number before y.
    double x = position.x < 500 ? 10 + draw_random(manager) % 20 : -10 - draw_random(manager) % 20;
    double y = position.y < 300 ? 10 + draw_random(manager) % 20 : -10 - draw_random(manager) % 20;
    return init_vec2(x, y);
}

void try_append_asteroid(AsteroidManager *manager, Asteroid *asteroid) {
    append_to_tail(&manager->asteroids, asteroid);
}

// The test handed to drop_from_list also does the moving, so an asteroid is judged at its new
// place. A velocity of 20 with a frame of 0.016 seconds moves it 20 * 2.5 * 0.016 = 0.8 pixels.
void update_asteroids(AsteroidManager *manager, Game *game) {
    double dt = game->delta_time;
    drop_from_list(
        &manager->asteroids,
        [dt](Asteroid *asteroid) {
            asteroid->position =
                add_vec2(asteroid->position, multiply_vec2(asteroid->velocity, 2.5 * dt));
            asteroid->angle = 20 * dt + asteroid->angle;
            return asteroid_gone(asteroid);
        },
        [](Asteroid *asteroid) { free(asteroid); });
}

void render_background(AsteroidManager *manager, Context *context) {
    // Under the pieces drawn next only where it is opaque all over.
    if (covers_picture(context, manager->background)) {
        copy_background(context, manager->background);
        return;
    }
    SDL_Rect area = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    // The same rectangle is source and target, so the picture is copied without scaling.
    SDL_RenderCopy(context->renderer, manager->background, &area, &area);
    note_drawn_whole(context);
}

// Only the answer of shown_pieces matters here; the pieces and their count are thrown away.
bool background_kept_by_window(AsteroidManager *manager, Context *context) {
    const SDL_Rect *pieces = nullptr;
    int count = 0;
    return covers_picture(context, manager->background) &&
           shown_pieces(context, manager->background, &pieces, &count);
}

void render_background_over_last_frame(AsteroidManager *manager, Context *context) {
    if (background_kept_by_window(manager, context))
        put_back_background(context, manager->background);
    else
        render_background(manager, context);
}

// List order is drawing order: pieces joined at the tail lie over older asteroids.
void render_asteroids(AsteroidManager *manager, Context *context) {
    for (Asteroid *asteroid = manager->asteroids; asteroid != nullptr; asteroid = asteroid->next)
        render_asteroid(asteroid, context);
}

void render_asteroid(Asteroid *asteroid, Context *context) {
    const RockKind *kind = rock_kind(asteroid->size);
    if (kind == nullptr)
        return;
    // The position is the sprite's top left corner, its fractions cut off. The size comes from the
    // kind, not from the texture.
    SDL_Rect destination = {static_cast<int>(asteroid->position.x),
                            static_cast<int>(asteroid->position.y), kind->width, kind->height};
    draw_sprite(context, asteroid->texture, nullptr, destination, asteroid->angle);
}

// Frees the asteroids and explosions but keeps the explosion manager and the textures, so the
// field can go on being used.
void clear_asteroids(AsteroidManager *manager) {
    if (manager == nullptr)
        return;
    release_all(&manager->asteroids, [](Asteroid *asteroid) { free(asteroid); });

    if (manager->explosion_manager == nullptr)
        return;
    release_all(&manager->explosion_manager->explosions,
                [](AsteroidExplosion *explosion) { free(explosion); });
}

void cleanup_asteroid_manager(AsteroidManager *manager) {
    if (manager == nullptr)
        return;
    // The explosion list is reached through explosion_manager, so it has to be emptied before that
    // is freed.
    clear_asteroids(manager);
    if (manager->explosion_manager != nullptr) {
        free(manager->explosion_manager);
        // Null makes later calls such as spawn_explosion and update_explosions return at once
        // instead of using freed memory.
        manager->explosion_manager = nullptr;
    }
}

void update_bullet_hits(BulletManager *bullets, AsteroidManager *manager, ScoreManager *scores,
                        Player *player) {
    if (manager->asteroids == nullptr || bullets->bullets == nullptr)
        return;
    // Pieces join at the tail, so this same walk reaches and tests them too.
    for (Asteroid *asteroid = manager->asteroids; asteroid != nullptr; asteroid = asteroid->next) {
        // A shattered asteroid stays listed until the next update_asteroids; without this check it
        // could score and split again.
        if (asteroid->hit)
            continue;
        // A bullet's own flag is not looked at: one bullet may shatter several asteroids.
        for (Bullet *bullet = bullets->bullets; bullet != nullptr; bullet = bullet->next) {
            if (overlapping(asteroid->position, asteroid->radius, bullet->position,
                            BULLET_RADIUS)) {
                asteroid->hit = true;
                bullet->hit = true;
                shatter_asteroid(manager, asteroid->size, asteroid->position, scores, player);
                // One bullet is enough: a second one overlapping the same asteroid would shatter
                // it twice in this pass.
                break;
            }
        }
    }
}

// Only ever sets the flag, and stops at the first overlap; a player already dead is not tested.
void check_player_hit(Player *player, AsteroidManager *manager) {
    for (Asteroid *asteroid = manager->asteroids; asteroid != nullptr && !player->dead;
         asteroid = asteroid->next) {
        if (overlapping(asteroid->position, asteroid->radius, player->position, player->radius))
            player->dead = true;
    }
}

// Does everything a hit causes except removing the asteroid, which the caller has flagged. It
// takes the size and position by value and needs no asteroid.
void shatter_asteroid(AsteroidManager *manager, int size, Vec2 position, ScoreManager *scores,
                      Player *player) {
    play_sound(&player->audio, asset_path(ASSET_EXPLOSION_SOUND));
    const RockKind *kind = rock_kind(size);
    // A code that is no rock size scores nothing and leaves nothing behind.
    int points = kind != nullptr ? kind->points : 0;
    // append_score is handed the player, not the points, so new_points must be set before the
    // call.
    player->new_points = points;
    append_score(scores, player);
    append_score_marker(scores, points, position);
    spawn_explosion(manager, position);

    // Splitting ends where piece_size matches no entry of the table: such an asteroid leaves just
    // its score and explosion.
    const RockKind *piece_kind = kind != nullptr ? rock_kind(kind->piece_size) : nullptr;
    if (piece_kind == nullptr)
        return;
    for (int i = 0; i < kind->pieces; ++i) {
        Asteroid *piece = static_cast<Asteroid *>(malloc(sizeof(Asteroid)));
        if (piece == nullptr) {
            printf("A aszteroidának nem sikerült memóriát foglalni\n");
            // Pieces made before a failed allocation are already in the list and stay there.
            return;
        }
        // One statement per draw keeps the order of the random numbers fixed.
        piece->position.x = (position.x - 10) + draw_random(manager) % 20;
        // Each coordinate shifts by -10 to +9 pixels, so the pieces do not all start on one spot.
        piece->position.y = (position.y - 10) + draw_random(manager) % 20;
        // The direction follows from the piece's own position, so pieces of an asteroid near the
        // middle of the window may part in different directions.
        piece->velocity = get_random_asteroid_vel(manager, piece->position);
        piece->hit = false;
        piece->angle = (draw_random(manager) % 360) / 360.0;
        take_kind(piece, manager, *piece_kind);
        piece->next = nullptr;
        try_append_asteroid(manager, piece);
    }
}

void spawn_explosion(AsteroidManager *manager, Vec2 position) {
    if (manager->explosion_manager == nullptr)
        return;
    AsteroidExplosion *explosion =
        static_cast<AsteroidExplosion *>(malloc(sizeof(AsteroidExplosion)));
    if (explosion == nullptr) {
        printf("A robbanásnak nem sikerült memóriát foglalni\n");
        return;
    }
    explosion->position = position;
    // The timer counts down from one second; both the strip's frame and the age of the pieces are
    // worked out from it.
    explosion->timer = 1.0;
    explosion->next = nullptr;
    add_explosion(manager, explosion);
}

// Takes over the entry in every case, so the caller must not free it or use it afterwards.
void add_explosion(AsteroidManager *manager, AsteroidExplosion *explosion) {
    Explosionmanager *explosions = manager->explosion_manager;
    if (explosions == nullptr) {
        // The list owns its entries; with no list the entry is released at once.
        free(explosion);
        return;
    }
    append_to_tail(&explosions->explosions, explosion);
}

// Entries go as soon as the timer reaches 0, so right after this call the remaining ones have a
// timer above 0 to divide by.
void update_explosions(AsteroidManager *manager, Game *game) {
    if (manager->explosion_manager == nullptr)
        return;
    double dt = game->delta_time;
    drop_from_list(
        &manager->explosion_manager->explosions,
        [dt](AsteroidExplosion *explosion) {
            explosion->timer = explosion->timer - dt;
            return explosion->timer <= 0;
        },
        [](AsteroidExplosion *explosion) { free(explosion); });
}

// The frame index is 1 / timer cut to a whole number: a timer of 1.0 gives 1 (x = 64), 0.5 gives 2
// (x = 128) and 0.25 gives 4 (x = 256). So frames change faster towards the end. When it returns
// false, source is left unset.
bool explosion_frame(double timer, int strip_width, SDL_Rect *source) {
    // In double: near a timer of 0 the frame index is far beyond any int. Frames past the
    // strip (and a NaN) draw nothing; converting only in-range values keeps it defined.
    double source_x = EXPLOSION_FRAME * std::trunc(1 / timer);
    // Written as a negated range because every comparison with a NaN is false, so a NaN is refused
    // here too.
    if (!(source_x >= 0 && source_x < strip_width))
        return false;
    *source = {static_cast<int>(source_x), 0, EXPLOSION_FRAME, EXPLOSION_FRAME};
    return true;
}

// 0 stands for every case with nothing to draw: no explosion manager, no texture or a failed
// query.
int explosion_strip_width(const AsteroidManager *manager) {
    const Explosionmanager *explosions = manager->explosion_manager;
    int strip_width = 0;
    if (explosions == nullptr || explosions->texture == nullptr ||
        SDL_QueryTexture(explosions->texture, nullptr, nullptr, &strip_width, nullptr) != 0)
        return 0;
    return strip_width;
}

// Nothing about the pieces is stored. Each frame works them out again from the centre and the age,
// which runs from 0 to 1 as the blast goes on.
void render_explosion_pieces(Context *context, SDL_Texture *strip, const SDL_Rect &frame,
                             Vec2 centre, double size, double age) {
    // The same centre gives the same numbers in every frame, so each piece keeps its direction and
    // throw. A seed that changed between frames would make the pieces jump about.
    uint32_t state = static_cast<uint32_t>(pixel_of(centre.x)) * 73856093u ^
                     static_cast<uint32_t>(pixel_of(centre.y)) * 19349663u;
    const double turn = blast_number(&state);
    const double scale = size / EXPLOSION_FRAME;
    // For a 64-pixel blast the side shrinks from 17.28 to 8.96 pixels, drawn as 17 and 8.
    const double side = size * (PIECE_FIRST_SIZE + (PIECE_LAST_SIZE - PIECE_FIRST_SIZE) * age);
    // Each share is 72 degrees and the shift at most 25.2 either way, so neighbouring pieces stay
    // at least 21.6 degrees apart. Every round draws the angle's number before the throw's.
    for (int i = 0; i < EXPLOSION_PIECES; ++i) {
        // Spread round the blast, each a little off its share of the turn.
        double angle =
            FULL_TURN * (turn + (i + 0.7 * (blast_number(&state) - 0.5)) / EXPLOSION_PIECES);
        double throw_length =
            PIECE_NEAREST + (PIECE_FARTHEST - PIECE_NEAREST) * blast_number(&state);
        // The square root makes the pieces fast at first: at age 0.25 they are already halfway
        // out. A negative age counts as 0, since its root would be a NaN.
        double reach = throw_length * scale * std::sqrt(std::max(age, 0.0));
        SDL_Rect destination = {pixel_of(centre.x + reach * cos(angle) - side / 2),
                                pixel_of(centre.y + reach * sin(angle) - side / 2),
                                static_cast<int>(side), static_cast<int>(side)};
        // The copy below goes straight to SDL, so the touched area is noted here.
        note_drawn(context, destination);
        SDL_RenderCopy(context->renderer, strip, &frame, &destination);
    }
}

namespace {

// Calls draw(explosion, source) for each explosion, in list order, that shows a frame.
template <typename Draw>
void each_shown_explosion(const Explosionmanager *explosions, int strip_width, Draw draw) {
    for (const AsteroidExplosion *explosion = explosions->explosions; explosion != nullptr;
         explosion = explosion->next) {
        SDL_Rect source;
        // A blast whose frame lies past the strip is skipped, though it stays listed until its
        // timer runs out.
        if (explosion_frame(explosion->timer, strip_width, &source))
            draw(*explosion, source);
    }
}

} // namespace

void render_explosions(AsteroidManager *manager, Context *context) {
    Explosionmanager *explosions = manager->explosion_manager;
    if (explosions == nullptr || explosions->explosions == nullptr)
        return;
    int strip_width = explosion_strip_width(manager);
    if (strip_width == 0)
        return;
    SDL_Texture *strip = explosions->texture;
    // Every blast's pieces first, so that no piece covers a fireball.
    each_shown_explosion(explosions, strip_width,
                         [&](const AsteroidExplosion &explosion, const SDL_Rect &source) {
                             // The position is the blast's top left corner, so half a frame is
                             // added: (100, 50) has its centre at (132, 82).
                             Vec2 centre = {explosion.position.x + EXPLOSION_FRAME / 2.0,
                                            explosion.position.y + EXPLOSION_FRAME / 2.0};
                             // spawn_explosion starts the timer at 1.0, so 1.0 - timer is the age
                             // in seconds; another starting value would need a change here too.
                             render_explosion_pieces(context, strip, source, centre,
                                                     EXPLOSION_FRAME, 1.0 - explosion.timer);
                         });
    each_shown_explosion(explosions, strip_width,
                         [&](const AsteroidExplosion &explosion, const SDL_Rect &source) {
                             SDL_Rect destination = {static_cast<int>(explosion.position.x),
                                                     static_cast<int>(explosion.position.y),
                                                     EXPLOSION_FRAME, EXPLOSION_FRAME};
                             draw_sprite(context, strip, &source, destination);
                         });
}
