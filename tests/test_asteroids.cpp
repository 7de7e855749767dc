// The asteroid field: spawner timing, entry points and velocities, movement and bounds, drawing,
// emptying and clean-up.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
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

// Returns the asteroids in link order, so back() is the one appended last. The pointers own
// nothing: after an update or a clear, take the list anew, because dropped asteroids are released.
std::vector<Asteroid *> list_of(const AsteroidManager &manager) {
    return nodes_of(manager.asteroids);
}

// A manager set up for real in an empty directory: no images, so every texture is absent.
class Field : public HeadlessField {
  protected:
    // The last argument stays 50 for each size, so cases that vary the size change nothing else
    // about the rock.
    Asteroid *add(Vec2 position, Vec2 velocity, int size = ASTEROID_LARGE) {
        return add_rock(position, velocity, size, 50);
    }

    // A reference, not a copy: rocks added through the base fixture show up in manager.asteroids.
    AsteroidManager &manager = field;
};

TEST_F(Field, SetUpLeavesAnEmptyFieldAndASpawnDueAtOnce) {
    EXPECT_EQ(manager.asteroids, nullptr);
    // A spawn needs the timer to fall below zero, so from 0.0 the first frame with a positive
    // frame time already spawns.
    EXPECT_EQ(manager.spawn_timer, 0.0);
    EXPECT_EQ(manager.spawn_interval, 2.5);
    // An assertion that stops the test here, since the checks below read through this pointer.
    ASSERT_NE(manager.explosion_manager, nullptr);
    EXPECT_EQ(manager.explosion_manager->explosions, nullptr);
    // Missing images leave the textures empty without a word.
    EXPECT_EQ(manager.large_texture, nullptr);
    EXPECT_EQ(manager.background, nullptr);
    EXPECT_EQ(manager.explosion_manager->texture, nullptr);
    // Set-up allocates only the explosion manager.
    EXPECT_EQ(tracked_live_blocks(), baseline + 1);
}

TEST_F(Field, SpawnIntervalFollowsTheDifficultyAndTheTimerKeepsItsValue) {
    struct Case {
        int difficulty;
        double interval;
    };
    // The intervals are 2.5 divided by 1, 2 and 3. The last row goes back to basic after
    // impossible: an interval derived from the previous one instead of from the base would not
    // return to 2.5.
    const Case cases[] = {{DIFFICULTY_BASIC, 2.5},
                          {DIFFICULTY_HARD, 1.25},
                          {DIFFICULTY_IMPOSSIBLE, 5.0 / 6.0},
                          {DIFFICULTY_BASIC, 2.5}};
    for (const Case &c : cases) {
        // 0.7 equals none of the intervals and is not zero, so either kind of timer reset would be
        // noticed.
        manager.spawn_timer = 0.7;
        change_diff(&manager, c.difficulty);
        EXPECT_DOUBLE_EQ(manager.spawn_interval, c.interval) << c.difficulty;
        EXPECT_EQ(manager.spawn_timer, 0.7) << c.difficulty;
    }
}

TEST_F(Field, SetUpTakesTheDifficulty) {
    // This manager is local to the test and set up by hand, so its clean-up has to be called by
    // hand too.
    AsteroidManager other{};
    setup_asteroid_spawner(&other, headless->context(), DIFFICULTY_IMPOSSIBLE);
    EXPECT_DOUBLE_EQ(other.spawn_interval, 5.0 / 6.0);
    EXPECT_EQ(other.spawn_timer, 0.0);
    cleanup_asteroid_manager(&other);
}

