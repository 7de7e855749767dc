// The bullet-hit test with the shattering it sets off, and the ship hit test, on the real
// bullet list and score manager.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "play/asteroidmanager.hpp"
#include "play/bulletmanager.hpp"
#include "ui/fontmanager.hpp"
#include "core/linkedlist.hpp"
#include "play/player.hpp"
#include "play/scoremanager.hpp"
#include "support/fixtures.hpp"
#include "support/field.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The ship has no playback device here, so every sound request says so on standard output.
const std::string NO_DEVICE = "A hanglejátszó nem indult el megfelelően.\n";

// The search moves on by one character after a match, so overlapping matches would be counted too.
// NO_DEVICE has its only newline at its end and cannot overlap itself, so for it the result is the
// number of sound requests.
int occurrences(const std::string &text, const std::string &what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The size must have a row in the rock table: rock_kind returns null for a code without one, and
// the result is dereferenced at once.
double radius_of(int size) {
    return rock_kind(size)->radius;
}

// Shattering follows the rock table: every size breaks into a smaller size the table has, or
// into nothing, so the pieces of one hit are drawn, scored and broken in their turn, and a
// chain of pieces ends.
TEST(RockKinds, EverySizeBreaksIntoASmallerSizeOfTheTableOrIntoNothing) {
    ASSERT_NE(rock_kind(ASTEROID_LARGE), nullptr) << "the size the spawner makes";
    for (const RockKind &kind : ROCK_KINDS) {
        SCOPED_TRACE(kind.size);
        // Addresses are compared, not contents. If two rows shared a size code, the lookup could
        // return only one of them, and the other row would fail here.
        EXPECT_EQ(rock_kind(kind.size), &kind) << "another row has the code";
        EXPECT_GT(kind.points, 0);
        EXPECT_GT(kind.radius, 0);
        // A row without pieces must carry 0 as its piece size. That code has no row, as the last
        // loop checks, so the lookup further down has to be skipped for it.
        if (kind.pieces == 0) {
            EXPECT_EQ(kind.piece_size, 0);
            continue;
        }
        const RockKind *piece = rock_kind(kind.piece_size);
        ASSERT_NE(piece, nullptr) << "its pieces are of no size the table has";
        // Strictly smaller at each step, so following piece_size can never come back to an earlier
        // row. The sizes used below go from radius 50 to 24 to 13 and end there.
        EXPECT_LT(piece->radius, kind.radius);
        EXPECT_LT(piece->width * piece->height, kind.width * kind.height);
    }
    for (int code : {0, 7})
        EXPECT_EQ(rock_kind(code), nullptr) << code;
}

// Adds bullets, scores and a ship to the headless field, with helpers that place rocks and shots
// by hand. No test here runs a movement update, so the distances written in the cases still hold
// when the hit pass measures them.
class Hits : public HeadlessField {
  protected:
    void SetUp() override {
        // The base has to go first, because the textures below are made with its renderer.
        HeadlessField::SetUp();
        // Distinct sprites, so a piece's texture shows its size.
        field.large_texture = solid_texture(headless->renderer(), 4, 4, 0xFF111111);
        field.middle_texture = solid_texture(headless->renderer(), 4, 4, 0xFF222222);
        field.small_texture = solid_texture(headless->renderer(), 4, 4, 0xFF333333);
        // This radius is the sixteen in the ship test: a large rock of radius 50 reaches the ship
        // up to 50 + 16 = 66 px away.
        player.radius = 16;
        player.lives = 3;
        player.position = {500, 300};
    }
    // Releases the two lists this fixture adds. Several tests end with markers or bullets still
    // listed and leave them to this.
    void release_more() override {
        free_markers(&scores);
        cleanup_bullets(&bullets);
    }

    // The radius comes from the rock table, so the limits in the cases test the table's values as
    // well. The returned pointer belongs to the field's list and is good until clear_asteroids.
    Asteroid *rock(Vec2 position, int size = ASTEROID_LARGE) {
        return add_rock(position, {10, 10}, size, radius_of(size));
    }

    // The list takes ownership and cleanup_bullets releases the record. Since malloc leaves memory
    // unset, each field is filled in by hand. Appending at the tail makes the order of the shot
    // calls the order in which the pass sees the bullets, which the tests with two bullets rely
    // on.
    Bullet *shot(Vec2 position) {
        Bullet *b = static_cast<Bullet *>(malloc(sizeof(Bullet)));
        b->position = position;
        b->velocity = {300, 0};
        b->hit = false;
        b->angle = 0;
        b->next = nullptr;
        append_to_tail(&bullets.bullets, b);
        return b;
    }

    // One bullet-hit pass; returns what it printed.
    std::string hit_pass() {
        CaptureStdout();
        // The ship is passed along because the points of a hit travel through its new_points on
        // their way to the score manager.
        update_bullet_hits(&bullets, &field, &scores, &player);
        return GetCapturedStdout();
    }

    // A snapshot in list order: pieces made by a later pass are not in it, and its pointers must
    // not be used once clear_asteroids has run.
    std::vector<Asteroid *> rocks() const { return nodes_of(field.asteroids); }
    std::vector<ScoreMarker *> markers() const { return nodes_of(scores.markers); }
    std::vector<AsteroidExplosion *> explosions() const {
        return nodes_of(field.explosion_manager->explosions);
    }

    BulletManager bullets{};
    ScoreManager scores{};
    Player player{};
};

// The limit itself still counts as a hit. For a middle rock it is 24 + 6 = 30, and the offset 18,
// 24 is exactly 30 px long, so 24.01 in its place must miss.
TEST_F(Hits, ABulletHitsWithinTheAsteroidsRadiusPlusSix) {
    struct Case {
        int size;
        double dx, dy; // bullet minus asteroid, top-left corners
        bool hit;
    };
    const Case cases[] = {
        {ASTEROID_LARGE, 56, 0, true},     {ASTEROID_LARGE, 56.01, 0, false},
        {ASTEROID_LARGE, 0, -56, true},    {ASTEROID_LARGE, 0, -56.01, false},
        {ASTEROID_MIDDLE, 18, 24, true},   {ASTEROID_MIDDLE, -18, 24.01, false},
        {ASTEROID_MIDDLE, -30, 0, true},   {ASTEROID_SMALL, 19, 0, true},
        {ASTEROID_SMALL, 0, 19.01, false}, {ASTEROID_SMALL, 0, 0, true},
    };
    for (const Case &c : cases) {
        Asteroid *a = rock({300, 200}, c.size);
        Bullet *b = shot({300 + c.dx, 200 + c.dy});
        // The score runs on from case to case, so only the difference is compared. At 56 px from a
        // large rock the pieces stay at least 46 px from the bullet, beyond their 30, so just the
        // 300 points of the rock itself are added.
        int before = scores.score;
        hit_pass();
        EXPECT_EQ(a->hit, c.hit) << "size " << c.size << " at " << c.dx << ", " << c.dy;
        EXPECT_EQ(b->hit, c.hit) << "size " << c.size << " at " << c.dx << ", " << c.dy;
        EXPECT_EQ(scores.score - before, c.hit ? 400 - 100 * c.size : 0) << "size " << c.size;
        clear_asteroids(&field);
        cleanup_bullets(&bullets);
    }
}

TEST_F(Hits, NothingHappensWithoutBulletsOrAsteroidsOrOnAnAlreadyShatteredOne) {
    Asteroid *a = rock({300, 200});
    EXPECT_EQ(hit_pass(), "");
    EXPECT_FALSE(a->hit);
    // Leaves the field empty for the next step, which tries a bullet with no asteroid. That bullet
    // then stays on the list for the last step.
    clear_asteroids(&field);

    Bullet *b = shot({300, 200});
    EXPECT_EQ(hit_pass(), "");
    EXPECT_FALSE(b->hit);

    a = rock({300, 200});
    a->hit = true; // shattered earlier in the frame, dropped at the next update
    EXPECT_EQ(hit_pass(), "");
    EXPECT_FALSE(b->hit);
    EXPECT_EQ(scores.score, 0);
    // Still one rock: a flagged asteroid must not break into pieces a second time.
    EXPECT_EQ(rocks().size(), 1u);
}

// Calls shatter_asteroid directly, without a bullet, so that exactly one shattering happens and
// its random draws can be foretold. Sixty seeds in all, twenty for each size.
TEST_F(Hits, ShatteringScoresMarksExplodesAndBreaksIntoDrawnPieces) {
    struct Case {
        int size;
        const char *marker;
        int pieces;
        int piece_size;
        double piece_radius;
        SDL_Texture *AsteroidManager::*piece_texture;
    };
    const Case cases[] = {
        {ASTEROID_LARGE, "300", 3, ASTEROID_MIDDLE, 24, &AsteroidManager::middle_texture},
        {ASTEROID_MIDDLE, "200", 3, ASTEROID_SMALL, 13, &AsteroidManager::small_texture},
        {ASTEROID_SMALL, "100", 0, 0, 0, nullptr},
    };
    const Vec2 at = {640.5, 87.25};
    unsigned seed = 100;
    for (const Case &c : cases) {
        for (int repeat = 0; repeat < 20; ++repeat, ++seed) {
            // Foretells the numbers the shattering will draw and leaves the generator set to give
            // them again. The list holds at least one number more than the pieces need, and that
            // extra one is used to check the count of draws.
            std::vector<int> d = draws_for(&field.random, seed, 5 * c.pieces);
            // Starting from 1000 shows that the points are added, not assigned, and the -1 in
            // new_points shows that the 0 expected later was really written.
            scores.score = 1000;
            player.new_points = -1;
            CaptureStdout();
            shatter_asteroid(&field, c.size, at, &scores, &player);
            std::string printed = GetCapturedStdout();
            // If the shattering drew exactly five numbers per piece, the next one is the number
            // after them: index 15 for a large or middle rock, index 0 for a small one. One draw
            // too many or too few shifts it.
            EXPECT_EQ(next_random(&field.random), d[5 * c.pieces])
                << "five draws per piece, size " << c.size;

            EXPECT_EQ(printed, NO_DEVICE) << "one sound, size " << c.size;
            EXPECT_EQ(scores.score, 1000 + 400 - 100 * c.size) << c.size;
            EXPECT_EQ(player.new_points, 0) << "handed to the score manager";
            ASSERT_EQ(markers().size(), 1u);
            EXPECT_STREQ(markers()[0]->label->text, c.marker);
            EXPECT_EQ(markers()[0]->label->position.x, at.x);
            EXPECT_EQ(markers()[0]->label->position.y, at.y);
            ASSERT_EQ(explosions().size(), 1u);
            EXPECT_EQ(explosions()[0]->position.x, at.x);
            EXPECT_EQ(explosions()[0]->position.y, at.y);

            std::vector<Asteroid *> pieces = rocks();
            ASSERT_EQ(static_cast<int>(pieces.size()), c.pieces) << "size " << c.size;
            for (int i = 0; i < c.pieces; ++i) {
                const Asteroid *p = pieces[i];
                const int *draw = &d[5 * i]; // x offset, y offset, x and y velocity, angle
                // The remainder runs from 0 to 19, so a piece lies from 10 px before the corner to
                // 9 px past it. With a remainder of 7, x becomes 630.5 + 7 = 637.5.
                Vec2 expected = {(at.x - 10) + draw[0] % 20, (at.y - 10) + draw[1] % 20};
                EXPECT_EQ(p->position.x, expected.x) << "piece " << i;
                EXPECT_EQ(p->position.y, expected.y) << "piece " << i;
                // Pieces are sent toward the middle of the field at 10 to 29 on each axis. Here x
                // stays between 630.5 and 649.5, so it moves left, and y stays under 300, so it
                // moves down.
                EXPECT_EQ(p->velocity.x, (expected.x < 500 ? 1 : -1) * (10 + draw[2] % 20));
                EXPECT_EQ(p->velocity.y, (expected.y < 300 ? 1 : -1) * (10 + draw[3] % 20));
                EXPECT_EQ(p->angle, (draw[4] % 360) / 360.0) << "piece " << i;
                EXPECT_LT(p->angle, 1.0) << "under one degree, not up to 359";
                EXPECT_FALSE(p->hit);
                EXPECT_EQ(p->size, c.piece_size);
                EXPECT_EQ(p->radius, c.piece_radius);
                // The member pointer picks the field's texture for the piece size; the fixture
                // made the three sprites distinct so that a wrong one shows.
                EXPECT_EQ(p->texture, field.*c.piece_texture);
            }
            // A small rock leaves no pieces, and back() on an empty vector is undefined.
            if (c.pieces > 0) {
                EXPECT_EQ(pieces.back()->next, nullptr);
            }
            // Both lists must be empty again before the next round, which expects exactly one
            // marker and one explosion.
            clear_asteroids(&field);
            free_markers(&scores);
        }
    }
}

TEST_F(Hits, PiecesJoinTheTailBehindTheAsteroidsAlreadyThere) {
    Asteroid *first = rock({100, 100});
    Asteroid *second = rock({900, 500});
    shot({955, 500}); // in reach of the large asteroid, not of its pieces
    // The bullet is 55 px from the second rock, inside its 56. The nearest a piece can come is x =
    // 909, still 46 px away and beyond its 30, so the pass makes three pieces and stops: 2 + 3 = 5
    // rocks.
    hit_pass();
    std::vector<Asteroid *> all = rocks();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], first);
    EXPECT_EQ(all[1], second);
    EXPECT_FALSE(first->hit);
    EXPECT_TRUE(second->hit);
    for (size_t i = 2; i < all.size(); ++i)
        EXPECT_EQ(all[i]->size, ASTEROID_MIDDLE);
}

