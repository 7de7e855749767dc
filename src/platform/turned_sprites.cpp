#include "platform/turned_sprites.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define TURNED_SPRITES_SSE2 1
#endif

#include "platform/drawn_areas.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double FULL_TURN = 360;
constexpr double DEGREE = PI / 180;
// A turn's steps are a whole multiple of this many, so that angles of whole 6 degrees (the
// ship's turn), and so of 90, land on a step and are drawn exactly.
constexpr int STEPS_MULTIPLE = 60;
// Sixteen bits of fraction, as the renderer's own turning counts.
constexpr int FRACTION_BITS = 16;
constexpr int FRACTION_ONE = 1 << FRACTION_BITS;
constexpr int FRACTION_MASK = FRACTION_ONE - 1;
// A picture's opaque middle is copied apart from the rest when it is at least this many
// pixels: an unblended copy of it costs next to nothing, and the four more copies of the rim
// are paid back.
constexpr int CORE_PIXELS = 64 * 64;

struct TextureLook {
    SDL_BlendMode blend;
    Uint8 r, g, b, a;
};

// One step's picture of a view, once made.
struct TurnedPicture {
    bool made;
    SDL_Texture *texture; // null for a picture with nothing to show
    SDL_Rect at;          // from the destination's top-left corner
    // A large picture's opaque middle, copied without blending (the rest of it blended from
    // `texture` around it): null when it has none worth it.
    SDL_Texture *core;
    SDL_Rect core_at; // within the picture
    size_t bytes;
    TextureLook look;     // what `texture` was last given
    TurnedPicture *newer; // in the order they were last drawn
    TurnedPicture *older;
};

// One part of a texture drawn at one size: its pixels, read once, and its pictures, a slot a
// step. Without pixels (the renderer could not give them) it has no pictures and the
// renderer turns it as it is drawn. A view whose full turn would not fit in the budget (the
// menu's slowly turning icon) is passing: it keeps one picture, of the step drawn last, outside
// the budget's list, and makes the next in the same textures.
struct TurnView {
    SDL_Texture *texture;
    SDL_Rect source;
    int width;
    int height;
    Uint32 *pixels; // source.w x source.h, 0xAARRGGBB, alpha not multiplied in
    int steps;
    TurnedPicture *pictures; // one slot for a passing view
    bool passing;
    int held_step; // a passing view's picture's step; -1 before the first
    TurnView *next;
};

} // namespace

struct TurnedSprites {
    SDL_Renderer *renderer;
    TurnView *views; // the last drawn first
    TurnedPicture *newest;
    TurnedPicture *oldest;
    size_t bytes;
    size_t budget;
    uint64_t made;
    // Where pictures are made, kept for the next: a block of the checker's is filled when
    // handed out and again when given back, which would cost as much as sampling a picture.
    Uint32 *scratch;
    size_t scratch_pixels;
    // The same for the rows' reaches a picture's opaque middle is found with.
    void *reaches;
    size_t reach_rows;
};

