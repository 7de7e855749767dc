#pragma once

#include <cstdint>

// The number of the rules of play, written into every recording: a recording is played only
// under the rules it was made with. It goes up with any change that makes a recorded game play
// otherwise: a timer, a speed, a turn or thrust step, a radius, a score, a spawn, the random
// draws or their order, the order of the play step. The recordings kept with the tests fail on
// such a change until it is raised; then they are refused as another version's and are made
// anew (tools/remake_fixtures.sh).
constexpr uint32_t RULES_NUMBER = 2;
// The first rules, which differ from the rules' number 2 only in their sine and cosine: they
// took the C library's. While these are the rules' number 2, a recording of the first rules
// still plays where the C library is the one it was made with (Debian's); raising the rules'
// number ends that too.
constexpr uint32_t FIRST_RULES = 1;
constexpr bool FIRST_RULES_PLAYABLE = RULES_NUMBER == 2;
