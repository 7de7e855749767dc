// What the ship shows besides its sprite: the thrust flame, the protection ring and the wreck
// where it was lost, each drawn by the real software renderer from the ship's record.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <algorithm>
#include <memory>
#include <vector>

#include "play/asteroidmanager.hpp"
#include "play/player.hpp"
#include "play/ship_effects.hpp"
#include "support/field.hpp"
#include "support/fixtures.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
const SDL_Rect EVERYTHING = {0, 0, 1000, 600};

uint8_t blue_of(uint32_t argb) {
    return static_cast<uint8_t>(argb);
}

// A ship without a sprite, so every pixel drawn is an effect's.
Player bare_ship(Vec2 position) {
    Player player{};
    player.position = position;
    player.radius = 16;
    return player;
}

// The ship's input step with the pad's stick: thrust, brake or neither held.
void read_pad(Player *player, bool thrust, bool brake) {
    Game game{};
    game.state = STATE_PLAYING;
    ExtraControls extra{};
    extra.pad.thrust = thrust;
    extra.pad.brake = brake;
    handle_input_event(player, &game, nullptr, extra);
}

// How far behind the ship's centre, along its heading, the drawn pixels lie: the nearest and
// the farthest (negative: ahead of the centre).
struct Span {
    double nearest, farthest;
};
Span span_behind(HeadlessRenderer &screen, const Player &player) {
    Vec2 centre = ship_centre(player.position);
    double radians = player.angle * DEG_TO_RAD;
    Span span = {1e9, -1e9};
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            if (screen.pixel(x, y) == BLACK)
                continue;
            double behind =
                -((x + 0.5 - centre.x) * cos(radians) + (y + 0.5 - centre.y) * sin(radians));
            span.nearest = std::min(span.nearest, behind);
            span.farthest = std::max(span.farthest, behind);
        }
    return span;
}

TEST(ThrustFlame, ShowsOnlyWhileThrustIsHeldAndGrowsWithIt) {
    struct Case {
        const char *what;
        int thrust_first; // readings with thrust alone before the ones below
        bool thrust, brake;
        int readings; // input steps in a row, each followed by a flight update
        double angle;
        bool flame;
    };
    const Case cases[] = {
        {"nothing held", 0, false, false, 1, 0, false},
        {"thrust held once", 0, true, false, 1, 0, true},
        {"thrust built up", 0, true, false, 4, 0, true},
        {"thrust held facing down", 0, true, false, 4, 90, true},
        {"thrust held facing up and left", 0, true, false, 2, -135, true},
        {"thrust and brake", 0, true, true, 2, 0, true},
        // Braking after thrust leaves the thrust above 0 for a while: still no flame.
        {"brake after thrust", 3, false, true, 1, 0, false},
        {"let go after thrust", 3, false, false, 1, 0, false},
    };
    HeadlessRenderer screen;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        screen.clear();
        Player player = bare_ship({400, 300});
        player.angle = c.angle;
        Game game{};
        game.delta_time = 0;
        for (int i = 0; i < c.thrust_first; ++i)
            read_pad(&player, true, false);
        for (int i = 0; i < c.readings; ++i) {
            read_pad(&player, c.thrust, c.brake);
            update_player(&player, &game);
        }
        render_ship(&player, screen.context());
        int drawn = screen.count_not(EVERYTHING, BLACK);
        if (!c.flame) {
            EXPECT_EQ(drawn, 0);
            continue;
        }
        EXPECT_GT(drawn, 0);
        // Behind the ship's rear, and reaching as far as the thrust says.
        Span span = span_behind(screen, player);
        EXPECT_GT(span.nearest, 20);
        EXPECT_NEAR(span.farthest, 26 + thrust_flame_length(&player), 3);
    }
}

