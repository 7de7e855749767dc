#pragma once

#include <SDL.h>
#include <cstdint>
#include <string>

#include "platform/renderingmanager.hpp"

// SDL without a display: the dummy video and audio drivers. Safe to call repeatedly.
void use_headless_sdl();

// A software renderer drawing onto a 1000 x 600 ARGB8888 surface whose pixels a test reads
// back, so any draw call can be checked pixel by pixel. Context::window stays null.
class HeadlessRenderer {
  public:
    explicit HeadlessRenderer(int width = 1000, int height = 600);
    ~HeadlessRenderer();
    HeadlessRenderer(const HeadlessRenderer &) = delete;
    HeadlessRenderer &operator=(const HeadlessRenderer &) = delete;

    Context *context() { return &context_; }
    SDL_Renderer *renderer() { return context_.renderer; }
    // From now on turned sprites are drawn from turned pictures, as the game draws them (they
    // take tracked blocks as they are made); before, the renderer turns each as it is drawn.
    TurnedSprites *draw_from_turned_pictures();
    // Fills the whole target with one opaque colour.
    void clear(uint8_t r = 0, uint8_t g = 0, uint8_t b = 0);
    // 0xAARRGGBB of one pixel, after every pending draw call has been carried out.
    uint32_t pixel(int x, int y);
    // Number of pixels inside the rectangle that differ from the given colour.
    int count_not(const SDL_Rect &area, uint32_t argb);
    // Pixel-for-pixel comparison of the whole target with another renderer's.
    bool same_pixels(HeadlessRenderer &other);
    // Writes the target as a BMP, for looking at a failing test.
    void save(const std::string &path);
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }

  private:
    void flush();
    SDL_Surface *surface_;
    Context context_;
};

// A texture of one solid colour, with per-pixel alpha blending off.
SDL_Texture *solid_texture(SDL_Renderer *renderer, int width, int height, uint32_t argb);

// Moves the pointer `count` times inside the window, ending at (last_x, last_y), as a moving
// mouse does: every move changes SDL's pointer position and queues one motion event.
void queue_pointer_motion(SDL_Window *window, int count, int last_x, int last_y);
