// Pause in play, with the real frame loop: P, the window losing focus, and what stands still.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "loop_test_support.hpp"
#include "support/fixtures.hpp"

namespace {

using namespace loop_test;

void push_window_event(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    SDL_PushEvent(&event);
}

// Everything in play that moves or counts down.
struct Scene {
    Vec2 ship;
    double angle, speed, acceleration, cooldown, invincibility;
    double spawn_timer;
    std::vector<double> asteroids; // x, y of each
    std::vector<double> bullets;
    std::vector<double> explosion_timers;
    std::vector<double> marker_timers;
    bool operator==(const Scene &o) const {
        return ship.x == o.ship.x && ship.y == o.ship.y && angle == o.angle && speed == o.speed &&
               acceleration == o.acceleration && cooldown == o.cooldown &&
               invincibility == o.invincibility && spawn_timer == o.spawn_timer &&
               asteroids == o.asteroids && bullets == o.bullets &&
               explosion_timers == o.explosion_timers && marker_timers == o.marker_timers;
    }
};

class PauseLoopTest : public GameLoopTest {
  protected:
    // A game under way: a moving ship still protected and cooling down, a rock, a bullet in
    // flight, an explosion and a score marker, all far from each other.
    void start_playing() {
        r.game.state = STATE_NEW_GAME;
        // The first frame carries out the new-game state. The values below are set after it so
        // that starting the game cannot overwrite them.
        frames(1);
        ASSERT_EQ(r.game.state, STATE_PLAYING);
        r.player.speed = 150;
        r.player.angle = 0;
        spawn_asteroid(&r.asteroids);
        r.asteroids.asteroids->position = Vec2{100, 80};
        r.asteroids.asteroids->velocity = Vec2{10, 0};
        // Fired after the speed and angle are set, since the bullet is made from the ship as it is
        // at this moment.
        shoot_bullet(&r.bullets, &r.player);
        spawn_explosion(&r.asteroids, Vec2{100, 450});
        append_score_marker(&r.score_manager, 300, Vec2{800, 450});
        r.player.invincibility = 0.8;
        r.asteroids.spawn_timer = 2.0;
        frames(1);
    }

    Scene scene() const {
        // Filled by position, so the order here must match the order of the members in Scene. The
        // empty lists are filled by the loops below.
        Scene s{r.player.position,
                r.player.angle,
                r.player.speed,
                r.player.acceleration,
                r.player.shoot_cooldown,
                r.player.invincibility,
                r.asteroids.spawn_timer,
                {},
                {},
                {},
                {}};
        for (Asteroid *a : nodes_of(r.asteroids.asteroids))
            s.asteroids.insert(s.asteroids.end(), {a->position.x, a->position.y});
        for (Bullet *b : nodes_of(r.bullets.bullets))
            s.bullets.insert(s.bullets.end(), {b->position.x, b->position.y});
        for (AsteroidExplosion *e : nodes_of(r.asteroids.explosion_manager->explosions))
            s.explosion_timers.push_back(e->timer);
        for (ScoreMarker *m : nodes_of(r.score_manager.markers))
            s.marker_timers.push_back(m->timer);
        return s;
    }

    // Only queues the press. The caller must run a frame before the pause changes.
    void press_p() { push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P); }
};

TEST_F(PauseLoopTest, WhilePausedNothingMovesNoTimerRunsAndHeldKeysDoNotSteer) {
    start_playing();
    press_p();
    frames(1);
    ASSERT_TRUE(r.pause.paused);
    Scene before = scene();
    {
        // Thrust, turn and fire held through the pause.
        HeldKey w(SDL_SCANCODE_W), a(SDL_SCANCODE_A), space(SDL_SCANCODE_SPACE);
        // The keys are held by scoped objects and let go at the closing brace, so they cannot
        // steer the ship once play goes on.
        frames(30);
    }
    EXPECT_TRUE(scene() == before) << "something moved or counted down while paused";
    EXPECT_FALSE(r.player.shoot);
    EXPECT_FALSE(r.player.accelerating);
    EXPECT_EQ(r.game.state, STATE_PLAYING);

    press_p();
    frames(1);
    EXPECT_FALSE(r.pause.paused);
    Scene after = scene();
    // Shows that the snapshot can change at all: after the pause the ship moves again and the
    // timers count down.
    EXPECT_GT(after.ship.x, before.ship.x);
    EXPECT_LT(after.invincibility, before.invincibility);
    EXPECT_LT(after.spawn_timer, before.spawn_timer);
    EXPECT_LT(after.explosion_timers[0], before.explosion_timers[0]);
    EXPECT_LT(after.marker_timers[0], before.marker_timers[0]);
}

