#pragma once

#include <cstdlib>
#include <cstring>

// Inline code in a header that comes before the checker: its calls stay the plain ones.
inline char *plain_inline_copy(const char *text) {
    char *copy = static_cast<char *>(malloc(strlen(text) + 1));
    if (copy != nullptr)
        strcpy(copy, text);
    return copy;
}

inline void plain_inline_release(char *copy) {
    free(copy);
}
