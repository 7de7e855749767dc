// Ship, bullet, rocks, explosion strip, title logo and the starfield, all rendered from
// shapes and noise with several samples per pixel for smooth edges.

#include "assetgen.hpp"

#include <algorithm>
#include <utility>

namespace gen {

namespace {

using Points = std::vector<std::pair<double, double>>;

// Straight-alpha "over" of b on top of a.
Rgba over(const Rgba &a, const Rgba &b) {
    double oa = b.a + a.a * (1.0 - b.a);
    if (oa <= 0.0)
        return {0, 0, 0, 0};
    auto ch = [&](double ca, double cb) { return (cb * b.a + ca * a.a * (1.0 - b.a)) / oa; };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), oa};
}

Rgba scale(const Rgba &c, double k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}
Rgba with_alpha(Rgba c, double a) {
    c.a = a;
    return c;
}

Points mirror_y(const Points &p, double axis) {
    Points m;
    for (auto it = p.rbegin(); it != p.rend(); ++it)
        m.push_back({it->first, 2 * axis - it->second});
    return m;
}

// ---------------------------------------------------------------- ship

// The ship's colour at a point of its 64 x 32 sprite.
std::function<Rgba(double, double)> ship_shader() {
    const Points hull = {{61.5, 16},  {52, 12.6}, {38, 10.6}, {20, 10.2}, {10, 11.4}, {7.5, 13.5},
                         {7.5, 18.5}, {10, 20.6}, {20, 21.8}, {38, 21.4}, {52, 19.4}};
    const Points wing_top = {{40, 11}, {24, 2.2}, {15, 1.2}, {12.5, 3}, {16, 11}};
    const Points wing_bottom = mirror_y(wing_top, 16);
    const Points fin_top = {{22, 11}, {12, 6.5}, {8.5, 7}, {10, 11.5}};
    const Points fin_bottom = mirror_y(fin_top, 16);
    const Points engine = {{11, 11.6}, {3.5, 12.6}, {3.5, 19.4}, {11, 20.4}};
    const Rgba rim = rgb(22, 24, 34);

    return [=](double x, double y) -> Rgba {
        Rgba c{0, 0, 0, 0};
        // Exhaust glow behind the nozzle.
        if (x < 6.0) {
            double dy = std::fabs(y - 16.0);
            double len = clamp01((6.0 - x) / 6.0);
            double width = 3.4 * (1.0 - 0.7 * len);
            double a = clamp01(1.0 - dy / width) * (1.0 - len * len);
            Rgba flame = mix(rgb(255, 250, 220), rgb(90, 160, 255), smoothstep(0.0, 0.8, len));
            c = over(c, with_alpha(flame, a * 0.95));
        }
        auto paint = [&](const Points &shape, Rgba base, double light) {
            double d = sd_polygon(x, y, shape);
            if (d > 0)
                return;
            Rgba col = scale(base, light);
            if (d > -0.9)
                col = mix(col, rim, 0.75);
            c = over(c, col);
        };
        // Wings lit from above: the upper one bright, the lower one in shade.
        double wing_stripe = std::fabs(sd_segment(x, y, 36, 11, 19, 2.5)) < 0.9 ? 1.0 : 0.0;
        Rgba wing = mix(rgb(178, 42, 52), rgb(240, 236, 228), wing_stripe);
        paint(wing_top, wing, 1.0);
        double wing_stripe_b = std::fabs(sd_segment(x, y, 36, 21, 19, 29.5)) < 0.9 ? 1.0 : 0.0;
        paint(wing_bottom, mix(rgb(178, 42, 52), rgb(240, 236, 228), wing_stripe_b), 0.62);
        paint(fin_top, rgb(120, 130, 150), 1.0);
        paint(fin_bottom, rgb(120, 130, 150), 0.6);
        paint(engine, rgb(88, 92, 104), 1.0 - 0.04 * std::fabs(y - 16));
        // Hull: a rounded body, light from above, a ridge highlight and panel seams.
        double dh = sd_polygon(x, y, hull);
        if (dh <= 0) {
            double t = (y - 10.0) / 12.0; // 0 top .. 1 bottom
            double light = 1.08 - 0.55 * t * t;
            if (std::fabs(y - 14.2) < 0.7 && x > 14 && x < 56)
                light += 0.18;
            Rgba body = scale(rgb(196, 204, 220), light);
            bool seam =
                (std::fabs(x - 30) < 0.45 || std::fabs(x - 17) < 0.45) && std::fabs(y - 16) < 5.0;
            if (seam)
                body = scale(body, 0.7);
            // Red nose tip.
            if (x > 55)
                body = mix(body, scale(rgb(200, 50, 55), light), smoothstep(55, 57, x));
            if (dh > -0.9)
                body = mix(body, rim, 0.75);
            c = over(c, body);
        }
        // Canopy: dark glass with a sky reflection.
        double ex = (x - 43.5) / 7.0, ey = (y - 15.6) / 3.0;
        double e = std::sqrt(ex * ex + ey * ey);
        if (e < 1.0) {
            Rgba glass = mix(rgb(120, 210, 255), rgb(16, 40, 86), smoothstep(-0.6, 0.9, ey));
            if (std::fabs(ey + 0.45) < 0.22 && ex > -0.5 && ex < 0.5)
                glass = mix(glass, rgb(240, 250, 255), 0.8);
            if (e > 0.82)
                glass = mix(glass, rim, 0.7);
            c = over(c, glass);
        }
        // Engine nozzle ring.
        if (x >= 3.5 && x < 5.0 && std::fabs(y - 16) < 3.2)
            c = over(c, rgb(255, 200, 120, 0.85));
        return c;
    };
}

