/*
 * Draws the thrust flame, the protection ring and the wreck, and keeps the counters they depend
 * on. The start and update functions write those counters into the Player; the flame, ring and
 * wreck drawing only reads them, so the same record gives the same picture. Flame and ring are
 * coloured triangles sent through draw_blended, which also reports the area they touch, while the
 * wreck borrows the asteroids' explosion strip. Everything is placed from ship_centre, since
 * stored positions are top-left corners.
 */
#include "play/ship_effects.hpp"

#include <algorithm>
#include <cmath>

#include "platform/drawn_areas.hpp"
#include "platform/turned_sprites.hpp"
#include "play/asteroidmanager.hpp"

namespace {

// Thrust builds up by 70 a frame to 210; the flame is full length there.
constexpr double FULL_THRUST = 210;
constexpr double FLAME_SHORTEST = 12;
constexpr double FLAME_GROWTH = 28;
// Where the flame starts behind the centre, and its half width there.
constexpr double FLAME_BASE = 26;
constexpr double FLAME_HALF_WIDTH = 8;
// The flame's shapes, a share of its length and of its width, how far its white core reaches
// and how far its tip sways sideways (pixels); it takes them in an order where no shape follows
// itself, from the steps it has burned.
struct FlameShape {
    double length, width, core, sway;
};
constexpr FlameShape FLAME_SHAPES[] = {
    {1.00, 1.00, 0.55, 0.0},
    {0.76, 0.92, 0.66, 1.6},
    {1.12, 1.10, 0.50, -1.2},
    {1.05, 0.80, 0.45, -2.0},
};
// Eight entries, so the flicker repeats every 8 steps; the last and the first differ too, which
// keeps the wrap from holding one shape for two steps.
constexpr int FLAME_ORDER[] = {0, 2, 1, 3, 0, 1, 2, 3};
constexpr int SHIELD_SEGMENTS = 48;
constexpr double FULL_TURN = 6.283185307179586;

// Scales the colour channels and leaves alpha, so shading darkens without making anything more
// transparent. The product is computed as int and cannot wrap: 140 at shade 128 is 17920 / 255 =
// 70.
SDL_Colour shaded(SDL_Colour colour, Uint8 shade) {
    auto times = [shade](Uint8 channel) { return static_cast<Uint8>(channel * shade / 255); };
    return SDL_Colour{times(colour.r), times(colour.g), times(colour.b), colour.a};
}

SDL_Vertex vertex(Vec2 at, SDL_Colour colour) {
    return SDL_Vertex{SDL_FPoint{static_cast<float>(at.x), static_cast<float>(at.y)}, colour,
                      SDL_FPoint{0, 0}};
}

// Every pixel the triangles can touch, and one more round them.
SDL_Rect vertices_extent(const SDL_Vertex *vertices, int count) {
    if (count <= 0)
        return SDL_Rect{0, 0, 0, 0};
    float left = vertices[0].position.x;
    float right = left;
    float top = vertices[0].position.y;
    float bottom = top;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, vertices[i].position.x);
        right = std::max(right, vertices[i].position.x);
        top = std::min(top, vertices[i].position.y);
        bottom = std::max(bottom, vertices[i].position.y);
    }
    // Far off the window (or not a number) it is counted as the whole window's.
    if (!(left > -WINDOW_WIDTH && right < 2 * WINDOW_WIDTH && top > -WINDOW_HEIGHT &&
          bottom < 2 * WINDOW_HEIGHT))
        return SDL_Rect{0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    // The bounds are known to lie near the window here, so the casts fit an int. For left 10.2 and
    // right 20.5, x is 9 and the width 21 + 2 - 9 = 14, columns 9 to 22.
    int x = static_cast<int>(std::floor(left)) - 1;
    int y = static_cast<int>(std::floor(top)) - 1;
    return SDL_Rect{x, y, static_cast<int>(std::ceil(right)) + 2 - x,
                    static_cast<int>(std::ceil(bottom)) + 2 - y};
}

// Untextured triangles blended over the picture; the renderer's blend mode is put back.
void draw_blended(Context *context, const SDL_Vertex *vertices, int count) {
    SDL_BlendMode before = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(context->renderer, &before);
    SDL_SetRenderDrawBlendMode(context->renderer, SDL_BLENDMODE_BLEND);
    note_drawn(context, vertices_extent(vertices, count));
    SDL_RenderGeometry(context->renderer, nullptr, vertices, count, nullptr, 0);
    SDL_SetRenderDrawBlendMode(context->renderer, before);
}

const FlameShape &flame_shape(const Player *player) {
    constexpr uint32_t steps = sizeof(FLAME_ORDER) / sizeof(FLAME_ORDER[0]);
    return FLAME_SHAPES[FLAME_ORDER[player->flame_frames % steps]];
}

} // namespace

Vec2 ship_centre(Vec2 position) {
    return Vec2{position.x + SHIP_WIDTH / 2.0, position.y + SHIP_HEIGHT / 2.0};
}

void start_ship_wreck(Player *player) {
    player->wreck.position = player->position;
    player->wreck.timer = WRECK_SECONDS;
}

void update_ship_wreck(Player *player, double dt) {
    // The timer can end a little below zero, so the drawing tests for greater than zero rather
    // than for zero itself.
    if (player->wreck.timer > 0)
        player->wreck.timer -= dt;
}

void update_thrust_flame(Player *player) {
    // Back to 0 whenever thrust stops, so the first step of a new burn counts 1 and shows
    // FLAME_SHAPES[2].
    player->flame_frames = player->thrusting ? player->flame_frames + 1 : 0;
}