TEST_F(Field, SpawnTiming) {
    struct Case {
        const char *what;
        int difficulty;
        std::vector<double> frame_times;
        std::vector<int> asteroids_after; // field size after each frame
    };
    // Frame times are exact binary fractions, so the sums hit the interval exactly.
    const std::vector<double> halves(13, 0.5);
    // Trace of the first row: 0 - 0.5 is below zero, so frame 0 spawns and sets the timer to 2.5.
    // Frames 1 to 5 bring it down to exactly 0, which is not below zero. Frame 6 reaches -0.5 and
    // spawns the second asteroid with a full 2.5 again, so the third comes at frame 12.
    const Case cases[] = {
        {"exactly the interval is not enough, the overshoot is dropped",
         DIFFICULTY_BASIC,
         halves,
         {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3}},
        {"hard: every 1.25 s",
         DIFFICULTY_HARD,
         std::vector<double>(7, 0.25),
         {1, 1, 1, 1, 1, 1, 2}},
        {"impossible: every 5/6 s",
         DIFFICULTY_IMPOSSIBLE,
         std::vector<double>(6, 0.5),
         {1, 1, 2, 2, 3, 3}},
        {"never two in one frame", DIFFICULTY_BASIC, {0.02, 100, 100}, {1, 2, 3}},
        {"a first frame of no time spawns nothing", DIFFICULTY_BASIC, {0.0, 0.02}, {0, 1}},
    };
    for (const Case &c : cases) {
        clear_asteroids(&manager);
        change_diff(&manager, c.difficulty);
        // Neither clear_asteroids nor change_diff touches the timer. Without this line a case
        // would start with the time left over from the one before, and its first frame would not
        // spawn.
        manager.spawn_timer = 0;
        // The loop indexes both vectors with one counter, so unequal lengths must stop the test
        // before it reads past the end.
        ASSERT_EQ(c.frame_times.size(), c.asteroids_after.size()) << c.what;
        for (size_t i = 0; i < c.frame_times.size(); ++i) {
            game.delta_time = c.frame_times[i];
            // Worked out before the call, because a spawn overwrites the timer it is derived from.
            bool was_due = manager.spawn_timer - game.delta_time < 0;
            try_spawn_asteroid(&manager, &game);
            EXPECT_EQ(static_cast<int>(list_of(manager).size()), c.asteroids_after[i])
                << c.what << ", frame " << i;
            if (was_due) {
                // Exact equality shows that the time below zero is not carried over: after a frame
                // of 100 s the timer is the plain interval, not the interval less the excess.
                EXPECT_EQ(manager.spawn_timer, manager.spawn_interval) << c.what << ", frame " << i;
            }
        }
    }
}

TEST_F(Field, SpawnDrawsSideCoordinateAndVelocityInThatOrder) {
    bool side_seen[4] = {};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // The result holds one value more than asked for: d[0] to d[3] belong to the spawn, and
        // d[4] is what the sequence must give next. The spawn itself has to start again from d[0].
        std::vector<int> d = draws_for(&manager.random, seed, 4);
        spawn_asteroid(&manager);
        // The field is not cleared between seeds, so the new asteroid is the last of a growing
        // list.
        Asteroid *a = list_of(manager).back();
        EXPECT_EQ(next_random(&manager.random), d[4])
            << "a spawn draws exactly four numbers, seed " << seed;

        int side = d[0] % 4;
        side_seen[side] = true;
        Vec2 at;
        // The second draw gives the place along the side. With d[1] = 1250 the top and bottom get
        // x = 250, the left gets y = 50 and the right gets y = 90, because its range is shifted by
        // 40.
        switch (side) {
        case 0:
            at = {double(d[1] % 1000), -40};
            break;
        case 1:
            at = {double(d[1] % 1000), 640};
            break;
        case 2:
            at = {-40, double(d[1] % 600)};
            break;
        default:
            at = {1000, double(d[1] % 600 + 40)};
            break;
        }
        EXPECT_EQ(a->position.x, at.x) << "seed " << seed;
        EXPECT_EQ(a->position.y, at.y) << "seed " << seed;
        // Each speed is 10 to 29 and points toward the middle (500, 300). For example d[2] = 47
        // gives 17 when x is below 500 and -17 otherwise.
        double vx = at.x < 500 ? 10 + d[2] % 20 : -10 - d[2] % 20;
        double vy = at.y < 300 ? 10 + d[3] % 20 : -10 - d[3] % 20;
        EXPECT_EQ(a->velocity.x, vx) << "seed " << seed;
        EXPECT_EQ(a->velocity.y, vy) << "seed " << seed;
        EXPECT_EQ(a->size, ASTEROID_LARGE);
        EXPECT_EQ(a->radius, 50);
        EXPECT_FALSE(a->hit);
        EXPECT_EQ(a->angle, 0);
        EXPECT_EQ(a->texture, manager.large_texture);
        EXPECT_EQ(a->next, nullptr);
    }
    // The seeds decide which sides occur, so this makes sure that each branch of the switch above
    // was really compared.
    for (int side = 0; side < 4; ++side)
        EXPECT_TRUE(side_seen[side]) << "no seed reached side " << side;
}

