// Play puts the background back only where the last frame drew: with the real frame loop, every
// frame so drawn is, to the bit, the same frame drawn whole over the background.
#include <gtest/gtest.h>

#include <SDL.h>
#include <string>
#include <vector>

#include "loop_test_support.hpp"
#include "platform/drawn_areas.hpp"
#include "platform/turned_sprites.hpp"
#include "ui/mute_mark.hpp"

namespace {

using namespace loop_test;

// SDL's own key-state array, held for the scope: the dummy driver has no keyboard.
class HeldKey {
  public:
    explicit HeldKey(SDL_Scancode key) : key_(key) { state()[key_] = 1; }
    ~HeldKey() { state()[key_] = 0; }
    HeldKey(const HeldKey &) = delete;
    HeldKey &operator=(const HeldKey &) = delete;

  private:
    static Uint8 *state() { return const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr)); }
    SDL_Scancode key_;
};

class DrawnAreasLoopTest : public GameLoopTest {
  protected:
    void SetUp() override {
        GameLoopTest::SetUp();
        // As the game draws: from turned pictures, keeping where each frame drew.
        r.context.turned_sprites = headless->draw_from_turned_pictures();
        r.context.drawn_areas = new_drawn_areas();
        ASSERT_NE(r.context.drawn_areas, nullptr);
    }

    void TearDown() override {
        free_drawn_areas(r.context.drawn_areas);
        r.context.drawn_areas = nullptr;
        free_turned_sprites(headless->context()->turned_sprites);
        headless->context()->turned_sprites = nullptr;
        r.context.turned_sprites = nullptr;
        GameLoopTest::TearDown();
    }

    std::vector<uint32_t> window_pixels() {
        std::vector<uint32_t> pixels;
        pixels.reserve(static_cast<size_t>(WINDOW_WIDTH) * WINDOW_HEIGHT);
        for (int y = 0; y < WINDOW_HEIGHT; ++y)
            for (int x = 0; x < WINDOW_WIDTH; ++x)
                pixels.push_back(headless->pixel(x, y));
        return pixels;
    }

    // The frame just shown, drawn whole over the background into a picture of its own; what
    // the game keeps of where it drew is left as it was.
    std::vector<uint32_t> drawn_whole() {
        DrawnAreas kept = *r.context.drawn_areas;
        SDL_Renderer *renderer = r.context.renderer;
        SDL_Texture *picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_TARGET, WINDOW_WIDTH,
                                                 WINDOW_HEIGHT);
        std::vector<uint32_t> pixels(static_cast<size_t>(WINDOW_WIDTH) * WINDOW_HEIGHT);
        if (picture == nullptr || SDL_SetRenderTarget(renderer, picture) != 0) {
            ADD_FAILURE() << SDL_GetError();
            return pixels;
        }
        draw_background(&r);
        draw_play(play_records_of(&r), &r.context, &r.font_atlas);
        if (r.muted)
            draw_mute_mark(&r.context);
        EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                       WINDOW_WIDTH * 4),
                  0);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_DestroyTexture(picture);
        *r.context.drawn_areas = kept;
        return pixels;
    }
};

