#pragma once

#include <string>

// The bytes of a recorded game of `steps` quiet frames that ended with 500 points at the basic
// difficulty.
std::string quiet_game_file(int steps);
