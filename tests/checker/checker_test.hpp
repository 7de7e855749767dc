#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "debugmalloc.hpp"

// Shared by the checker's test files; included last, after the header it builds on.

struct Counters {
    int32_t live_blocks;
    size_t live_bytes;
    int32_t blocks_ever;
    size_t bytes_ever;
};

inline Counters counters_now() {
    const AllocationRegistry *registry = debugmalloc_singleton();
    return {registry->live_blocks, registry->live_bytes, registry->blocks_ever,
            registry->bytes_ever};
}

inline bool operator==(const Counters &a, const Counters &b) {
    return a.live_blocks == b.live_blocks && a.live_bytes == b.live_bytes &&
           a.blocks_ever == b.blocks_ever && a.bytes_ever == b.bytes_ever;
}

inline std::string pointer_text(const void *pointer) {
    char text[32];
    snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// The start of a message about a site: "debugmalloc: <call> @ <file>:<line>: ".
inline std::string site_text(const char *call, const char *file, unsigned line) {
    return std::string("debugmalloc: ") + call + " @ " + file + ":" + std::to_string(line) + ": ";
}

// One dump line of 16 canary bytes.
inline const char *const CANARY_LINE_BODY =
    "4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b 4b   KKKKKKKKKKKKKKKK\n";

inline std::string whole_canary_dump() {
    std::string text;
    for (const char *offset : {"0000", "0010", "0020", "0030"})
        text += std::string("      ") + offset + "  " + CANARY_LINE_BODY;
    return text;
}
