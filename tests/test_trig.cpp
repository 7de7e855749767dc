// The rules' sine and cosine: correctly rounded, so every build gives the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/extramath.hpp"
#include "core/trig.hpp"

#ifdef SKARNEL_QUAD_MATHS
#include <quadmath.h>
#endif

namespace {

uint64_t bits_of(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A heading as the rules give one: a multiple of the 6-degree turn step, in radians.
double heading(int64_t steps) {
    return static_cast<double>(6 * steps) * DEG_TO_RAD;
}

#ifdef SKARNEL_QUAD_MATHS
// Whether `value` is the double nearest the exact one (ties either way).
bool nearest(double value, __float128 exact) {
    __float128 error = fabsq(static_cast<__float128>(value) - exact);
    double below = std::nextafter(value, -INFINITY);
    double above = std::nextafter(value, INFINITY);
    return error <= fabsq(static_cast<__float128>(below) - exact) &&
           error <= fabsq(static_cast<__float128>(above) - exact);
}
#endif

TEST(RulesTrigonometry, EveryHeadingOfAMillionDegreesEitherWayIsCorrectlyRounded) {
#ifndef SKARNEL_QUAD_MATHS
    GTEST_SKIP() << "no quadruple precision here to check against";
#else
    constexpr int64_t STEPS = 200000; // 1.2 million degrees either way
    int64_t wrong = 0;
    for (int64_t steps = -STEPS; steps <= STEPS; ++steps) {
        double x = heading(steps);
        if (!nearest(game_sin(x), sinq(x)) || !nearest(game_cos(x), cosq(x))) {
            if (++wrong <= 5)
                ADD_FAILURE() << "not the nearest double at " << 6 * steps << " degrees";
        }
    }
    EXPECT_EQ(wrong, 0);
#endif
}

TEST(RulesTrigonometry, TheFarthestHeadingsARecordingCanHoldAreCorrectlyRounded) {
#ifndef SKARNEL_QUAD_MATHS
    GTEST_SKIP() << "no quadruple precision here to check against";
#else
    // 10^10 degrees, the most a recording holds, and the reduction's own limit, 2^30 radians.
    const int64_t farthest[] = {1666666666, -1666666666, 10251507830, -10251507830};
    for (int64_t end : farthest)
        for (int64_t steps = end - 2000; steps <= end + 2000; ++steps) {
            double x = heading(steps);
            if (!(std::fabs(x) < 0x1p30))
                continue;
            SCOPED_TRACE(6 * steps);
            EXPECT_TRUE(nearest(game_sin(x), sinq(x)));
            EXPECT_TRUE(nearest(game_cos(x), cosq(x)));
        }
#endif
}

TEST(RulesTrigonometry, SpecialArguments) {
    struct Case {
        const char *what;
        double x;
        double sine;
        double cosine;
    };
    const Case cases[] = {
        {"zero", 0.0, 0.0, 1.0},
        {"a quarter turn", heading(15), std::sin(heading(15)), std::cos(heading(15))},
        {"a half turn", heading(30), std::sin(heading(30)), std::cos(heading(30))},
        {"beyond the reduction: the C library's", 0x1p31, std::sin(0x1p31), std::cos(0x1p31)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bits_of(game_sin(c.x)), bits_of(c.sine));
        EXPECT_EQ(bits_of(game_cos(c.x)), bits_of(c.cosine));
    }
    EXPECT_EQ(bits_of(game_sin(-0.0)), bits_of(-0.0)) << "the sign of a zero is kept";
    EXPECT_TRUE(std::isnan(game_sin(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(game_cos(INFINITY)));
}

// The bits of the first headings, as every build must give them (the browser's build is
// compared with this machine's by the browser test's web.trig_same_bits): a changed constant or
// step of the functions changes the games that recordings replay.
TEST(RulesTrigonometry, TheBitsOfTheFirstHeadingsAreTheRecordedOnes) {
    EXPECT_EQ(heading_trig_digest(-100000, 100000), 1975577906841263715ull);
}

} // namespace
