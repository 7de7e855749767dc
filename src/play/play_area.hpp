#pragma once

#include "core/extramath.hpp"

// Bullets and rocks fly on while their top-left corner stays within these bounds (edges
// included): a margin of 80 px round the window.
constexpr double PLAY_AREA_LEFT = -80;
constexpr double PLAY_AREA_RIGHT = 1080;
constexpr double PLAY_AREA_TOP = -80;
constexpr double PLAY_AREA_BOTTOM = 680;

inline bool outside_play_area(Vec2 position) {
    return position.x < PLAY_AREA_LEFT || position.x > PLAY_AREA_RIGHT ||
           position.y < PLAY_AREA_TOP || position.y > PLAY_AREA_BOTTOM;
}