// One bullet near a large asteroid: the pass goes on into the pieces it made, so in the end
// every asteroid on the list is shattered exactly when the bullet reaches it.
TEST_F(Hits, TheChainReachesPiecesAndTheirPiecesInOnePass) {
    struct Case {
        Vec2 offset; // bullet minus the large asteroid's corner
    };
    // All the offsets are shorter than 56 px, the longest about 49, so the large rock is hit in
    // each case and only the fate of the pieces varies.
    const Case cases[] = {{{0, 0}}, {{5, -5}}, {{20, 0}}, {{0, 35}}, {{-45, -20}}};
    int small_hit = 0, small_missed = 0, middle_missed = 0;
    unsigned seed = 1;
    for (const Case &c : cases) {
        for (int repeat = 0; repeat < 10; ++repeat, ++seed) {
            seed_random_sequence(&field.random, seed);
            const Vec2 corner = {400, 250};
            rock(corner);
            Bullet *b = shot({corner.x + c.offset.x, corner.y + c.offset.y});
            scores.score = 0;
            std::string printed = hit_pass();

            int expected_score = 0;
            int shattered = 0;
            // Indexed by size code. The codes run from 1 to 3, as the points 400 - 100 * size give
            // 300, 200 and 100, so slot 0 stays unused.
            int counted[4] = {};
            int middle_missed_here = 0;
            for (Asteroid *a : rocks()) {
                // Works out the expected result from the position alone, with the same inclusive
                // limit as the pass. This is valid afterwards because the pass flags rocks without
                // moving them.
                bool reached = distance_vec2(a->position, b->position) <= a->radius + 6;
                EXPECT_EQ(a->hit, reached) << "seed " << seed << ", size " << a->size << " at "
                                           << a->position.x << ", " << a->position.y;
                ++counted[a->size];
                if (a->hit) {
                    expected_score += 400 - 100 * a->size;
                    ++shattered;
                }
                if (a->size == ASTEROID_SMALL)
                    ++(a->hit ? small_hit : small_missed);
                if (a->size == ASTEROID_MIDDLE && !a->hit)
                    ++middle_missed_here;
            }
            // Only shattered asteroids leave pieces: three per large or middle one.
            EXPECT_EQ(counted[ASTEROID_MIDDLE], 3);
            // Each middle piece that was hit leaves three small ones. With one of the three
            // missed, that is 3 * (3 - 1) = 6.
            EXPECT_EQ(counted[ASTEROID_SMALL], 3 * (3 - middle_missed_here));
            EXPECT_TRUE(b->hit);
            EXPECT_EQ(scores.score, expected_score) << "seed " << seed;
            EXPECT_EQ(static_cast<int>(markers().size()), shattered);
            EXPECT_EQ(static_cast<int>(explosions().size()), shattered);
            EXPECT_EQ(occurrences(printed, NO_DEVICE), shattered);
            clear_asteroids(&field);
            cleanup_bullets(&bullets);
            free_markers(&scores);
            middle_missed += middle_missed_here;
        }
    }
    // The cases reach both sides of the 30 and 19 pixel limits.
    EXPECT_GT(small_hit, 0);
    // Without these sums the loop could pass on rocks that were all hit or all missed, and the
    // limits for pieces would go untested.
    EXPECT_GT(small_missed, 0);
    EXPECT_GT(middle_missed, 0);
}

