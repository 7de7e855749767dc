#pragma once

// Plain 2-D vector maths and the circle test that decides every hit.

struct Vec2 {
    double x;
    double y;
};

// Degrees to radians, the game's own rounded constant (ship and bullets share it).
constexpr double DEG_TO_RAD = 0.0174532925;

Vec2 init_vec2(double x, double y);
Vec2 multiply_vec2(Vec2 v, double s);
Vec2 add_vec2(Vec2 a, Vec2 b);
double distance_vec2(Vec2 a, Vec2 b);
// True when the circles touch or overlap (inclusive); a NaN distance never overlaps.
bool overlapping(Vec2 p1, double r1, Vec2 p2, double r2);
// Upper bound tested first; NaN passes through unchanged.
double clampd(double value, double low, double high);
// A drawn coordinate, truncated toward zero; one far outside any window (a ship that flew on
// through a step of hours) is drawn at a whole number still far outside, never converted out
// of an int's range.
int pixel_of(double coordinate);
