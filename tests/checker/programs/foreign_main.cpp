// Releases an address that the checker never handed out, with a tracked block still live;
// prints the releasing line on standard output first.
#include <cstdio>

#include "checker/programs/prog_parts.hpp"
#include "checker/units.hpp"

#include "checker/debugmalloc.hpp"

int main() {
    unsigned line = 0;
    void *live = parts_make(16, &line);
    (void)live;
    int foreign = 0;
    // One line, so the printed line is the releasing one.
    printf("%u\n", __LINE__), fflush(stdout), free(&foreign);
    return 0;
}
