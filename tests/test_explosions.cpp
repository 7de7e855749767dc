// Explosion animations: start, ageing and dropping, the frame chosen from the timer, and a field
// whose explosion manager could not be made.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "play/asteroidmanager.hpp"
#include "support/fixtures.hpp"
#include "support/field.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr uint32_t BLACK = 0xFF000000;
constexpr int STRIP_FRAMES = 8;

// Frame k of the test strip is one solid colour of its own.
uint32_t frame_colour(int k) {
    // Red runs from 20 for frame 0 to 195 for frame 7, so it never spills into the alpha byte, and
    // frame 3 is 0xFF5F0040. No frame is black, so each pixel drawn on black can be counted.
    return 0xFF000000u | (static_cast<uint32_t>(20 + 25 * k) << 16) | 0x40;
}

SDL_Texture *strip_texture(SDL_Renderer *renderer) {
    return striped_texture(renderer, 64, 64, STRIP_FRAMES, frame_colour);
}

class Explosions : public HeadlessField {
  protected:
    // The strip is put in after the base set-up, which makes the manager it belongs to. Its plain
    // colours let a single pixel tell which frame was drawn.
    void SetUp() override {
        HeadlessField::SetUp();
        if (manager.explosion_manager != nullptr)
            manager.explosion_manager->texture = strip_texture(headless->renderer());
    }

    // Gives the list's own records, not copies, so a timer set through them changes what is aged
    // and drawn. It reads through the explosion manager, which must therefore exist. A pointer
    // kept across an update may belong to a dropped record.
    std::vector<AsteroidExplosion *> list() const {
        return nodes_of(manager.explosion_manager->explosions);
    }

    int drawn_pixels() {
        SDL_Rect everything = {0, 0, headless->width(), headless->height()};
        return headless->count_not(everything, BLACK);
    }

    AsteroidManager &manager = field;
};

TEST_F(Explosions, StartAppendsAtTheTailWithAFullSecond) {
    // Counted after the set-up, so the difference is the explosions alone: one block for each.
    int32_t before = tracked_live_blocks();
    spawn_explosion(&manager, {12.5, -3.25});
    spawn_explosion(&manager, {300, 200});
    spawn_explosion(&manager, {0, 0});
    EXPECT_EQ(tracked_live_blocks(), before + 3);
    std::vector<AsteroidExplosion *> all = list();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->position.x, 12.5);
    EXPECT_EQ(all[0]->position.y, -3.25);
    EXPECT_EQ(all[1]->position.x, 300);
    for (AsteroidExplosion *e : all)
        EXPECT_EQ(e->timer, 1.0);
    EXPECT_EQ(all[2]->next, nullptr);
}

TEST_F(Explosions, TheTimerPicksTheFrameAndFramesPastTheStripDrawNothing) {
    struct Case {
        double timer;
        int frame; // -1: nothing drawn
    };
    const double tiny = 1e-16;
    // The frames expected are the whole part of 1 / timer: 1 / 0.6 = 1.67 gives frame 1, 1 / 0.26
    // = 3.85 gives 3 and 1 / 0.25 gives 4. The strip holds frames 0 to 7, so 1 / 8.5, which gives
    // 8, has nothing to show. Frame 0 is not expected of any timer, as even a fresh one gives 1.
    const Case cases[] = {
        {1.0, 1},
        {0.6, 1},
        {0.51, 1},
        {0.5, 2},
        {0.3, 3},
        {0.26, 3},
        {0.25, 4},
        {1 / 7.5, 7},  // the strip's last frame
        {1 / 8.5, -1}, // just past it
        {0.01, -1},
        // 64 x 1e16 is far beyond any int: no wrapped source x, no undefined conversion.
        {tiny, -1},
        {std::numeric_limits<double>::denorm_min(), -1},
        // Never left on the list by an update, but drawing them must stay harmless too.
        {0.0, -1},
        {-0.5, -1},
        {std::nan(""), -1},
    };
    for (const Case &c : cases) {
        headless->clear();
        spawn_explosion(&manager, {200.7, 100.2});
        // The head is the explosion just started, because the list was emptied at the end of the
        // previous case.
        manager.explosion_manager->explosions->timer = c.timer;
        render_explosions(&manager, headless->context());
        if (c.frame < 0) {
            EXPECT_EQ(drawn_pixels(), 0) << "timer " << c.timer;
        } else {
            // 64 x 64 at the truncated position, all of it the chosen frame.
            SDL_Rect at = {200, 100, 64, 64};
            EXPECT_EQ(headless->count_not(at, frame_colour(c.frame)), 0) << "timer " << c.timer;
            // The check above looks only inside the square. Counting 4096 pixels on the whole
            // picture shows that nothing was drawn outside it.
            EXPECT_EQ(drawn_pixels(), 64 * 64) << "timer " << c.timer;
        }
        // Has to empty the explosions as well as the asteroids, or the next case would set the
        // timer of this one's record.
        clear_asteroids(&manager);
    }
}

