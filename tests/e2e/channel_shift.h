/* Where a colour channel lies in an X pixel: for the end-to-end X tools that read or write pixels. */
#pragma once

/* The shift that brings a channel mask's lowest bit to bit 0. */
static inline int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}