Image make_ship() {
    Image img(64, 32);
    img.shade(ship_shader());
    return img;
}

// ---------------------------------------------------------------- bullet

Image make_bullet() {
    Image img(16, 8);
    img.shade([&](double x, double y) -> Rgba {
        // A solid bolt, thicker at its head toward +x, in a warm glow.
        double t = clamp01((x - 3.2) / 9.0);
        double radius = 1.0 + 0.8 * t;
        double d = sd_segment(x, y, 3.2, 4.0, 12.2, 4.0) - radius;
        double axis = std::fabs(y - 4.0) / (radius + 0.01);
        if (d < 0) {
            Rgba col = mix(rgb(255, 255, 246), rgb(255, 214, 90), smoothstep(0.25, 0.95, axis));
            return col;
        }
        // The glow dies out before the sprite's border, so no faint box shows round the bolt.
        double border = std::min(std::min(x, 16.0 - x), std::min(y, 8.0 - y));
        double glow =
            std::exp(-d / 1.1) * 0.75 * smoothstep(2.2, 1.2, d) * smoothstep(1.0, 2.8, border);
        return with_alpha(mix(rgb(255, 190, 70), rgb(255, 100, 20), clamp01(d / 2.5)), glow);
    });
    return img;
}

// ---------------------------------------------------------------- rocks

struct Crater {
    double u, v, r, depth;
};

// Every rock size is one kind of rock: a lumpy rounded body with several craters. A smaller
// rock has fewer, larger craters and coarser grain, so that what it shows stays a few pixels
// wide at the size it is drawn.
struct RockStyle {
    uint64_t seed;
    int craters;
    double crater_size; // of the largest crater, as a share of the radius
    double bumpiness;   // outline wobble
    double grain;       // depth of the surface's roughness
    double detail;      // its frequency
    double margin;      // pixels left clear around the rock
};

// The outline's radius by direction, its largest value 1: a circle with smooth bumps, so no
// stretch of it runs straight.
class Outline {
  public:
    Outline(const RockStyle &style, Rng &rng) : style_(style), nseed_(style.seed & 0xFFFF) {
        for (int k = 2; k < HARMONICS; ++k) {
            amp_[k] = style.bumpiness * rng.range(0.3, 1.0) / std::pow(k, 1.05);
            phase_[k] = rng.range(0, 2 * PI);
        }
        peak_ = 0;
        for (int i = 0; i < 1440; ++i)
            peak_ = std::max(peak_, raw(i * 2 * PI / 1440));
    }
    double operator()(double theta) const { return raw(theta) / peak_; }

