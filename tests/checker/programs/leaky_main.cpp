// Leaves two blocks allocated, one made in each source file, and exits normally; prints the
// address and the allocating line of each leaked block on standard output.
#include <cstdio>
#include <cstring>

#include "checker/programs/prog_parts.hpp"
#include "checker/units.hpp"

#include "checker/debugmalloc.hpp"

int main() {
    unsigned there_line = 0, here_line = 0, gone_line = 0;
    char *there = static_cast<char *>(parts_make(20, &there_line));
    memcpy(there, "elveszett \xc3\xa9s marad", 20);
    char *here = static_cast<char *>(AT_LINE(here_line, malloc(5 * sizeof(char))));
    memcpy(here, "hajo!", 5);
    void *gone = parts_make(30, &gone_line);
    free(gone);
    printf("%p %u\n%p %u\n", static_cast<void *>(there), there_line, static_cast<void *>(here),
           here_line);
    return 0;
}