namespace {

// ---------------------------------------------------------------------------------------------
// The budget: the made pictures in a list from the last drawn to the longest not drawn

void link_newest(TurnedSprites *turned, TurnedPicture *picture) {
    picture->newer = nullptr;
    picture->older = turned->newest;
    (turned->newest != nullptr ? turned->newest->newer : turned->oldest) = picture;
    turned->newest = picture;
}

void unlink_picture(TurnedSprites *turned, TurnedPicture *picture) {
    (picture->newer != nullptr ? picture->newer->older : turned->newest) = picture->older;
    (picture->older != nullptr ? picture->older->newer : turned->oldest) = picture->newer;
}

void mark_drawn(TurnedSprites *turned, TurnedPicture *picture) {
    if (turned->newest == picture)
        return;
    unlink_picture(turned, picture);
    link_newest(turned, picture);
}

void destroy_textures(const TurnedPicture &picture) {
    if (picture.texture != nullptr)
        SDL_DestroyTexture(picture.texture);
    if (picture.core != nullptr)
        SDL_DestroyTexture(picture.core);
}

void drop_picture(TurnedSprites *turned, TurnedPicture *picture) {
    unlink_picture(turned, picture);
    destroy_textures(*picture);
    turned->bytes -= picture->bytes;
    *picture = TurnedPicture{};
}

// The least recently drawn pictures go until the rest fit, never the one drawn now.
void keep_within_budget(TurnedSprites *turned) {
    while (turned->bytes > turned->budget && turned->oldest != turned->newest)
        drop_picture(turned, turned->oldest);
}

// ---------------------------------------------------------------------------------------------
// Sampling a sprite as the renderer does

// How the renderer samples a sprite's edge: turned, a pixel shows nothing unless all four
// texels it mixes lie in the sprite; scaled unturned, the edge texels reach out to the drawn
// rectangle's border.
enum SampledEdge { EDGE_DROPPED, EDGE_CLAMPED };

// A point's coordinate in the source in fixed point, wide enough for any size and scale.
typedef int64_t Fixed;

// The whole texel of a coordinate, rounding down; beyond any texel (and so dropped or clamped)
// when it lies beyond an int.
int whole(Fixed value) {
    Fixed texel = value >> FRACTION_BITS;
    return texel < INT32_MIN ? INT32_MIN : texel > INT32_MAX ? INT32_MAX : static_cast<int>(texel);
}

struct Sampling {
    const Uint32 *pixels;
    int w;
    int h;
    bool smooth;
    SampledEdge edge;
};

// A texel's blue and red, or green and alpha, each in the low byte of a 32-bit lane: two
// channels mixed in one multiplication.
uint64_t blue_red(Uint32 pixel) {
    return (pixel & 0xFFu) | static_cast<uint64_t>(pixel & 0xFF0000u) << 16;
}

uint64_t green_alpha(Uint32 pixel) {
    return (pixel >> 8 & 0xFFu) | static_cast<uint64_t>(pixel >> 24) << 32;
}

// Between the lanes of a and b by a 16-bit fraction, rounding down as the renderer does: its
// a + ((b - a) f >> 16) is (a (2^16 - f) + b f) >> 16, whose terms are never negative.
uint64_t mix(uint64_t a, uint64_t b, int fraction) {
    constexpr uint64_t LANES = 0x000000FF000000FFull;
    uint64_t f = static_cast<uint64_t>(fraction);
    return (a * (FRACTION_ONE - f) + b * f) >> FRACTION_BITS & LANES;
}

// Four texels mixed by the point's fractions, alpha and colours alike. Where none of them shows,
// nothing does: the colour of a transparent pixel is never seen.
Uint32 mix_four(Uint32 c00, Uint32 c01, Uint32 c10, Uint32 c11, int ex, int ey) {
    if (((c00 | c01 | c10 | c11) >> 24) == 0)
        return 0;
    uint64_t br =
        mix(mix(blue_red(c00), blue_red(c01), ex), mix(blue_red(c10), blue_red(c11), ex), ey);
    uint64_t ga = mix(mix(green_alpha(c00), green_alpha(c01), ex),
                      mix(green_alpha(c10), green_alpha(c11), ex), ey);
    return static_cast<Uint32>(br | br >> 16 | ga << 8 | ga >> 8);
}

int clamped(int value, int last) {
    return value < 0 ? 0 : value > last ? last : value;
}

// The colour at a point of the source given in fixed point, texel centres at whole numbers.
Uint32 smooth_sample(const Sampling &from, Fixed fx, Fixed fy) {
    int x = whole(fx);
    int y = whole(fy);
    int ex = static_cast<int>(fx & FRACTION_MASK);
    int ey = static_cast<int>(fy & FRACTION_MASK);
    if (from.edge == EDGE_DROPPED) {
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(from.w - 1) ||
            static_cast<unsigned>(y) >= static_cast<unsigned>(from.h - 1))
            return 0;
        const Uint32 *at = from.pixels + static_cast<size_t>(y) * from.w + x;
        return mix_four(at[0], at[1], at[from.w], at[from.w + 1], ex, ey);
    }
    int x0 = clamped(x, from.w - 1);
    int x1 = x < from.w - 1 ? clamped(x + 1, from.w - 1) : from.w - 1;
    int y0 = clamped(y, from.h - 1);
    int y1 = y < from.h - 1 ? clamped(y + 1, from.h - 1) : from.h - 1;
    const Uint32 *row0 = from.pixels + static_cast<size_t>(y0) * from.w;
    const Uint32 *row1 = from.pixels + static_cast<size_t>(y1) * from.w;
    return mix_four(row0[x0], row0[x1], row1[x0], row1[x1], ex, ey);
}

// The texel whose centre is at or up and left of the point: the renderer picks that one too
// (not the nearest centre).
Uint32 nearest_sample(const Sampling &from, Fixed fx, Fixed fy) {
    int x = whole(fx);
    int y = whole(fy);
    if (from.edge == EDGE_CLAMPED) {
        x = clamped(x, from.w - 1);
        y = clamped(y, from.h - 1);
    } else if (static_cast<unsigned>(x) >= static_cast<unsigned>(from.w) ||
               static_cast<unsigned>(y) >= static_cast<unsigned>(from.h)) {
        return 0;
    }
    return from.pixels[static_cast<size_t>(y) * from.w + x];
}

Fixed fixed(double value) {
    return static_cast<Fixed>(value * FRACTION_ONE);
}

// Every destination pixel the turned rectangle can touch, from its top-left corner: the
// turned corners' extent and a pixel around it. Unturned, a scaled sprite fills its rectangle
// and no more.
SDL_Rect turned_extent(int width, int height, double radians) {
    if (radians == 0)
        return SDL_Rect{0, 0, width, height};
    double half_w = width / 2.0;
    double half_h = height / 2.0;
    double cosine = std::fabs(std::cos(radians));
    double sine = std::fabs(std::sin(radians));
    double reach_x = cosine * half_w + sine * half_h;
    double reach_y = sine * half_w + cosine * half_h;
    int left = static_cast<int>(std::floor(half_w - reach_x)) - 1;
    int top = static_cast<int>(std::floor(half_h - reach_y)) - 1;
    int right = static_cast<int>(std::ceil(half_w + reach_x)) + 1;
    int bottom = static_cast<int>(std::ceil(half_h + reach_y)) + 1;
    return SDL_Rect{left, top, right - left, bottom - top};
}

#if TURNED_SPRITES_SSE2
// a + (b - a) f / 2^16 rounded down in each 16-bit lane, with f from 0 to 2^16 - 1: the signed
// high product takes f's top bit for a sign, which the added (b - a) puts back.
inline __m128i mix_lanes(__m128i a, __m128i b, __m128i f) {
    __m128i d = _mm_sub_epi16(b, a);
    __m128i high = _mm_mulhi_epi16(d, f);
    return _mm_add_epi16(a, _mm_add_epi16(high, _mm_and_si128(d, _mm_srai_epi16(f, 15))));
}