  private:
    static constexpr int HARMONICS = 12;
    double raw(double theta) const {
        double m = 1.0;
        for (int k = 2; k < HARMONICS; ++k)
            m += amp_[k] * std::sin(k * theta + phase_[k]);
        m += (fbm(std::cos(theta) * 2.5 + 9, std::sin(theta) * 2.5 + 9, nseed_ + 3, 3) - 0.5) *
             style_.bumpiness * 0.8;
        return m;
    }
    RockStyle style_;
    uint32_t nseed_;
    double amp_[HARMONICS] = {}, phase_[HARMONICS] = {};
    double peak_;
};

// Lit from the viewer, so a turning rock looks the same at every angle: faces toward the
// viewer are bright, slopes and crater walls darker, and a pale rim all round the outline
// keeps it clear of the dark sky whatever the rock's angle.
Image make_rock(int w, int h, const RockStyle &style) {
    Rng rng(style.seed);
    const uint32_t nseed = static_cast<uint32_t>(style.seed & 0xFFFF);
    const Outline outline(style, rng);
    // Craters of falling size that do not pile onto each other.
    std::vector<Crater> craters;
    for (int i = 0, tries = 0; i < style.craters && tries < 400; ++tries) {
        double size = style.crater_size * std::pow(0.82, i) * rng.range(0.8, 1.1);
        double a = rng.range(0, 2 * PI), rr = std::sqrt(rng.uniform()) * (0.85 - size);
        Crater c{rr * std::cos(a), rr * std::sin(a), size, size * 0.5};
        bool clear = true;
        for (const Crater &o : craters)
            clear = clear && std::hypot(c.u - o.u, c.v - o.v) > (c.r + o.r) * 0.95;
        if (clear) {
            craters.push_back(c);
            ++i;
        }
    }
    // The outline's bounding box, so the rock fills the sprite and sits in its middle.
    double min_u = 0, max_u = 0, min_v = 0, max_v = 0;
    for (int i = 0; i < 1440; ++i) {
        double t = i * 2 * PI / 1440, m = outline(t);
        min_u = std::min(min_u, m * std::cos(t));
        max_u = std::max(max_u, m * std::cos(t));
        min_v = std::min(min_v, m * std::sin(t));
        max_v = std::max(max_v, m * std::sin(t));
    }
    const double cx = w / 2.0, cy = h / 2.0;
    const double rx = (w / 2.0 - style.margin) / ((max_u - min_u) / 2);
    const double ry = (h / 2.0 - style.margin) / ((max_v - min_v) / 2);
    const double mid_u = (max_u + min_u) / 2, mid_v = (max_v + min_v) / 2;

    // Normalised distance from the centre (1 on the outline).
    auto extent = [&](double u, double v) {
        return std::sqrt(u * u + v * v) / outline(std::atan2(v, u));
    };
    auto height = [&](double u, double v) {
        double d = extent(u, v);
        double hgt = std::sqrt(std::max(0.0, 1.0 - d * d)) * 0.8;
        // Ridged noise gives a rough, pitted surface rather than a smooth egg.
        double ridge =
            1.0 - std::fabs(2.0 * fbm(u * style.detail + 7, v * style.detail + 3, nseed, 5) - 1.0);
        hgt += (ridge - 0.6) * style.grain;
        hgt += (fbm(u * style.detail * 3 + 1, v * style.detail * 3 + 2, nseed + 5, 3) - 0.5) * 0.05;
        for (const Crater &c : craters) {
            double q = std::hypot(u - c.u, v - c.v) / c.r;
            if (q < 1.0)
                hgt -= c.depth * (1.0 - q * q);
            hgt += c.depth * 0.3 * std::exp(-std::pow((q - 1.0) / 0.25, 2.0));
        }
        return hgt;
    };
    const Rgba rim = rgb(196, 200, 212);
    const double rim_width = std::max(1.5, 0.05 * std::min(rx, ry)); // pixels
    Image img(w, h);
    img.shade([&](double x, double y) -> Rgba {
        double u = mid_u + (x - cx) / rx, v = mid_v + (y - cy) / ry;
        double d = extent(u, v);
        if (d >= 1.0)
            return {0, 0, 0, 0};
        const double eps = 0.012;
        double gx = (height(u + eps, v) - height(u - eps, v)) / (2 * eps);
        double gy = (height(u, v + eps) - height(u, v - eps)) / (2 * eps);
        double facing = 1.0 / std::sqrt(gx * gx + gy * gy + 1.0); // the normal's z
        double mottle = fbm(u * 2.3 + 11, v * 2.3 + 5, nseed + 7, 4);
        Rgba albedo = mix(rgb(112, 100, 92), rgb(168, 150, 128), mottle);
        for (const Crater &c : craters)
            albedo = scale(albedo,
                           1.0 - 0.12 * smoothstep(1.0, 0.6, std::hypot(u - c.u, v - c.v) / c.r));
        Rgba col = scale(albedo, 0.28 + 0.9 * facing * facing);
        // Pixels to the outline, roughly, for the rim.
        double to_edge = (1.0 - d) * std::min(rx, ry) * outline(std::atan2(v, u));
        col = mix(col, rim, 0.7 * (1.0 - smoothstep(0.0, rim_width, to_edge)));
        col.r = clamp01(col.r);
        col.g = clamp01(col.g);
        col.b = clamp01(col.b);
        col.a = 1.0;
        return col;
    });
    return img;
}

