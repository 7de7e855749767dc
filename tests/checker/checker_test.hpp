#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "checker/debugmalloc.hpp"

// Shared by the checker's test files; included last, after the header it builds on.

struct Counters {
    int32_t live_blocks;
    size_t live_bytes;
    int32_t blocks_ever;
    size_t bytes_ever;
};

// The counters of this unit's own copy of the checker: static, as the checker's functions are,
// or the linker could keep another unit's copy for every caller.
static inline Counters counters_now() {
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

// How many times part occurs in text, overlapping ones too.
inline int occurrences(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Equality of two long outputs; a difference is shown as the first line where they part, not
// as the whole of both.
inline testing::AssertionResult same_output(const std::string &got, const std::string &expected) {
    if (got == expected)
        return testing::AssertionSuccess();
    const size_t at =
        std::mismatch(got.begin(), got.begin() + std::min(got.size(), expected.size()),
                      expected.begin())
            .first -
        got.begin();
    const size_t line_start = at == 0 ? 0 : got.rfind('\n', at - 1) + 1;
    auto line_of = [&](const std::string &text) {
        return text.substr(line_start, text.find('\n', line_start) - line_start);
    };
    return testing::AssertionFailure()
           << got.size() << " bytes against " << expected.size() << ", first apart at byte " << at
           << "\n  got:      " << line_of(got) << "\n  expected: " << line_of(expected);
}