TEST(AsteroidStart, EachSideHasItsFixedCoordinateAndItsRange) {
    struct Side {
        const char *name;
        bool fixed_is_x;
        double fixed;
        double low, high; // the coordinate along the side
        // The starting values lie far outside the field, so the first point on a side replaces
        // both of them.
        double seen_low = 1e9, seen_high = -1e9;
        int count = 0;
    };
    Side sides[] = {
        {"top", false, -40, 0, 999},
        {"bottom", false, 640, 0, 999},
        {"left", true, -40, 0, 599},
        // Not mirrored from the left: x 1000 and y shifted by 40.
        {"right", true, 1000, 40, 639},
    };
    AsteroidManager field{};
    seed_random_sequence(&field.random, 7);
    // About 10000 points fall on each side, which makes both ends of a range of 600 or 1000 values
    // very likely to turn up. The fixed seed keeps the outcome the same in each run.
    for (int i = 0; i < 40000; ++i) {
        Vec2 p = get_random_asteroid_start(&field);
        Side *match = nullptr;
        // A point matches at most one side: the ranges along the sides stop short of the fixed
        // coordinates, for example y on the right ends at 639 while the bottom lies at 640.
        for (Side &s : sides)
            if ((s.fixed_is_x ? p.x : p.y) == s.fixed)
                match = &s;
        ASSERT_NE(match, nullptr) << "(" << p.x << ", " << p.y << ") is on no side";
        double along = match->fixed_is_x ? p.y : p.x;
        ASSERT_EQ(along, static_cast<int>(along)) << "whole numbers only";
        match->seen_low = std::min(match->seen_low, along);
        match->seen_high = std::max(match->seen_high, along);
        ++match->count;
    }
    for (const Side &s : sides) {
        EXPECT_GT(s.count, 9000) << s.name;
        EXPECT_EQ(s.seen_low, s.low) << s.name;
        EXPECT_EQ(s.seen_high, s.high) << s.name;
    }
}

TEST(AsteroidVelocity, PointsTowardTheMiddleAndTheMiddleItselfGoesNegative) {
    struct Case {
        Vec2 position;
        int sign_x, sign_y;
    };
    // The comparison with 500 and 300 is strict, so the middle itself counts as the far half and
    // gets a negative speed, while 499.999 still gets a positive one.
    const Case cases[] = {
        {{500, 300}, -1, -1},    {{499.999, 299.999}, 1, 1}, {{500, 299.999}, -1, 1},
        {{499.999, 300}, 1, -1}, {{-40, 640}, 1, -1},        {{1000, -40}, -1, 1},
        {{-1e9, -1e9}, 1, 1},
    };
    // Declared outside the loops, so the seed runs on through the cases and no two repeats use the
    // same one.
    unsigned seed = 11;
    AsteroidManager field{};
    for (const Case &c : cases) {
        for (int repeat = 0; repeat < 50; ++repeat, ++seed) {
            std::vector<int> d = draws_for(&field.random, seed, 2);
            Vec2 v = get_random_asteroid_vel(&field, c.position);
            EXPECT_EQ(next_random(&field.random), d[2]) << "two draws, x first";
            EXPECT_EQ(v.x, c.sign_x * (10 + d[0] % 20)) << c.position.x << ", " << c.position.y;
            EXPECT_EQ(v.y, c.sign_y * (10 + d[1] % 20)) << c.position.x << ", " << c.position.y;
        }
    }
}

