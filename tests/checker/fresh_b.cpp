/*
 * Reaches the checker's registry and releases through it from this source file.
 */
#include "checker/units.hpp"

#include "checker/debugmalloc.hpp"

AllocationRegistry *fresh_b_registry() {
    return debugmalloc_singleton();
}

void fresh_b_release(void *pointer) {
    free(pointer);
}