TEST(ThrustFlame, IsLongerTheMoreThrustIsBuiltUp) {
    HeadlessRenderer screen;
    std::vector<double> reaches;
    Player player = bare_ship({400, 300});
    Game game{};
    for (int reading = 0; reading < 4; ++reading) {
        read_pad(&player, true, false);
        update_player(&player, &game);
        screen.clear();
        render_thrust_flame(&player, screen.context());
        reaches.push_back(span_behind(screen, player).farthest);
    }
    // 70, 140, 210, then no more thrust to build.
    EXPECT_LT(reaches[0], reaches[1]);
    EXPECT_LT(reaches[1], reaches[2]);
    EXPECT_NEAR(reaches[2], reaches[3], 0.5);
}

// The step counts the steps the flame burns in a row; letting go of thrust, or a new game,
// starts it again from its first shape.
TEST(ThrustFlame, CountsTheStepsItBurnsInARowFromWhichItFlickers) {
    struct Step {
        bool thrust;
        bool new_game; // setup_player before the step
        uint32_t frames;
    };
    const Step steps[] = {{true, false, 1},  {true, false, 2}, {true, false, 3},
                          {false, false, 0}, {true, false, 1}, {true, false, 2},
                          {true, true, 1}};
    Player player = bare_ship({400, 300});
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        if (s.new_game)
            setup_player(&player);
        read_pad(&player, s.thrust, false);
        update_thrust_flame(&player);
        EXPECT_EQ(player.flame_frames, s.frames);
    }
}

// Alpha is read back over black: the ring's blue is its opacity times its colour.
int ring_blue(HeadlessRenderer &screen, const Player &player) {
    Vec2 centre = ship_centre(player.position);
    return blue_of(
        screen.pixel(static_cast<int>(centre.x + SHIELD_RADIUS), static_cast<int>(centre.y)));
}

TEST(ProtectionRing, FadesAsTheSecondRunsDownAndIsGoneOnceItIsOver) {
    struct Case {
        double invincibility;
        bool ring;
    };
    const Case cases[] = {{1.0, true},  {0.6, true},  {0.3, true},
                          {0.02, true}, {0.0, false}, {-0.015, false}};
    HeadlessRenderer screen;
    int previous_blue = 256;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "protection left " << c.invincibility);
        screen.clear();
        Player player = bare_ship({300, 200});
        player.invincibility = c.invincibility;
        render_ship(&player, screen.context());
        if (!c.ring) {
            EXPECT_EQ(screen.count_not(EVERYTHING, BLACK), 0);
            continue;
        }
        // Around the ship, clear of the sprite: the centre and the corners stay dark.
        Vec2 centre = ship_centre(player.position);
        EXPECT_EQ(screen.pixel(static_cast<int>(centre.x), static_cast<int>(centre.y)), BLACK);
        EXPECT_EQ(screen.count_not({0, 0, 1000, 150}, BLACK), 0);
        int blue = ring_blue(screen, player);
        EXPECT_GT(blue, 0);
        EXPECT_LT(blue, previous_blue) << "the ring must fade as protection runs down";
        previous_blue = blue;
        // Whole: drawn on all four sides.
        EXPECT_GT(blue_of(screen.pixel(static_cast<int>(centre.x),
                                       static_cast<int>(centre.y - SHIELD_RADIUS))),
                  0);
        EXPECT_GT(blue_of(screen.pixel(static_cast<int>(centre.x - SHIELD_RADIUS),
                                       static_cast<int>(centre.y))),
                  0);
        EXPECT_GT(blue_of(screen.pixel(static_cast<int>(centre.x),
                                       static_cast<int>(centre.y + SHIELD_RADIUS))),
                  0);
    }
}

TEST(ProtectionRing, IsDrawnOverTheShipAndLeavesTheRenderersBlendingAsItWas) {
    HeadlessRenderer screen;
    Player player = bare_ship({300, 200});
    player.texture = solid_texture(screen.renderer(), SHIP_WIDTH, SHIP_HEIGHT, 0xFFFF0000u);
    player.invincibility = 1.0;
    SDL_SetRenderDrawBlendMode(screen.renderer(), SDL_BLENDMODE_NONE);
    render_ship(&player, screen.context());
    SDL_BlendMode after = SDL_BLENDMODE_BLEND;
    SDL_GetRenderDrawBlendMode(screen.renderer(), &after);
    EXPECT_EQ(after, SDL_BLENDMODE_NONE);
    // The ship itself is there, whole, with the ring around it.
    EXPECT_EQ(screen.count_not({300, 200, SHIP_WIDTH, SHIP_HEIGHT}, 0xFFFF0000u), 0);
    EXPECT_GT(ring_blue(screen, player), 0);
}

