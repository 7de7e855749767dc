#pragma once

#include <cstddef>

// The part of the small programs that lives in a source file of its own.
void *parts_make(size_t size, unsigned *line);
void parts_release(void *block);
