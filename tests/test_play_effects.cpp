// The ship's effects through the one play step and its drawing, as the game, the benchmark and
// a replay run them: the wreck where the ship was lost, the protection ring after a spawn and
// the thrust flame, with every rule of play left as it was.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "play/play_step.hpp"
#include "play/ship_effects.hpp"
#include "support/field.hpp"
#include "support/fixtures.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t SHIP = 0xFFFF0000u;
constexpr uint32_t WRECK = 0xFF2080C0u;
constexpr double FRAME = 0.02;

uint32_t wreck_frame_colour(int) {
    return WRECK;
}

// One game's records on the software renderer, with no image files but a red ship and a
// one-colour explosion strip, and no rock spawned unless a test places one.
class PlayEffects : public HeadlessField {
  protected:
    void SetUp() override {
        HeadlessField::SetUp();
        CaptureStdout();
        setup_game(&game);
        game.state = STATE_PLAYING;
        setup_bullet_manager(&bullets, headless->context());
        // The dummy driver opens one device: the ship's, before the HUD label's goes without.
        init_audio(&player.audio);
        setup_score_manager(&scores);
        GetCapturedStdout();
        ASSERT_NE(field.explosion_manager, nullptr);
        field.explosion_manager->texture =
            striped_texture(headless->renderer(), 64, 64, 8, wreck_frame_colour);
        field.spawn_timer = 1e9;
        player.texture = solid_texture(headless->renderer(), SHIP_WIDTH, SHIP_HEIGHT, SHIP);
        setup_player(&player);
    }
    void release_more() override {
        CaptureStdout();
        cleanup_scores(nullptr, &scores);
        cleanup_bullets(&bullets);
        cleanup_audio(&player.audio);
        GetCapturedStdout();
    }

    PlayRecords play() { return PlayRecords{&game, &player, &bullets, &field, &scores}; }

    // One frame as the play screen makes it: the input applied, the step, the drawing.
    PlayOutcome frame(const HeldControls &held = HeldControls{}) {
        FrameInput input{};
        input.held = held;
        apply_frame_input(&player, &game, input);
        CaptureStdout(); // there are no sound files here
        PlayOutcome outcome = step_play(play(), FRAME);
        GetCapturedStdout();
        headless->clear();
        draw_play(play(), headless->context(), &atlas);
        return outcome;
    }

    int count_of(const SDL_Rect &area, uint32_t colour) {
        return area.w * area.h - headless->count_not(area, colour);
    }

    Player player{};
    BulletManager bullets{};
    ScoreManager scores{};
    SDL_Texture *atlas = nullptr; // no text: the HUD draws nothing
};

TEST_F(PlayEffects, TheLostShipExplodesWhereItWasWhileTheNewOneAppears) {
    // Past its protection, flying into a rock.
    player.position = init_vec2(200, 150);
    player.invincibility = 0;
    frame();
    add_rock(player.position, {0, 0}, ASTEROID_LARGE, 50); // still, on the ship
    const SDL_Rect wreck = {232 - WRECK_SIZE / 2, 166 - WRECK_SIZE / 2, WRECK_SIZE, WRECK_SIZE};
    const SDL_Rect new_ship = {500, 300, SHIP_WIDTH, SHIP_HEIGHT};

    PlayOutcome lost = frame();
    ASSERT_TRUE(lost.ship_lost);
    ASSERT_FALSE(lost.last_life_lost);
    EXPECT_EQ(player.lives, 2);
    // The frame of the hit: the wreck at the last place, the new ship in the middle and
    // nowhere else.
    EXPECT_EQ(count_of(wreck, WRECK), WRECK_SIZE * WRECK_SIZE);
    EXPECT_EQ(count_of(new_ship, SHIP), SHIP_WIDTH * SHIP_HEIGHT);
    EXPECT_EQ(count_of({0, 0, 1000, 600}, SHIP), SHIP_WIDTH * SHIP_HEIGHT);
    // The rules' own lists are untouched: no rock explosion, the rock still there.
    EXPECT_EQ(field.explosion_manager->explosions, nullptr);
    EXPECT_EQ(nodes_of(field.asteroids).size(), 1u);

    // The frames after: the new ship in the middle, the wreck burning on where the old one was.
    frame();
    EXPECT_EQ(count_of(new_ship, SHIP), SHIP_WIDTH * SHIP_HEIGHT);
    EXPECT_EQ(count_of(wreck, WRECK), WRECK_SIZE * WRECK_SIZE);
    int burning = 1;
    while (count_of(wreck, WRECK) > 0 && burning < 100) {
        frame();
        ++burning;
    }
    // About a second, as a rock's explosion: frame 8 is past the strip from a timer of 1/8.
    EXPECT_GE(burning, 40);
    EXPECT_LE(burning, 45);
    EXPECT_EQ(player.lives, 2);
}

