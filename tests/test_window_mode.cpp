// Full screen: the picture scaled into a bigger window, the pointer mapped back into the game's
// 1000 x 600, every button hit where it is drawn; the window mode switch; the window icon.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/button.hpp"
#include "screens/main_menu.hpp"
#include "screens/death_screen.hpp"
#include "platform/renderingmanager.hpp"
#include "support/fixtures.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

namespace {

struct ScreenSize {
    int width, height;
};

// A window of a full screen's size with a software renderer in the game's coordinates, as the
// game has after F11 on that screen.
class ScaledWindow : public testing::TestWithParam<ScreenSize> {
  protected:
    void SetUp() override {
        use_headless_sdl();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        size = GetParam();
        window = SDL_CreateWindow("scaled", 0, 0, size.width, size.height, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        scale_to_game(renderer);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        game.mouse_x = game.mouse_y = -1;
    }
    void TearDown() override {
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // The pointer at a window pixel, in game coordinates. (The input step finds the renderer
    // through the window under the pointer, which the dummy driver never reports: the e2e
    // tests go that way under a real X server.)
    SDL_Point pointer_at(int x, int y) {
        window_to_game(renderer, x, y, &game.mouse_x, &game.mouse_y);
        return SDL_Point{game.mouse_x, game.mouse_y};
    }
    bool hovers(Button *button, int x, int y) {
        pointer_at(x, y);
        check_button(button, &game);
        return button->hovered;
    }
    uint32_t window_pixel(int x, int y) {
        SDL_Surface *surface = SDL_GetWindowSurface(window);
        const auto *row = static_cast<const uint8_t *>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const uint32_t *>(row)[x] & 0x00FFFFFF;
    }
    // Draws a rectangle of game coordinates in white on black.
    void draw_only(const SDL_Rect &area) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderFillRect(renderer, &area);
        SDL_RenderFlush(renderer);
    }

    // Window pixels that one pixel of the game spans, rounded up.
    int game_pixel() const {
        double scale = std::min(size.width / 1000.0, size.height / 600.0);
        return static_cast<int>(std::ceil(scale));
    }

    ScreenSize size{};
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    Game game{};
};

// First and last window pixel along a line for which `holds` is true; {-1, -1} for none.
struct Extent {
    int first, last;
};
template <typename Holds> Extent extent_of(int length, Holds holds) {
    Extent e{-1, -1};
    for (int i = 0; i < length; ++i)
        if (holds(i)) {
            if (e.first < 0)
                e.first = i;
            e.last = i;
        }
    return e;
}

// Scaling by a fraction, the software renderer rounds a drawn rectangle's start and its width
// to whole window pixels each, so its far edge may fall short by up to one pixel of the game:
// "where it is drawn" holds to within that, `slack` window pixels.
void expect_within(Extent hit, Extent drawn, int slack, const char *what) {
    ASSERT_GE(drawn.first, 0) << what << ": nothing drawn";
    EXPECT_LE(std::abs(hit.first - drawn.first), slack)
        << what << " starts at " << hit.first << ", drawn from " << drawn.first;
    EXPECT_LE(std::abs(hit.last - drawn.last), slack)
        << what << " ends at " << hit.last << ", drawn to " << drawn.last;
}

TEST_P(ScaledWindow, ThePictureFillsTheMiddleAndThePointerMapsOntoItsCorners) {
    draw_only(SDL_Rect{0, 0, 1000, 600});
    int middle_row = size.height / 2, middle_column = size.width / 2;
    Extent drawn_x = extent_of(size.width, [&](int x) { return window_pixel(x, middle_row) != 0; });
    Extent drawn_y =
        extent_of(size.height, [&](int y) { return window_pixel(middle_column, y) != 0; });
    // Even scaling: the bars are left and right, and the picture keeps its proportions.
    double width = drawn_x.last - drawn_x.first + 1, height = drawn_y.last - drawn_y.first + 1;
    EXPECT_EQ(height, size.height);
    EXPECT_NEAR(width / height, 1000.0 / 600.0, 0.01);
    EXPECT_NEAR(drawn_x.first, size.width - 1 - drawn_x.last, 1) << "bars of equal width";

    Extent mapped_x = extent_of(size.width, [&](int x) {
        SDL_Point p = pointer_at(x, middle_row);
        return p.x >= 0 && p.x < 1000;
    });
    Extent mapped_y = extent_of(size.height, [&](int y) {
        SDL_Point p = pointer_at(middle_column, y);
        return p.y >= 0 && p.y < 600;
    });
    expect_within(mapped_x, drawn_x, game_pixel(), "the picture across");
    expect_within(mapped_y, drawn_y, game_pixel(), "the picture down");
    const struct {
        SDL_Point window, game;
    } corners[] = {{{mapped_x.first, mapped_y.first}, {0, 0}},
                   {{mapped_x.last, mapped_y.first}, {999, 0}},
                   {{mapped_x.first, mapped_y.last}, {0, 599}},
                   {{mapped_x.last, mapped_y.last}, {999, 599}}};
    for (const auto &corner : corners) {
        SDL_Point p = pointer_at(corner.window.x, corner.window.y);
        EXPECT_EQ(p.x, corner.game.x);
        EXPECT_EQ(p.y, corner.game.y);
    }
    // The window's own corners lie on the bars, outside the game.
    for (SDL_Point outside : {SDL_Point{0, 0}, SDL_Point{size.width - 1, size.height - 1}}) {
        SDL_Point p = pointer_at(outside.x, outside.y);
        EXPECT_TRUE(p.x < 0 || p.x >= 1000) << p.x;
    }
}

// Every button of every screen with its hit area drawn in game coordinates: along the row and
// the column through its middle, the pointer hovers it where the hit area shows.
TEST_P(ScaledWindow, EveryButtonIsHitWhereItsHitAreaIsDrawn) {
    ScopedWorkDir dir;
    Context context{window, renderer, nullptr, nullptr};
    MainMenu menu{};
    TopListScreen top_list{};
    DeathScreen death{};
    testing::internal::CaptureStdout(); // the dummy audio driver opens one device only
    main_menu_init(&menu, &context);
    init_top_list_screen(&top_list, &context);
    init_death_screen(&death, &context);
    testing::internal::GetCapturedStdout();
    std::vector<Button *> buttons(std::begin(menu.buttons), std::end(menu.buttons));
    buttons.push_back(top_list.back_button);
    buttons.push_back(death.button);

    for (Button *button : buttons) {
        SCOPED_TRACE(button->label->text);
        // The hit area: strictly between 8 before and 16 past the rectangle.
        SDL_Rect area = {
            static_cast<int>(button->position.x) - 7, static_cast<int>(button->position.y) - 7,
            static_cast<int>(button->size.x) + 23, static_cast<int>(button->size.y) + 23};
        draw_only(area);
        // A row and a column through the middle of the drawn area.
        Extent across_middle = extent_of(size.height, [&](int y) {
            for (int x = 0; x < size.width; x += 4)
                if (window_pixel(x, y) != 0)
                    return true;
            return false;
        });
        int row = (across_middle.first + across_middle.last) / 2;
        Extent drawn_x = extent_of(size.width, [&](int x) { return window_pixel(x, row) != 0; });
        int column = (drawn_x.first + drawn_x.last) / 2;
        Extent drawn_y =
            extent_of(size.height, [&](int y) { return window_pixel(column, y) != 0; });
        Extent hit_x = extent_of(size.width, [&](int x) { return hovers(button, x, row); });
        Extent hit_y = extent_of(size.height, [&](int y) { return hovers(button, column, y); });
        expect_within(hit_x, drawn_x, game_pixel(), "left to right");
        expect_within(hit_y, drawn_y, game_pixel(), "top to bottom");
    }
    testing::internal::CaptureStdout();
    cleanup_death_screen(&death);
    cleanup_menus(&menu, &top_list);
    testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledWindow,
                         testing::Values(ScreenSize{1280, 720}, ScreenSize{1920, 1080}),
                         [](const testing::TestParamInfo<ScreenSize> &info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST(WindowMode, InTheGameSizedWindowThePointerIsTheWindowPixel) {
    use_headless_sdl();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    SDL_Window *window = SDL_CreateWindow("plain", 0, 0, 1000, 600, SDL_WINDOW_SHOWN);
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    scale_to_game(renderer);
    for (SDL_Point p : {SDL_Point{0, 0}, SDL_Point{999, 599}, SDL_Point{292, 207}}) {
        int32_t x = -5, y = -5;
        window_to_game(renderer, p.x, p.y, &x, &y);
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

TEST(WindowMode, TheSwitchGoesToFullScreenAtTheDesktopSizeAndBack) {
    use_headless_sdl();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    Context context{};
    context.window = SDL_CreateWindow("Skarnel", 0, 0, 1000, 600, SDL_WINDOW_SHOWN);
    ASSERT_FALSE(is_full_screen(&context));
    toggle_full_screen(&context);
    EXPECT_TRUE(is_full_screen(&context));
    EXPECT_EQ(SDL_GetWindowFlags(context.window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    toggle_full_screen(&context);
    EXPECT_FALSE(is_full_screen(&context));
    int w = 0, h = 0;
    SDL_GetWindowSize(context.window, &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 600);
    SDL_DestroyWindow(context.window);
    SDL_Quit();
}

TEST(WindowIcon, IsTheShipCentredOnATransparentSquare) {
    ScopedWorkDir dir;
    // A 6 x 2 sprite: its colour must land in the middle rows of a 6 x 6 icon, alpha kept.
    ASSERT_TRUE(write_bmp("ship.bmp", 6, 2, 0x80336699));
    SDL_Surface *icon = make_window_icon("ship.bmp");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, 6);
    EXPECT_EQ(icon->h, 6);
    auto pixel = [icon](int x, int y) {
        return reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(icon->pixels) +
                                                  y * icon->pitch)[x];
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool ship_row = y == 2 || y == 3;
            EXPECT_EQ(pixel(x, y), ship_row ? 0x80336699u : 0u) << x << "," << y;
        }
    SDL_FreeSurface(icon);
    EXPECT_EQ(make_window_icon("missing.bmp"), nullptr);
}

} // namespace
