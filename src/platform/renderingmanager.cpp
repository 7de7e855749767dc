#include "platform/renderingmanager.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/drawn_areas.hpp"
#include "platform/turned_sprites.hpp"

bool ablak_init(Context *context) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        printf("Az SDL nem tudott inicializálódni. Hiba kód: %s\n", SDL_GetError());
        return false;
    }
    if (!has_display()) {
        printf("A játékhoz asztali munkamenet kell: nincs kijelző, amelyen ablakot nyithatna "
               "(SDL videómeghajtó: %s).\n",
               SDL_GetCurrentVideoDriver());
        SDL_Quit();
        return false;
    }
    context->window = SDL_CreateWindow("Skarnel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_SHOWN);
    if (context->window == nullptr) {
        printf("A program nem tudott ablakot létrehozni. Hiba kód: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    return true;
}

bool has_display() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr)
        return false;
    bool invisible = strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
    // Asked for by name (headless runs do), an invisible driver is what was wanted.
    return !invisible || SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
}

namespace {

// SDL's software renderer for the window, whatever SDL_RENDER_DRIVER says; null when it cannot
// be made. Its window surface is SDL's own framebuffer, not an OpenGL texture.
SDL_Renderer *software_renderer(SDL_Window *window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    for (int index = 0; index < SDL_GetNumRenderDrivers(); ++index) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(index, &info) == 0 && strcmp(info.name, "software") == 0)
            return SDL_CreateRenderer(window, index, SDL_RENDERER_SOFTWARE);
    }
    SDL_SetError("az SDL-ben nincs szoftveres megjelenítő");
    return nullptr;
}

} // namespace

bool renderer_init(Context *context, const RendererChoice &chosen) {
    RendererChoice choice = chosen;
    context->renderer = nullptr;
    // No vsync: the frame pace comes from update() alone.
    if (choice.kind == RENDERER_ACCELERATED) {
        context->renderer = SDL_CreateRenderer(context->window, -1, SDL_RENDERER_ACCELERATED);
        if (context->renderer == nullptr)
            snprintf(choice.reason, sizeof choice.reason,
                     "a gyorsított megjelenítő nem jött létre: %s", SDL_GetError());
    }
    if (context->renderer == nullptr) {
        context->renderer = software_renderer(context->window);
        if (context->renderer != nullptr)
            printf("Nincs grafikus gyorsítás (%s): a játék az SDL szoftveres megjelenítőjével "
                   "rajzol.\n",
                   choice.reason);
    }
    if (context->renderer == nullptr) {
        printf("Az SDL Renderer létrehozása sikertelen volt! SDL_Error: %s\n", SDL_GetError());
        SDL_DestroyWindow(context->window);
        context->window = nullptr;
        SDL_Quit();
        return false;
    }
    scale_to_game(context->renderer);
    return true;
}

int init_context(Context *context) {
    // Before SDL_Init: the probe's child must not share the game's display connection.
    RendererChoice choice = choose_renderer();
    context->turned_sprites = nullptr;
    context->drawn_areas = nullptr;
    if (choice.kind == RENDERER_NONE) {
        if (choice.reason[0] != '\0')
            printf("%s\n", choice.reason);
        return CONTEXT_NOT_OPENED;
    }
    if (!ablak_init(context) || !renderer_init(context, choice))
        return CONTEXT_FAILED;
    context->turned_sprites = new_turned_sprites(context->renderer);
    context->drawn_areas = new_drawn_areas();
    return CONTEXT_OPEN;
}

void cleanup_context(Context *context) {
    free_turned_sprites(context->turned_sprites);
    context->turned_sprites = nullptr;
    free_drawn_areas(context->drawn_areas);
    context->drawn_areas = nullptr;
    SDL_DestroyRenderer(context->renderer);
    context->renderer = nullptr;
    SDL_DestroyWindow(context->window);
    context->window = nullptr;
    SDL_Quit();
}

