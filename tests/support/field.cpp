/*
 * Builds a real asteroid manager for each test and checks that its clean-up gives back every
 * tracked block. SetUp enters the empty folder before the spawner looks for images and takes the
 * block count just before the field is set up; TearDown compares against that count after
 * releasing the fixture's extras and the field.
 */
#include "support/field.hpp"

#include "support/fixtures.hpp"

#include "checker/debugmalloc.hpp"

void HeadlessField::SetUp() {
    dir = std::make_unique<ScopedWorkDir>();
    headless = std::make_unique<HeadlessRenderer>();
    baseline = tracked_live_blocks();
    testing::internal::CaptureStdout();
    setup_asteroid_spawner(&field, headless->context(), DIFFICULTY_BASIC);
    // Only the images it cannot find are reported.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              unread_image_lines({"assets/asteroid_large.bmp", "assets/asteroid_middle.bmp",
                                  "assets/asteroid_small.bmp", "assets/bg.bmp",
                                  "assets/explosion.bmp"}))
        << "the set-up reported a failure";
    game.delta_time = 0.02;
    game.state = STATE_PLAYING;
}

void HeadlessField::TearDown() {
    release_more();
    cleanup_asteroid_manager(&field);
    EXPECT_EQ(field.asteroids, nullptr);
    EXPECT_EQ(field.explosion_manager, nullptr);
    EXPECT_EQ(tracked_live_blocks(), baseline) << "blocks left after the clean-up";
    headless.reset();
    dir.reset();
}

Asteroid *HeadlessField::add_rock(Vec2 position, Vec2 velocity, int size, double radius) {
    Asteroid *a = static_cast<Asteroid *>(malloc(sizeof(Asteroid)));
    a->texture = nullptr;
    a->velocity = velocity;
    a->position = position;
    a->size = size;
    a->hit = false;
    a->angle = 0;
    a->radius = radius;
    a->next = nullptr;
    // Once appended, the rock belongs to the field, whose clean-up releases it; the pointer
    // returned is only borrowed.
    try_append_asteroid(&field, a);
    return a;
}