// ---------------------------------------------------------------- explosion

// The game shows frame trunc(1 / timer) of a timer running down from 1 s: frame 1 for half a
// second, then ever shorter ones, frame k for 1 / (k (k + 1)) s. Frames 1 to 6 each last at
// least one 20 ms game frame; a seventh would last 18 ms and be skipped now and then, so the
// strip ends there and the last ~140 ms draw nothing. Frame 0 is never shown.
struct ExplosionStage {
    double radius;  // of the cloud, pixels
    double heat;    // > 1 burns white in the middle
    double erosion; // how far the cloud has broken into wisps
    double opacity;
    double sparks; // brightness of the embers flying out
};
const ExplosionStage EXPLOSION_STAGES[] = {
    {9.0, 1.5, 0.0, 1.0, 0.0},     // 0: ignition, never shown
    {28.0, 1.6, 0.0, 1.0, 0.0},    // 1: the fireball, on screen for half a second
    {29.0, 1.15, 0.12, 1.0, 1.0},  // 2: swelling and cooling
    {29.5, 0.75, 0.32, 0.92, 0.8}, // 3: breaking into smoke
    {30.0, 0.45, 0.52, 0.75, 0.5}, // 4
    {30.0, 0.25, 0.7, 0.55, 0.25}, // 5
    {30.0, 0.12, 0.84, 0.38, 0.0}, // 6: wisps, then nothing
};
constexpr int EXPLOSION_FRAMES = sizeof(EXPLOSION_STAGES) / sizeof(EXPLOSION_STAGES[0]);
static_assert(EXPLOSION_FRAMES == asset_file(ASSET_EXPLOSION).frames,
              "a stage for every frame of the strip");

Rgba fire_colour(double temp) {
    if (temp > 0.95)
        return mix(rgb(255, 236, 160), rgb(255, 255, 250), smoothstep(0.95, 1.3, temp));
    if (temp > 0.6)
        return mix(rgb(255, 150, 36), rgb(255, 236, 160), smoothstep(0.6, 0.95, temp));
    return mix(rgb(150, 34, 16), rgb(255, 150, 36), smoothstep(0.25, 0.6, temp));
}

