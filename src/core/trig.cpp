#include "core/trig.hpp"

#include <cmath>
#include <cstring>

#include "core/extramath.hpp"

// Double-double arithmetic: a value as the unevaluated sum of two doubles, about 106 bits. Its
// operations are exact transformations of IEEE additions and multiplications (Dekker, Knuth),
// which every build does the same way as long as nothing fuses a multiplication into an
// addition (the build forbids contraction).

namespace {

struct Double2 {
    double hi;
    double lo;
};

Double2 two_sum(double a, double b) {
    double s = a + b;
    double b_part = s - a;
    return {s, (a - (s - b_part)) + (b - b_part)};
}

// |a| >= |b|.
Double2 quick_two_sum(double a, double b) {
    double s = a + b;
    return {s, b - (s - a)};
}

// The halves of a double, each of at most 26 bits, so their products are exact.
Double2 split(double a) {
    constexpr double SPLITTER = 134217729.0; // 2^27 + 1
    double t = SPLITTER * a;
    double hi = t - (t - a);
    return {hi, a - hi};
}

Double2 two_product(double a, double b) {
    double p = a * b;
    Double2 x = split(a);
    Double2 y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

Double2 add(Double2 a, Double2 b) {
    Double2 s = two_sum(a.hi, b.hi);
    Double2 t = two_sum(a.lo, b.lo);
    s = quick_two_sum(s.hi, s.lo + t.hi);
    return quick_two_sum(s.hi, s.lo + t.lo);
}

Double2 multiply(Double2 a, Double2 b) {
    Double2 p = two_product(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// pi/2 in parts of 23 bits, 184 bits in all: a part times a quadrant count below 2^30 is exact.
constexpr double HALF_PI_PARTS[] = {
    0x1.921fb4p+0,  0x1.4442d0p-24,  0x1.846988p-48,  0x1.8cc514p-72,
    0x1.80dc1cp-95, 0x1.a25204p-120, 0x1.382228p-145, 0x1.9f31d0p-169,
};
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double LARGEST_REDUCED = 0x1p30;

// The Taylor coefficients (-1)^m / (2m+1)! and (-1)^m / (2m)!, each as a double-double: their
// terms fall below 2^-110 of the value for |r| <= pi/4.
constexpr Double2 SINE_TERMS[] = {
    {0x1p+0, 0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};
constexpr Double2 COSINE_TERMS[] = {
    {0x1p+0, 0},
    {-0x1p-1, 0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

// The series of the terms in z = r^2, by Horner's rule.
template <int N> Double2 series(const Double2 (&terms)[N], Double2 z) {
    Double2 sum = terms[N - 1];
    for (int i = N - 2; i >= 0; --i)
        sum = add(multiply(sum, z), terms[i]);
    return sum;
}

// x as r + n * pi/2, |r| <= pi/4 (a little more where n is rounded off), n taken mod 4.
struct Reduced {
    Double2 r;
    int quadrant;
};

Reduced reduce(double x) {
    double n = std::nearbyint(x * TWO_OVER_PI);
    Double2 r = {x, 0};
    for (double part : HALF_PI_PARTS)
        r = add(r, Double2{-n * part, 0});
    double quarter = std::fmod(n, 4.0); // exact
    int quadrant = static_cast<int>(quarter < 0 ? quarter + 4 : quarter);
    return {r, quadrant};
}

Double2 sine_of_reduced(Double2 r) {
    return multiply(r, series(SINE_TERMS, multiply(r, r)));
}

Double2 cosine_of_reduced(Double2 r) {
    return series(COSINE_TERMS, multiply(r, r));
}

// One of sin(x) (quadrant_shift 0) and cos(x) (1), which is sin(x + pi/2).
double sine_shifted(double x, int quadrant_shift) {
    if (!(std::fabs(x) < LARGEST_REDUCED))
        return quadrant_shift == 0 ? std::sin(x) : std::cos(x); // also NaN and infinity
    Reduced reduced = reduce(x);
    Double2 value{};
    switch ((reduced.quadrant + quadrant_shift) % 4) {
    case 0:
        value = sine_of_reduced(reduced.r);
        break;
    case 1:
        value = cosine_of_reduced(reduced.r);
        break;
    case 2:
        value = sine_of_reduced(reduced.r);
        value = {-value.hi, -value.lo};
        break;
    default:
        value = cosine_of_reduced(reduced.r);
        value = {-value.hi, -value.lo};
        break;
    }
    // The pair is normalised: hi is the sum rounded to the nearest double.
    return value.hi;
}

} // namespace

double game_sin(double x) {
    // sin(-0) is -0, which the reduction's sums would make +0.
    if (x == 0)
        return x;
    return sine_shifted(x, 0);
}

double game_cos(double x) {
    return sine_shifted(x, 1);
}

uint64_t heading_trig_digest(int64_t first_step, int64_t end_step) {
    // FNV-1a over the values' bytes, eight at a time.
    uint64_t digest = 1469598103934665603ull;
    for (int64_t steps = first_step; steps < end_step; ++steps) {
        double x = static_cast<double>(6 * steps) * DEG_TO_RAD;
        const double values[] = {game_sin(x), game_cos(x)};
        for (double value : values) {
            uint64_t bits;
            memcpy(&bits, &value, sizeof bits);
            digest = (digest ^ bits) * 1099511628211ull;
        }
    }
    return digest;
}
