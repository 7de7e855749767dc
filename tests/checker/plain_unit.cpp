// Deliberately without the checker: its malloc and free are the run-time library's.
#include "checker/units.hpp"

#include <cstdlib>

void *plain_unit_make(size_t size) {
    return malloc(size);
}

void plain_unit_release(void *pointer) {
    free(pointer);
}