// A game flown turning, thrusting and firing, rocks shot to pieces, explosions and score
// markers coming and going, paused and resumed, muted and unmuted: each frame of play the same
// as drawn whole, and most of them drawn from the pieces alone.
TEST_F(DrawnAreasLoopTest, EveryFrameOfPlayIsTheWholeFrame) {
    r.game.state = STATE_NEW_GAME;
    frames(1);
    ASSERT_EQ(r.game.state, STATE_PLAYING);
    for (int i = 0; i < 6; ++i) {
        spawn_asteroid(&r.asteroids);
        r.asteroids.asteroids->position = Vec2{80.0 + 150 * i, 60.0 + 80 * (i % 3)};
    }
    struct Moment {
        int frame;
        SDL_Keycode key;
        SDL_Scancode code;
        const char *what;
    };
    const Moment moments[] = {
        {60, SDLK_p, SDL_SCANCODE_P, "paused"},   {70, SDLK_p, SDL_SCANCODE_P, "resumed"},
        {90, SDLK_m, SDL_SCANCODE_M, "muted"},    {130, SDLK_m, SDL_SCANCODE_M, "unmuted"},
    };
    HeldKey thrust(SDL_SCANCODE_W), turn(SDL_SCANCODE_A), fire(SDL_SCANCODE_SPACE);
    int from_pieces = 0;
    int compared = 0;
    const int total = 200;
    for (int frame = 0; frame < total && r.game.state == STATE_PLAYING; ++frame) {
        for (const Moment &moment : moments)
            if (moment.frame == frame)
                push_key(SDL_KEYDOWN, moment.key, moment.code);
        const SDL_Rect *pieces = nullptr;
        int count = 0;
        bool pieces_only = shown_pieces(&r.context, r.asteroids.background, &pieces, &count);
        run_frame(&r);
        if (r.pause.paused)
            continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        from_pieces += pieces_only ? 1 : 0;
        ++compared;
        ASSERT_TRUE(window_pixels() == drawn_whole());
    }
    EXPECT_GT(compared, total / 2);
    EXPECT_GT(from_pieces, compared * 3 / 4) << "play drew the whole background";
    EXPECT_GT(r.score_manager.score, 0) << "no rock was hit";
}

} // namespace

// What the next frame may take for the shown one's pieces, after each way a frame was drawn.
TEST(DrawnAreas, PiecesOnlyOfAFrameDrawnOverTheBackgroundAskedFor) {
    HeadlessRenderer headless;
    Context *context = headless.context();
    SDL_Texture *background = solid_texture(headless.renderer(), 8, 8, 0xFF102030u);
    SDL_Texture *other = solid_texture(headless.renderer(), 8, 8, 0xFF302010u);
    struct Case {
        const char *what;
        void (*draw)(Context *context, SDL_Texture *background, SDL_Texture *other);
        int pieces; // -1: the whole background must be drawn
    };
    const Case cases[] = {
        {"nothing drawn on it yet", [](Context *, SDL_Texture *, SDL_Texture *) {}, -1},
        {"the background alone",
         [](Context *c, SDL_Texture *b, SDL_Texture *) { note_background_drawn(c, b); }, 0},
        {"two pieces over it",
         [](Context *c, SDL_Texture *b, SDL_Texture *) {
             note_background_drawn(c, b);
             note_drawn(c, SDL_Rect{10, 20, 30, 40});
             note_drawn(c, SDL_Rect{500, 300, 8, 8});
         },
         2},
        {"pieces before the background do not count",
         [](Context *c, SDL_Texture *b, SDL_Texture *) {
             note_drawn(c, SDL_Rect{10, 20, 30, 40});
             note_background_drawn(c, b);
         },
         0},
        {"then covered whole (a still picture)",
         [](Context *c, SDL_Texture *b, SDL_Texture *) {
             note_background_drawn(c, b);
             note_drawn_whole(c);
         },
         -1},
        {"over another background",
         [](Context *c, SDL_Texture *, SDL_Texture *o) { note_background_drawn(c, o); }, -1},
        {"more pieces than are kept",
         [](Context *c, SDL_Texture *b, SDL_Texture *) {
             note_background_drawn(c, b);
             for (int i = 0; i <= DRAWN_AREAS_KEPT; ++i)
                 note_drawn(c, SDL_Rect{i % 900, 5, 4, 4});
         },
         -1},
    };
    context->drawn_areas = new_drawn_areas();
    ASSERT_NE(context->drawn_areas, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.draw(context, background, other);
        note_presented(context);
        const SDL_Rect *rects = nullptr;
        int count = -1;
        bool pieces = shown_pieces(context, background, &rects, &count);
        EXPECT_EQ(pieces ? count : -1, c.pieces);
        if (c.pieces == 2) {
            EXPECT_EQ(rects[0].x, 10);
            EXPECT_EQ(rects[1].w, 8);
        }
    }
    free_drawn_areas(context->drawn_areas);
    context->drawn_areas = nullptr;
}