TEST_F(Field, MoveRotateAndDropAtTheBounds) {
    struct Case {
        const char *what;
        Vec2 start;
        Vec2 velocity; // moves 1.25 x velocity in a frame of 0.5 s
        int size;
        bool hit;
        bool kept;
    };
    // The limits are -80 and 1080 across, -80 and 680 down, and they apply after the move. 1070 +
    // 1.25 * 8 is exactly 1080 and stays; 1070.001 ends at 1080.001 and is dropped. The last row
    // goes from -75 to -95, so a size without a name obeys the same limits.
    const Case cases[] = {
        {"right edge exactly", {1070, 300}, {8, 0}, ASTEROID_LARGE, false, true},
        {"past the right edge", {1070.001, 300}, {8, 0}, ASTEROID_LARGE, false, false},
        {"left edge exactly", {-70, 300}, {-8, 0}, ASTEROID_MIDDLE, false, true},
        {"past the left edge", {-70.001, 300}, {-8, 0}, ASTEROID_MIDDLE, false, false},
        {"top edge exactly", {500, -70}, {0, -8}, ASTEROID_SMALL, false, true},
        {"past the top edge", {500, -70.001}, {0, -8}, ASTEROID_SMALL, false, false},
        {"bottom edge exactly", {500, 670}, {0, 8}, ASTEROID_LARGE, false, true},
        {"past the bottom edge", {500, 670.001}, {0, 8}, ASTEROID_LARGE, false, false},
        {"shattered in the middle", {500, 300}, {8, 8}, ASTEROID_LARGE, true, false},
        {"unknown size moves", {300, 200}, {-16, 24}, 7, false, true},
        {"unknown size leaves", {-75, 200}, {-16, 24}, 7, false, false},
    };
    game.delta_time = 0.5;
    for (const Case &c : cases) {
        Asteroid *a = add(c.start, c.velocity, c.size);
        a->hit = c.hit;
        a->angle = 3;
        int32_t before = tracked_live_blocks();
        update_asteroids(&manager, &game);
        // A dropped asteroid has been released, so this branch looks at the list head and the
        // block count and leaves before anything reads through a.
        if (!c.kept) {
            EXPECT_EQ(manager.asteroids, nullptr) << c.what;
            EXPECT_EQ(tracked_live_blocks(), before - 1) << c.what;
            continue;
        }
        ASSERT_EQ(manager.asteroids, a) << c.what;
        EXPECT_EQ(a->position.x, c.start.x + 1.25 * c.velocity.x) << c.what;
        EXPECT_EQ(a->position.y, c.start.y + 1.25 * c.velocity.y) << c.what;
        EXPECT_EQ(a->angle, 13) << c.what;
        // A kept asteroid must go before the next row, which expects its own asteroid to be the
        // list head.
        clear_asteroids(&manager);
    }
}

TEST_F(Field, DroppingHeadMiddleAndTailKeepsTheOthersInOrder) {
    std::vector<Asteroid *> all;
    for (int i = 0; i < 6; ++i)
        all.push_back(add({100.0 + 10 * i, 100}, {10, 10}));
    // The marks cover the head, two neighbours in the middle and the tail. After 2 is dropped, 3
    // goes as well, so asteroid 1 must end up linked to 4 and not to a released node.
    all[0]->hit = true;
    all[2]->hit = true;
    all[3]->hit = true;
    all[5]->hit = true;
    update_asteroids(&manager, &game);
    EXPECT_EQ(list_of(manager), (std::vector<Asteroid *>{all[1], all[4]}));
    EXPECT_EQ(all[4]->next, nullptr);
    // The tail is found anew: an append after dropping the tail links behind the survivor.
    Asteroid *late = add({0, 0}, {10, 10});
    EXPECT_EQ(all[4]->next, late);
}

TEST_F(Field, LongRunKeepsEveryAsteroidInsideTheBounds) {
    seed_random_sequence(&manager.random, 3);
    game.delta_time = 0.02;
    change_diff(&manager, DIFFICULTY_IMPOSSIBLE);
    // 6000 frames of 0.02 s are 120 s of play. An interval of 5/6 s takes 42 such frames to run
    // below zero, so about 143 asteroids are spawned; a count under 60 at the end shows that they
    // do leave.
    for (int frame = 0; frame < 6000; ++frame) {
        try_spawn_asteroid(&manager, &game);
        update_asteroids(&manager, &game);
        // Checked after the update, which moves first and then drops, so a position beyond the
        // limits must not survive the frame.
        for (Asteroid *a : list_of(manager)) {
            ASSERT_GE(a->position.x, -80);
            ASSERT_LE(a->position.x, 1080);
            ASSERT_GE(a->position.y, -80);
            ASSERT_LE(a->position.y, 680);
        }
    }
    // Spawned every 5/6 s, gone within about 47 s: the field neither empties nor grows.
    size_t count = list_of(manager).size();
    EXPECT_GT(count, 5u);
    EXPECT_LT(count, 60u);
}

