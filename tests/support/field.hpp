#pragma once

// A real asteroid manager on the headless renderer, set up in an empty working folder (no
// images: every texture absent) and cleaned up after the test, when no tracked block may be
// left. The rock, explosion and hit tests build on it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/gamemanager.hpp"
#include "play/asteroidmanager.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

class HeadlessField : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // What a fixture owns besides the field, released before the field is.
    virtual void release_more() {}

    // A rock appended at the tail, as the field's own spawns and pieces are.
    Asteroid *add_rock(Vec2 position, Vec2 velocity, int size, double radius);

    std::unique_ptr<ScopedWorkDir> dir;
    std::unique_ptr<HeadlessRenderer> headless;
    AsteroidManager field{};
    Game game{};
    int32_t baseline = 0;
};