// mix_four of the texel pair at `top` and the pair below it, the four channels in 16-bit lanes;
// the same bits.
inline Uint32 mix_four_lanes(const Uint32 *top, int w, int ex, int ey) {
    uint64_t upper;
    uint64_t lower;
    // std::memcpy is one load here; SDL_memcpy would be two calls into the library a pixel.
    std::memcpy(&upper, top, sizeof upper);
    std::memcpy(&lower, top + w, sizeof lower);
    if (((upper | lower) & 0xFF000000FF000000ull) == 0)
        return 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i up = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(upper)), zero);
    __m128i down = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(lower)), zero);
    // c00 over c10 against c01 over c11: both rows mixed across at once.
    __m128i across = mix_lanes(_mm_unpacklo_epi64(up, down), _mm_unpackhi_epi64(up, down),
                               _mm_set1_epi16(static_cast<short>(ex)));
    __m128i mixed = mix_lanes(across, _mm_unpackhi_epi64(across, across),
                              _mm_set1_epi16(static_cast<short>(ey)));
    return static_cast<Uint32>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
}
#endif

// A row of a smoothly turned picture, the common case, as smooth_sample does it: its points
// lie within a texel or so of the source, so they are taken as they are.
void turned_row(const Sampling &from, Fixed fx, Fixed fy, Fixed step_x, Fixed step_y,
                Uint32 *pixel, const Uint32 *end) {
    const unsigned last_x = static_cast<unsigned>(from.w - 1);
    const unsigned last_y = static_cast<unsigned>(from.h - 1);
    const int w = from.w;
    for (; pixel < end; ++pixel, fx += step_x, fy += step_y) {
        unsigned x = static_cast<unsigned>(fx >> FRACTION_BITS);
        unsigned y = static_cast<unsigned>(fy >> FRACTION_BITS);
        if (x >= last_x || y >= last_y) {
            *pixel = 0;
            continue;
        }
        const Uint32 *at = from.pixels + static_cast<size_t>(y) * w + x;
#if TURNED_SPRITES_SSE2
        *pixel = mix_four_lanes(at, w, static_cast<int>(fx & FRACTION_MASK),
                                static_cast<int>(fy & FRACTION_MASK));
#else
        *pixel = mix_four(at[0], at[1], at[w], at[w + 1], static_cast<int>(fx & FRACTION_MASK),
                          static_cast<int>(fy & FRACTION_MASK));
#endif
    }
}

// The columns of a row to sample, from `first` up to `end`.
struct ColumnSpan {
    int first;
    int end;
};

// The part of `span` where a coordinate starting at `start` and moving by `step` a column, all
// in fixed point, lies between 0 and `size` texels; a column more on each side, the sampling
// itself deciding those.
ColumnSpan within(ColumnSpan span, Fixed start, Fixed step, int size) {
    double low = -static_cast<double>(start) / FRACTION_ONE;
    double high = (static_cast<double>(size) * FRACTION_ONE - start) / FRACTION_ONE;
    if (step == 0) {
        bool inside = start >= 0 && start < static_cast<Fixed>(size) * FRACTION_ONE;
        return inside ? span : ColumnSpan{0, 0};
    }
    double per_column = static_cast<double>(step) / FRACTION_ONE;
    double a = low / per_column;
    double b = high / per_column;
    double first = std::floor(a < b ? a : b) - 1;
    double end = std::ceil(a < b ? b : a) + 1;
    if (first > span.first)
        span.first = first > span.end ? span.end : static_cast<int>(first);
    if (end < span.end)
        span.end = end < span.first ? span.first : static_cast<int>(end);
    return span;
}

// The view turned by `radians` into `out`, `box` big (from the destination's top-left): each
// pixel's centre turned back about the destination's centre and scaled into the source, and
// the source sampled there.
void turn_into(const TurnView &view, double radians, const SDL_Rect &box, Uint32 *out) {
    SDL_ScaleMode scale = SDL_ScaleModeLinear;
    SDL_GetTextureScaleMode(view.texture, &scale);
    const Sampling from = {view.pixels, view.source.w, view.source.h, scale != SDL_ScaleModeNearest,
                           radians == 0 ? EDGE_CLAMPED : EDGE_DROPPED};
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    double scale_x = static_cast<double>(view.source.w) / view.width;
    double scale_y = static_cast<double>(view.source.h) / view.height;
    // The turn back and the scale into the source in fixed point, cut toward zero, and the
    // sums taken as the renderer takes them, so both land on the same texels.
    Fixed xx = fixed(cosine * scale_x);
    Fixed xy = fixed(sine * scale_x);
    Fixed yx = fixed(-sine * scale_y);
    Fixed yy = fixed(cosine * scale_y);
    double centre_x = fixed(view.source.w / 2.0);
    double centre_y = fixed(view.source.h / 2.0);
    double x = box.x + 0.5 - view.width / 2.0;
    for (int row = 0; row < box.h; ++row) {
        double y = box.y + row + 0.5 - view.height / 2.0;
        // The row's first pixel; each next one is a column on in the picture.
        Fixed fx = static_cast<Fixed>(xx * x + xy * y + centre_x - FRACTION_ONE / 2);
        Fixed fy = static_cast<Fixed>(yx * x + yy * y + centre_y - FRACTION_ONE / 2);
        Uint32 *line = out + static_cast<size_t>(row) * box.w;
        ColumnSpan span = {0, box.w};
        if (from.edge == EDGE_DROPPED) {
            // Only where the point lies in the source is there anything to sample.
            int margin = from.smooth ? 1 : 0;
            span = within(span, fx, xx, from.w - margin);
            span = within(span, fy, yx, from.h - margin);
        }
        std::fill(line, line + span.first, 0u);
        std::fill(line + span.end, line + box.w, 0u);
        fx += span.first * xx;
        fy += span.first * yx;
        Uint32 *end = line + span.end;
        if (from.smooth && from.edge == EDGE_DROPPED) {
            turned_row(from, fx, fy, xx, yx, line + span.first, end);
            continue;
        }
        for (Uint32 *pixel = line + span.first; pixel < end; ++pixel, fx += xx, fy += yx)
            *pixel = from.smooth ? smooth_sample(from, fx, fy) : nearest_sample(from, fx, fy);
    }
}