// One frame, centred in its 64 x 64 cell and clear of the cell's edges.
Image make_explosion_frame(const ExplosionStage &stage, double age) {
    Rng rng(0xE1905);
    struct Spark {
        double angle, speed, length;
    };
    std::vector<Spark> sparks;
    for (int i = 0; i < 16; ++i)
        sparks.push_back({rng.range(0, 2 * PI), rng.range(0.5, 1.0), rng.range(2.0, 4.5)});
    Image frame(64, 64);
    frame.shade([&](double x, double y) -> Rgba {
        double dx = x - 32, dy = y - 32;
        double r = std::hypot(dx, dy);
        if (r > 30.5)
            return {0, 0, 0, 0};
        // Billows drift outward a little from frame to frame.
        double drift = 1.0 + 0.25 * age;
        double n1 = fbm(dx * 0.085 / drift + 40, dy * 0.085 / drift + 40, 77u, 5);
        double n2 = fbm(dx * 0.19 / drift + 3, dy * 0.19 / drift + 9, 91u, 4);
        double rr = r / (stage.radius * (0.9 + 0.2 * n1));
        double density = clamp01(1.0 - std::pow(rr, 4.0)) * (0.7 + 0.6 * n2);
        double a = smoothstep(stage.erosion, stage.erosion + 0.2, density) * stage.opacity;
        Rgba c{0, 0, 0, 0};
        if (a > 0.0) {
            double temp = stage.heat * std::pow(clamp01(1.0 - rr), 0.7) * (0.62 + 0.76 * n2);
            // Smoke, lit from the fire inside; the fire glows through it where it is hot.
            Rgba smoke = mix(rgb(46, 38, 38), rgb(120, 104, 96), clamp01(0.4 + 0.6 * (n2 - 0.3)));
            Rgba col = mix(smoke, fire_colour(temp), smoothstep(0.12, 0.4, temp));
            c = with_alpha(col, a);
        }
        // Embers: thin streaks flying out, brightest at their heads, cooling as they go.
        for (const Spark &sp : sparks) {
            if (stage.sparks <= 0)
                break;
            double dist = 14.0 + 15.0 * sp.speed * std::sqrt(age);
            double ux = std::cos(sp.angle), uy = std::sin(sp.angle);
            double along = clamp01((dx * ux + dy * uy - (dist - sp.length)) / sp.length);
            double d = sd_segment(dx, dy, ux * dist, uy * dist, ux * (dist - sp.length),
                                  uy * (dist - sp.length));
            if (d < 0.9) {
                Rgba col = mix(rgb(255, 120, 30), rgb(255, 240, 190), stage.sparks);
                double sa = smoothstep(0.9, 0.2, d) * along * stage.sparks;
                c = over(c, with_alpha(col, sa));
            }
        }
        // Nothing may reach the frame's edges.
        c.a *= smoothstep(30.5, 27.5, r);
        return c;
    });
    return frame;
}

Image make_explosion() {
    Image strip(64 * EXPLOSION_FRAMES, 64);
    for (int f = 0; f < EXPLOSION_FRAMES; ++f) {
        double age = f == 0 ? 0.0 : (f - 1) / static_cast<double>(EXPLOSION_FRAMES - 2);
        strip.draw(make_explosion_frame(EXPLOSION_STAGES[f], age), f * 64, 0);
    }
    return strip;
}

// ---------------------------------------------------------------- title

