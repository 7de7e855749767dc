#include "platform/turned_sprites.hpp"

#include <cmath>
#include <cstdio>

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

struct TextureLook {
    SDL_BlendMode blend;
    Uint8 r, g, b, a;
};

// One step's picture of a view, once made.
struct TurnedPicture {
    bool made;
    SDL_Texture *texture; // null for a picture with nothing to show
    SDL_Rect at;          // from the destination's top-left corner
    size_t bytes;
    TextureLook look; // what `texture` was last given
    TurnedPicture *newer; // in the order they were last drawn
    TurnedPicture *older;
};

// One part of a texture drawn at one size: its pixels, read once, and its pictures, a slot a
// step.
struct TurnView {
    SDL_Texture *texture;
    SDL_Rect source;
    int width;
    int height;
    int steps;
    bool unreadable; // the renderer could not give its pixels: it is turned as it is drawn
    Uint32 *pixels;  // source.w x source.h, 0xAARRGGBB, alpha not multiplied in
    TurnedPicture *pictures;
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
};

namespace {

// ---------------------------------------------------------------------------------------------
// The budget: made pictures in a list from the last drawn to the longest not drawn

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

// ---------------------------------------------------------------------------------------------
// Making a picture

// How the renderer samples a sprite's edge: turned, a pixel shows nothing unless all four
// texels it mixes lie in the sprite; scaled unturned, the edge texels reach out to the drawn
// rectangle's border.
enum SampledEdge { EDGE_DROPPED, EDGE_CLAMPED };

struct TurnSampling {
    const Uint32 *pixels;
    int source_w;
    int source_h;
    bool smooth;
    SampledEdge edge;
};

Uint32 texel(const TurnSampling &from, int x, int y) {
    return from.pixels[static_cast<size_t>(y) * from.source_w + x];
}

int clamped(int value, int last) {
    return value < 0 ? 0 : value > last ? last : value;
}

int channel(Uint32 pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Between two values by a 16-bit fraction, rounding down as the renderer does.
int mix(int a, int b, int fraction) {
    return a + (((b - a) * fraction) >> FRACTION_BITS);
}

// The colour at a point of the source in fixed point (texel centres at whole numbers): the four
// texels around it mixed, alpha and colours alike, as the renderer mixes them.
Uint32 smooth_sample(const TurnSampling &from, int fx, int fy) {
    int x = fx >> FRACTION_BITS;
    int y = fy >> FRACTION_BITS;
    int ex = fx & FRACTION_MASK;
    int ey = fy & FRACTION_MASK;
    int x1 = x + 1;
    int y1 = y + 1;
    if (from.edge == EDGE_DROPPED) {
        if (x < 0 || y < 0 || x1 >= from.source_w || y1 >= from.source_h)
            return 0;
    } else {
        x = clamped(x, from.source_w - 1);
        x1 = clamped(x1, from.source_w - 1);
        y = clamped(y, from.source_h - 1);
        y1 = clamped(y1, from.source_h - 1);
    }
    Uint32 c00 = texel(from, x, y);
    Uint32 c01 = texel(from, x1, y);
    Uint32 c10 = texel(from, x, y1);
    Uint32 c11 = texel(from, x1, y1);
    Uint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int top = mix(channel(c00, shift), channel(c01, shift), ex);
        int bottom = mix(channel(c10, shift), channel(c11, shift), ex);
        out |= static_cast<Uint32>(mix(top, bottom, ey) & 0xFF) << shift;
    }
    return out;
}

// The texel whose centre is at or up and left of the point: the renderer picks that one too
// (not the nearest centre).
Uint32 nearest_sample(const TurnSampling &from, int fx, int fy) {
    int x = fx >> FRACTION_BITS;
    int y = fy >> FRACTION_BITS;
    if (from.edge == EDGE_CLAMPED)
        return texel(from, clamped(x, from.source_w - 1), clamped(y, from.source_h - 1));
    if (x < 0 || y < 0 || x >= from.source_w || y >= from.source_h)
        return 0;
    return texel(from, x, y);
}

int to_fixed(double value) {
    return static_cast<int>(std::floor(value * FRACTION_ONE));
}

// Every destination pixel the turned rectangle can touch, from its top-left corner: the
// turned corners' extent and one pixel around it, which smoothing can still reach.
SDL_Rect turned_extent(int width, int height, double cosine, double sine) {
    double half_w = width / 2.0;
    double half_h = height / 2.0;
    double reach_x = std::fabs(cosine) * half_w + std::fabs(sine) * half_h;
    double reach_y = std::fabs(sine) * half_w + std::fabs(cosine) * half_h;
    int left = static_cast<int>(std::floor(half_w - reach_x)) - 1;
    int top = static_cast<int>(std::floor(half_h - reach_y)) - 1;
    int right = static_cast<int>(std::ceil(half_w + reach_x)) + 1;
    int bottom = static_cast<int>(std::ceil(half_h + reach_y)) + 1;
    return SDL_Rect{left, top, right - left, bottom - top};
}

// The view turned by `degrees` into `out`, `box` big: each pixel's centre is turned back about
// the destination's centre and scaled into the source, and the source sampled there.
void turn_into(const TurnView &view, double degrees, const SDL_Rect &box, Uint32 *out) {
    SDL_ScaleMode scale = SDL_ScaleModeLinear;
    SDL_GetTextureScaleMode(view.texture, &scale);
    bool unturned = degrees == 0;
    const TurnSampling from = {view.pixels, view.source.w, view.source.h,
                               scale != SDL_ScaleModeNearest,
                               unturned ? EDGE_CLAMPED : EDGE_DROPPED};
    double radians = degrees * DEGREE;
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    double half_w = view.width / 2.0;
    double half_h = view.height / 2.0;
    double scale_x = static_cast<double>(view.source.w) / view.width;
    double scale_y = static_cast<double>(view.source.h) / view.height;
    for (int row = 0; row < box.h; ++row) {
        double y = box.y + row + 0.5 - half_h;
        for (int column = 0; column < box.w; ++column) {
            double x = box.x + column + 0.5 - half_w;
            double source_x = (cosine * x + sine * y + half_w) * scale_x - 0.5;
            double source_y = (-sine * x + cosine * y + half_h) * scale_y - 0.5;
            int fx = to_fixed(source_x);
            int fy = to_fixed(source_y);
            out[static_cast<size_t>(row) * box.w + column] =
                from.smooth ? smooth_sample(from, fx, fy) : nearest_sample(from, fx, fy);
        }
    }
}

// The part of `box` whose pixels show anything, as a rectangle within it; empty when none do.
SDL_Rect shown_part(const Uint32 *pixels, int width, int height) {
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if ((pixels[static_cast<size_t>(y) * width + x] >> 24) == 0)
                continue;
            left = x < left ? x : left;
            right = x > right ? x : right;
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        }
    if (right < 0)
        return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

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
// draw colour and the texture's look are as they were.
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

// The texture of the shown part of a turned picture; null when it cannot be made.
SDL_Texture *picture_texture(SDL_Renderer *renderer, const Uint32 *pixels, int pitch_pixels,
                             const SDL_Rect &shown) {
    SDL_Texture *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, shown.w, shown.h);
    if (texture == nullptr)
        return nullptr;
    const Uint32 *first = pixels + static_cast<size_t>(shown.y) * pitch_pixels + shown.x;
    if (SDL_UpdateTexture(texture, nullptr, first, pitch_pixels * static_cast<int>(sizeof(Uint32))) !=
        0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

// Makes the picture of `step`; false where it could not be (it is then drawn turned by the
// renderer, and tried again the next time).
bool make_picture(TurnedSprites *turned, TurnView *view, int step) {
    TurnedPicture &picture = view->pictures[step];
    double degrees = FULL_TURN * step / view->steps;
    double radians = degrees * DEGREE;
    // Unturned, a scaled sprite fills its rectangle and no more.
    SDL_Rect box = step == 0 ? SDL_Rect{0, 0, view->width, view->height}
                             : turned_extent(view->width, view->height, std::cos(radians),
                                             std::sin(radians));
    Uint32 *pixels = static_cast<Uint32 *>(malloc(static_cast<size_t>(box.w) * box.h * sizeof(Uint32)));
    if (pixels == nullptr)
        return false;
    turn_into(*view, degrees, box, pixels);
    SDL_Rect shown = shown_part(pixels, box.w, box.h);
    SDL_Texture *texture = nullptr;
    if (shown.w > 0) {
        texture = picture_texture(turned->renderer, pixels, box.w, shown);
        if (texture == nullptr) {
            free(pixels);
            return false;
        }
        SDL_ScaleMode scale = SDL_ScaleModeLinear;
        SDL_GetTextureScaleMode(view->texture, &scale);
        SDL_SetTextureScaleMode(texture, scale);
    }
    free(pixels);
    picture.made = true;
    picture.texture = texture;
    picture.at = SDL_Rect{box.x + shown.x, box.y + shown.y, shown.w, shown.h};
    picture.bytes = static_cast<size_t>(shown.w) * shown.h * sizeof(Uint32);
    picture.look = TextureLook{SDL_BLENDMODE_NONE, 255, 255, 255, 255};
    turned->bytes += picture.bytes;
    ++turned->made;
    link_newest(turned, &picture);
    return true;
}

void drop_picture(TurnedSprites *turned, TurnedPicture *picture) {
    unlink_picture(turned, picture);
    if (picture->texture != nullptr)
        SDL_DestroyTexture(picture->texture);
    turned->bytes -= picture->bytes;
    *picture = TurnedPicture{};
}

// The least recently drawn pictures go until the rest fit, never the one drawn now.
void keep_within_budget(TurnedSprites *turned) {
    while (turned->bytes > turned->budget && turned->oldest != nullptr &&
           turned->oldest != turned->newest)
        drop_picture(turned, turned->oldest);
}

// ---------------------------------------------------------------------------------------------
// Views

size_t view_bytes(const TurnView &view) {
    return static_cast<size_t>(view.steps) * sizeof(TurnedPicture) +
           (view.pixels != nullptr ? static_cast<size_t>(view.source.w) * view.source.h *
                                         sizeof(Uint32)
                                   : 0);
}

bool same_rect(const SDL_Rect &a, const SDL_Rect &b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TurnView *new_view(TurnedSprites *turned, SDL_Texture *texture, const SDL_Rect &part, int width,
                   int height) {
    TurnView *view = static_cast<TurnView *>(malloc(sizeof(TurnView)));
    int steps = turn_steps(width, height);
    TurnedPicture *pictures =
        static_cast<TurnedPicture *>(calloc(static_cast<size_t>(steps), sizeof(TurnedPicture)));
    if (view == nullptr || pictures == nullptr) {
        free(view);
        free(pictures);
        return nullptr;
    }
    *view = TurnView{texture, part, width, height, steps, false, nullptr, pictures, nullptr};
    turned->bytes += view_bytes(*view);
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

bool pixels_read(TurnedSprites *turned, TurnView *view) {
    if (view->pixels != nullptr)
        return true;
    if (view->unreadable)
        return false;
    view->pixels = read_pixels(turned->renderer, view->texture, view->source);
    view->unreadable = view->pixels == nullptr;
    if (view->pixels != nullptr)
        turned->bytes += static_cast<size_t>(view->source.w) * view->source.h * sizeof(Uint32);
    return view->pixels != nullptr;
}

// The step nearest to the angle, whatever turns it has made.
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

// The blend a picture is drawn with: one not blended would cover the corners around the
// turned rectangle, which the renderer leaves as they were.
SDL_BlendMode picture_blend(SDL_BlendMode source) {
    return source == SDL_BLENDMODE_NONE ? SDL_BLENDMODE_BLEND : source;
}

void draw_picture(SDL_Renderer *renderer, TurnedPicture &picture, SDL_Texture *source,
                  const SDL_Rect &destination) {
    TextureLook wanted = look_of(source);
    wanted.blend = picture_blend(wanted.blend);
    const TextureLook &has = picture.look;
    // Changing a texture's look makes the software renderer choose its copy again: only when
    // it differs.
    if (wanted.blend != has.blend || wanted.r != has.r || wanted.g != has.g ||
        wanted.b != has.b || wanted.a != has.a) {
        give_look(picture.texture, wanted);
        picture.look = wanted;
    }
    SDL_Rect at = {destination.x + picture.at.x, destination.y + picture.at.y, picture.at.w,
                   picture.at.h};
    SDL_RenderCopy(renderer, picture.texture, nullptr, &at);
}

} // namespace

TurnedSprites *new_turned_sprites(SDL_Renderer *renderer, size_t budget) {
    TurnedSprites *turned = static_cast<TurnedSprites *>(malloc(sizeof(TurnedSprites)));
    if (turned == nullptr) {
        printf("A forgatott képeknek nem sikerült memóriát foglalni\n");
        return nullptr;
    }
    *turned = TurnedSprites{renderer, nullptr, nullptr, nullptr, 0, budget, 0};
    return turned;
}

void free_turned_sprites(TurnedSprites *turned) {
    if (turned == nullptr)
        return;
    TurnView *view = turned->views;
    while (view != nullptr) {
        TurnView *next = view->next;
        for (int step = 0; step < view->steps; ++step)
            if (view->pictures[step].texture != nullptr)
                SDL_DestroyTexture(view->pictures[step].texture);
        free(view->pictures);
        free(view->pixels);
        free(view);
        view = next;
    }
    free(turned);
}

int turn_steps(int width, int height) {
    // The farthest pixel from the centre is a corner's.
    double reach = std::hypot(width, height) / 2;
    double fewest = 2 * PI * reach / TURN_STEP_PIXELS;
    int multiples = static_cast<int>(std::ceil(fewest / STEPS_MULTIPLE));
    return STEPS_MULTIPLE * (multiples > 1 ? multiples : 1);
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
    bool own_size = part.w == destination.w && part.h == destination.h;
    if (angle == 0 && own_size) {
        SDL_RenderCopy(renderer, texture, &part, &destination);
        return;
    }
    TurnedSprites *turned = context->turned_sprites;
    TurnView *view = turned != nullptr && std::isfinite(angle)
                         ? find_view(turned, texture, part, destination.w, destination.h)
                         : nullptr;
    int step = view != nullptr ? step_of(angle, view->steps) : 0;
    if (view != nullptr && step == 0 && own_size) {
        SDL_RenderCopy(renderer, texture, &part, &destination);
        return;
    }
    TurnedPicture *picture = view != nullptr ? &view->pictures[step] : nullptr;
    if (picture != nullptr && !picture->made &&
        !(pixels_read(turned, view) && make_picture(turned, view, step)))
        picture = nullptr;
    if (picture == nullptr) {
        SDL_RenderCopyEx(renderer, texture, &part, &destination, angle, nullptr, SDL_FLIP_NONE);
        return;
    }
    mark_drawn(turned, picture);
    keep_within_budget(turned);
    if (picture->texture != nullptr)
        draw_picture(renderer, *picture, texture, destination);
}
