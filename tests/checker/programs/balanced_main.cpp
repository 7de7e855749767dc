// Allocates one block of each size given on the command line, half of them here and half in
// the other source file, releases each in the file that did not make it, and exits normally.
#include <cstdlib>
#include <vector>

#include "checker/programs/prog_parts.hpp"

#include "checker/debugmalloc.hpp"

int main(int argc, char **argv) {
    std::vector<void *> made_there, made_here;
    unsigned line = 0;
    for (int i = 1; i < argc; ++i) {
        size_t size = strtoul(argv[i], nullptr, 10);
        if (i % 2 == 1)
            made_there.push_back(parts_make(size, &line));
        else
            made_here.push_back(malloc(size));
    }
    for (void *block : made_there)
        free(block);
    for (void *block : made_here)
        parts_release(block);
    return 0;
}