// The part of a w x h picture whose pixels show anything; empty when none does. Each row is
// looked at from both ends inward, up to its first shown pixel.
SDL_Rect shown_part(const Uint32 *pixels, int w, int h) {
    int left = w;
    int right = -1;
    int top = h;
    int bottom = -1;
    for (int y = 0; y < h; ++y) {
        const Uint32 *row = pixels + static_cast<size_t>(y) * w;
        int first = 0;
        while (first < w && (row[first] >> 24) == 0)
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        while ((row[last] >> 24) == 0)
            --last;
        left = first < left ? first : left;
        right = last > right ? last : right;
        top = y < top ? y : top;
        bottom = y;
    }
    if (right < 0)
        return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// How far from the drawn rectangle's centre the view's farthest shown pixel reaches.
double shown_reach(const TurnView &view) {
    double texel_w = static_cast<double>(view.width) / view.source.w;
    double texel_h = static_cast<double>(view.height) / view.source.h;
    double reach = 0;
    for (int y = 0; y < view.source.h; ++y)
        for (int x = 0; x < view.source.w; ++x) {
            if ((view.pixels[static_cast<size_t>(y) * view.source.w + x] >> 24) == 0)
                continue;
            // The texel's corner away from the centre.
            double dx = std::fabs((x + 0.5) * texel_w - view.width / 2.0) + texel_w / 2;
            double dy = std::fabs((y + 0.5) * texel_h - view.height / 2.0) + texel_h / 2;
            double d = std::hypot(dx, dy);
            reach = d > reach ? d : reach;
        }
    return reach;
}

// Enough steps that the farthest shown pixel moves TURN_STEP_PIXELS from one to the next.
int steps_for_reach(double reach) {
    int multiples = static_cast<int>(std::ceil(2 * PI * reach / TURN_STEP_PIXELS / STEPS_MULTIPLE));
    return STEPS_MULTIPLE * (multiples > 1 ? multiples : 1);
}

// ---------------------------------------------------------------------------------------------
// Talking to the renderer

TextureLook look_of(SDL_Texture *texture) {
    TextureLook look = {SDL_BLENDMODE_NONE, 255, 255, 255, 255};
    SDL_GetTextureBlendMode(texture, &look.blend);
    SDL_GetTextureColorMod(texture, &look.r, &look.g, &look.b);
    SDL_GetTextureAlphaMod(texture, &look.a);
    return look;
}

void give_look(SDL_Texture *texture, const TextureLook &look) {
    SDL_SetTextureBlendMode(texture, look.blend);
    SDL_SetTextureColorMod(texture, look.r, look.g, look.b);
    SDL_SetTextureAlphaMod(texture, look.a);
}

// The part's pixels as the renderer holds them, copied unblended into a target of its own and
// read back; null where the renderer cannot (no target textures). The renderer's target and
// draw colour and the texture's look are left as they were.
Uint32 *read_pixels(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect &part) {
    SDL_Texture *copy = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, part.w, part.h);
    if (copy == nullptr)
        return nullptr;
    size_t count = static_cast<size_t>(part.w) * part.h;
    Uint32 *pixels = static_cast<Uint32 *>(malloc(count * sizeof(Uint32)));
    SDL_Texture *target = SDL_GetRenderTarget(renderer);
    bool read = pixels != nullptr && SDL_SetRenderTarget(renderer, copy) == 0;
    if (read) {
        TextureLook before = look_of(texture);
        Uint8 r, g, b, a;
        SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
        give_look(texture, TextureLook{SDL_BLENDMODE_NONE, 255, 255, 255, 255});
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, &part, nullptr);
        read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels,
                                    part.w * static_cast<int>(sizeof(Uint32))) == 0;
        give_look(texture, before);
        SDL_SetRenderDrawColor(renderer, r, g, b, a);
        SDL_SetRenderTarget(renderer, target);
    }
    SDL_DestroyTexture(copy);
    if (!read) {
        free(pixels);
        return nullptr;
    }
    return pixels;
}

