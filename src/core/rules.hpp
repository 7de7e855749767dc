#pragma once

#include <cstdint>

// The number of the rules of play, written into every recording: a recording is played only
// under the rules it was made with. It goes up with any change that makes a recorded game play
// otherwise: a timer, a speed, a turn or thrust step, a radius, a score, a spawn, the random
// draws or their order, the order of the play step. The recordings kept with the tests fail on
// such a change until it is raised; then they are refused as another version's and are made
// anew (tools/remake_fixtures.sh).
constexpr uint32_t RULES_NUMBER = 2;