// Frame k of the test strip is one solid colour of its own.
constexpr int STRIP_FRAMES = 8;
uint32_t frame_colour(int k) {
    return 0xFF000000u | (static_cast<uint32_t>(20 + 25 * k) << 16) | 0x40;
}

class Wreck : public HeadlessField {
  protected:
    void SetUp() override {
        HeadlessField::SetUp();
        ASSERT_NE(field.explosion_manager, nullptr);
        field.explosion_manager->texture =
            striped_texture(headless->renderer(), 64, 64, STRIP_FRAMES, frame_colour);
    }
    // The wreck drawn alone over black: the colour inside `area`, or 0 when it is not one
    // colour there; and how many pixels are drawn in all.
    uint32_t drawn_colour(const Player &player, const SDL_Rect &area, int *drawn) {
        headless->clear();
        render_ship_wreck(&player, &field, headless->context());
        *drawn = headless->count_not(EVERYTHING, BLACK);
        uint32_t colour = headless->pixel(area.x, area.y);
        return headless->count_not(area, colour) == 0 ? colour : 0;
    }
};

TEST_F(Wreck, BurnsAroundWhereTheShipWasLostWithTheStripsFrames) {
    Player player = bare_ship({300.7, 200.2});
    start_ship_wreck(&player);
    player.position = init_vec2(500, 300); // the new ship appears in the middle
    // Centred on the lost ship's centre (332, 216), larger than a rock's explosion.
    const SDL_Rect wreck = {332 - WRECK_SIZE / 2, 216 - WRECK_SIZE / 2, WRECK_SIZE, WRECK_SIZE};
    struct Step {
        double age; // frame time added before the drawing
        int frame;  // -1: nothing drawn
    };
    // Binary fractions, so the timer lands exactly where each step means it to.
    const Step steps[] = {{0, 1},      {0.375, 1},  {0.25, 2},  {0.0625, 3},
                          {0.0625, 4}, {0.125, -1}, {0.125, -1}}; // frame 8 is past the strip
    for (const Step &s : steps) {
        update_ship_wreck(&player, s.age);
        SCOPED_TRACE(testing::Message() << "timer " << player.wreck.timer);
        int drawn = 0;
        uint32_t colour = drawn_colour(player, wreck, &drawn);
        if (s.frame < 0) {
            EXPECT_EQ(drawn, 0);
            continue;
        }
        EXPECT_EQ(colour, frame_colour(s.frame));
        // Its pieces round it are the same frame.
        const SDL_Rect everything = {0, 0, headless->width(), headless->height()};
        EXPECT_EQ(headless->count_not(everything, colour), 1000 * 600 - drawn);
        EXPECT_GE(drawn, WRECK_SIZE * WRECK_SIZE);
    }
    EXPECT_LE(player.wreck.timer, 0);
    // The rocks' explosion list never saw it.
    EXPECT_EQ(field.explosion_manager->explosions, nullptr);
}

TEST_F(Wreck, ANewGameStartsWithoutTheLastGamesWreck) {
    Player player = bare_ship({100, 100});
    start_ship_wreck(&player);
    setup_player(&player);
    int drawn = 0;
    drawn_colour(player, {0, 0, 1, 1}, &drawn);
    EXPECT_EQ(drawn, 0);
}

TEST_F(Wreck, WithoutAStripNothingIsDrawnAndTheTimerStillRuns) {
    field.explosion_manager->texture = nullptr;
    Player player = bare_ship({100, 100});
    start_ship_wreck(&player);
    int drawn = 0;
    drawn_colour(player, {0, 0, 1, 1}, &drawn);
    EXPECT_EQ(drawn, 0);
    update_ship_wreck(&player, 0.4);
    EXPECT_DOUBLE_EQ(player.wreck.timer, 0.6);
}

} // namespace