TEST_F(Hits, AtTheVeryCornerEveryMiddlePieceShattersToo) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        seed_random_sequence(&field.random, seed);
        rock({400, 250});
        shot({400, 250});
        hit_pass();
        // Pieces lie at most 10 px off each axis, well within 30: all three shatter.
        int middles_hit = 0, smalls = 0;
        for (Asteroid *a : rocks()) {
            if (a->size == ASTEROID_MIDDLE && a->hit)
                ++middles_hit;
            if (a->size == ASTEROID_SMALL)
                ++smalls;
        }
        EXPECT_EQ(middles_hit, 3) << "seed " << seed;
        // Three middle pieces with three small ones each. The small ones are counted whether hit
        // or not, since they can lie up to 20 px off on an axis, past their reach of 19.
        EXPECT_EQ(smalls, 9) << "seed " << seed;
        clear_asteroids(&field);
        cleanup_bullets(&bullets);
        free_markers(&scores);
    }
}

// Both bullets are 5 px from the rock, inside its 19. A small rock is used because it leaves no
// pieces that could catch the second bullet.
TEST_F(Hits, TwoBulletsOnOneAsteroidFlagOnlyTheFirst) {
    Asteroid *a = rock({300, 300}, ASTEROID_SMALL);
    Bullet *first = shot({305, 300});
    Bullet *second = shot({300, 305});
    hit_pass();
    EXPECT_TRUE(a->hit);
    EXPECT_TRUE(first->hit);
    EXPECT_FALSE(second->hit);
    EXPECT_EQ(scores.score, 100);
}

