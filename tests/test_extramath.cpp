/*
 * Checks the vector and number helpers with tables of inputs and expected results. Each test
 * stands alone, with no fixture and no state shared but a NaN constant. The weight is on the
 * edges: circles that just touch, bounds given the wrong way round, and NaN coming in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/extramath.hpp"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Vec2Helpers, BuildScaleAddAndMeasure) {
    Vec2 made = init_vec2(3.5, -2);
    EXPECT_DOUBLE_EQ(made.x, 3.5);
    EXPECT_DOUBLE_EQ(made.y, -2);

    struct Case {
        Vec2 a, b;
        double distance;
    };
    const Case distances[] = {
        {{0, 0}, {3, 4}, 5},
        {{3, 4}, {0, 0}, 5}, // symmetric
        {{7, -1}, {7, -1}, 0},
        {{-10, 0}, {10, 0}, 20},
    };
    for (const Case &c : distances)
        EXPECT_DOUBLE_EQ(distance_vec2(c.a, c.b), c.distance) << c.a.x << "," << c.a.y;

    Vec2 scaled = multiply_vec2(init_vec2(2, -3), 0.5);
    EXPECT_DOUBLE_EQ(scaled.x, 1);
    EXPECT_DOUBLE_EQ(scaled.y, -1.5);
    Vec2 sum = add_vec2(init_vec2(1, 2), init_vec2(3, 4));
    EXPECT_DOUBLE_EQ(sum.x, 4);
    EXPECT_DOUBLE_EQ(sum.y, 6);
}

TEST(Overlapping, InclusiveCircleTest) {
    struct Case {
        Vec2 p1;
        double r1;
        Vec2 p2;
        double r2;
        bool expected;
    };
    // The NaN rows fix the direction of the comparison. Any comparison with NaN is false, so
    // "distance <= sum" gives no overlap, while "not distance > sum" would report a hit.
    const Case cases[] = {
        {{0, 0}, 3, {3, 4}, 2, true},      // distance equals the sum of the radii
        {{0, 0}, 3, {3, 4}, 1.999, false}, // just short
        {{0, 0}, 50, {56, 0}, 6, true},    // bullet on a large asteroid's edge
        {{0, 0}, 50, {56.01, 0}, 6, false}, {{5, 5}, 0, {5, 5}, 0, true}, // same point, no radius
        {{NaN, 0}, 50, {0, 0}, 6, false}, // a NaN distance never overlaps
        {{0, 0}, 50, {0, NaN}, 6, false},   {{0, 0}, NaN, {1, 0}, 6, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(overlapping(c.p1, c.r1, c.p2, c.r2), c.expected)
            << "(" << c.p1.x << "," << c.p1.y << ") r" << c.r1 << " vs (" << c.p2.x << "," << c.p2.y
            << ") r" << c.r2;
}

TEST(Clampd, UpperBoundFirstAndNaNUnchanged) {
    struct Case {
        double value, low, high, expected;
    };
    // The order of the checks shows only when the bounds are crossed: 5 with low 10 and high 0
    // gives 0, where testing the low bound first would give 10.
    const Case cases[] = {
        {400, -205, 302, 302},   {-300, -205, 302, -205},
        {10, -205, 302, 10},     {302, -205, 302, 302},
        {-205, -205, 302, -205}, {5, 10, 0, 0}, // low above high: above high wins
        {-5, 10, 0, 10},                        // not above high, so the low bound applies
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(clampd(c.value, c.low, c.high), c.expected) << c.value;
    // NaN is not equal even to itself, so it cannot stand in the table, whose results are compared
    // for equality.
    EXPECT_TRUE(std::isnan(clampd(NaN, -205, 302)));
}

} // namespace