// The first and last column of the opaque run through column `x` of a row; first > last when
// the pixel there is not opaque.
void opaque_run(const Uint32 *row, int w, int x, int *first, int *last) {
    *first = x;
    *last = x - 1;
    if ((row[x] >> 24) != SDL_ALPHA_OPAQUE)
        return;
    while (*first > 0 && (row[*first - 1] >> 24) == SDL_ALPHA_OPAQUE)
        --*first;
    *last = x;
    while (*last < w - 1 && (row[*last + 1] >> 24) == SDL_ALPHA_OPAQUE)
        ++*last;
}

// How far the opaque runs shared by the rows so far reach, row by row out from the middle.
struct Reach {
    int left, right;
};

// Room for `rows` reaches; null when there is none.
Reach *reaches_for(TurnedSprites *turned, size_t rows) {
    if (rows <= turned->reach_rows)
        return static_cast<Reach *>(turned->reaches);
    void *larger = malloc(rows * sizeof(Reach));
    if (larger == nullptr)
        return nullptr;
    free(turned->reaches);
    turned->reaches = larger;
    turned->reach_rows = rows;
    return static_cast<Reach *>(larger);
}

// The largest rectangle of opaque pixels about the middle of a w x h part of a picture `pitch`
// pixels wide (through its middle column); empty when it has none. Rows out from the middle
// narrow it to the opaque runs they share.
SDL_Rect opaque_core(TurnedSprites *turned, const Uint32 *pixels, int pitch, int w, int h) {
    int middle_x = w / 2;
    int middle_y = h / 2;
    // From the middle row up, and down: how far the runs all rows so far share reach.
    int up_count = middle_y + 1;
    int down_count = h - middle_y;
    Reach *up = reaches_for(turned, static_cast<size_t>(up_count + down_count));
    if (up == nullptr)
        return SDL_Rect{0, 0, 0, 0};
    Reach *down = up + up_count;
    Reach shared = {0, w - 1};
    for (int i = 0; i < up_count; ++i) {
        int first, last;
        opaque_run(pixels + static_cast<size_t>(middle_y - i) * pitch, w, middle_x, &first, &last);
        shared = {first > shared.left ? first : shared.left,
                  last < shared.right ? last : shared.right};
        up[i] = shared;
    }
    shared = {0, w - 1};
    for (int i = 0; i < down_count; ++i) {
        int first, last;
        opaque_run(pixels + static_cast<size_t>(middle_y + i) * pitch, w, middle_x, &first, &last);
        shared = {first > shared.left ? first : shared.left,
                  last < shared.right ? last : shared.right};
        down[i] = shared;
    }
    SDL_Rect best = {0, 0, 0, 0};
    for (int i = 0; i < up_count && up[i].left <= up[i].right; ++i)
        for (int j = 0; j < down_count && down[j].left <= down[j].right; ++j) {
            int left = up[i].left > down[j].left ? up[i].left : down[j].left;
            int right = up[i].right < down[j].right ? up[i].right : down[j].right;
            int rows = i + j + 1;
            if ((right - left + 1) * rows > best.w * best.h)
                best = SDL_Rect{left, middle_y - i, right - left + 1, rows};
        }
    return best;
}

// Puts the `shown` part of a picture `pitch` pixels wide at the top-left of `*texture`: into
// the texture it has when that is large enough, else into a new one at least `room` large (the
// old one destroyed). False when none can be made (then `*texture` is null).
bool put_in_texture(SDL_Renderer *renderer, SDL_Texture **texture, const Uint32 *pixels,
                    int pitch, const SDL_Rect &shown, SDL_ScaleMode scale, Uint32 format,
                    const SDL_Rect &room) {
    int w = 0;
    int h = 0;
    if (*texture != nullptr &&
        (SDL_QueryTexture(*texture, nullptr, nullptr, &w, &h) != 0 || w < shown.w || h < shown.h)) {
        SDL_DestroyTexture(*texture);
        *texture = nullptr;
    }
    if (*texture == nullptr) {
        *texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STATIC,
                                     room.w > shown.w ? room.w : shown.w,
                                     room.h > shown.h ? room.h : shown.h);
        if (*texture == nullptr)
            return false;
        SDL_SetTextureScaleMode(*texture, scale);
    }
    const Uint32 *first = pixels + static_cast<size_t>(shown.y) * pitch + shown.x;
    SDL_Rect into = {0, 0, shown.w, shown.h};
    if (SDL_UpdateTexture(*texture, &into, first, pitch * static_cast<int>(sizeof(Uint32))) != 0) {
        SDL_DestroyTexture(*texture);
        *texture = nullptr;
        return false;
    }
    return true;
}

// Room for a picture of `count` pixels; null when there is none.
Uint32 *scratch_for(TurnedSprites *turned, size_t count) {
    if (count <= turned->scratch_pixels)
        return turned->scratch;
    Uint32 *larger = static_cast<Uint32 *>(malloc(count * sizeof(Uint32)));
    if (larger == nullptr)
        return nullptr;
    free(turned->scratch);
    turned->scratch = larger;
    turned->scratch_pixels = count;
    return larger;
}

// The largest extent a picture of the view can have, at whatever angle.
SDL_Rect largest_extent(const TurnView &view) {
    int diagonal = static_cast<int>(std::ceil(std::hypot(view.width, view.height)));
    int side = diagonal + 4;
    return SDL_Rect{0, 0, side, side};
}

// The bytes a picture's textures hold.
size_t picture_bytes(SDL_Texture *texture) {
    int w = 0;
    int h = 0;
    if (texture == nullptr || SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0)
        return 0;
    return static_cast<size_t>(w) * h * sizeof(Uint32);
}

