/*
 * Tells by __GLIBC__, fixed at compile time, whether glibc is used.
 */
#include "platform/maths_library.hpp"

#include <cmath>

bool c_library_gives_first_rules_trig() {
#ifdef __GLIBC__
    return true;
#else
    return false;
#endif
}