TEST_F(Hits, TheSecondBulletCanStillBeCaughtByAFreshPiece) {
    seed_random_sequence(&field.random, 5);
    Asteroid *a = rock({500, 300});
    Bullet *far = shot({550, 300});  // first in the list: takes the large asteroid
    Bullet *near = shot({500, 300}); // passed over for it, but within reach of the pieces
    hit_pass();
    EXPECT_TRUE(a->hit);
    EXPECT_TRUE(far->hit);
    EXPECT_TRUE(near->hit) << "a middle piece lands within 30 px of it";
    // The far bullet took only the large rock: a middle piece can get no nearer to it than 41 px.
    for (Asteroid *piece : rocks())
        if (piece->size == ASTEROID_MIDDLE) {
            EXPECT_GT(distance_vec2(piece->position, far->position), 30);
        }
}

// The bullet lies 8 px from each rock. A hit does not take it out of the pass, and the markers
// come in list order.
TEST_F(Hits, OneBulletOnTwoAsteroidsScoresBoth) {
    Asteroid *left = rock({300, 300}, ASTEROID_SMALL);
    Asteroid *right = rock({316, 300}, ASTEROID_SMALL);
    Bullet *b = shot({308, 300});
    std::string printed = hit_pass();
    EXPECT_TRUE(left->hit);
    EXPECT_TRUE(right->hit);
    EXPECT_TRUE(b->hit);
    EXPECT_EQ(scores.score, 200);
    ASSERT_EQ(markers().size(), 2u);
    EXPECT_EQ(markers()[0]->label->position.x, 300);
    EXPECT_EQ(markers()[1]->label->position.x, 316);
    EXPECT_EQ(explosions().size(), 2u);
    EXPECT_EQ(occurrences(printed, NO_DEVICE), 2);
}

