#pragma once

#include <string>

// The bytes of a recorded game of `steps` quiet frames that ended with 500 points at the basic
// difficulty.
std::string quiet_game_file(int steps);

// The bytes of a recording as another version of the game would have made it: one of a format
// this one does not know, or one of other rules; the checksum fits either.
std::string of_unknown_format(std::string bytes);
std::string of_other_rules(std::string bytes);
