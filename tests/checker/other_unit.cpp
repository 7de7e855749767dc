/*
 * Allocates, releases and looks up blocks through the checker from a separate source file, handing
 * back the allocating line.
 */
#include "checker/units.hpp"

#include "checker/debugmalloc.hpp"

void *other_unit_make(size_t size, unsigned *line) {
    return AT_LINE(*line, malloc(size));
}

void other_unit_release(void *pointer) {
    free(pointer);
}

AllocationRegistry *other_unit_registry() {
    return debugmalloc_singleton();
}

const AllocationRecord *other_unit_find(const void *pointer) {
    return debugmalloc_find(pointer);
}
