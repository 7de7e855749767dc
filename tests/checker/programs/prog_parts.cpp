/*
 * Allocates and releases through the checker from a second source file, reporting its line.
 */
#include "checker/programs/prog_parts.hpp"

#include "checker/units.hpp"

#include "checker/debugmalloc.hpp"

void *parts_make(size_t size, unsigned *line) {
    return AT_LINE(*line, malloc(size));
}

void parts_release(void *block) {
    free(block);
}
