// trig_digest <first step> <end step>: prints the digest of the rules' sine and cosine over
// those headings (heading_trig_digest), the same on every build that plays the same games.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/trig.hpp"

int main(int argc, char *argv[]) {
    if (argc != 3) {
        fprintf(stderr, "usage: trig_digest <first step> <end step>\n");
        return 2;
    }
    int64_t first = strtoll(argv[1], nullptr, 10);
    int64_t end = strtoll(argv[2], nullptr, 10);
    printf("%" PRId64 " %" PRId64 " %016" PRIx64 "\n", first, end, heading_trig_digest(first, end));
    return 0;
}