TEST_F(PauseLoopTest, TheFirstStepAfterAPauseIsAnOrdinaryOneHoweverLongThePause) {
    start_playing();
    press_p();
    frames(5);
    // Moves the clock without a frame. If this time counted as play, the next step would be at
    // least 0.4 s, well over the bound of 0.1 below.
    test_clock.advance(400); // a long pause, or a frame held up by the system
    Scene before = scene();
    press_p();
    frames(1);
    ASSERT_FALSE(r.pause.paused);
    EXPECT_GE(r.game.delta_time, 0.019);
    EXPECT_LT(r.game.delta_time, 0.1) << "the pause was counted as a step of play";
    // The ship moves by its speed over that one step, damped once since nothing is held.
    double step = scene().ship.x - before.ship.x;
    // The speed is damped by 0.8 before the ship moves. At a speed of 100 and a step of 0.02 s
    // that is 0.8 * 100 * 0.02 = 1.6 pixels.
    EXPECT_NEAR(step, 0.8 * before.speed * r.game.delta_time, 1e-9);
    EXPECT_NEAR(before.invincibility - r.player.invincibility, r.game.delta_time, 1e-9);
}

TEST_F(PauseLoopTest, PTogglesOnlyInPlayOncePerPressAndTypesOnTheNameEntry) {
    start_playing();
    press_p();
    frames(1);
    // Five is odd on purpose or by luck, but it matters: if repeats toggled, five of them would
    // leave the game running and the check below would fail.
    for (int i = 0; i < 5; ++i) { // P held down: SDL repeats the key
        push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P, true);
        frames(1);
    }
    EXPECT_TRUE(r.pause.paused) << "a repeat of the held key toggled again";
    press_p();
    frames(1);
    ASSERT_FALSE(r.pause.paused);

    const int32_t elsewhere[] = {STATE_MAIN_MENU, STATE_TOP_LIST};
    for (int32_t state : elsewhere) {
        // Set directly, and the press is followed by two frames so that a late reaction would be
        // seen as well.
        r.game.state = state;
        press_p();
        frames(2);
        EXPECT_FALSE(r.pause.paused) << "state " << state;
    }
    die_with_score(2500);
    push_key_press('p');
    drain();
    EXPECT_FALSE(r.pause.paused);
    EXPECT_STREQ(r.death_screen.name_label->text, "p");
}

TEST_F(PauseLoopTest, LosingFocusPausesPlayAndRegainingItDoesNotResume) {
    r.game.state = STATE_MAIN_MENU;
    // Sent in the menu first, where losing focus must leave the pause off.
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    frames(1);
    EXPECT_FALSE(r.pause.paused) << "only play pauses";

    start_playing();
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    frames(1);
    EXPECT_TRUE(r.pause.paused);
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    frames(3);
    EXPECT_TRUE(r.pause.paused) << "the player resumes, not the window";
    // A second loss while paused keeps the pause.
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    frames(1);
    EXPECT_TRUE(r.pause.paused);
}

TEST_F(PauseLoopTest, EscapeAndClosingTheWindowStillQuitAtOnce) {
    for (bool by_close : {false, true}) {
        SCOPED_TRACE(by_close ? "close request" : "Escape");
        start_playing();
        press_p();
        frames(2);
        ASSERT_TRUE(r.pause.paused);
        if (by_close) {
            push_simple(SDL_QUIT);
            frames(1);
        } else {
            // Escape is polled as a held key, unlike the close request, which comes as an event.
            // It is released at the end of this block, or the frame that returns to play would
            // quit again.
            HeldKey escape(SDL_SCANCODE_ESCAPE);
            frames(1);
        }
        EXPECT_EQ(r.game.state, STATE_QUIT);
        // The press stays queued until the frame below, and by then the state is play again, so it
        // ends the pause.
        press_p(); // back to play for the next row
        r.game.state = STATE_PLAYING;
        frames(1);
        ASSERT_FALSE(r.pause.paused);
    }
}