TEST_F(Field, ClearingEmptyListsLeavesBothHeadsNull) {
    int32_t before = tracked_live_blocks();
    cleanup_asteroid_manager(nullptr); // no manager: nothing to do
    clear_asteroids(&manager);
    EXPECT_EQ(manager.asteroids, nullptr);
    EXPECT_EQ(manager.explosion_manager->explosions, nullptr);
    // The explosion manager still counts as a live block: clearing empties its list but does not
    // release it.
    EXPECT_EQ(tracked_live_blocks(), before);
}

TEST_F(Field, ClearingReleasesEveryAsteroidAndExplosionButKeepsTheTimer) {
    int32_t before = tracked_live_blocks();
    for (int i = 0; i < 4; ++i)
        add({100.0 * i, 100}, {10, 10});
    spawn_explosion(&manager, {10, 10});
    spawn_explosion(&manager, {20, 20});
    // Four asteroids and two explosions, one block each.
    EXPECT_EQ(tracked_live_blocks(), before + 6);
    manager.spawn_timer = 1.5;
    clear_asteroids(&manager);
    EXPECT_EQ(manager.asteroids, nullptr);
    EXPECT_EQ(manager.explosion_manager->explosions, nullptr);
    EXPECT_NE(manager.explosion_manager, nullptr);
    EXPECT_EQ(manager.spawn_timer, 1.5);
    EXPECT_EQ(tracked_live_blocks(), before);
}

TEST_F(Field, FailedSpawnPrintsItsMessageAndStillResetsTheTimer) {
    int32_t before = tracked_live_blocks();
    // Makes the allocation of the coming spawn fail. It holds for that one alone: the last try
    // below succeeds without anything being switched back.
    debugmalloc_fail_plain_alloc(1);
    manager.spawn_timer = 0;
    game.delta_time = 0.02;
    CaptureStdout();
    try_spawn_asteroid(&manager, &game);
    EXPECT_EQ(GetCapturedStdout(), "Az aszteroidának nem sikerült memóriát foglalni\n");
    EXPECT_EQ(manager.asteroids, nullptr);
    // The timer restarts even though nothing was spawned, so a failure is not retried, and its
    // message not printed, in each following frame.
    EXPECT_EQ(manager.spawn_timer, 2.5);
    EXPECT_EQ(tracked_live_blocks(), before);
    // The next try is a full interval later and works again.
    game.delta_time = 2.5;
    try_spawn_asteroid(&manager, &game);
    EXPECT_EQ(manager.asteroids, nullptr);
    game.delta_time = 0.02;
    try_spawn_asteroid(&manager, &game);
    EXPECT_NE(manager.asteroids, nullptr);
}

// Drawing onto the headless renderer.
class FieldDrawing : public Field {
  protected:
    // Opaque colours written as alpha, red, green, blue, the order of the ARGB8888 surfaces used
    // below.
    static constexpr uint32_t BLACK = 0xFF000000;
    static constexpr uint32_t GREEN = 0xFF00FF00;
    static constexpr uint32_t BLUE = 0xFF0000FF;
};

