/*
 * Checks the ship's rules call by call: the per-frame flight update, the wrap at the screen edges,
 * spawning and respawning, then loading and drawing the sprite. The flight tests fill in a zeroed
 * Player and a Game that carries only a state and a frame time, run update_player, and compare the
 * fields with numbers worked out by hand, so they need no window or sound. The spawn tests share
 * one used ship and one set of expectations. The respawn tests add an audio device and an empty
 * work directory, and the last tests draw on a headless renderer and read pixels back.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <string>

#include "core/extramath.hpp"
#include "core/gamemanager.hpp"
#include "core/rules.hpp"
#include "core/trig.hpp"
#include "play/player.hpp"
#include "support/fixtures.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The background the drawing tests expect: a pixel that differs from it counts as drawn.
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t RED = 0xFFFF0000;

// The state starts as playing so that the respawn tests can tell a game that went on from one that
// moved to the death screen.
Game game_with_dt(double dt) {
    Game game{};
    game.state = STATE_PLAYING;
    game.delta_time = dt;
    return game;
}

TEST(FlightUpdate, DampingThrustAndSpeedLimits) {
    struct Case {
        const char *what;
        bool accelerating;
        double acceleration, speed;
        double acceleration_after, speed_after;
    };
    // Without thrust, acceleration 100 becomes 80 and speed 50 becomes 50 * 0.8 + 80 = 120; with
    // thrust neither is damped. The last row fixes the order: 500 damps to 400 and the speed is
    // then cut to 302, while clamping first and damping after would give 241.6. The limits differ
    // by direction, 302 forward and 205 backward, and only the speed is clamped, never the
    // acceleration.
    const Case cases[] = {
        {"thrust adds to speed once", true, 70, 100, 70, 170},
        {"no key: acceleration, then speed, damped by 0.8", false, 100, 50, 80, 120},
        {"no key, negative values", false, -50, -100, -40, -120},
        {"no key, at rest", false, 0, 0, 0, 0},
        {"above 302 is clamped", true, 70, 290, 70, 302},
        {"exactly 302 stays", true, 2, 300, 2, 302},
        {"below -205 is clamped", true, -100, -150, -100, -205},
        {"exactly -205 stays", true, -5, -200, -5, -205},
        {"a huge thrust still ends at 302", true, 1e9, 0, 1e9, 302},
        {"damping happens before the clamp", false, 500, 0, 400, 302},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Player player{};
        player.accelerating = c.accelerating;
        player.acceleration = c.acceleration;
        player.speed = c.speed;
        // A frame time of 0 still gives the full change in speed, because damping and thrust count
        // per call; only the movement would be scaled by it.
        Game game = game_with_dt(0);
        update_player(&player, &game);
        EXPECT_DOUBLE_EQ(player.acceleration, c.acceleration_after);
        EXPECT_DOUBLE_EQ(player.speed, c.speed_after);
    }
}

TEST(FlightUpdate, SpeedNeverLeavesItsRangeOverManyFrames) {
    // The acceleration is added again on each frame, so the clamp has to hold each time: 210 gives
    // 210 and then 302, and -100 gives -100, -200 and then -205.
    for (double thrust : {210.0, -100.0, 5000.0, -5000.0}) {
        Player player{};
        player.position = init_vec2(500, 300);
        player.accelerating = true;
        player.acceleration = thrust;
        Game game = game_with_dt(0.02);
        for (int frame = 0; frame < 50; ++frame) {
            update_player(&player, &game);
            ASSERT_GE(player.speed, -205) << "thrust " << thrust;
            ASSERT_LE(player.speed, 302) << "thrust " << thrust;
        }
        EXPECT_DOUBLE_EQ(player.speed, thrust > 0 ? 302 : -205);
    }
}

TEST(FlightUpdate, MovesAlongTheHeadingScaledByTheFrameTime) {
    struct Case {
        double angle;
        double dx, dy; // for speed 100 over 0.5 s
    };
    // Positive angles turn from +x towards +y, which is down on the screen, and angles outside 0
    // to 360 are valid: 450 moves as 90 does and -90 as 270.
    const Case cases[] = {
        {0, 50, 0},
        {90, 0, 50},
        {180, -50, 0},
        {270, 0, -50},
        {-90, 0, -50},
        {450, 0, 50},
        {45, 35.355339, 35.355339},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        Player player{};
        player.position = init_vec2(300, 200);
        player.angle = c.angle;
        player.speed = 100;
        // Thrust is held with an acceleration of 0, so the speed stays at exactly 100; with no key
        // held it would be damped to 80 before the move.
        player.accelerating = true;
        Game game = game_with_dt(0.5);
        update_player(&player, &game);
        EXPECT_NEAR(player.position.x, 300 + c.dx, 1e-5);
        EXPECT_NEAR(player.position.y, 200 + c.dy, 1e-5);
    }
}

TEST(FlightUpdate, DegreesBecomeRadiansWithTheGamesOwnConstant) {
    // The rounded factor leaves a trace at 90 degrees that pi/180 would not: cos is about
    // 1.8e-9 there, so a long move drifts measurably along x.
    Player player{};
    player.angle = 90;
    player.speed = 300;
    player.accelerating = true;
    // Starting at 0 keeps the tiny drift intact, where adding it to a large coordinate would round
    // most of it away.
    player.position = init_vec2(0, 0);
    Game game = game_with_dt(1);
    update_player(&player, &game);
    double expected_x = std::cos(90 * 0.0174532925) * 300;
    // Guards the test itself: the drift is about 1.8e-9 * 300 = 5.4e-7, while an exact pi/180
    // would leave only about 2e-14.
    EXPECT_GT(expected_x, 1e-7);
    EXPECT_DOUBLE_EQ(player.position.x, expected_x);
    EXPECT_DOUBLE_EQ(player.position.y, std::sin(90 * 0.0174532925) * 300);
}

// A ship of the first rules (a replay of a recording made before the game had its own sine
// and cosine) moves by the C library's, a ship of these rules by the game's: at a heading where
// the two differ in the last bit, each lands where its own rules put it.
TEST(FlightUpdate, TheFirstRulesMoveByTheCLibrarysCosine) {
    // Zero doubles as "none found". The search tries whole multiples of 6 degrees, up to two
    // million, because the two cosines agree at most headings and large angles give more chances
    // to differ.
    double heading = 0;
    for (double turns = 0; turns < 2e6 && heading == 0; turns += 6)
        if (std::cos(turns * DEG_TO_RAD) != game_cos(turns * DEG_TO_RAD))
            heading = turns;
    if (heading == 0)
        GTEST_SKIP() << "this C library's cosine is the game's at every heading tried";
    struct Case {
        uint32_t rules;
        double (*cosine)(double);
    };
    // The captureless lambda turns the overloaded std::cos into a plain function pointer that fits
    // the table.
    const Case cases[] = {{FIRST_RULES, [](double x) { return std::cos(x); }},
                          {RULES_NUMBER, game_cos}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rules " << c.rules << ", heading " << heading);
        Player player{};
        player.rules = c.rules;
        player.angle = heading;
        player.speed = 300;
        player.accelerating = true;
        Game game = game_with_dt(1);
        update_player(&player, &game);
        // Compared exactly on purpose: EXPECT_DOUBLE_EQ accepts a few units in the last place and
        // would hide the very difference this test looks for.
        EXPECT_EQ(player.position.x, c.cosine(heading * DEG_TO_RAD) * 300);
    }
}

TEST(FlightUpdate, ThrustStepIsPerFrameNotPerSecond) {
    // Two calls add 10 each and reach 20 at either frame time; scaling thrust by dt would give 0.4
    // and 2 instead.
    for (double dt : {0.02, 0.1}) {
        Player player{};
        player.accelerating = true;
        player.acceleration = 10;
        Game game = game_with_dt(dt);
        update_player(&player, &game);
        update_player(&player, &game);
        EXPECT_DOUBLE_EQ(player.speed, 20) << "dt " << dt;
    }
}

TEST(FlightUpdate, ShotCooldownRunsDownAndMayEndBelowZero) {
    struct Case {
        double before, dt, after;
    };
    // The countdown runs only while the value is above zero and is not clamped, so the last frame
    // may overshoot: 0.01 - 0.02 leaves -0.01, which then stays put.
    const Case cases[] = {
        {0.5, 0.125, 0.375},
        {0.01, 0.02, -0.01},
        {0, 0.02, 0},         // not running
        {-0.01, 0.02, -0.01}, // already run out: left alone
    };
    for (const Case &c : cases) {
        Player player{};
        player.position = init_vec2(500, 300);
        player.shoot_cooldown = c.before;
        Game game = game_with_dt(c.dt);
        update_player(&player, &game);
        EXPECT_DOUBLE_EQ(player.shoot_cooldown, c.after) << "from " << c.before;
    }
}

// The protection time is counted down elsewhere in the frame; a second countdown inside
// update_player would make it run out too soon.
TEST(FlightUpdate, LeavesInvincibilityToTheMainLoop) {
    Player player{};
    player.invincibility = 0.7;
    Game game = game_with_dt(0.1);
    update_player(&player, &game);
    EXPECT_DOUBLE_EQ(player.invincibility, 0.7);
}

TEST(Hyperspace, WrapTable) {
    struct Case {
        double x, y;
        double x_after, y_after;
    };
    // The ship may go 32 pixels past an edge, the limit itself included, before it wraps. The jump
    // is then 1031 across or 631 down: -32.01 + 1031 = 998.99 and 632.01 - 631 = 1.01. Each axis
    // wraps on its own, so a corner exit such as (-40, 700) moves both, to (991, 69). A ship very
    // far out stays outside after one call: -2000 becomes -969.
    const Case cases[] = {
        {-32.01, 300, 998.99, 300}, {1032.01, 300, 1.01, 300},  {-32, 300, -32, 300},
        {1032, 300, 1032, 300},     {500, -32.01, 500, 598.99}, {500, 632.01, 500, 1.01},
        {500, -32, 500, -32},       {500, 632, 500, 632},       {-32.5, 300, 998.5, 300},
        {1032.5, 300, 1.5, 300},    {-40, 700, 991, 69},        {1100, -50, 69, 581},
        {-2000, 300, -969, 300}, // one jump per call, no loop
    };
    for (const Case &c : cases) {
        Player player{};
        player.position = init_vec2(c.x, c.y);
        check_hyperspace(&player);
        EXPECT_NEAR(player.position.x, c.x_after, 1e-9) << "from (" << c.x << ", " << c.y << ")";
        EXPECT_NEAR(player.position.y, c.y_after, 1e-9) << "from (" << c.x << ", " << c.y << ")";
    }
}

TEST(Hyperspace, FlightUpdateWrapsAfterTheMove) {
    Player player{};
    player.position = init_vec2(1030, 300);
    player.speed = 100;
    player.accelerating = true;
    Game game = game_with_dt(0.05); // 5 pixels: 1035 is past the edge
    update_player(&player, &game);
    // The wrap takes the moved position, 1035 - 1031 = 4; checking before the move would leave the
    // ship at 1035 until the next frame.
    EXPECT_NEAR(player.position.x, 4, 1e-9);
    EXPECT_NEAR(player.position.y, 300, 1e-9);
}

// A ship record full of values that a spawn must either reset or keep.
Player used_ship() {
    // The values differ from those a spawn or a new game sets, such as radius 9 against 16 and
    // lives 2 against 3, so a field that was not reset shows up.
    Player player{};
    player.position = init_vec2(12, 34);
    player.angle = 123;
    player.speed = -150;
    player.acceleration = 210;
    player.accelerating = true;
    player.shoot_cooldown = 0.3;
    player.shoot = true;
    player.dead = true;
    player.radius = 9;
    player.lives = 2;
    player.new_points = 200;
    player.invincibility = -0.5;
    return player;
}

// Meant only for a ship that began as used_ship: the heading, speed and acceleration below repeat
// its values, so a change there has to be made here too.
void expect_spawned(const Player &player) {
    EXPECT_FALSE(player.dead);
    EXPECT_DOUBLE_EQ(player.position.x, 500);
    EXPECT_DOUBLE_EQ(player.position.y, 300);
    EXPECT_FALSE(player.shoot);
    EXPECT_FALSE(player.accelerating);
    EXPECT_DOUBLE_EQ(player.shoot_cooldown, 0);
    EXPECT_DOUBLE_EQ(player.invincibility, 1.0);
    // heading, speed and thrust carry over
    EXPECT_DOUBLE_EQ(player.angle, 123);
    EXPECT_DOUBLE_EQ(player.speed, -150);
    EXPECT_DOUBLE_EQ(player.acceleration, 210);
}

TEST(Spawn, CentresTheShipAndKeepsItsMotion) {
    Player player = used_ship();
    spawn_player(&player);
    expect_spawned(player);
    EXPECT_EQ(player.lives, 2);
    EXPECT_EQ(player.new_points, 200);
    EXPECT_DOUBLE_EQ(player.radius, 9);
}

TEST(Spawn, SetupStartsAGameWithThreeLives) {
    Player player = used_ship();
    // Lives start at 0 so that the 3 afterwards can only come from setup_player.
    player.lives = 0;
    setup_player(&player);
    expect_spawned(player);
    EXPECT_DOUBLE_EQ(player.radius, 16);
    EXPECT_EQ(player.lives, 3);
    EXPECT_EQ(player.new_points, 0);
}

// The fixture owns the one audio device. The tests copy its AudioManager into their players and
// never clean those up, so the device is closed once, in TearDown.
class Respawn : public testing::Test {
  protected:
    void SetUp() override {
        // Has to come before init_audio, which would otherwise look for real sound hardware.
        use_headless_sdl();
        ASSERT_EQ(init_audio(&audio_), 0) << "the dummy audio driver should open a device";
    }
    void TearDown() override { cleanup_audio(&audio_); }
    AudioManager audio_{};
    ScopedWorkDir dir_; // no assets: the sound request shows up as a load failure
};

TEST_F(Respawn, SpendsALifeAndRespawnsOrEndsTheGame) {
    struct Case {
        int lives;
        int lives_after;
        bool game_over;
    };
    // The life is taken first and the result decides: 1 becomes 0 and ends the game, and 0 becomes
    // -1, with no clamp, and ends it as well.
    const Case cases[] = {{3, 2, false}, {2, 1, false}, {1, 0, true}, {0, -1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "lives " << c.lives);
        Player player = used_ship();
        player.lives = c.lives;
        player.audio = audio_;
        Game game = game_with_dt(0.02);

        // With no sound file present, the printed load failure is the evidence that the sound was
        // requested.
        CaptureStdout();
        try_respawn_player(&player, &game);
        std::string printed = GetCapturedStdout();

        // The spawn sound is asked for on every call, the last life included.
        EXPECT_NE(printed.find("ship_spawn.wav"), std::string::npos) << printed;
        EXPECT_EQ(player.lives, c.lives_after);
        if (c.game_over) {
            EXPECT_EQ(game.state, STATE_DEATH_SCREEN);
            // used_ship was already dead, so this and the position checks show that the last loss
            // skips the spawn and leaves the record as it was.
            EXPECT_TRUE(player.dead);
            EXPECT_DOUBLE_EQ(player.position.x, 12);
            EXPECT_DOUBLE_EQ(player.position.y, 34);
            EXPECT_DOUBLE_EQ(player.invincibility, -0.5);
        } else {
            EXPECT_EQ(game.state, STATE_PLAYING);
            expect_spawned(player);
        }
    }
}

TEST_F(Respawn, WithTheSoundPresentItIsQueuedSilently) {
    // Written before the call, so the load succeeds and the empty output below means that no
    // failure was reported.
    write_wav("assets/sfx/ship_spawn.wav", 100);
    Player player = used_ship();
    player.lives = 3;
    player.audio = audio_;
    Game game = game_with_dt(0.02);
    CaptureStdout();
    try_respawn_player(&player, &game);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(player.lives, 2);
}

TEST(InitPlayer, LoadsTheShipSpriteAndOpensItsDevice) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    // The file has to exist before init_player loads it; its 64 by 32 size is what the texture
    // query below should return.
    ASSERT_TRUE(write_bmp("assets/urhajo.bmp", 64, 32, RED));

    Player player{};
    init_player(&player, headless.context());
    EXPECT_NE(player.texture, nullptr);
    EXPECT_NE(player.audio.device, 0u);
    int w = 0, h = 0;
    SDL_QueryTexture(player.texture, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // Called while the renderer still exists, since SDL destroys a renderer's textures along with
    // it.
    cleanup_player(&player);
}

// A missing image is not fatal: the texture stays null, and both drawing and cleanup have to
// accept that.
TEST(InitPlayer, MissingSpriteLeavesAnInvisibleShip) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    Player player{};
    init_player(&player, headless.context());
    EXPECT_EQ(player.texture, nullptr);
    player.position = init_vec2(100, 100);
    render_player(&player, headless.context());
    EXPECT_EQ(headless.count_not({0, 0, headless.width(), headless.height()}, BLACK), 0);
    cleanup_player(&player);
}

TEST(RenderPlayer, DrawsTheShipAtItsTruncatedPosition) {
    struct Case {
        double x, y;
        int left, top; // where the 64 x 32 rectangle must start
    };
    // Truncation and rounding down differ only below zero: -10.7 has to become -10, where rounding
    // down would give -11.
    const Case cases[] = {
        {100, 50, 100, 50},
        {100.9, 50.7, 100, 50},
        {-10.7, -5.5, -10, -5}, // toward zero, not down
        {940.99, 570.2, 940, 570},
    };
    HeadlessRenderer headless;
    Player player{};
    player.texture = solid_texture(headless.renderer(), 64, 32, RED);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
        // Without clearing, the ship drawn for the previous case would still be there and spoil
        // the count of red pixels.
        headless.clear();
        player.position = init_vec2(c.x, c.y);
        render_player(&player, headless.context());
        SDL_Rect inside{c.left, c.top, 64, 32};
        SDL_Rect visible;
        SDL_Rect target{0, 0, headless.width(), headless.height()};
        // Only the part on the screen can be read back: at (-10, -5) that is 54 by 27 pixels of
        // the 64 by 32.
        ASSERT_TRUE(SDL_IntersectRect(&inside, &target, &visible));
        // Two counts pin the shape: the visible part is entirely red, and the whole frame holds
        // exactly that many pixels that are not black.
        EXPECT_EQ(headless.count_not(visible, RED), 0);
        // Nothing outside the rectangle.
        int red_pixels = visible.w * visible.h;
        EXPECT_EQ(headless.count_not(target, BLACK), red_pixels);
    }
}

// Unrotated, the ship would cover x 200 to 264 and y 200 to 232; turned by 90 degrees it covers x
// 216 to 248 and y 184 to 248. The red probes lie only in the second area, the side probes only in
// the first, and the last probe just above the tip.
TEST(RenderPlayer, RotatesAboutTheRectangleCentre) {
    HeadlessRenderer headless;
    Player player{};
    player.texture = solid_texture(headless.renderer(), 64, 32, RED);
    player.position = init_vec2(200, 200);
    player.angle = 90;
    render_player(&player, headless.context());
    // Standing upright: 32 wide and 64 tall around the centre (232, 216).
    EXPECT_EQ(headless.pixel(232, 186), RED);
    EXPECT_EQ(headless.pixel(232, 246), RED);
    EXPECT_EQ(headless.pixel(204, 216), BLACK);
    EXPECT_EQ(headless.pixel(260, 216), BLACK);
    EXPECT_EQ(headless.pixel(232, 180), BLACK);
}

} // namespace
