/*
 * Bullets live on a linked list of heap blocks: firing appends one, each update moves them all and
 * frees those that are done, and drawing walks whatever remains. Set-up has to run before the
 * rest, since it starts the list as empty without freeing anything.
 */
#include "play/bulletmanager.hpp"

#include <SDL.h>
#include <cmath>
#include <cstdio>

#include "core/assets.hpp"
#include "core/linkedlist.hpp"
#include "core/trig.hpp"
#include "platform/turned_sprites.hpp"
#include "play/play_area.hpp"
#include "play/player.hpp"

#include "checker/debugmalloc.hpp"

void setup_bullet_manager(BulletManager *manager, Context *context) {
    manager->texture = load_sprite(context, asset_path(ASSET_BULLET));
    manager->bullets = nullptr;
}

void shoot_bullet(BulletManager *manager, Player *player) {
    // Consumed first: the cool-down runs even when no bullet can be made.
    player->shoot = false;
    player->shoot_cooldown = 0.5;

    // malloc runs no initialisers, so every field has to be set below before the bullet joins the
    // list.
    Bullet *bullet = static_cast<Bullet *>(malloc(sizeof(Bullet)));
    if (bullet == nullptr) {
        printf("A lövedéknek nem sikerült memóriát foglalni!\n");
        return;
    }
    // The offset does not turn with the ship.
    bullet->position = add_vec2(player->position, init_vec2(16, 8));
    bullet->hit = false;
    bullet->angle = player->angle;
    // The ship's own velocity is not added. Angle 0 gives (300, 0), and 90 gives about (0, 300),
    // down the screen.
    bullet->velocity = init_vec2(300 * rules_cos(player->rules, bullet->angle * DEG_TO_RAD),
                                 300 * rules_sin(player->rules, bullet->angle * DEG_TO_RAD));
    bullet->next = nullptr;
    append_to_tail(&manager->bullets, bullet);
}

static bool bullet_gone(const Bullet *bullet) {
    return outside_play_area(bullet->position) || bullet->hit;
}

void update_bullets(BulletManager *manager, Game *game) {
    drop_from_list(
        &manager->bullets,
        [game](Bullet *bullet) {
            // Moved first, then tested, so a bullet that leaves in this step is dropped at once.
            // At velocity 300, a delta_time of 0.02 moves it 6 pixels.
            bullet->position =
                add_vec2(bullet->position, multiply_vec2(bullet->velocity, game->delta_time));
            return bullet_gone(bullet);
        },
        [](Bullet *bullet) { free(bullet); });
}

void render_bullets(BulletManager *manager, Context *context) {
    for (Bullet *bullet = manager->bullets; bullet != nullptr; bullet = bullet->next) {
        // A ship far off after a step of hours fires from there, drawn before it is dropped.
        SDL_Rect destination = {pixel_of(bullet->position.x), pixel_of(bullet->position.y),
                                BULLET_WIDTH, BULLET_HEIGHT};
        draw_sprite(context, manager->texture, nullptr, destination, bullet->angle);
    }
}

void cleanup_bullets(BulletManager *manager) {
    // Frees the bullets alone; the texture is left as it is.
    release_all(&manager->bullets, [](Bullet *bullet) { free(bullet); });
}