TEST_F(FieldDrawing, EachSizeHasItsRectangleAtTheTruncatedPosition) {
    struct Case {
        int size;
        Vec2 position;
        int x, y, w, h; // the expected rectangle; w 0: nothing drawn
    };
    const Case cases[] = {
        {ASTEROID_LARGE, {100.9, 50.7}, 100, 50, 64, 64},
        {ASTEROID_MIDDLE, {100.9, 50.7}, 100, 50, 46, 41},
        {ASTEROID_SMALL, {100.9, 50.7}, 100, 50, 23, 24},
        // Toward zero, not downward: -10.7 becomes -10.
        {ASTEROID_LARGE, {-10.7, -5.2}, -10, -5, 64, 64},
        {7, {100.9, 50.7}, 0, 0, 0, 0},
        {0, {100.9, 50.7}, 0, 0, 0, 0},
    };
    // One plain colour, so the pixel counts depend on the rectangle and not on which part of the
    // texture lands where.
    SDL_Texture *texture = solid_texture(headless->renderer(), 64, 64, GREEN);
    for (const Case &c : cases) {
        headless->clear();
        Asteroid *a = add(c.position, {10, 10}, c.size);
        a->texture = texture;
        render_asteroids(&manager, headless->context());
        SDL_Rect everything = {0, 0, headless->width(), headless->height()};
        SDL_Rect expected = {c.x, c.y, c.w, c.h};
        SDL_Rect visible;
        // Only the part on screen can be counted. The rectangle at (-10, -5) keeps 54 by 59
        // pixels, or 3186. An empty rectangle intersects nothing, so rows with w 0 expect no drawn
        // pixel.
        if (!SDL_IntersectRect(&expected, &everything, &visible))
            visible = {0, 0, 0, 0};
        // Counting over the whole screen catches pixels outside the rectangle as well; together
        // with the colour check below it fixes the drawn area exactly.
        EXPECT_EQ(headless->count_not(everything, BLACK), visible.w * visible.h)
            << "size " << c.size;
        if (c.w > 0) {
            EXPECT_EQ(headless->count_not(visible, GREEN), 0) << "size " << c.size;
            EXPECT_EQ(headless->pixel(c.x + c.w - 1, c.y + c.h - 1), GREEN) << "size " << c.size;
        }
        clear_asteroids(&manager);
    }
}

TEST_F(FieldDrawing, LaterAsteroidsCoverEarlierOnesAndTheAngleTurnsTheSprite) {
    SDL_Texture *green = solid_texture(headless->renderer(), 64, 64, GREEN);
    // Left half blue, right half green: turned by 180 degrees the halves swap.
    SDL_Surface *halves = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(halves, nullptr, GREEN);
    SDL_Rect left = {0, 0, 32, 64};
    SDL_FillRect(halves, &left, BLUE);
    SDL_Texture *two_halves = SDL_CreateTextureFromSurface(headless->renderer(), halves);
    SDL_FreeSurface(halves);

    Asteroid *below = add({100, 100}, {10, 10});
    below->texture = green;
    // The sprites span x 100 to 163 and 132 to 195. So x 140 lies in both, 180 in the later one's
    // right half, and 110 in the earlier one alone.
    Asteroid *above = add({132, 100}, {10, 10});
    above->texture = two_halves;
    render_asteroids(&manager, headless->context());
    EXPECT_EQ(headless->pixel(140, 130), BLUE);  // the later one's left half
    EXPECT_EQ(headless->pixel(180, 130), GREEN); // its right half
    EXPECT_EQ(headless->pixel(110, 130), GREEN); // the earlier one where it is not covered

    headless->clear();
    above->angle = 180;
    // With the green sprite gone, green at x 140 can come only from the turned one, and x 110
    // shows what an absent texture leaves.
    below->texture = nullptr;
    render_asteroids(&manager, headless->context());
    EXPECT_EQ(headless->pixel(140, 130), GREEN);
    EXPECT_EQ(headless->pixel(180, 130), BLUE);
    EXPECT_EQ(headless->pixel(110, 130), BLACK); // an absent texture draws nothing
}

TEST_F(FieldDrawing, BackgroundIsTheImagesTopLeftUnscaled) {
    // Green where the window is, blue beyond it: any scaling would bring blue in.
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, 1300, 800, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(image, nullptr, BLUE);
    // The image is 1300 by 800. Squeezed into the window, its blue part would begin near x 769, so
    // one blue pixel is enough to reveal scaling.
    SDL_Rect window = {0, 0, 1000, 600};
    SDL_FillRect(image, &window, GREEN);
    manager.background = SDL_CreateTextureFromSurface(headless->renderer(), image);
    SDL_FreeSurface(image);

    render_background(&manager, headless->context());
    EXPECT_EQ(headless->count_not(window, GREEN), 0);

    // Without this the green of the first drawing would remain and hide whether an absent
    // background draws anything.
    headless->clear();
    manager.background = nullptr;
    render_background(&manager, headless->context());
    EXPECT_EQ(headless->count_not(window, BLACK), 0);
}

} // namespace
