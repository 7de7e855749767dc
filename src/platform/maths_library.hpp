#pragma once

// Whether this build's C library computes the sine and cosine of the first rules of play as
// they were computed when those rules were played: with Debian's C library (glibc), whose
// functions the first rules took. Elsewhere (the browser's musl) the last bits differ at some
// headings, and a recording of those rules would part from its game.
bool c_library_gives_first_rules_trig();
