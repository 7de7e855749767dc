/*
 * Reaches the checker's registry and allocates through it from this source file.
 */
#include "checker/units.hpp"

#include "checker/debugmalloc.hpp"

AllocationRegistry *fresh_a_registry() {
    return debugmalloc_singleton();
}

void *fresh_a_make(size_t size) {
    return malloc(size);
}