bool window_seen(const Context *context) {
    if (context->window == nullptr)
        return true;
    return (SDL_GetWindowFlags(context->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

void hide_window(Context *context) {
    if (context->window != nullptr)
        SDL_HideWindow(context->window);
}

namespace {

uint32_t little_endian(const Uint8 *bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The width and height a BMP header claims; false when the file starts with no BMP header
// (SDL's loader then says what is wrong). The file is left at its start.
bool claimed_bmp_size(SDL_RWops *file, int64_t *width, int64_t *height) {
    Uint8 header[26];
    size_t got = SDL_RWread(file, header, 1, sizeof header);
    SDL_RWseek(file, 0, RW_SEEK_SET);
    if (got < 22 || header[0] != 'B' || header[1] != 'M')
        return false;
    // The oldest header (12 bytes) has 16-bit sides, the later ones signed 32-bit sides.
    if (little_endian(header + 14, 4) == 12) {
        *width = little_endian(header + 18, 2);
        *height = little_endian(header + 20, 2);
        return true;
    }
    if (got < 26)
        return false;
    *width = static_cast<int32_t>(little_endian(header + 18, 4));
    *height = static_cast<int32_t>(little_endian(header + 22, 4));
    return true;
}

// A negative height only means the rows are stored top-down.
bool plausible_bmp_size(int64_t width, int64_t height) {
    return width > 0 && width <= LARGEST_IMAGE_SIDE && height != 0 &&
           height >= -LARGEST_IMAGE_SIDE && height <= LARGEST_IMAGE_SIDE;
}

// The decoded file, or null with the reason in `why`; prints nothing. A header claiming an
// implausible size is refused before SDL's loader would try to allocate it.
SDL_Surface *decode_bmp(const char *path, char *why, size_t room) {
    SDL_RWops *file = SDL_RWFromFile(path, "rb");
    if (file == nullptr) {
        snprintf(why, room, "%s", SDL_GetError());
        return nullptr;
    }
    int64_t width = 0;
    int64_t height = 0;
    if (claimed_bmp_size(file, &width, &height) && !plausible_bmp_size(width, height)) {
        snprintf(why, room, "a fejléce szerint %lld x %lld pixeles", static_cast<long long>(width),
                 static_cast<long long>(height));
        SDL_RWclose(file);
        return nullptr;
    }
    SDL_Surface *surface = SDL_LoadBMP_RW(file, 1);
    if (surface == nullptr)
        snprintf(why, room, "%s", SDL_GetError());
    return surface;
}

} // namespace

SDL_Surface *load_bmp_file(const char *path) {
    char why[256];
    SDL_Surface *surface = decode_bmp(path, why, sizeof why);
    if (surface == nullptr)
        printf("A kép nem tölthető be: %s (%s)\n", path, why);
    return surface;
}

namespace {

bool every_pixel_opaque(SDL_Surface *surface) {
    if (surface->format->Amask == 0)
        return true;
    if (SDL_LockSurface(surface) != 0)
        return false;
    bool opaque = true;
    for (int y = 0; y < surface->h && opaque; ++y)
        for (int x = 0; x < surface->w && opaque; ++x) {
            const Uint8 *at = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch +
                              x * surface->format->BytesPerPixel;
            Uint32 pixel = 0;
            SDL_memcpy(&pixel, at, surface->format->BytesPerPixel);
            Uint8 r, g, b, a;
            SDL_GetRGBA(pixel, surface->format, &r, &g, &b, &a);
            opaque = a == SDL_ALPHA_OPAQUE;
        }
    SDL_UnlockSurface(surface);
    return opaque;
}

// A picture with no see-through pixel loses its alpha channel: its texture is then copied
// without blending, in the format the renderer copies fastest (a background's 1000 x 600
// blended would cost more than the rest of a frame).
SDL_Surface *without_unused_alpha(SDL_Surface *surface) {
    if (surface == nullptr || surface->format->Amask == 0 || !every_pixel_opaque(surface))
        return surface;
    SDL_Surface *opaque = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB888, 0);
    if (opaque == nullptr)
        return surface;
    SDL_FreeSurface(surface);
    return opaque;
}

SDL_Texture *load_texture(Context *context, const char *path, SDL_ScaleMode scale_mode) {
    // Each step accepts the absent result of the one before: a missing file gives no texture.
    SDL_Surface *surface = without_unused_alpha(load_bmp_file(path));
    SDL_Texture *texture = nullptr;
    if (surface != nullptr)
        texture = SDL_CreateTextureFromSurface(context->renderer, surface);
    SDL_FreeSurface(surface);
    if (texture != nullptr)
        SDL_SetTextureScaleMode(texture, scale_mode);
    return texture;
}

} // namespace

SDL_Texture *load_sprite(Context *context, const char *path) {
    // Filtered, so turned sprites have smooth edges instead of stair-steps.
    return load_texture(context, path, SDL_ScaleModeLinear);
}

SDL_Texture *load_pixel_art(Context *context, const char *path) {
    return load_texture(context, path, SDL_ScaleModeNearest);
}

void scale_to_game(SDL_Renderer *renderer) {
    SDL_RenderSetLogicalSize(renderer, WINDOW_WIDTH, WINDOW_HEIGHT);
}

void window_to_game(SDL_Renderer *renderer, int window_x, int window_y, int32_t *x, int32_t *y) {
    float game_x = static_cast<float>(window_x);
    float game_y = static_cast<float>(window_y);
    if (renderer != nullptr)
        SDL_RenderWindowToLogical(renderer, window_x, window_y, &game_x, &game_y);
    // A window pixel shows the game pixel it starts in.
    *x = static_cast<int32_t>(std::floor(game_x));
    *y = static_cast<int32_t>(std::floor(game_y));
}

void get_game_mouse_state(int32_t *x, int32_t *y) {
    int window_x = 0;
    int window_y = 0;
    SDL_GetMouseState(&window_x, &window_y);
    SDL_Window *focus = SDL_GetMouseFocus();
    window_to_game(focus != nullptr ? SDL_GetRenderer(focus) : nullptr, window_x, window_y, x, y);
}

SDL_Surface *make_window_icon(const char *path) {
    // Quietly: the ship's own sprite load names the file when it cannot be read.
    char why[256];
    SDL_Surface *sprite = decode_bmp(path, why, sizeof why);
    if (sprite == nullptr)
        return nullptr;
    int side = sprite->w > sprite->h ? sprite->w : sprite->h;
    SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        SDL_FillRect(icon, nullptr, 0x00000000);
        // Copied as it is, alpha included, not blended onto the empty ground.
        SDL_SetSurfaceBlendMode(sprite, SDL_BLENDMODE_NONE);
        SDL_Rect centred = {(side - sprite->w) / 2, (side - sprite->h) / 2, sprite->w, sprite->h};
        SDL_BlitSurface(sprite, nullptr, icon, &centred);
    }
    SDL_FreeSurface(sprite);
    return icon;
}

void set_window_icon(Context *context, const char *path) {
    SDL_Surface *icon = make_window_icon(path);
    if (icon == nullptr)
        return;
    // SDL keeps a copy of its own.
    SDL_SetWindowIcon(context->window, icon);
    SDL_FreeSurface(icon);
}

void dim_whole_screen(Context *context, Uint8 alpha) {
    SDL_BlendMode before = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(context->renderer, &before);
    SDL_SetRenderDrawBlendMode(context->renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(context->renderer, 0, 0, 0, alpha);
    SDL_Rect whole = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
    note_drawn_whole(context);
    SDL_RenderFillRect(context->renderer, &whole);
    SDL_SetRenderDrawBlendMode(context->renderer, before);
}

bool covers_picture(const Context *context, SDL_Texture *texture) {
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    if (texture == nullptr || SDL_GetTextureBlendMode(texture, &blend) != 0 ||
        blend != SDL_BLENDMODE_NONE)
        return false;
    int width = 0;
    int height = 0;
    // Scaled to a full screen of other proportions, the picture has bars beside it.
    return SDL_GetRendererOutputSize(context->renderer, &width, &height) == 0 &&
           width == WINDOW_WIDTH && height == WINDOW_HEIGHT;
}

SDL_Texture *new_picture_target(Context *context) {
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    if (context->window != nullptr)
        format = SDL_GetWindowPixelFormat(context->window);
    SDL_Texture *texture = nullptr;
    if (format != SDL_PIXELFORMAT_UNKNOWN)
        texture = SDL_CreateTexture(context->renderer, format, SDL_TEXTUREACCESS_TARGET,
                                    WINDOW_WIDTH, WINDOW_HEIGHT);
    if (texture == nullptr)
        texture = SDL_CreateTexture(context->renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_TARGET, WINDOW_WIDTH, WINDOW_HEIGHT);
    return texture;
}
