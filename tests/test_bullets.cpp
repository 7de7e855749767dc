/*
 * Runs the bullet functions against one BulletManager owned by the fixture. Apart from a stack
 * node in the set-up test, the bullets come from shoot_bullet, which appends to the singly linked
 * list; update_bullets then moves and drops them, render_bullets draws them and cleanup_bullets
 * empties the list. Tests that need a special position overwrite the fields after the shot, so the
 * node still comes from the real allocation. The checker's count of live blocks is compared with a
 * baseline around each test, which exposes a node that was unlinked but not freed.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <filesystem>
#include <string>
#include <vector>

#include "play/bulletmanager.hpp"
#include "core/gamemanager.hpp"
#include "play/player.hpp"
#include "support/fixtures.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Pixel values with an opaque alpha in the top byte. BLACK is what the render tests expect
// wherever nothing was drawn.
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t GREEN = 0xFF00FF00;

// Every test starts from an empty list and must leave the checker's registry as it found it.
class Bullets : public testing::Test {
  protected:
    // Counts are compared with this baseline and not with zero, so blocks that were alive before
    // the test do not matter.
    void SetUp() override { live_at_start_ = tracked_live_blocks(); }
    // The list is emptied before the count, so a test may end with bullets still in it. What is
    // left over then is a node the list had lost.
    void TearDown() override {
        cleanup_bullets(&manager_);
        EXPECT_EQ(tracked_live_blocks(), live_at_start_) << "bullets leaked";
    }

    // A real shot, then moved to where the case needs it.
    Bullet *add_bullet(Vec2 position, Vec2 velocity) {
        // A zeroed ship sits at (0, 0) with heading 0, so the shot starts at (16, 8) with velocity
        // (300, 0) until both are overwritten below. The angle stays 0 whatever velocity the
        // caller asks for.
        Player ship{};
        shoot_bullet(&manager_, &ship);
        // The newest bullet is the last one because shots are appended. This relies on the
        // allocation succeeding, so the tests that force a failure call shoot_bullet themselves.
        Bullet *bullet = tail();
        bullet->position = position;
        bullet->velocity = velocity;
        return bullet;
    }
    // Returns null for an empty list, which is why the loop tests the node as well as its next
    // pointer.
    Bullet *tail() {
        Bullet *last = manager_.bullets;
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        return last;
    }
    // Collects the x positions from the head on, oldest bullet first. With a different x for each
    // bullet, one comparison shows both which bullets survived and in what order.
    std::vector<double> xs() {
        std::vector<double> result;
        for (Bullet *b = manager_.bullets; b != nullptr; b = b->next)
            result.push_back(b->position.x);
        return result;
    }
    // Passes a fresh Game with only the time step set, so nothing carries over from one update to
    // the next.
    void update(double dt) {
        Game game{};
        game.delta_time = dt;
        update_bullets(&manager_, &game);
    }

    // Value-initialised, so the list head and the texture are null before the first shot.
    BulletManager manager_{};
    int32_t live_at_start_ = 0;
};

TEST_F(Bullets, ShotStartsAtTheShipOffsetAndFliesAlongTheHeading) {
    struct Case {
        double angle;
        Vec2 ship;
        Vec2 position, velocity;
    };
    // The position is the ship's plus (16, 8), and the velocity is 300 times the cosine and sine
    // of the heading: at 45 degrees both parts are 300 * 0.7071 = 212.13. A heading of 720 flies
    // like 0, but the bullet must keep the 720 as its angle.
    const Case cases[] = {
        {0, {100, 100}, {116, 108}, {300, 0}},
        {90, {100, 100}, {116, 108}, {0, 300}}, // the offset does not turn with the ship
        {180, {0, 0}, {16, 8}, {-300, 0}},
        {-90, {500.5, 300.25}, {516.5, 308.25}, {0, -300}},
        {45, {10, 20}, {26, 28}, {212.132034, 212.132034}},
        {720, {10, 20}, {26, 28}, {300, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.angle);
        Player ship{};
        ship.position = c.ship;
        ship.angle = c.angle;
        ship.speed = 250; // the ship's own speed does not add to the bullet's
        // The request is set and the cool-down is below zero, so both have to change for the two
        // checks after the shot to pass.
        ship.shoot = true;
        ship.shoot_cooldown = -0.1;
        shoot_bullet(&manager_, &ship);

        EXPECT_FALSE(ship.shoot);
        EXPECT_DOUBLE_EQ(ship.shoot_cooldown, 0.5);
        Bullet *bullet = tail();
        ASSERT_NE(bullet, nullptr);
        EXPECT_DOUBLE_EQ(bullet->position.x, c.position.x);
        EXPECT_DOUBLE_EQ(bullet->position.y, c.position.y);
        // The velocity gets a tolerance because the cosine of 90 degrees does not come out as
        // exactly zero in floating point. The positions are plain sums and need none.
        EXPECT_NEAR(bullet->velocity.x, c.velocity.x, 1e-5);
        EXPECT_NEAR(bullet->velocity.y, c.velocity.y, 1e-5);
        EXPECT_DOUBLE_EQ(bullet->angle, c.angle);
        EXPECT_FALSE(bullet->hit);
        EXPECT_EQ(bullet->next, nullptr);
        // Each case begins with an empty list again, so a shot that was not made shows as a null
        // tail and not as the previous case's bullet.
        cleanup_bullets(&manager_);
    }
}

TEST_F(Bullets, ShotsAreAppendedOldestFirstThroughTheChecker) {
    Player ship{};
    // Ship x of 0, 10 and 20 gives bullets at 16, 26 and 36. The first shot leaves the cool-down
    // at 0.5 and the next two still go out, so shoot_bullet does not wait for it; holding fire is
    // up to the caller.
    for (int i = 0; i < 3; ++i) {
        ship.position = init_vec2(10.0 * i, 0);
        shoot_bullet(&manager_, &ship);
    }
    EXPECT_EQ(xs(), (std::vector<double>{16, 26, 36}));
    EXPECT_EQ(tracked_live_blocks(), live_at_start_ + 3);

    const AllocationRecord *record = debugmalloc_find(manager_.bullets);
    ASSERT_NE(record, nullptr);
    // The record keeps the source text of the size argument, so rewriting the allocation
    // expression breaks this test even when the byte count stays the same.
    EXPECT_STREQ(record->call_name, "malloc");
    EXPECT_STREQ(record->size_text, "sizeof(Bullet)");
    EXPECT_STREQ(record->source_file, "bulletmanager.cpp");
    EXPECT_EQ(record->user_size, sizeof(Bullet));
}

TEST_F(Bullets, FailedAllocationStillConsumesTheRequest) {
    Player ship{};
    shoot_bullet(&manager_, &ship);
    Bullet *first = manager_.bullets;
    // Taken after the good shot, so the failed one must neither add nor release a block.
    int32_t live = tracked_live_blocks();

    // The first shot already left the cool-down at 0.5; without this reset the check below would
    // pass even if the failed shot never touched it.
    ship.shoot = true;
    ship.shoot_cooldown = 0;
    // The argument counts plain allocations from here on, so 1 makes the very next one fail.
    debugmalloc_fail_plain_alloc(1);
    CaptureStdout();
    shoot_bullet(&manager_, &ship);
    EXPECT_EQ(GetCapturedStdout(), "A lövedéknek nem sikerült memóriát foglalni!\n");

    EXPECT_FALSE(ship.shoot);
    EXPECT_DOUBLE_EQ(ship.shoot_cooldown, 0.5);
    EXPECT_EQ(tracked_live_blocks(), live);
    EXPECT_EQ(manager_.bullets, first);
    // The old tail must still end the list; a failed node must not be linked behind it.
    EXPECT_EQ(first->next, nullptr);

    // The list is intact and the next shot works.
    shoot_bullet(&manager_, &ship);
    EXPECT_EQ(xs().size(), 2u);
}

TEST_F(Bullets, FailedFirstShotLeavesTheListEmpty) {
    Player ship{};
    debugmalloc_fail_plain_alloc(1);
    CaptureStdout();
    shoot_bullet(&manager_, &ship);
    EXPECT_EQ(GetCapturedStdout(), "A lövedéknek nem sikerült memóriát foglalni!\n");
    // Here there is no tail to append to, so it is the head pointer itself that has to stay null.
    EXPECT_EQ(manager_.bullets, nullptr);
    EXPECT_DOUBLE_EQ(ship.shoot_cooldown, 0.5);
}

TEST_F(Bullets, PlayAreaBoundsAfterTheMove) {
    struct Case {
        const char *what;
        Vec2 position, velocity;
        bool kept;
    };
    // dt 0.5 below; every sum is exact in binary.
    const Case cases[] = {
        {"x ends at 1080", {1075, 300}, {10, 0}, true},
        {"x ends at 1080.5", {1075.5, 300}, {10, 0}, false},
        {"x ends at -80", {-75, 300}, {-10, 0}, true},
        {"x ends at -80.5", {-75.5, 300}, {-10, 0}, false},
        {"y ends at 680", {500, 675}, {0, 10}, true},
        {"y ends at 680.5", {500, 675.5}, {0, 10}, false},
        {"y ends at -80", {500, -75}, {0, -10}, true},
        {"y ends at -80.25", {500, -75.25}, {0, -10}, false},
        {"corner (1080, 680)", {1075, 675}, {10, 10}, true},
        {"corner (-80, -80)", {-75, -75}, {-10, -10}, true},
        {"moved back inside before the test", {1085, 300}, {-10, 0}, true},
        {"moved out from inside", {1079, 300}, {10, 0}, false},
        {"well inside", {500, 300}, {300, 0}, true},
    };
    // The test is made on the moved position and the edges count as inside: 1075 + 10 * 0.5 = 1080
    // is kept, while 1075.5 + 5 = 1080.5 is dropped. A bullet starting at 1085 survives because it
    // has reached 1080 by then.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        add_bullet(c.position, c.velocity);
        update(0.5);
        // This has to stop the test on a mismatch, because the lines below read through the head
        // pointer.
        ASSERT_EQ(manager_.bullets != nullptr, c.kept);
        if (c.kept) {
            EXPECT_DOUBLE_EQ(manager_.bullets->position.x, c.position.x + c.velocity.x * 0.5);
            EXPECT_DOUBLE_EQ(manager_.bullets->position.y, c.position.y + c.velocity.y * 0.5);
        }
        cleanup_bullets(&manager_);
    }
}

TEST_F(Bullets, DroppingKeepsTheOthersLinkedInOrder) {
    struct Case {
        const char *what;
        std::vector<bool> hit; // per bullet, oldest first
    };
    const Case cases[] = {
        {"none", {false, false, false, false, false}},
        {"head", {true, false, false, false, false}},
        {"tail", {false, false, false, false, true}},
        {"middle", {false, false, true, false, false}},
        {"head, middle and tail", {true, false, true, false, true}},
        {"two at the head", {true, true, false, false, false}},
        {"two at the tail", {false, false, false, true, true}},
        {"all", {true, true, true, true, true}},
        {"a single bullet", {true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> expected;
        for (size_t i = 0; i < c.hit.size(); ++i) {
            // The bullets stand at x = 100 to 500, well within the play area, so the hit flag is
            // the one reason to drop any of them. Survivors move by 10 * 0.1 = 1.
            double x = 100.0 * (i + 1);
            add_bullet(init_vec2(x, 300), init_vec2(10, 0))->hit = c.hit[i];
            if (!c.hit[i])
                expected.push_back(x + 1); // every survivor moved once
        }
        // Counted once the whole row exists, so the drop after the update equals the number of hit
        // bullets: with head, middle and tail hit, 5 - 2 = 3 blocks fewer.
        int32_t live = tracked_live_blocks();
        update(0.1);
        EXPECT_EQ(xs(), expected);
        // The last survivor must end the list, also when the old tail was dropped. The condition
        // covers the cases where no bullet is left to look at.
        EXPECT_EQ(tail() == nullptr ? nullptr : tail()->next, nullptr);
        EXPECT_EQ(tracked_live_blocks(),
                  live - static_cast<int32_t>(c.hit.size() - expected.size()));
        cleanup_bullets(&manager_);
    }
}

TEST_F(Bullets, HitBulletIsDroppedWhereverItIsAndTheNextStillMoves) {
    add_bullet(init_vec2(500, 300), init_vec2(0, 0))->hit = true;
    // This one rests exactly on the corner of the play area, where it would be kept if it were not
    // hit. Two drops in a row come before the third bullet, which must still move to 200 - 20 *
    // 0.25 = 195 and 100 + 40 * 0.25 = 110.
    add_bullet(init_vec2(-80, -80), init_vec2(0, 0))->hit = true;
    add_bullet(init_vec2(200, 100), init_vec2(-20, 40));
    update(0.25);
    ASSERT_NE(manager_.bullets, nullptr);
    EXPECT_DOUBLE_EQ(manager_.bullets->position.x, 195);
    EXPECT_DOUBLE_EQ(manager_.bullets->position.y, 110);
    EXPECT_EQ(manager_.bullets->next, nullptr);
}

TEST_F(Bullets, KeepHeadingAndSpeedWhenTheShipTurnsOrAccelerates) {
    Player ship{};
    ship.position = init_vec2(100, 100);
    // The bullet leaves from (116, 108) at 300 along x. What happens to the ship afterwards must
    // not reach it.
    shoot_bullet(&manager_, &ship);
    ship.angle = 90;
    ship.speed = 300;
    ship.acceleration = 210;
    ship.position = init_vec2(700, 500);
    update(0.1);
    update(0.1);
    ASSERT_NE(manager_.bullets, nullptr);
    EXPECT_DOUBLE_EQ(manager_.bullets->angle, 0);
    EXPECT_NEAR(manager_.bullets->velocity.x, 300, 1e-9);
    EXPECT_NEAR(manager_.bullets->velocity.y, 0, 1e-9);
    // Two updates of 0.1 at speed 300 add 60 to the starting 116. The tolerance is there because
    // 0.1 has no exact binary form.
    EXPECT_NEAR(manager_.bullets->position.x, 176, 1e-9);
    EXPECT_NEAR(manager_.bullets->position.y, 108, 1e-9);
}

TEST_F(Bullets, EmptyListUpdatesAndDrawsNothing) {
    HeadlessRenderer headless;
    // With a texture in place a stray draw would show as green pixels; with none the check below
    // would prove little.
    manager_.texture = solid_texture(headless.renderer(), 16, 8, GREEN);
    update(0.02);
    EXPECT_EQ(manager_.bullets, nullptr);
    render_bullets(&manager_, headless.context());
    EXPECT_EQ(headless.count_not({0, 0, headless.width(), headless.height()}, BLACK), 0);
    EXPECT_EQ(tracked_live_blocks(), live_at_start_);
}

TEST_F(Bullets, CleanupReleasesEveryBullet) {
    for (int i = 0; i < 7; ++i)
        add_bullet(init_vec2(10.0 * i, 5), init_vec2(1, 1));
    EXPECT_EQ(tracked_live_blocks(), live_at_start_ + 7);
    cleanup_bullets(&manager_);
    EXPECT_EQ(manager_.bullets, nullptr);
    EXPECT_EQ(tracked_live_blocks(), live_at_start_);
    cleanup_bullets(&manager_); // an empty list is fine too
    EXPECT_EQ(manager_.bullets, nullptr);
}

TEST_F(Bullets, DrawnAtTheirTruncatedPositions) {
    struct Case {
        Vec2 position;
        int left, top;
    };
    const Case cases[] = {
        {{100, 50}, 100, 50},
        {{300.99, 200.5}, 300, 200},
        {{-4.9, -2.9}, -4, -2}, // toward zero, not down
    };
    HeadlessRenderer headless;
    manager_.texture = solid_texture(headless.renderer(), 16, 8, GREEN);
    // No update runs in this test, so the fractions are still there when the bullets are drawn.
    for (const Case &c : cases)
        add_bullet(c.position, init_vec2(0, 0));
    render_bullets(&manager_, headless.context());

    SDL_Rect target{0, 0, headless.width(), headless.height()};
    int covered = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at (" << c.position.x << ", " << c.position.y << ")");
        SDL_Rect inside{c.left, c.top, 16, 8};
        SDL_Rect visible;
        // The bullet at (-4, -2) is cut by the window's corner to 12 x 6 = 72 pixels. Only the
        // visible part can be counted, and it must not be empty.
        ASSERT_TRUE(SDL_IntersectRect(&inside, &target, &visible));
        EXPECT_EQ(headless.count_not(visible, GREEN), 0);
        covered += visible.w * visible.h;
    }
    // The three rectangles do not overlap, so their areas add up: 128 + 128 + 72 = 328 pixels that
    // are not black. Any more were drawn in the wrong place.
    EXPECT_EQ(headless.count_not(target, BLACK), covered) << "pixels drawn outside the bullets";
}

TEST_F(Bullets, DrawnRotatedAboutTheirCentre) {
    HeadlessRenderer headless;
    manager_.texture = solid_texture(headless.renderer(), 16, 8, GREEN);
    Player ship{};
    ship.angle = 90;
    ship.position = init_vec2(184, 92); // bullet rectangle (200, 100) 16 x 8, centre (208, 104)
    shoot_bullet(&manager_, &ship);
    render_bullets(&manager_, headless.context());
    // Turned by 90 degrees about (208, 104), the 16 x 8 sprite spans x 204 to 212 and y 96 to 112.
    // The four points are covered by only one of the two orientations.
    EXPECT_EQ(headless.pixel(208, 98), GREEN);  // above the unrotated rectangle
    EXPECT_EQ(headless.pixel(208, 109), GREEN); // below it
    EXPECT_EQ(headless.pixel(201, 104), BLACK); // its left end, turned away
    EXPECT_EQ(headless.pixel(214, 104), BLACK); // its right end
}

TEST_F(Bullets, SetupLoadsTheSpriteAndStartsEmpty) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    ASSERT_TRUE(write_bmp("assets/bullet.bmp", 16, 8, GREEN));

    // Set-up empties the list whatever the record held before.
    Bullet not_a_bullet{};
    // The node lives on the stack, so set-up may only overwrite the pointer; releasing the node
    // would pass the checker an address it never handed out.
    manager_.bullets = &not_a_bullet;
    setup_bullet_manager(&manager_, headless.context());
    EXPECT_NE(manager_.texture, nullptr);
    EXPECT_EQ(manager_.bullets, nullptr);
    manager_.bullets = nullptr; // never hand the stand-in to the checker

    std::filesystem::remove("assets/bullet.bmp");
    // The first texture is still in the record here, so a failed load has to replace it with null
    // and not leave the old one standing.
    setup_bullet_manager(&manager_, headless.context());
    EXPECT_EQ(manager_.texture, nullptr);
    // Without a sprite bullets still fly and are dropped, they just draw nothing.
    add_bullet(init_vec2(10, 10), init_vec2(0, 0));
    render_bullets(&manager_, headless.context());
    EXPECT_EQ(headless.count_not({0, 0, headless.width(), headless.height()}, BLACK), 0);
}

} // namespace
