/*
 * Gives tests an SDL renderer whose target is a surface in memory, so that what was drawn can be
 * read back as numbers. SDL may hold draw calls back in a batch, so the methods that read the
 * surface's pixels flush first. The free functions choose the dummy drivers, make plain textures
 * and feed pointer moves to a window.
 */
#include "support/headless.hpp"

#include <cstdlib>
#include <stdexcept>

#include "platform/turned_sprites.hpp"

// SDL reads these when its video and audio subsystems start, so a later call does not change a
// driver already running.
void use_headless_sdl() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

HeadlessRenderer::HeadlessRenderer(int width, int height) : context_{} {
    use_headless_sdl();
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ == nullptr)
        throw std::runtime_error(SDL_GetError());
    context_.renderer = SDL_CreateSoftwareRenderer(surface_);
    if (context_.renderer == nullptr)
        throw std::runtime_error(SDL_GetError());
    clear();
}

HeadlessRenderer::~HeadlessRenderer() {
    // The turned sprites were made with the renderer and the renderer draws into the surface, so
    // each goes before what it depends on.
    free_turned_sprites(context_.turned_sprites);
    SDL_DestroyRenderer(context_.renderer);
    SDL_FreeSurface(surface_);
}

TurnedSprites *HeadlessRenderer::draw_from_turned_pictures() {
    if (context_.turned_sprites == nullptr)
        context_.turned_sprites = new_turned_sprites(context_.renderer);
    return context_.turned_sprites;
}

void HeadlessRenderer::clear(uint8_t r, uint8_t g, uint8_t b) {
    SDL_SetRenderDrawColor(context_.renderer, r, g, b, 255);
    SDL_RenderClear(context_.renderer);
    flush();
}

void HeadlessRenderer::flush() {
    SDL_RenderFlush(context_.renderer);
}

uint32_t HeadlessRenderer::pixel(int x, int y) {
    flush();
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h)
        throw std::out_of_range("pixel outside the target");
    // Rows are pitch bytes apart, which may be more than w * 4. With a pitch of 4000, pixel (3, 2)
    // starts at byte 2 * 4000 + 3 * 4 = 8012.
    const auto *row = static_cast<const uint8_t *>(surface_->pixels) + y * surface_->pitch;
    return reinterpret_cast<const uint32_t *>(row)[x];
}

// The area must lie inside the target, or pixel() throws; an empty one counts 0.
int HeadlessRenderer::count_not(const SDL_Rect &area, uint32_t argb) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (pixel(x, y) != argb)
                ++count;
    return count;
}

bool HeadlessRenderer::same_pixels(HeadlessRenderer &other) {
    flush();
    other.flush();
    if (surface_->w != other.surface_->w || surface_->h != other.surface_->h)
        return false;
    for (int y = 0; y < surface_->h; ++y) {
        const auto *a = static_cast<const uint8_t *>(surface_->pixels) + y * surface_->pitch;
        const auto *b =
            static_cast<const uint8_t *>(other.surface_->pixels) + y * other.surface_->pitch;
        // Compares only the w * 4 bytes in use, not any padding up to the pitch.
        if (SDL_memcmp(a, b, static_cast<size_t>(surface_->w) * 4) != 0)
            return false;
    }
    return true;
}

void HeadlessRenderer::save(const std::string &path) {
    flush();
    SDL_SaveBMP(surface_, path.c_str());
}

SDL_Texture *solid_texture(SDL_Renderer *renderer, int width, int height, uint32_t argb) {
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surface, nullptr, argb);
    SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_FreeSurface(surface);
    return texture;
}

void queue_pointer_motion(SDL_Window *window, int count, int last_x, int last_y) {
    for (int i = 0; i < count - 1; ++i) {
        // Steps of 7 and 3 pixels: no two moves in a row land on the same point.
        int x = 20 + (i * 7) % 900;
        int y = 20 + (i * 3) % 500;
        // SDL queues no motion event for a move to where the pointer already is, so no earlier
        // move may land on the last point. With a last point of (27, 23), step i = 1 would hit it
        // and goes to (28, 23) instead.
        if (x == last_x && y == last_y)
            x += 1;
        SDL_WarpMouseInWindow(window, x, y);
    }
    SDL_WarpMouseInWindow(window, last_x, last_y);
}