// The logo letters as polylines in a unit box (x right, y down).
const std::vector<std::vector<Points>> &logo_letters() {
    static const std::vector<std::vector<Points>> letters = {
        // s
        {{{1, 0.12},
          {0.86, 0},
          {0.14, 0},
          {0, 0.14},
          {0, 0.38},
          {0.14, 0.5},
          {0.86, 0.5},
          {1, 0.62},
          {1, 0.86},
          {0.86, 1},
          {0.14, 1},
          {0, 0.88}}},
        // k
        {{{0, 0}, {0, 1}}, {{0, 0.56}, {0.92, 0}}, {{0.34, 0.36}, {1, 1}}},
        // a
        {{{0, 1}, {0, 0.26}, {0.26, 0}, {0.74, 0}, {1, 0.26}, {1, 1}}, {{0, 0.6}, {1, 0.6}}},
        // r
        {{{0, 1}, {0, 0}, {0.82, 0}, {1, 0.16}, {1, 0.4}, {0.82, 0.56}, {0, 0.56}},
         {{0.5, 0.56}, {1, 1}}},
        // n
        {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        // e
        {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {{0, 0.5}, {0.74, 0.5}}},
        // l
        {{{0, 0}, {0, 1}, {1, 1}}},
    };
    return letters;
}

Image make_title() {
    const int W = 256, H = 37;
    Image img(W, H);
    struct Seg {
        double ax, ay, bx, by;
    };
    std::vector<Seg> segs;
    const double top = 6.5, height = 23.0, width = 23.0, gap = 11.2, left = 10.0;
    const auto &letters = logo_letters();
    for (size_t i = 0; i < letters.size(); ++i) {
        double ox = left + i * (width + gap);
        for (const Points &line : letters[i])
            for (size_t k = 0; k + 1 < line.size(); ++k)
                segs.push_back({ox + line[k].first * width, top + line[k].second * height,
                                ox + line[k + 1].first * width, top + line[k + 1].second * height});
    }
    const double stroke = 3.1;
    img.shade([&](double x, double y) -> Rgba {
        // Slanted forward for speed.
        double sx = x + (y - H / 2.0) * 0.22;
        double d = 1e9;
        for (const Seg &s : segs)
            d = std::min(d, sd_segment(sx, y, s.ax, s.ay, s.bx, s.by));
        d -= stroke;
        Rgba c{0, 0, 0, 0};
        // Soft warm glow around the letters.
        double glow = std::exp(-std::max(d, 0.0) / 2.2) * 0.55;
        c = over(c, with_alpha(rgb(255, 110, 30), glow * smoothstep(1.0, 3.5,
                                                                    std::min(std::min(x, W - x),
                                                                             std::min(y, H - y)))));
        if (d < 1.3) {
            double t = clamp01((y - (top - stroke)) / (height + 2 * stroke));
            Rgba fill;
            if (t < 0.45)
                fill = mix(rgb(255, 252, 215), rgb(255, 196, 70), t / 0.45);
            else
                fill = mix(rgb(255, 140, 30), rgb(190, 40, 24), (t - 0.45) / 0.55);
            // Chrome horizon line.
            if (std::fabs(t - 0.47) < 0.035)
                fill = mix(fill, rgb(255, 255, 240), 0.7);
            // Inner bevel: lighter near the upper-left edge.
            if (d < 0 && d > -1.1)
                fill = mix(fill, rgb(255, 255, 255), 0.25);
            Rgba edge = rgb(40, 10, 6);
            c = over(c, d < 0 ? fill : edge);
        }
        return c;
    });
    return img;
}

// ---------------------------------------------------------------- background

Image make_background() {
    const int W = 1000, H = 600;
    Image img(W, H);
    // Deep blue-black with a faint violet and teal nebula drifting across the middle.
    img.shade(
        [&](double x, double y) -> Rgba {
            double u = x / 260.0, v = y / 260.0;
            double wx = fbm(u + 3.1, v + 1.7, 5u, 4), wy = fbm(u + 8.3, v + 2.8, 6u, 4);
            double cloud = fbm(u + 1.6 * wx, v + 1.6 * wy, 7u, 6);
            double tint = fbm(u * 0.7 + 20, v * 0.7 + 4, 8u, 3);
            // A diagonal band where the dust gathers, like a galactic arm.
            double band = std::exp(-std::pow((y - 0.42 * x - 130) / 170.0, 2.0));
            double density = std::pow(smoothstep(0.42, 0.85, cloud), 1.6) * (0.35 + 0.65 * band);
            Rgba base = mix(rgb(3, 4, 12), rgb(8, 7, 22), y / H);
            Rgba neb = mix(rgb(92, 36, 120), rgb(24, 92, 120), smoothstep(0.35, 0.65, tint));
            Rgba c = mix(base, neb, density * 0.42);
            // Dark dust lanes across the bright part.
            double lane = smoothstep(0.55, 0.7, fbm(u * 2 + 5, v * 2 + 9, 9u, 4));
            c = mix(c, base, lane * density * 0.6);
            return c;
        },
        1);
    Rng rng(0x5742);
    auto star = [&](double sx, double sy, double bright, Rgba tint, double radius) {
        int x0 = static_cast<int>(sx - 4), y0 = static_cast<int>(sy - 4);
        for (int y = y0; y <= y0 + 8; ++y)
            for (int x = x0; x <= x0 + 8; ++x) {
                double d2 = (x + 0.5 - sx) * (x + 0.5 - sx) + (y + 0.5 - sy) * (y + 0.5 - sy);
                double k = bright * std::exp(-d2 / (2 * radius * radius));
                if (k > 0.002)
                    img.add(x, y, tint.r * k, tint.g * k, tint.b * k);
            }
    };
    const Rgba tints[4] = {rgb(255, 255, 255), rgb(200, 220, 255), rgb(255, 236, 200),
                           rgb(255, 210, 190)};
    for (int i = 0; i < 2200; ++i) {
        double x = rng.range(0, W), y = rng.range(0, H);
        // Far more faint stars than bright ones; more of them inside the band.
        double band = std::exp(-std::pow((y - 0.42 * x - 130) / 150.0, 2.0));
        if (rng.uniform() > 0.45 + 0.55 * band)
            continue;
        double b = std::pow(rng.uniform(), 3.2);
        Rgba t = tints[rng.below(4)];
        star(x, y, 0.12 + 0.75 * b, t, 0.45 + 0.35 * b);
    }
    // A handful of bright stars with short cross spikes.
    for (int i = 0; i < 14; ++i) {
        double x = rng.range(20, W - 20), y = rng.range(20, H - 20);
        Rgba t = tints[rng.below(4)];
        star(x, y, 1.0, t, 0.9);
        star(x, y, 0.25, t, 2.6);
        for (int k = 2; k <= 6; ++k) {
            double s = 0.5 * std::exp(-0.45 * k);
            img.add(static_cast<int>(x) + k, static_cast<int>(y), t.r * s, t.g * s, t.b * s);
            img.add(static_cast<int>(x) - k, static_cast<int>(y), t.r * s, t.g * s, t.b * s);
            img.add(static_cast<int>(x), static_cast<int>(y) + k, t.r * s, t.g * s, t.b * s);
            img.add(static_cast<int>(x), static_cast<int>(y) - k, t.r * s, t.g * s, t.b * s);
        }
    }
    return img;
}

} // namespace