TEST_F(PauseLoopTest, ThePausedSceneIsDimmedUnderTheWord) {
    start_playing();
    frames(1);
    // Ten cells of 16 pixels are 160 wide, and (1000 - 160) / 2 = 420 centres them. The two
    // apostrophes mark accents and take no cell of their own.
    SDL_Rect word = {420, 250, 160, 16}; // "mega'lli'tva": ten cells, centred across
    const SDL_Point plain = {30, 560};   // background only, far from everything
    uint32_t lit = headless->pixel(plain.x, plain.y);
    auto bright_in_word = [&]() {
        int bright = 0;
        for (int y = word.y; y < word.y + word.h; ++y)
            for (int x = word.x; x < word.x + word.w; ++x) {
                uint32_t p = headless->pixel(x, y);
                if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200)
                    ++bright;
            }
        return bright;
    };
    int stars = bright_in_word(); // the background has a few bright pixels there

    press_p();
    frames(1);
    uint32_t dimmed = headless->pixel(plain.x, plain.y);
    for (int shift : {16, 8, 0}) {
        int before = (lit >> shift) & 0xFF;
        int now = (dimmed >> shift) & 0xFF;
        // A black layer with alpha 160 leaves 95/255 of a channel: 100 becomes 100 * 95 / 255 =
        // 37. The tolerance of 1 allows for a different rounding in the renderer.
        EXPECT_NEAR(now, before * (255 - 160) / 255, 1) << "channel at bit " << shift;
    }
    // Dimming brings even pure white down to 95, below the threshold of 200, so the bright pixels
    // counted here come from the word.
    EXPECT_GT(bright_in_word(), stars + 40) << "no word over the dimmed scene";
}

// White pixels of an area, where text is drawn.
int white_pixels(HeadlessRenderer *headless, const SDL_Rect &area) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            uint32_t p = headless->pixel(x, y);
            if (((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) > 180)
                ++count;
        }
    return count;
}

// Stored row by row, so the pixel at (x, y) is at index y * width + x, which the scene comparison
// below relies on.
std::vector<uint32_t> all_pixels(HeadlessRenderer *headless) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < headless->height(); ++y)
        for (int x = 0; x < headless->width(); ++x)
            pixels.push_back(headless->pixel(x, y));
    return pixels;
}

TEST_F(PauseLoopTest, ThePauseSaysItsKeysOnlyWhilePaused) {
    // Counts cells and not characters, because accent marks in the text take no room on screen.
    int cells = text_cell_count(PAUSE_HINT_QUIT);
    const SDL_Rect hint = {(WINDOW_WIDTH - cells * GLYPH_SIZE) / 2, static_cast<int>(PAUSE_HINT_Y),
                           cells * GLYPH_SIZE, GLYPH_SIZE};
    start_playing();
    frames(1);
    int stars = white_pixels(headless.get(), hint); // the background has a few bright pixels
    press_p();
    frames(1);
    EXPECT_GT(white_pixels(headless.get(), hint), stars + 100) << "no keys said while paused";
    press_p();
    frames(1);
    // Small slack is left because the scene moves on between the two counts and may bring a few
    // bright pixels along.
    EXPECT_LE(white_pixels(headless.get(), hint), stars + 5) << "the keys are still said";
}

// A paused frame is its still picture copied: the same as the pause's first, and made anew
// by every pause, so a later pause never shows an older scene.
TEST_F(PauseLoopTest, EveryPausedFrameShowsThisPausesScene) {
    // Covers the part of the window the ship flies through in the frames between the two pauses.
    const SDL_Rect ship_area = {400, 250, 300, 150};
    start_playing();
    press_p();
    frames(1);
    ASSERT_TRUE(r.pause.paused);
    std::vector<uint32_t> first = all_pixels(headless.get());
    frames(5);
    EXPECT_TRUE(all_pixels(headless.get()) == first) << "a paused frame changed";

    press_p();
    frames(10); // the ship flies on
    press_p();
    frames(1);
    ASSERT_TRUE(r.pause.paused);
    std::vector<uint32_t> second = all_pixels(headless.get());
    int moved = 0;
    for (int y = ship_area.y; y < ship_area.y + ship_area.h; ++y)
        for (int x = ship_area.x; x < ship_area.x + ship_area.w; ++x)
            moved += second[y * WINDOW_WIDTH + x] != first[y * WINDOW_WIDTH + x] ? 1 : 0;
    // The pause word looks the same in both frames, so the differing pixels come from the scene
    // beneath it.
    EXPECT_GT(moved, 100) << "the second pause shows the first one's scene";
    frames(3);
    EXPECT_TRUE(all_pixels(headless.get()) == second);
}

} // namespace