// Makes the picture of `step` into `picture`, in the textures it has where they are large
// enough (a passing view's), else in new ones of its size; false where it cannot be (the
// renderer then turns the sprite as it is drawn, and the picture is tried again the next
// time). The picture is neither linked nor counted.
bool sample_picture(TurnedSprites *turned, TurnView *view, int step, TurnedPicture *picture) {
    double radians = FULL_TURN * step / view->steps * DEGREE;
    SDL_Rect box = turned_extent(view->width, view->height, radians);
    SDL_Rect room = view->passing ? largest_extent(*view) : SDL_Rect{0, 0, 0, 0};
    // Large enough at once for every angle of the view: no block grows step by step.
    size_t largest = static_cast<size_t>(largest_extent(*view).w) * largest_extent(*view).h;
    size_t count = static_cast<size_t>(box.w) * box.h;
    Uint32 *pixels = scratch_for(turned, count > largest ? count : largest);
    if (pixels == nullptr)
        return false;
    turn_into(*view, radians, box, pixels);
    SDL_Rect shown = shown_part(pixels, box.w, box.h);
    SDL_ScaleMode scale = SDL_ScaleModeLinear;
    SDL_GetTextureScaleMode(view->texture, &scale);
    SDL_Rect core_at = {0, 0, 0, 0};
    bool has_core = false;
    if (shown.w > 0 && !put_in_texture(turned->renderer, &picture->texture, pixels, box.w, shown,
                                       scale, SDL_PIXELFORMAT_ARGB8888, room))
        return false;
    if (shown.w * shown.h >= CORE_PIXELS) {
        const Uint32 *first = pixels + static_cast<size_t>(shown.y) * box.w + shown.x;
        core_at = opaque_core(turned, first, box.w, shown.w, shown.h);
        // Without alpha, in the format the window is mostly in: a plain copy.
        SDL_Rect in_box = {shown.x + core_at.x, shown.y + core_at.y, core_at.w, core_at.h};
        has_core = core_at.w * core_at.h >= CORE_PIXELS &&
                   put_in_texture(turned->renderer, &picture->core, pixels, box.w, in_box, scale,
                                  SDL_PIXELFORMAT_RGB888, room);
    }
    if (shown.w == 0 && picture->texture != nullptr) {
        SDL_DestroyTexture(picture->texture);
        picture->texture = nullptr;
    }
    if (!has_core && picture->core != nullptr) {
        SDL_DestroyTexture(picture->core);
        picture->core = nullptr;
    }
    picture->made = true;
    picture->at = SDL_Rect{box.x + shown.x, box.y + shown.y, shown.w, shown.h};
    picture->core_at = has_core ? core_at : SDL_Rect{0, 0, 0, 0};
    picture->bytes = picture_bytes(picture->texture) + picture_bytes(picture->core);
    return true;
}

// Makes the picture of a step of a view that is not passing and counts it in the budget.
bool make_picture(TurnedSprites *turned, TurnView *view, int step) {
    TurnedPicture &picture = view->pictures[step];
    picture = TurnedPicture{};
    if (!sample_picture(turned, view, step, &picture)) {
        destroy_textures(picture);
        picture = TurnedPicture{};
        return false;
    }
    picture.look = TextureLook{SDL_BLENDMODE_NONE, 255, 255, 255, 255};
    turned->bytes += picture.bytes;
    ++turned->made;
    link_newest(turned, &picture);
    return true;
}

// The picture of `step` of a passing view, made in its one slot's textures unless it holds
// that step already; null where it cannot be made.
TurnedPicture *passing_picture(TurnedSprites *turned, TurnView *view, int step) {
    TurnedPicture *picture = &view->pictures[0];
    if (view->held_step == step)
        return picture;
    turned->bytes -= picture->bytes;
    view->held_step = -1;
    // The textures keep the look they were last given.
    TextureLook look = picture->made ? picture->look
                                     : TextureLook{SDL_BLENDMODE_NONE, 255, 255, 255, 255};
    picture->made = false;
    bool made = sample_picture(turned, view, step, picture);
    if (!made) {
        destroy_textures(*picture);
        *picture = TurnedPicture{};
        return nullptr;
    }
    picture->look = look;
    turned->bytes += picture->bytes;
    ++turned->made;
    view->held_step = step;
    return picture;
}

// A picture drawn without blending would cover the corners around the turned rectangle, which
// the renderer leaves as they were: it blends, whatever the sprite does unturned.
SDL_BlendMode picture_blend(SDL_BlendMode source) {
    return source == SDL_BLENDMODE_NONE ? SDL_BLENDMODE_BLEND : source;
}

// Copies `part` of a picture (all of it when null) to where it lands.
void copy_part(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect &landing,
               const SDL_Rect &part) {
    if (part.w <= 0 || part.h <= 0)
        return;
    SDL_Rect at = {landing.x + part.x, landing.y + part.y, part.w, part.h};
    SDL_RenderCopy(renderer, texture, &part, &at);
}

