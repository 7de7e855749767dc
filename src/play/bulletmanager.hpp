#pragma once

#include <SDL.h>

#include "core/extramath.hpp"
#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"

struct Player;

// The bullet's drawn rectangle.
constexpr int BULLET_WIDTH = 16;
constexpr int BULLET_HEIGHT = 8;

struct Bullet {
    Vec2 position; // top-left of the 16 x 8 sprite; also its hit-test point
    Vec2 velocity;
    bool hit;     // dropped at the next update
    double angle; // for drawing only
    Bullet *next;
};

struct BulletManager {
    SDL_Texture *texture;
    Bullet *bullets; // oldest first
};

void setup_bullet_manager(BulletManager *manager, Context *context);
void shoot_bullet(BulletManager *manager, Player *player);
void update_bullets(BulletManager *manager, Game *game);
void render_bullets(BulletManager *manager, Context *context);
void cleanup_bullets(BulletManager *manager);
