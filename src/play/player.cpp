#include "play/player.hpp"

#include <SDL.h>
#include <cmath>

#include "core/assets.hpp"

void init_player(Player *player, Context *context) {
    init_audio(&player->audio);
    player->texture = load_sprite(context, asset_path(ASSET_SHIP));
}

void cleanup_player(Player *player) {
    // The texture belongs to the renderer and goes with it.
    cleanup_audio(&player->audio);
}

void setup_player(Player *player) {
    spawn_player(player);
    player->wreck.timer = 0; // the last game's loss is not shown in the next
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

void try_respawn_player(Player *player, Game *game) {
    play_sound(&player->audio, asset_path(ASSET_SPAWN_SOUND));
    player->lives -= 1;
    if (player->lives <= 0) {
        game->state = STATE_DEATH_SCREEN;
        return;
    }
    spawn_player(player);
}

bool pump_input(Game *game) {
    // SDL refreshes its held keys only when it pumps, and a mouse sends up to a thousand
    // motion events a second: without both, a moving pointer would hold the keyboard back.
    SDL_PumpEvents();
    if (SDL_HasEvent(SDL_MOUSEMOTION) == SDL_FALSE)
        return false; // no motion yet: the position stays as it was, (-1, -1) at first
    SDL_FlushEvent(SDL_MOUSEMOTION);
    get_game_mouse_state(&game->mouse_x, &game->mouse_y);
    return true;
}

void process_input(Player *player, Game *game) {
    process_input(player, game, ExtraControls{});
}

void process_input(Player *player, Game *game, const ExtraControls &extra) {
    pump_input(game);
    SDL_Event event;
    // No pump since the motion went, so the oldest pending event is never a motion.
    bool taken = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    handle_input_event(player, game, taken ? &event : nullptr, extra);
}

namespace {

// The one place the held keys are read.
HeldControls read_held_controls() {
    const Uint8 *keys = SDL_GetKeyboardState(nullptr);
    HeldControls held;
    held.quit = keys[SDL_SCANCODE_ESCAPE] != 0;
    held.thrust = keys[SDL_SCANCODE_W] != 0;
    held.brake = keys[SDL_SCANCODE_S] != 0;
    held.turn_left = keys[SDL_SCANCODE_A] != 0;
    held.turn_right = keys[SDL_SCANCODE_D] != 0;
    held.fire = keys[SDL_SCANCODE_SPACE] != 0;
    return held;
}

HeldControls joined(HeldControls keys, const ExtraControls &extra) {
    // A paused ship takes no steering; Escape still quits.
    if (extra.ship_frozen)
        return HeldControls{keys.quit, false, false, false, false, false};
    keys.thrust = keys.thrust || extra.pad.thrust;
    keys.brake = keys.brake || extra.pad.brake;
    keys.turn_left = keys.turn_left || extra.pad.turn_left;
    keys.turn_right = keys.turn_right || extra.pad.turn_right;
    keys.fire = keys.fire || extra.pad.fire;
    return keys;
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

void apply_held_controls(Player *player, Game *game, const HeldControls &held) {
    if (held.quit)
        game->state = STATE_QUIT;
    player->thrusting = held.thrust;
    if (held.thrust) {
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
        player->angle -= 6;
    if (held.turn_right)
        player->angle += 6;
    if (held.fire && player->shoot_cooldown <= 0)
        player->shoot = true;
}

} // namespace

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

bool any_held(const HeldControls &held) {
    return held.quit || held.thrust || held.brake || held.turn_left || held.turn_right || held.fire;
}

FrameInput read_frame_input(const SDL_Event *event, const ExtraControls &extra) {
    FrameInput input{};
    input.event = input_event_of(event);
    // The current pointer, not the event's own coordinates.
    if (input.event == INPUT_MOUSE_MOTION)
        get_game_mouse_state(&input.mouse_x, &input.mouse_y);
    input.held = joined(read_held_controls(), extra);
    return input;
}

void apply_frame_input(Player *player, Game *game, const FrameInput &input) {
    player->accelerating = false;
    player->thrusting = false;
    player->shoot = false;
    switch (input.event) {
    case INPUT_QUIT:
        game->state = STATE_QUIT;
        return;
    case INPUT_MOUSE_MOTION:
        game->mouse_x = input.mouse_x;
        game->mouse_y = input.mouse_y;
        break;
    case INPUT_BUTTON_DOWN:
        game->mouse_clicked = true;
        return;
    case INPUT_BUTTON_UP:
        game->mouse_clicked = false;
        break;
    default:
        break;
    }
    apply_held_controls(player, game, input.held);
}

FrameInput handle_frame_input(Player *player, Game *game, const SDL_Event *event,
                              const ExtraControls &extra) {
    FrameInput input = read_frame_input(event, extra);
    apply_frame_input(player, game, input);
    return input;
}

void handle_input_event(Player *player, Game *game, const SDL_Event *event) {
    handle_input_event(player, game, event, ExtraControls{});
}

void handle_input_event(Player *player, Game *game, const SDL_Event *event,
                        const ExtraControls &extra) {
    handle_frame_input(player, game, event, extra);
}

void update_player(Player *player, Game *game) {
    double dt = game->delta_time;
    if (!player->accelerating) {
        player->acceleration = 0.8 * player->acceleration;
        player->speed = 0.8 * player->speed;
    }
    player->speed = clampd(player->speed + player->acceleration, -205, 302);
    player->position.x =
        player->position.x + (cos(player->angle * DEG_TO_RAD) * player->speed) * dt;
    player->position.y =
        player->position.y + (sin(player->angle * DEG_TO_RAD) * player->speed) * dt;
    if (player->shoot_cooldown > 0)
        player->shoot_cooldown -= dt;
    check_hyperspace(player);
}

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
    SDL_RenderCopyEx(context->renderer, player->texture, nullptr, &destination, player->angle,
                     nullptr, SDL_FLIP_NONE);
}