// Lost near the middle, the ship's fireball burns where the new one appears: from the frame
// of the loss and all through its protection the new ship and its ring are drawn over it.
TEST_F(PlayEffects, TheNewShipAndItsRingShowOverTheFireballOfALossNearTheMiddle) {
    player.position = init_vec2(470, 290);
    player.invincibility = 0;
    frame();
    add_rock(player.position, {0, 0}, ASTEROID_SMALL, 10); // still, on the ship
    const SDL_Rect new_ship = {500, 300, SHIP_WIDTH, SHIP_HEIGHT};
    const Vec2 centre = ship_centre(Vec2{500, 300});
    // Left of the ring, inside the fireball's square.
    const int ring_x = static_cast<int>(centre.x - SHIELD_RADIUS);
    const int ring_y = static_cast<int>(centre.y);
    PlayOutcome lost = frame();
    ASSERT_TRUE(lost.ship_lost);
    int protected_frames = 0;
    bool fireball_seen = false;
    do {
        SCOPED_TRACE(testing::Message() << "frame " << protected_frames << " of the protection");
        fireball_seen = fireball_seen || count_of({454, 258, 40, 40}, WRECK) > 0;
        EXPECT_EQ(count_of(new_ship, SHIP), SHIP_WIDTH * SHIP_HEIGHT) << "the ship is covered";
        // Neither the fireball nor the black under it: the ring is drawn over them.
        uint32_t ring = headless->pixel(ring_x, ring_y);
        EXPECT_NE(ring, WRECK) << "the fireball covers the ring";
        EXPECT_NE(ring, BLACK) << "no ring";
        frame();
        ++protected_frames;
    } while (player.invincibility > 0 && protected_frames < 100);
    EXPECT_TRUE(fireball_seen) << "the loss burnt nowhere near the new ship";
    EXPECT_GE(protected_frames, 49);
}

TEST_F(PlayEffects, TheRingShowsForTheSecondOfProtectionAndNeverAfter) {
    const Vec2 centre = ship_centre(player.position);
    const SDL_Rect right_of_ring = {static_cast<int>(centre.x + SHIELD_RADIUS) - 1,
                                    static_cast<int>(centre.y) - 1, 3, 3};
    int with_ring = 0;
    for (int i = 0; i < 80; ++i) {
        frame();
        bool protected_now = player.invincibility > 0;
        bool ring = headless->count_not(right_of_ring, BLACK) > 0;
        EXPECT_EQ(ring, protected_now) << "frame " << i << ", protection " << player.invincibility;
        with_ring += ring ? 1 : 0;
    }
    // The second of protection, counted down by the step.
    EXPECT_GE(with_ring, 49);
    EXPECT_LE(with_ring, 50);
}

TEST_F(PlayEffects, TheFlameFollowsTheHeldThrustFrameByFrame) {
    player.invincibility = 0; // no ring in the way
    const HeldControls thrust = {false, true, false, false, false, false};
    const HeldControls brake = {false, false, true, false, false, false};
    struct Step {
        HeldControls held;
        bool flame;
    };
    const std::vector<Step> steps = {{thrust, true}, {thrust, true}, {HeldControls{}, false},
                                     {brake, false}, {thrust, true}, {brake, false}};
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "frame " << i++);
        frame(s.held);
        // Behind the ship (heading +x): left of its rectangle.
        SDL_Rect behind = {static_cast<int>(player.position.x) - 40,
                           static_cast<int>(player.position.y), 40, SHIP_HEIGHT};
        EXPECT_EQ(headless->count_not(behind, BLACK) > 0, s.flame);
    }
}

// Held thrust burns in a flame that flickers from step to step among a few shapes: its size
// changes every step, though the thrust is built up and steady. The flicker follows the steps
// alone: no random number of the game's is drawn for it.
TEST_F(PlayEffects, TheFlameFlickersFromStepToStepWhileThrustIsHeld) {
    player.invincibility = 0; // no ring in the way
    const HeldControls thrust = {false, true, false, false, false, false};
    const RandomSequence sequence = field.random;
    // The flame's light, summed over everything behind the ship (heading +x), step by step.
    std::vector<double> light;
    for (int i = 0; i < 20; ++i) {
        frame(thrust);
        if (i < 3)
            continue; // the thrust still building up
        const int left = static_cast<int>(player.position.x) - 50;
        const int top = static_cast<int>(player.position.y) - 16;
        double sum = 0;
        for (int y = top; y < top + SHIP_HEIGHT + 32; ++y)
            for (int x = left; x < left + 50; ++x) {
                uint32_t p = headless->pixel(x, y);
                sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
            }
        light.push_back(sum);
    }
    EXPECT_EQ(memcmp(&field.random, &sequence, sizeof sequence), 0);
    for (size_t i = 1; i < light.size(); ++i)
        EXPECT_GT(std::fabs(light[i] - light[i - 1]), 0.08 * std::max(light[i], light[i - 1]))
            << "step " << i << " looks the same as the one before";
    std::vector<double> sorted = light;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GT(sorted.back(), 1.3 * sorted.front()) << "a flicker too small to see";
    int shapes = 1;
    for (size_t i = 1; i < sorted.size(); ++i)
        shapes += sorted[i] > 1.05 * sorted[i - 1] ? 1 : 0;
    EXPECT_GE(shapes, 3);
}

TEST_F(PlayEffects, TheStepHumsWhileThrustIsHeldAndStopsWhenItIsLetGo) {
    ASSERT_NE(player.audio.device, 0u);
    const HeldControls thrust = {false, true, false, false, false, false};
    // Locked, the device plays nothing: the queue shows what each step left on it.
    SDL_LockAudioDevice(player.audio.device);
    frame(thrust);
    uint32_t humming = SDL_GetQueuedAudioSize(player.audio.device);
    frame();
    uint32_t let_go = SDL_GetQueuedAudioSize(player.audio.device);
    SDL_UnlockAudioDevice(player.audio.device);
    EXPECT_GT(humming, 0u);
    EXPECT_EQ(let_go, 0u);
}

} // namespace