void draw_picture(SDL_Renderer *renderer, TurnedPicture &picture, SDL_Texture *source,
                  const SDL_Rect &destination) {
    TextureLook wanted = look_of(source);
    wanted.blend = picture_blend(wanted.blend);
    const TextureLook &has = picture.look;
    // A changed look makes the software renderer choose its copy again: only when it differs.
    if (wanted.blend != has.blend || wanted.r != has.r || wanted.g != has.g || wanted.b != has.b ||
        wanted.a != has.a) {
        give_look(picture.texture, wanted);
        if (picture.core != nullptr)
            give_look(picture.core, TextureLook{SDL_BLENDMODE_NONE, wanted.r, wanted.g, wanted.b,
                                                SDL_ALPHA_OPAQUE});
        picture.look = wanted;
    }
    SDL_Rect landing = {destination.x + picture.at.x, destination.y + picture.at.y, picture.at.w,
                        picture.at.h};
    // Blended as it is, the opaque middle covers what lies under it whole.
    if (picture.core == nullptr || wanted.blend != SDL_BLENDMODE_BLEND ||
        wanted.a != SDL_ALPHA_OPAQUE) {
        SDL_Rect whole = {0, 0, landing.w, landing.h};
        SDL_RenderCopy(renderer, picture.texture, &whole, &landing);
        return;
    }
    const SDL_Rect &core = picture.core_at;
    int below = core.y + core.h;
    copy_part(renderer, picture.core, SDL_Rect{landing.x + core.x, landing.y + core.y, 0, 0},
              SDL_Rect{0, 0, core.w, core.h});
    copy_part(renderer, picture.texture, landing, SDL_Rect{0, 0, landing.w, core.y});
    copy_part(renderer, picture.texture, landing, SDL_Rect{0, below, landing.w, landing.h - below});
    copy_part(renderer, picture.texture, landing, SDL_Rect{0, core.y, core.x, core.h});
    copy_part(renderer, picture.texture, landing,
              SDL_Rect{core.x + core.w, core.y, landing.w - core.x - core.w, core.h});
}

// Whichever way a sprite is drawn, from the picture of the nearest step or turned by the
// renderer, it lands within its turned rectangle's extent, and a pixel more round it.
void note_sprite_drawn(Context *context, const SDL_Rect &destination, double angle) {
    if (!std::isfinite(angle)) {
        note_drawn_whole(context);
        return;
    }
    SDL_Rect extent = turned_extent(destination.w, destination.h, angle * DEGREE);
    note_drawn(context, SDL_Rect{destination.x + extent.x - 1, destination.y + extent.y - 1,
                                 extent.w + 2, extent.h + 2});
}

// ---------------------------------------------------------------------------------------------
// Views

bool same_rect(const SDL_Rect &a, const SDL_Rect &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// What a view keeps besides its pictures: its slots and its pixels.
size_t kept_bytes(const TurnView &view) {
    size_t slots = view.passing ? 1 : static_cast<size_t>(view.steps);
    size_t bytes = slots * sizeof(TurnedPicture);
    if (view.pixels != nullptr)
        bytes += static_cast<size_t>(view.source.w) * view.source.h * sizeof(Uint32);
    return bytes;
}

// A view with its pixels read and its steps counted from them; without pixels it has neither
// steps nor pictures. Null when it cannot be kept.
TurnView *new_view(TurnedSprites *turned, SDL_Texture *texture, const SDL_Rect &part, int width,
                   int height) {
    TurnView *view = static_cast<TurnView *>(malloc(sizeof(TurnView)));
    if (view == nullptr)
        return nullptr;
    *view = TurnView{texture, part, width, height, nullptr, 0, nullptr, false, -1, nullptr};
    view->pixels = read_pixels(turned->renderer, texture, part);
    if (view->pixels != nullptr) {
        int steps = steps_for_reach(shown_reach(*view));
        // Each picture at least as large as the sprite drawn unturned.
        double turn_bytes = static_cast<double>(steps) * width * height * sizeof(Uint32);
        view->passing = turn_bytes > TURNED_SPRITES_BUDGET;
        size_t slots = view->passing ? 1 : static_cast<size_t>(steps);
        view->pictures = static_cast<TurnedPicture *>(calloc(slots, sizeof(TurnedPicture)));
        view->steps = view->pictures != nullptr ? steps : 0;
    }
    if (view->pictures == nullptr) {
        free(view->pixels);
        view->pixels = nullptr;
    }
    turned->bytes += kept_bytes(*view);
    return view;
}

// The view of this part at this size, the first of the list from now on; made when new.
TurnView *find_view(TurnedSprites *turned, SDL_Texture *texture, const SDL_Rect &part, int width,
                    int height) {
    TurnView **link = &turned->views;
    for (TurnView *view = turned->views; view != nullptr; link = &view->next, view = view->next) {
        if (view->texture != texture || !same_rect(view->source, part) || view->width != width ||
            view->height != height)
            continue;
        *link = view->next;
        view->next = turned->views;
        turned->views = view;
        return view;
    }
    TurnView *view = new_view(turned, texture, part, width, height);
    if (view != nullptr) {
        view->next = turned->views;
        turned->views = view;
    }
    return view;
}

// The step nearest to the angle, however many turns it has made either way.
int step_of(double degrees, int steps) {
    double turns = std::fmod(degrees, FULL_TURN) / FULL_TURN;
    long step = std::lround(turns * steps) % steps;
    return static_cast<int>(step < 0 ? step + steps : step);
}

// The part of the texture SDL would draw: the source clipped to the texture.
bool drawn_part(SDL_Texture *texture, const SDL_Rect *source, SDL_Rect *part) {
    SDL_Rect whole = {0, 0, 0, 0};
    if (SDL_QueryTexture(texture, nullptr, nullptr, &whole.w, &whole.h) != 0)
        return false;
    if (source == nullptr) {
        *part = whole;
        return true;
    }
    return SDL_IntersectRect(source, &whole, part) == SDL_TRUE;
}

// The view a sprite is drawn turned from; null when the renderer turns it as it is drawn.
TurnView *view_to_draw(const Context *context, SDL_Texture *texture, const SDL_Rect &part,
                       const SDL_Rect &destination, double angle) {
    TurnedSprites *turned = context->turned_sprites;
    if (turned == nullptr || !std::isfinite(angle))
        return nullptr;
    TurnView *view = find_view(turned, texture, part, destination.w, destination.h);
    return view != nullptr && view->steps > 0 ? view : nullptr;
}

} // namespace