Image make_ship_icon(int side) {
    Image img(side, side);
    const auto ship = ship_shader();
    const double unit = 64.0 / side; // sprite pixels per icon pixel
    const double half_root = std::sqrt(0.5);
    // Turned 45 degrees, the ship's length lies along the square's diagonal.
    img.shade(
        [&](double x, double y) {
            double dx = x * unit - 32.0, dy = y * unit - 32.0;
            return ship(32.0 + (dx - dy) * half_root, 16.0 + (dx + dy) * half_root);
        },
        8);
    return img;
}

namespace {

// A rock of the style at its file's size.
std::function<Image(const AssetFile &)> rock(const RockStyle &style) {
    return [style](const AssetFile &file) { return make_rock(file.width, file.height, style); };
}

} // namespace

std::vector<ImageMaker> sprite_makers() {
    return {
        {ASSET_SHIP, [](const AssetFile &) { return make_ship(); }},
        {ASSET_BULLET, [](const AssetFile &) { return make_bullet(); }},
        {ASSET_LARGE_ROCK, rock({0xA57E01, 6, 0.32, 0.16, 0.14, 2.6, 1.0})},
        {ASSET_MIDDLE_ROCK, rock({0xA57E12, 5, 0.36, 0.15, 0.12, 2.0, 1.0})},
        {ASSET_SMALL_ROCK, rock({0xA57E43, 4, 0.32, 0.2, 0.05, 1.2, 0.6})},
        {ASSET_MENU_ICON, rock({0xA57E04, 14, 0.32, 0.13, 0.14, 3.2, 3.0})},
        {ASSET_EXPLOSION, [](const AssetFile &) { return make_explosion(); }},
        {ASSET_TITLE, [](const AssetFile &) { return make_title(); }},
        {ASSET_BACKGROUND, [](const AssetFile &) { return make_background(); }},
    };
}

} // namespace gen