double thrust_flame_length(const Player *player) {
    if (!player->thrusting)
        return 0;
    // Half thrust, 105, gives 12 + 28 * 0.5 = 26 pixels; the second shape then makes it 26 * 0.76
    // = 19.76. Thrust over 210 is clamped, so the steady length stays within 12 to 40.
    double steady =
        FLAME_SHORTEST + FLAME_GROWTH * clampd(player->acceleration / FULL_THRUST, 0, 1);
    return steady * flame_shape(player).length;
}

void render_thrust_flame(const Player *player, Context *context, Uint8 shade) {
    double length = thrust_flame_length(player);
    if (length <= 0)
        return;
    const FlameShape &shape = flame_shape(player);
    double radians = player->angle * DEG_TO_RAD;
    Vec2 ahead = {cos(radians), sin(radians)};
    // A quarter turn from `ahead`: at angle 0 the ship points right, (1, 0), and side is (0, 1),
    // down the screen.
    Vec2 side = {-ahead.y, ahead.x};
    Vec2 base = add_vec2(ship_centre(player->position), multiply_vec2(ahead, -FLAME_BASE));
    Vec2 tip =
        add_vec2(add_vec2(base, multiply_vec2(ahead, -length)), multiply_vec2(side, shape.sway));
    Vec2 core_tip = add_vec2(base, multiply_vec2(ahead, -length * shape.core));
    double half_width = FLAME_HALF_WIDTH * shape.width;
    const SDL_Colour hot = shaded({255, 244, 200, 255}, shade);
    const SDL_Colour orange = shaded({255, 140, 40, 230}, shade);
    // Alpha 0 at the tip: colour is interpolated between the corners, so the flame thins out to
    // nothing instead of ending in an edge.
    const SDL_Colour gone = shaded({255, 80, 20, 0}, shade);
    // The core follows the outer flame in the list because later triangles are drawn over earlier
    // ones.
    const SDL_Vertex triangles[] = {
        // The outer flame, orange, dying out at its tip...
        vertex(add_vec2(base, multiply_vec2(side, half_width)), orange),
        vertex(add_vec2(base, multiply_vec2(side, -half_width)), orange),
        vertex(tip, gone),
        // ...around a white-hot core.
        vertex(add_vec2(base, multiply_vec2(side, half_width * 0.5)), hot),
        vertex(add_vec2(base, multiply_vec2(side, -half_width * 0.5)), hot),
        vertex(core_tip, shaded({255, 220, 120, 0}, shade)),
    };
    draw_blended(context, triangles, 6);
}

void render_shield(const Player *player, Context *context, Uint8 shade) {
    if (!(player->invincibility > 0))
        return;
    // Fades out as the protection runs down, so its end can be seen coming.
    double left = clampd(player->invincibility / 1.0, 0, 1);
    // Alpha is 40 + 200 = 240 while 1 or more is left, and 140 at 0.5. It runs down towards 40,
    // not 0, so the ring stays visible until the protection ends.
    const SDL_Colour colour =
        shaded({120, 210, 255, static_cast<Uint8>(std::lround(40 + 200 * left))}, shade);
    Vec2 centre = ship_centre(player->position);
    SDL_Vertex vertices[SHIELD_SEGMENTS * 6];
    int count = 0;
    for (int i = 0; i < SHIELD_SEGMENTS; ++i) {
        double a0 = FULL_TURN * i / SHIELD_SEGMENTS;
        double a1 = FULL_TURN * (i + 1) / SHIELD_SEGMENTS;
        auto at = [&](double angle, double radius) {
            return vertex(Vec2{centre.x + radius * cos(angle), centre.y + radius * sin(angle)},
                          colour);
        };
        double inner = SHIELD_RADIUS - SHIELD_WIDTH / 2;
        double outer = SHIELD_RADIUS + SHIELD_WIDTH / 2;
        // Two triangles per segment, split along the diagonal from a0 inner to a1 outer. They
        // share that edge but do not overlap, which would show in a translucent colour.
        vertices[count++] = at(a0, inner);
        vertices[count++] = at(a0, outer);
        vertices[count++] = at(a1, outer);
        vertices[count++] = at(a0, inner);
        vertices[count++] = at(a1, outer);
        vertices[count++] = at(a1, inner);
    }
    draw_blended(context, vertices, count);
}

void render_ship(Player *player, Context *context, Uint8 shade) {
    render_thrust_flame(player, context, shade);
    render_player(player, context);
    render_shield(player, context, shade);
}

void render_ship_wreck(const Player *player, const AsteroidManager *asteroids, Context *context) {
    if (!(player->wreck.timer > 0) || asteroids->explosion_manager == nullptr)
        return;
    SDL_Rect source;
    if (!explosion_frame(player->wreck.timer, explosion_strip_width(asteroids), &source))
        return;
    Vec2 centre = ship_centre(player->wreck.position);
    SDL_Texture *strip = asteroids->explosion_manager->texture;
    // The timer counts down, so the time since the loss is the total minus it: 0.75 left means
    // 0.25 gone. The pieces are drawn first and lie under the strip's frame.
    render_explosion_pieces(context, strip, source, centre, WRECK_SIZE,
                            WRECK_SECONDS - player->wreck.timer);
    // Centred: around (500, 300) the 96-pixel square starts at (452, 252).
    SDL_Rect destination = {pixel_of(centre.x) - WRECK_SIZE / 2,
                            pixel_of(centre.y) - WRECK_SIZE / 2, WRECK_SIZE, WRECK_SIZE};
    draw_sprite(context, strip, &source, destination);
}