TEST_F(Hits, AFailedPieceStopsTheRestButKeepsWhatWasGiven) {
    // Count the tracked allocations a shattering makes before its pieces (score marker and
    // explosion), so the failure lands on the intended piece.
    int32_t ever = tracked_blocks_ever();
    CaptureStdout();
    shatter_asteroid(&field, ASTEROID_SMALL, {0, 0}, &scores, &player);
    GetCapturedStdout();
    // A small rock makes no pieces, so the blocks counted here are just those that come before the
    // first piece of a larger one.
    const int before_pieces = tracked_blocks_ever() - ever;
    clear_asteroids(&field);
    free_markers(&scores);

    for (int failing = 0; failing < 3; ++failing) {
        scores.score = 0;
        // Each tracked block takes two plain allocations, the block first.
        debugmalloc_fail_plain_alloc(2 * (before_pieces + failing) + 1);
        CaptureStdout();
        shatter_asteroid(&field, ASTEROID_LARGE, {200, 200}, &scores, &player);
        std::string printed = GetCapturedStdout();
        // The message appears once, so the pieces after the failed one are not even tried.
        EXPECT_EQ(printed, NO_DEVICE + "A aszteroidának nem sikerült memóriát foglalni\n")
            << "piece " << failing;
        EXPECT_EQ(static_cast<int>(rocks().size()), failing) << "pieces made before it stay";
        EXPECT_EQ(scores.score, 300);
        EXPECT_EQ(markers().size(), 1u);
        EXPECT_EQ(explosions().size(), 1u);
        clear_asteroids(&field);
        free_markers(&scores);
    }
}

