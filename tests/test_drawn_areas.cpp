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

    // The frame just shown, drawn as the loop draws it but into a picture of its own, where
    // nothing is kept from an earlier frame; what the game keeps of where it drew is left as
    // it was.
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
        const Screen &screen = screen_of(r.shown_state);
        if (!screen.own_background(&r))
            draw_background(&r);
        screen.draw(&r);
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

    // Runs a frame and checks it against the frame drawn whole; whether it was drawn over the
    // pieces of the last one alone.
    bool frame_is_whole_frame() {
        const SDL_Rect *pieces = nullptr;
        int count = 0;
        SDL_Texture *before = r.context.drawn_areas->shown.background;
        bool from_pieces = before != nullptr && shown_pieces(&r.context, before, &pieces, &count);
        int32_t shown = r.shown_state;
        run_frame(&r);
        // A frame that moves on to another screen was drawn as the screen it left.
        if (r.shown_state == shown) {
            EXPECT_TRUE(window_pixels() == drawn_whole());
        }
        return from_pieces;
    }

    void press(SDL_Keycode key, SDL_Scancode code) { push_key(SDL_KEYDOWN, key, code); }
    void point_at(double x, double y) {
        r.game.mouse_x = static_cast<int32_t>(x);
        r.game.mouse_y = static_cast<int32_t>(y);
    }

    friend class DrawnAreasLoopTest_EveryFrameOfTheMenusIsTheWholeFrame_Test;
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
    };
    // Paused, muted while paused, resumed, unmuted in play, muted again.
    const Moment moments[] = {{60, SDLK_p, SDL_SCANCODE_P},  {64, SDLK_m, SDL_SCANCODE_M},
                              {70, SDLK_p, SDL_SCANCODE_P},  {90, SDLK_m, SDL_SCANCODE_M},
                              {130, SDLK_m, SDL_SCANCODE_M}};
    HeldKey thrust(SDL_SCANCODE_W), turn(SDL_SCANCODE_A), fire(SDL_SCANCODE_SPACE);
    int from_pieces = 0;
    int frames_run = 0;
    for (int frame = 0; frame < 200 && r.game.state == STATE_PLAYING; ++frame) {
        for (const Moment &moment : moments)
            if (moment.frame == frame)
                press(moment.key, moment.code);
        SCOPED_TRACE("frame " + std::to_string(frame));
        from_pieces += frame_is_whole_frame() ? 1 : 0;
        ++frames_run;
        if (HasFailure())
            return;
    }
    EXPECT_GT(frames_run, 150);
    EXPECT_GT(from_pieces, frames_run * 3 / 4) << "drawn whole";
    EXPECT_GT(r.score_manager.score, 0) << "no rock was hit";
}

// The menu with its turning icon, its buttons lit and left, muted and not, the top list and
// back: each frame the same as drawn whole, and most of them put back from a still picture's
// pieces.
TEST_F(DrawnAreasLoopTest, EveryFrameOfTheMenusIsTheWholeFrame) {
    const Button *start = r.main_menu.buttons[0];
    ASSERT_NE(start, nullptr);
    struct Step {
        const char *what;
        int frames;
        void (*make)(DrawnAreasLoopTest *test);
    };
    const Step steps[] = {
        {"the menu", 30, [](DrawnAreasLoopTest *) {}},
        {"start lit",
         20,
         [](DrawnAreasLoopTest *t) {
             t->point_at(t->r.main_menu.buttons[0]->position.x + 5,
                         t->r.main_menu.buttons[0]->position.y + 5);
         }},
        {"muted", 20, [](DrawnAreasLoopTest *t) { t->press(SDLK_m, SDL_SCANCODE_M); }},
        {"the pointer away", 20, [](DrawnAreasLoopTest *t) { t->point_at(990, 590); }},
        {"unmuted", 20, [](DrawnAreasLoopTest *t) { t->press(SDLK_m, SDL_SCANCODE_M); }},
        {"the top list",
         20,
         [](DrawnAreasLoopTest *t) {
             const Button *top = t->r.main_menu.buttons[2];
             t->click_at(top->position.x + 5, top->position.y + 5);
         }},
        {"back lit",
         20,
         [](DrawnAreasLoopTest *t) {
             const Button *back = t->r.top_list.back_button;
             t->point_at(back->position.x + 5, back->position.y + 5);
         }},
        {"back to the menu",
         20,
         [](DrawnAreasLoopTest *t) {
             const Button *back = t->r.top_list.back_button;
             t->click_at(back->position.x + 5, back->position.y + 5);
         }},
    };
    int from_pieces = 0;
    int frames_run = 0;
    for (const Step &step : steps) {
        step.make(this);
        for (int i = 0; i < step.frames; ++i) {
            SCOPED_TRACE(std::string(step.what) + ", frame " + std::to_string(i));
            from_pieces += frame_is_whole_frame() ? 1 : 0;
            ++frames_run;
            if (HasFailure())
                return;
        }
    }
    EXPECT_EQ(r.game.state, STATE_MAIN_MENU);
    EXPECT_GT(from_pieces, frames_run * 3 / 4) << "drawn whole";
}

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

} // namespace