TEST_F(Explosions, ExplosionsStartedTogetherAreDrawnInTheirOrder) {
    spawn_explosion(&manager, {100, 100});
    spawn_explosion(&manager, {132, 100});
    std::vector<AsteroidExplosion *> all = list();
    all[0]->timer = 0.6; // frame 1
    all[1]->timer = 0.3; // frame 3, drawn over the first
    render_explosions(&manager, headless->context());
    // The first square covers columns 100 to 163 and the second 132 to 195. Column 110 is the
    // first alone, 140 lies in both, where the later one must win, and 190 is the second alone.
    EXPECT_EQ(headless->pixel(110, 110), frame_colour(1));
    EXPECT_EQ(headless->pixel(140, 110), frame_colour(3));
    EXPECT_EQ(headless->pixel(190, 110), frame_colour(3));
}

TEST_F(Explosions, AnExplosionReachingZeroIsDroppedBeforeItIsDrawn) {
    spawn_explosion(&manager, {100, 100});
    // Halves are exact in binary, so two steps take the timer from 1 to exactly 0 and test the
    // limit itself, with no rounding residue.
    game.delta_time = 0.5;
    update_explosions(&manager, &game);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0]->timer, 0.5);
    // Taken between the two updates, so the one block fewer is the dropped record.
    int32_t before = tracked_live_blocks();
    update_explosions(&manager, &game); // exactly 0 now
    EXPECT_EQ(manager.explosion_manager->explosions, nullptr);
    EXPECT_EQ(tracked_live_blocks(), before - 1);
    render_explosions(&manager, headless->context());
    EXPECT_EQ(drawn_pixels(), 0);
}

TEST_F(Explosions, DroppingHeadMiddleAndTailKeepsTheOthersInOrder) {
    // With a step of 0.25 the records at 0, 2, 3 and 5 reach exactly 0: the head, two neighbours
    // in the middle and the tail. The neighbours matter, since dropping one must not make the walk
    // skip the next. Those at 1 and 4 are left with 0.5.
    const double timers[] = {0.25, 0.75, 0.25, 0.25, 0.75, 0.25};
    for (double t : timers) {
        spawn_explosion(&manager, {t, t});
        // A new explosion goes to the tail, so the last record is the one just started, and its
        // full second is replaced here.
        list().back()->timer = t;
    }
    std::vector<AsteroidExplosion *> before = list();
    game.delta_time = 0.25;
    update_explosions(&manager, &game);
    // The dropped records are already released: their old pointers must not be read, and only the
    // two survivors are looked at from here on.
    EXPECT_EQ(list(), (std::vector<AsteroidExplosion *>{before[1], before[4]}));
    EXPECT_EQ(before[4]->next, nullptr);
    EXPECT_EQ(before[1]->timer, 0.5);
    // The old tail is gone, so a new explosion must be linked behind the last survivor and not
    // behind a released record.
    spawn_explosion(&manager, {1, 1});
    EXPECT_EQ(before[4]->next, list().back());
}

TEST_F(Explosions, AFreshExplosionFirstShowsFrameOneAndLivesAboutASecond) {
    spawn_explosion(&manager, {0, 0});
    int frames = 0;
    // The limit of 1000 ends the test with a failure, not an endless loop, should the explosion
    // never be dropped.
    while (manager.explosion_manager->explosions != nullptr && frames < 1000) {
        update_explosions(&manager, &game);
        ++frames;
        if (frames == 1) {
            // The update comes before the drawing, so the first timer shown is 0.98, not 1; 1 /
            // 0.98 = 1.02 still picks frame 1.
            render_explosions(&manager, headless->context());
            EXPECT_EQ(headless->pixel(0, 0), frame_colour(1));
        }
    }
    // 50 steps of 0.02 leave a rounding residue either side of 0.
    EXPECT_GE(frames, 50);
    EXPECT_LE(frames, 51);
}

