#include "play_step.hpp"

#include "core/assets.hpp"
#include "platform/audiomanager.hpp"
#include "platform/turned_sprites.hpp"
#include "play/ship_effects.hpp"

namespace {

// The ship's protection counts down only during play; while it lasts no rock can hit it.
void protect_or_hit_ship(const PlayRecords &play) {
    // The step that uses up the protection still makes no hit test: 0.01 s left and a step of
    // 0.016 s leave -0.006, and testing starts with the next step.
    Player *player = play.player;
    if (player->invincibility > 0)
        player->invincibility -= play.game->delta_time;
    else
        check_player_hit(player, play.asteroids);
}

void fire_if_asked(const PlayRecords &play) {
    if (!play.player->shoot)
        return;
    play_sound(&play.player->audio, asset_path(ASSET_SHOOT_SOUND));
    shoot_bullet(play.bullets, play.player);
}

// A lost ship spends a life; the last one ends the game and empties the field.
PlayOutcome spend_life_if_lost(const PlayRecords &play) {
    PlayOutcome outcome{};
    if (!play.player->dead)
        return outcome;
    outcome.ship_lost = true;
    // The wreck has to start before the respawn, which puts the ship back at (500, 300) while
    // lives remain.
    start_ship_wreck(play.player);
    try_respawn_player(play.player, play.game);
    if (play.game->state == STATE_DEATH_SCREEN) {
        outcome.last_life_lost = true;
        clear_asteroids(play.asteroids);
    }
    return outcome;
}

} // namespace

PlayOutcome step_play(const PlayRecords &play, double dt) {
    Game *game = play.game;
    game->delta_time = dt;
    try_spawn_asteroid(play.asteroids, game);
    update_player(play.player, game);
    update_bullet_hits(play.bullets, play.asteroids, play.scores, play.player);
    update_bullets(play.bullets, game);
    update_asteroids(play.asteroids, game);
    update_explosions(play.asteroids, game);
    update_ship_wreck(play.player, dt);
    update_thrust_flame(play.player);
    protect_or_hit_ship(play);
    update_score_manager(play.scores, game);
    fire_if_asked(play);
    PlayOutcome outcome = spend_life_if_lost(play);
    feed_engine_hum(&play.player->audio, play.player->thrusting);
    return outcome;
}

void draw_play(const PlayRecords &play, Context *context, SDL_Texture **atlas, Uint8 shade) {
    render_bullets(play.bullets, context);
    render_asteroids(play.asteroids, context);
    render_explosions(play.asteroids, context);
    render_ship_wreck(play.player, play.asteroids, context);
    // Over the fireball of the ship lost before it, so the player sees where the new one points
    // and that it is protected.
    if (!play.player->dead)
        render_ship(play.player, context, shade);
    draw_score_manager(play.scores, context, atlas, play.player);
}

TurnedPlaySprites turned_sprites_of(const PlayRecords &play) {
    TurnedPlaySprites sprites{};
    for (size_t i = 0; i < std::size(ROCK_KINDS); ++i)
        sprites.rocks[i] = play.asteroids->*ROCK_KINDS[i].texture;
    sprites.ship = play.player->texture;
    sprites.bullet = play.bullets->texture;
    return sprites;
}

void make_play_pictures(Context *context, const TurnedPlaySprites &sprites) {
    for (size_t i = 0; i < std::size(ROCK_KINDS); ++i) {
        const RockKind &kind = ROCK_KINDS[i];
        make_turned_pictures(context, sprites.rocks[i], nullptr,
                             SDL_Rect{0, 0, kind.width, kind.height});
    }
    make_turned_pictures(context, sprites.ship, nullptr, SDL_Rect{0, 0, SHIP_WIDTH, SHIP_HEIGHT},
                         SHIP_TURN_DEGREES);
    // Fired the way the ship points.
    make_turned_pictures(context, sprites.bullet, nullptr,
                         SDL_Rect{0, 0, BULLET_WIDTH, BULLET_HEIGHT}, SHIP_TURN_DEGREES);
}
