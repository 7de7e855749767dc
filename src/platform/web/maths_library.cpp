#include "platform/maths_library.hpp"

// The browser's C library is musl.
bool c_library_gives_first_rules_trig() {
    return false;
}