TEST_F(Explosions, EmptyListsAreLeftAlone) {
    int32_t before = tracked_live_blocks();
    update_explosions(&manager, &game);
    render_explosions(&manager, headless->context());
    EXPECT_EQ(manager.explosion_manager->explosions, nullptr);
    EXPECT_EQ(drawn_pixels(), 0);
    EXPECT_EQ(tracked_live_blocks(), before);
}

TEST_F(Explosions, AnAbsentStripStillAgesAndDrops) {
    manager.explosion_manager->texture = nullptr;
    spawn_explosion(&manager, {10, 10});
    render_explosions(&manager, headless->context());
    EXPECT_EQ(drawn_pixels(), 0);
    // A whole second in one step takes the fresh timer straight to 0: ageing must not depend on
    // there being a picture to draw.
    game.delta_time = 1.0;
    update_explosions(&manager, &game);
    EXPECT_EQ(manager.explosion_manager->explosions, nullptr);
}

TEST_F(Explosions, AFailedAllocationPrintsItsMessageAndChangesNothing) {
    spawn_explosion(&manager, {1, 1});
    int32_t before = tracked_live_blocks();
    // Armed only after the first explosion is on the list, so the allocation that fails is the
    // second one's, and the first shows that the list was left as it was.
    debugmalloc_fail_plain_alloc(1);
    CaptureStdout();
    spawn_explosion(&manager, {2, 2});
    EXPECT_EQ(GetCapturedStdout(), "A robbanásnak nem sikerült memóriát foglalni\n");
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0]->next, nullptr);
    EXPECT_EQ(tracked_live_blocks(), before);
}

// The explosion manager is the set-up's only allocation; here it fails.
class NoExplosionManager : public Explosions {
  protected:
    // Stands in place of the base set-up and does not call it, because the failure must be armed
    // just before the spawner is set up. The baseline is taken before that, so it holds no block
    // for an explosion manager. The time step has to be set here too.
    void SetUp() override {
        dir = std::make_unique<ScopedWorkDir>();
        headless = std::make_unique<HeadlessRenderer>();
        baseline = tracked_live_blocks();
        debugmalloc_fail_plain_alloc(1);
        CaptureStdout();
        setup_asteroid_spawner(&manager, headless->context(), DIFFICULTY_HARD);
        printed = GetCapturedStdout();
        game.delta_time = 0.02;
    }
    std::string printed;
};

TEST_F(NoExplosionManager, TheFieldPlaysOnWithoutAnimations) {
    EXPECT_EQ(printed,
              unread_image_lines({"assets/asteroid_large.bmp", "assets/asteroid_middle.bmp",
                                  "assets/asteroid_small.bmp", "assets/bg.bmp"}) +
                  "A robbanáskezelőnek nem sikerült memóriát foglalni\n");
    ASSERT_EQ(manager.explosion_manager, nullptr);
    // The interval for the hard difficulty is set even though the allocation failed.
    EXPECT_EQ(manager.spawn_interval, 1.25);
    EXPECT_EQ(tracked_live_blocks(), baseline);

    // Starting, ageing, drawing and clearing explosions: no records, no crash.
    spawn_explosion(&manager, {5, 5});
    EXPECT_EQ(tracked_live_blocks(), baseline);
    // The record is handed over with add_explosion, which must release it when there is no list.
    // The test must not read or free it afterwards.
    AsteroidExplosion *orphan = static_cast<AsteroidExplosion *>(malloc(sizeof(AsteroidExplosion)));
    orphan->position = {0, 0};
    orphan->timer = 1;
    orphan->next = nullptr;
    add_explosion(&manager, orphan); // nowhere to keep it: released, not leaked
    EXPECT_EQ(tracked_live_blocks(), baseline);
    update_explosions(&manager, &game);
    render_explosions(&manager, headless->context());
    EXPECT_EQ(drawn_pixels(), 0);

    // The asteroids themselves still come and go.
    try_spawn_asteroid(&manager, &game);
    ASSERT_NE(manager.asteroids, nullptr);
    clear_asteroids(&manager);
    EXPECT_EQ(manager.asteroids, nullptr);
    EXPECT_EQ(tracked_live_blocks(), baseline);
}

} // namespace
