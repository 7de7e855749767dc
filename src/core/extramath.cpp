/*
 * Stateless helpers: the circle test compares the distance between centres with the sum of the
 * radii, and two scalar functions keep a number within bounds.
 */
#include "core/extramath.hpp"

#include <cmath>

Vec2 init_vec2(double x, double y) {
    return Vec2{x, y};
}

Vec2 multiply_vec2(Vec2 v, double s) {
    return Vec2{v.x * s, v.y * s};
}

Vec2 add_vec2(Vec2 a, Vec2 b) {
    return Vec2{a.x + b.x, a.y + b.y};
}

double distance_vec2(Vec2 a, Vec2 b) {
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool overlapping(Vec2 p1, double r1, Vec2 p2, double r2) {
    // Any comparison with NaN is false, so a NaN distance never overlaps.
    return distance_vec2(p1, p2) <= r1 + r2;
}

int pixel_of(double coordinate) {
    constexpr double FAR_AWAY = 1 << 24;
    // Negated so that NaN, which fails every comparison, returns -16777216 here and never reaches
    // the cast, where it would be undefined.
    if (!(coordinate > -FAR_AWAY))
        return -static_cast<int>(FAR_AWAY);
    if (!(coordinate < FAR_AWAY))
        return static_cast<int>(FAR_AWAY);
    return static_cast<int>(coordinate);
}

double clampd(double value, double low, double high) {
    if (value > high)
        return high;
    if (value < low)
        return low;
    return value;
}