// The distances are the rock's radius plus the ship's 16: 66, 40 and 29. The offset 24, 32 is
// exactly 40 px long and still counts.
TEST_F(Hits, TheShipCollidesWithinTheAsteroidsRadiusPlusSixteen) {
    struct Case {
        int size;
        double dx, dy; // ship minus asteroid
        bool dead;
    };
    const Case cases[] = {
        {ASTEROID_LARGE, 66, 0, true},   {ASTEROID_LARGE, 66.01, 0, false},
        {ASTEROID_LARGE, 0, -66, true},  {ASTEROID_LARGE, -66.01, 0, false},
        {ASTEROID_MIDDLE, 24, 32, true}, {ASTEROID_MIDDLE, 24, 32.01, false},
        {ASTEROID_SMALL, 0, 29, true},   {ASTEROID_SMALL, 29.01, 0, false},
    };
    for (const Case &c : cases) {
        // Cleared by hand, so a hit in one case cannot pass for a hit in the next.
        player.dead = false;
        player.invincibility = 0.5; // not examined here; the main loop skips the call instead
        rock({player.position.x - c.dx, player.position.y - c.dy}, c.size);
        check_player_hit(&player, &field);
        EXPECT_EQ(player.dead, c.dead) << "size " << c.size << " at " << c.dx << ", " << c.dy;
        clear_asteroids(&field);
    }
}

TEST_F(Hits, TheShipTestWalksTheWholeList) {
    check_player_hit(&player, &field);
    EXPECT_FALSE(player.dead) << "empty field";
    // These five large rocks lie along the top edge. The nearest, at x = 200, is about 424 px from
    // the ship, far outside 66, so the flag can come only from the rock added at the tail.
    for (int i = 0; i < 5; ++i)
        rock({50.0 * i, 0});
    check_player_hit(&player, &field);
    EXPECT_FALSE(player.dead);
    rock({player.position.x + 10, player.position.y}, ASTEROID_SMALL);
    check_player_hit(&player, &field);
    EXPECT_TRUE(player.dead) << "the last asteroid counts like the others";
    // Nothing is flagged or removed by the ship test.
    for (Asteroid *a : rocks())
        EXPECT_FALSE(a->hit);
}

} // namespace
