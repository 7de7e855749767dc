/*
 * Turns a frame's input into thrust, heading and a shot request, then moves the ship by them. The
 * input functions end in apply_frame_input, which sets that state; update_player moves the ship by
 * it, and step_play afterwards acts on the shot request and on a lost ship. Input therefore has to
 * be applied before the step of the same frame. setup_player starts a game and try_respawn_player
 * replaces a lost ship, both through spawn_player.
 */
#include "play/player.hpp"

#include <SDL.h>
#include <cmath>

#include "core/assets.hpp"
#include "core/rules.hpp"
#include "core/trig.hpp"
#include "platform/turned_sprites.hpp"

void init_player(Player *player, Context *context) {
    init_audio(&player->audio);
    player->texture = load_sprite(context, asset_path(ASSET_SHIP));
}

void cleanup_player(Player *player) {
    // The texture belongs to the renderer and goes with it.
    cleanup_audio(&player->audio);
}

// Heading, speed and acceleration are not set here either: a new game inherits them from the last
// one, which is why begin_recording stores them in the opening.
void setup_player(Player *player) {
    spawn_player(player);
    player->wreck.timer = 0; // the last game's loss is not shown in the next
    player->flame_frames = 0;
    player->rules = RULES_NUMBER;
    player->radius = 16;
    player->lives = 3;
    player->new_points = 0;
}

void spawn_player(Player *player) {
    // Heading, speed and thrust survive a spawn on purpose.
    player->dead = false;
    player->position = init_vec2(500, 300);
    player->shoot = false;
    player->accelerating = false;
    player->shoot_cooldown = 0;
    player->invincibility = 1.0;
}

// Lives count the ship in play: from 3, the first two losses leave 2 and 1 and respawn, the third
// reaches 0. On that path spawn_player is not called, so `dead` stays true and draw_play leaves
// the ship out.
void try_respawn_player(Player *player, Game *game) {
    play_sound(&player->audio, asset_path(ASSET_SPAWN_SOUND));
    player->lives -= 1;
    if (player->lives <= 0) {
        change_state(game, STATE_DEATH_SCREEN);
        return;
    }
    spawn_player(player);
}

void process_input(Player *player, Game *game) {
    process_input(player, game, ExtraControls{});
}

void process_input(Player *player, Game *game, const ExtraControls &extra) {
    apply_frame_input(player, game, take_events_and_keys(extra));
}

void handle_input_event(Player *player, Game *game, const SDL_Event *event) {
    handle_input_event(player, game, event, ExtraControls{});
}

void handle_input_event(Player *player, Game *game, const SDL_Event *event,
                        const ExtraControls &extra) {
    apply_frame_input(player, game, read_frame_input(event, extra));
}

static void apply_held_controls(Player *player, Game *game, const HeldControls &held) {
    if (held.quit)
        change_state(game, STATE_QUIT);
    player->thrusting = held.thrust;
    if (held.thrust) {
        // The limit is tested before the addition, so thrust from rest goes 70, 140, 210 and stops
        // there, above 200. The brake goes down by 20 and stops at -100.
        if (player->acceleration < 200)
            player->acceleration += 70;
        player->accelerating = true;
    }
    if (held.brake) {
        if (player->acceleration > -100)
            player->acceleration -= 20;
        player->accelerating = true;
    }
    if (held.turn_left)
        player->angle -= SHIP_TURN_DEGREES;
    if (held.turn_right)
        player->angle += SHIP_TURN_DEGREES;
    if (held.fire && player->shoot_cooldown <= 0)
        player->shoot = true;
}

void apply_frame_input(Player *player, Game *game, const FrameInput &input) {
    follow_pointer(game, input);
    // These three describe the latest reading alone. Without the reset, a shot or a burning flame
    // would carry over into a frame whose event keeps the held controls from being applied.
    player->accelerating = false;
    player->thrusting = false;
    player->shoot = false;
    switch (input.event) {
    case INPUT_QUIT:
        change_state(game, STATE_QUIT);
        break;
    case INPUT_MOUSE_MOTION:
        game->mouse_x = input.mouse_x;
        game->mouse_y = input.mouse_y;
        break;
    case INPUT_BUTTON_DOWN:
        game->mouse_clicked = true;
        break;
    case INPUT_BUTTON_UP:
        game->mouse_clicked = false;
        break;
    default:
        break;
    }
    if (held_controls_act(input.event))
        apply_held_controls(player, game, input.held);
}

void update_player(Player *player, Game *game) {
    double dt = game->delta_time;
    // Coasting takes a fifth off both a step, whatever dt is. Acceleration 210 becomes 168 and is
    // still added to the speed below, so the ship starts to slow once its thrust has faded.
    if (!player->accelerating) {
        player->acceleration = 0.8 * player->acceleration;
        player->speed = 0.8 * player->speed;
    }
    player->speed = clampd(player->speed + player->acceleration, -205, 302);
    player->position.x =
        player->position.x +
        (rules_cos(player->rules, player->angle * DEG_TO_RAD) * player->speed) * dt;
    player->position.y =
        player->position.y +
        (rules_sin(player->rules, player->angle * DEG_TO_RAD) * player->speed) * dt;
    if (player->shoot_cooldown > 0)
        player->shoot_cooldown -= dt;
    check_hyperspace(player);
}

// An x of -33 comes out at 998 and 1033 at 2; a y of -33 comes out at 598 and 633 at 2. An axis
// jumps at most once a call.
void check_hyperspace(Player *player) {
    // The jumps are one pixel short of the thresholds' span; the ship lands just inside.
    if (player->position.x < -32)
        player->position.x = player->position.x + 1031;
    else if (player->position.x > 1032)
        player->position.x = player->position.x - 1031;
    if (player->position.y < -32)
        player->position.y = player->position.y + 631;
    else if (player->position.y > 632)
        player->position.y = player->position.y - 631;
}

void render_player(Player *player, Context *context) {
    SDL_Rect destination = {pixel_of(player->position.x), pixel_of(player->position.y), SHIP_WIDTH,
                            SHIP_HEIGHT};
    draw_sprite(context, player->texture, nullptr, destination, player->angle);
}