TurnedSprites *new_turned_sprites(SDL_Renderer *renderer, size_t budget) {
    TurnedSprites *turned = static_cast<TurnedSprites *>(malloc(sizeof(TurnedSprites)));
    if (turned == nullptr) {
        printf("A forgatott képeknek nem sikerült memóriát foglalni\n");
        return nullptr;
    }
    *turned = TurnedSprites{renderer, nullptr, nullptr, nullptr, 0, budget, 0, nullptr, 0, nullptr, 0};
    return turned;
}

void free_turned_sprites(TurnedSprites *turned) {
    if (turned == nullptr)
        return;
    TurnView *view = turned->views;
    while (view != nullptr) {
        TurnView *next = view->next;
        int slots = view->passing ? 1 : view->steps;
        for (int step = 0; step < slots; ++step)
            destroy_textures(view->pictures[step]);
        free(view->pictures);
        free(view->pixels);
        free(view);
        view = next;
    }
    free(turned->scratch);
    free(turned->reaches);
    free(turned);
}

int turn_steps_of(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                  const SDL_Rect &destination) {
    SDL_Rect part;
    if (texture == nullptr || !drawn_part(texture, source, &part))
        return 0;
    TurnView *view = view_to_draw(context, texture, part, destination, 0);
    return view != nullptr ? view->steps : 0;
}

size_t turned_bytes(const TurnedSprites *turned) {
    return turned != nullptr ? turned->bytes : 0;
}

uint64_t turned_pictures_made(const TurnedSprites *turned) {
    return turned != nullptr ? turned->made : 0;
}

void draw_sprite(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                 const SDL_Rect &destination, double angle) {
    SDL_Renderer *renderer = context->renderer;
    SDL_Rect part;
    if (texture == nullptr || destination.w <= 0 || destination.h <= 0 ||
        !drawn_part(texture, source, &part))
        return;
    note_sprite_drawn(context, destination, angle);
    bool own_size = part.w == destination.w && part.h == destination.h;
    if (angle == 0 && own_size) {
        SDL_RenderCopy(renderer, texture, &part, &destination);
        return;
    }
    TurnView *view = view_to_draw(context, texture, part, destination, angle);
    if (view == nullptr) {
        SDL_RenderCopyEx(renderer, texture, &part, &destination, angle, nullptr, SDL_FLIP_NONE);
        return;
    }
    int step = step_of(angle, view->steps);
    if (step == 0 && own_size) {
        SDL_RenderCopy(renderer, texture, &part, &destination);
        return;
    }
    TurnedSprites *turned = context->turned_sprites;
    TurnedPicture *picture = &view->pictures[view->passing ? 0 : step];
    if (view->passing)
        picture = passing_picture(turned, view, step);
    else if (!picture->made && !make_picture(turned, view, step))
        picture = nullptr;
    if (picture == nullptr) {
        SDL_RenderCopyEx(renderer, texture, &part, &destination, angle, nullptr, SDL_FLIP_NONE);
        return;
    }
    if (!view->passing) {
        mark_drawn(turned, picture);
        keep_within_budget(turned);
    }
    if (picture->texture != nullptr)
        draw_picture(renderer, *picture, texture, destination);
}

int turned_step(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                const SDL_Rect &destination, double angle) {
    SDL_Rect part;
    if (texture == nullptr || destination.w <= 0 || destination.h <= 0 ||
        !drawn_part(texture, source, &part))
        return -1;
    if (angle == 0 && part.w == destination.w && part.h == destination.h)
        return 0;
    TurnView *view = view_to_draw(context, texture, part, destination, angle);
    return view != nullptr ? step_of(angle, view->steps) : -1;
}

void make_turned_pictures(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                          const SDL_Rect &destination, double every_degrees) {
    SDL_Rect part;
    if (texture == nullptr || destination.w <= 0 || destination.h <= 0 ||
        !drawn_part(texture, source, &part))
        return;
    TurnView *view = view_to_draw(context, texture, part, destination, 0);
    if (view == nullptr || view->passing)
        return;
    TurnedSprites *turned = context->turned_sprites;
    int angles = every_degrees > 0 ? static_cast<int>(std::lround(FULL_TURN / every_degrees))
                                   : view->steps;
    for (int i = 0; i < angles; ++i) {
        int step = every_degrees > 0 ? step_of(i * every_degrees, view->steps) : i;
        bool own = step == 0 && part.w == destination.w && part.h == destination.h;
        TurnedPicture &picture = view->pictures[step];
        if (own || picture.made || !make_picture(turned, view, step))
            continue;
        keep_within_budget(turned);
    }
}
