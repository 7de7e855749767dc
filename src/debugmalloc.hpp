/*
 * Redirects malloc, calloc, realloc and free to checked versions that also receive the call's file
 * and line. An allocation yields a block with a canary on either side and a separate record,
 * linked into a hash bucket of the registry. A release finds the record by the user address, tests
 * the canaries, unlinks the record and frees both. The registry is made on first use, and making
 * it also schedules the exit report. Lists and counters change without a lock, so calls from
 * different threads must not overlap.
 */
#pragma once

// The allocation checker. Every source file that allocates includes this header LAST: from
// here on its plain malloc/free calls go to the checker, which guards each block with 'K'
// canaries, aborts on the release of memory it never handed out and prints a leak report (or
// the totals) on standard error at exit.
//
// Each source file gets its own private copy of the operations (internal linkage) with its own
// cached registry pointer; the copies of one process meet in one registry whose address travels
// in the environment variable "debugmallocsingleton<pid>".

// Everything that might mention malloc/free comes in before the redirection below.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <SDL.h>
#include <unistd.h>

// Bookkeeping for one live block, allocated apart from it. The bucket sentinels have this type
// too, but only their previous and next are ever set.
struct AllocationRecord {
    void *raw_block;  // user_size + 128 bytes: canary, user area, canary
    void *user_block; // raw_block + 64, the key of the record
    size_t user_size;
    char source_file[64];
    uint32_t source_line;
    char call_name[32];
    char size_text[128];
    AllocationRecord *previous;
    AllocationRecord *next;
};

// State shared by the copies in one process, so its layout must be the same in every source file.
// The live figures fall on release; the ever figures only grow.
struct AllocationRegistry {
    char log_path[256]; // empty: standard error
    // Largest user size accepted, in bytes; the 128 canary bytes are not counted.
    int32_t size_limit;
    int32_t live_blocks;
    size_t live_bytes;
    int32_t blocks_ever;
    size_t bytes_ever;
    // Sentinels: the records of bucket i stand between head i and tail i. A tail is recognised by
    // its null next, so a walk must stop there and not treat it as a record.
    AllocationRecord bucket_heads[256];
    AllocationRecord bucket_tails[256];
};

// The canary size must stay a multiple of 8, because the check reads whole 8-byte words. The
// bucket count must agree with the registry's arrays and with the mask in the hash.
enum : size_t {
    DEBUGMALLOC_CANARY_SIZE = 64,
    DEBUGMALLOC_BUCKETS = 256,
    DEBUGMALLOC_DUMP_MAX = 64,
};
constexpr unsigned char DEBUGMALLOC_CANARY_BYTE = 'K';

#ifdef DEBUGMALLOC_FAULT_INJECTION
// Test seam, shared by all copies of the process: the n-th plain allocation the checker makes
// from now on (1 = the next) fails for real; 0 or less cancels a pending failure. Every
// failure made this way is counted, so a test can tell that its failure did happen.
inline int debugmalloc_plain_fail_countdown = 0;
inline int debugmalloc_plain_failures_made = 0;
inline void debugmalloc_fail_plain_alloc(int nth) {
    debugmalloc_plain_fail_countdown = nth;
}
inline int debugmalloc_injected_failures(void) {
    return debugmalloc_plain_failures_made;
}
#endif

// Source of the checker's own memory: one user allocation calls it twice, first for the block and
// then for the record, and creating the registry takes one call more.
static inline void *debugmalloc_plain_malloc(size_t size) {
#ifdef DEBUGMALLOC_FAULT_INJECTION
    // With 2 pending, the first call lowers the count to 1 and succeeds, the second reaches 0 and
    // fails. At 0 the left test stops any further counting.
    if (debugmalloc_plain_fail_countdown > 0 && --debugmalloc_plain_fail_countdown == 0) {
        ++debugmalloc_plain_failures_made;
        return nullptr;
    }
#endif
    // This is the library's malloc, since the macros are defined only at the end of the header.
    // Moving them above this point would make the checker call itself.
    return malloc(size);
}

// Declared early because logging and registry creation refer to them before their definitions.
static inline AllocationRegistry *debugmalloc_singleton(void);
static inline void debugmalloc_atexit_dump(void);

// Copies at most capacity - 1 characters and zeroes the rest of the field, the last byte too.
static inline void debugmalloc_strlcpy(char *dest, const char *src, size_t capacity) {
    if (capacity == 0)
        return;
    // A 100-character name going into a 64-byte field keeps 63 characters, which leaves one byte
    // for the terminating zero.
    size_t length = strnlen(src, capacity - 1);
    memcpy(dest, src, length);
    memset(dest + length, 0, capacity - length);
}

// Opens the log file in append mode and closes it again for each message, so what was logged is
// already written out when a caller aborts right afterwards.
static inline void debugmalloc_log(const char *format, ...) {
    AllocationRegistry *instance = debugmalloc_singleton();
    FILE *target = stderr;
    if (instance->log_path[0] != '\0') {
        FILE *file = fopen(instance->log_path, "at");
        if (file == nullptr) {
            fprintf(stderr, "debugmalloc: nem tudom megnyitni a %s fajlt irasra!\n",
                    instance->log_path);
            // Clearing the path sends later messages straight to standard error instead of
            // retrying the open. The current message goes there as well, since target has not
            // changed.
            debugmalloc_strlcpy(instance->log_path, "", sizeof instance->log_path);
        } else {
            target = file;
        }
    }
    va_list ap;
    va_start(ap, format);
    vfprintf(target, format, ap);
    va_end(ap);
    if (target != stderr)
        fclose(target);
}

// The registry comes from the plain allocator, so it appears in neither the counters nor the leak
// report. It is not released, because the exit report still reads it.
static inline AllocationRegistry *debugmalloc_create(void) {
    AllocationRegistry *registry =
        static_cast<AllocationRegistry *>(debugmalloc_plain_malloc(sizeof(AllocationRegistry)));
    if (registry == nullptr) {
        fprintf(stderr, "debugmalloc: nem sikerult elinditani a memoriakezelest\n");
        abort();
    }
    memset(registry->log_path, 0, sizeof registry->log_path);
    registry->size_limit = 1048576;
    registry->live_blocks = 0;
    registry->live_bytes = 0;
    registry->blocks_ever = 0;
    registry->bytes_ever = 0;
    // An empty bucket is a head and a tail pointing at each other, so inserting and removing never
    // meet a null neighbour.
    for (size_t i = 0; i < DEBUGMALLOC_BUCKETS; ++i) {
        registry->bucket_heads[i].previous = nullptr;
        registry->bucket_heads[i].next = &registry->bucket_tails[i];
        registry->bucket_tails[i].next = nullptr;
        registry->bucket_tails[i].previous = &registry->bucket_heads[i];
    }
    // Registered only by the copy that creates the registry; copies that find it through the
    // environment add no second report.
    atexit(debugmalloc_atexit_dump);
    return registry;
}

// Tries this copy's cached pointer first, then the environment variable, and creates a registry
// only when both are missing.
static inline AllocationRegistry *debugmalloc_singleton(void) {
    static AllocationRegistry *instance = nullptr;
    // Static because putenv keeps the pointer it is given: the string must outlive this call.
    static char envstr[100];
    if (instance != nullptr)
        return instance;

    char envname[100];
    // The process id keeps a program started as a child, which inherits the environment, from
    // taking up an address that is valid only in its parent.
    snprintf(envname, sizeof envname, "%s%d", "debugmallocsingleton", static_cast<int>(getpid()));
    const char *value = getenv(envname);
    if (value != nullptr) {
        void *parsed = nullptr;
        if (sscanf(value, "%p", &parsed) != 1) {
            fprintf(stderr, "debugmalloc: nem lehet ertelmezni: %s!\n", value);
            abort();
        }
        instance = static_cast<AllocationRegistry *>(parsed);
    } else {
        instance = debugmalloc_create();
        snprintf(envstr, sizeof envstr, "%s=%p", envname, static_cast<void *>(instance));
        putenv(envstr);
    }
    return instance;
}

// Drops the low four bits, which hardly vary between aligned blocks, and keeps the next eight:
// 0x12340 becomes 0x1234, then bucket 0x34. The result is always within 0 to 255.
static inline size_t debugmalloc_hash(const void *address) {
    return (reinterpret_cast<uintptr_t>(address) >> 4) & 0xFF;
}

// Links the record directly behind the head sentinel, so a bucket runs from newest to oldest. The
// user address and size must be set beforehand: one picks the bucket, the other feeds the totals.
static inline void debugmalloc_insert(AllocationRecord *record) {
    AllocationRegistry *instance = debugmalloc_singleton();
    AllocationRecord *head = &instance->bucket_heads[debugmalloc_hash(record->user_block)];
    record->previous = head;
    record->next = head->next;
    head->next->previous = record;
    head->next = record;
    instance->live_blocks += 1;
    instance->live_bytes += record->user_size;
    instance->blocks_ever += 1;
    instance->bytes_ever += record->user_size;
}

// Only unlinks and lowers the live figures; the record and its block remain for the caller to
// free.
static inline void debugmalloc_remove(AllocationRecord *record) {
    AllocationRegistry *instance = debugmalloc_singleton();
    record->previous->next = record->next;
    record->next->previous = record->previous;
    instance->live_blocks -= 1;
    instance->live_bytes -= record->user_size;
}

// Matches only the exact address handed out, so a pointer into the middle of a block gives null.
// The pointer is compared and never read through, which lets the release path ask about foreign
// addresses.
static inline AllocationRecord *debugmalloc_find(const void *pointer) {
    AllocationRegistry *instance = debugmalloc_singleton();
    AllocationRecord *node = instance->bucket_heads[debugmalloc_hash(pointer)].next;
    for (; node->next != nullptr; node = node->next) {
        if (node->user_block == pointer)
            return node;
    }
    return nullptr;
}

// Needs the raw block, user block and size already set in the record. Without zero, the user area
// starts as 'K' bytes, so code that counts on zeroed memory will not find it.
static inline void debugmalloc_memory_init(AllocationRecord *record, bool zero) {
    unsigned char *raw = static_cast<unsigned char *>(record->raw_block);
    if (!zero) {
        // Canaries and user area are all 'K' alike: one pass.
        memset(raw, DEBUGMALLOC_CANARY_BYTE, record->user_size + 2 * DEBUGMALLOC_CANARY_SIZE);
        return;
    }
    // For 10 user bytes the front canary fills offsets 0 to 63, the user area 64 to 73 and the
    // back canary 74 to 137.
    memset(raw, DEBUGMALLOC_CANARY_BYTE, DEBUGMALLOC_CANARY_SIZE);
    memset(raw + DEBUGMALLOC_CANARY_SIZE + record->user_size, DEBUGMALLOC_CANARY_BYTE,
           DEBUGMALLOC_CANARY_SIZE);
    memset(record->user_block, 0, record->user_size);
}

// Both canaries, eight bytes at a time: every release pays for this check.
static inline bool debugmalloc_canary_ok(const AllocationRecord *record) {
    const unsigned char *front = static_cast<const unsigned char *>(record->raw_block);
    // The back canary starts right after the last user byte with no padding, so writing a
    // different value even one byte too far shows.
    const unsigned char *back =
        static_cast<const unsigned char *>(record->user_block) + record->user_size;
    // The multiplication repeats the canary byte in all eight positions; it fits in one byte, so
    // nothing carries over.
    const uint64_t whole = 0x0101010101010101ull * DEBUGMALLOC_CANARY_BYTE;
    for (size_t i = 0; i < DEBUGMALLOC_CANARY_SIZE; i += sizeof whole) {
        uint64_t front_word, back_word;
        // Copied rather than read through a cast pointer, because the back canary has no alignment
        // when the user size is odd.
        memcpy(&front_word, front + i, sizeof front_word);
        memcpy(&back_word, back + i, sizeof back_word);
        if (front_word != whole || back_word != whole)
            return false;
    }
    return true;
}

// Prints rows of 16 bytes as offset, hex and text. A length of 20 gives two rows, the second with
// 4 bytes and 12 blanks; a length of 0 prints nothing.
static inline void debugmalloc_dump_memory(const void *start, size_t length) {
    const unsigned char *bytes = static_cast<const unsigned char *>(start);
    for (size_t row = 0; row * 16 < length; ++row) {
        char line[128];
        int used = snprintf(line, sizeof line, "      %04x  ", static_cast<unsigned>(row * 16));
        for (size_t col = 0; col < 16; ++col) {
            size_t at = row * 16 + col;
            if (at < length)
                used += snprintf(line + used, sizeof line - used, "%02x ", bytes[at]);
            else
                used += snprintf(line + used, sizeof line - used, "   ");
        }
        used += snprintf(line + used, sizeof line - used, "  ");
        for (size_t col = 0; col < 16; ++col) {
            size_t at = row * 16 + col;
            char shown = ' ';
            if (at < length)
                shown =
                    (bytes[at] >= 0x20 && bytes[at] <= 0x7E) ? static_cast<char>(bytes[at]) : '.';
            used += snprintf(line + used, sizeof line - used, "%c", shown);
        }
        // The row goes through %s because dumped bytes may contain a percent sign, which must not
        // be read as a format.
        debugmalloc_log("%s\n", line);
    }
}

// Tests the canaries itself, so it serves both the leak list and the report of a damaged block.
// The canary areas are dumped only when damaged, the user area up to its first 64 bytes.
static inline void debugmalloc_dump_elem(const AllocationRecord *record) {
    bool ok = debugmalloc_canary_ok(record);
    debugmalloc_log("  %p, %zu bajt, kanari: %s\n  %s:%u, %s(%s)\n", record->user_block,
                    record->user_size, ok ? "ok" : "**SERULT**", record->source_file,
                    static_cast<unsigned>(record->source_line), record->call_name,
                    record->size_text);
    if (!ok) {
        debugmalloc_log("    ELOTTE kanari: \n");
        debugmalloc_dump_memory(record->raw_block, DEBUGMALLOC_CANARY_SIZE);
    }
    size_t shown =
        record->user_size < DEBUGMALLOC_DUMP_MAX ? record->user_size : DEBUGMALLOC_DUMP_MAX;
    debugmalloc_dump_memory(record->user_block, shown);
    if (!ok) {
        debugmalloc_log("    UTANA kanari: \n");
        debugmalloc_dump_memory(static_cast<const unsigned char *>(record->user_block) +
                                    record->user_size,
                                DEBUGMALLOC_CANARY_SIZE);
    }
}

// Lists records by bucket, newest first within each, so the numbering does not follow the order of
// allocation.
static inline void debugmalloc_dump(void) {
    AllocationRegistry *instance = debugmalloc_singleton();
    debugmalloc_log("** DEBUGMALLOC DUMP ************************************\n");
    int number = 0;
    for (size_t i = 0; i < DEBUGMALLOC_BUCKETS; ++i) {
        for (AllocationRecord *node = instance->bucket_heads[i].next; node->next != nullptr;
             node = node->next) {
            ++number;
            debugmalloc_log("** %d/%d. rekord:\n", number, instance->live_blocks);
            debugmalloc_dump_elem(node);
        }
    }
    debugmalloc_log("** DEBUGMALLOC DUMP VEGE *******************************\n");
}

// Blocks still live at this point count as leaks, including any that a later exit step would have
// released.
static inline void debugmalloc_atexit_dump(void) {
    AllocationRegistry *instance = debugmalloc_singleton();
    if (instance->live_blocks <= 0) {
        debugmalloc_log("****************************************************\n"
                        "* Debugmalloc: nincs memoriaszivargas a programban.\n"
                        "* Osszes foglalas: %d blokk, %zu bajt.\n"
                        "****************************************************\n",
                        instance->blocks_ever, instance->bytes_ever);
    } else {
        debugmalloc_log("\n********************************************************\n"
                        "* MEMORIASZIVARGAS VAN A PROGRAMBAN!!!\n"
                        "********************************************************\n\n");
        debugmalloc_dump();
    }
}

// Null or an empty path selects standard error. The file is not opened here, so a bad path shows
// only at the next message.
static inline void debugmalloc_log_file(const char *path) {
    AllocationRegistry *instance = debugmalloc_singleton();
    debugmalloc_strlcpy(instance->log_path, path != nullptr ? path : "", sizeof instance->log_path);
}

// Applies to later allocations from every copy, since the limit lives in the shared registry.
static inline void debugmalloc_max_block_size(int32_t limit) {
    debugmalloc_singleton()->size_limit = limit;
}

// Size 0 returns null with no record and no message. A failed block allocation is logged and
// returns null for the caller to handle, while an oversized request or a failed record aborts.
static inline void *debugmalloc_malloc_full(size_t size, const char *call_name,
                                            const char *size_text, const char *file, uint32_t line,
                                            bool zero) {
    if (size == 0)
        return nullptr;
    AllocationRegistry *instance = debugmalloc_singleton();
    // The limit itself is allowed: by default 1048576 bytes pass and 1048577 abort. An overflowed
    // calloc product arrives here as the largest size.
    if (size > static_cast<size_t>(instance->size_limit)) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: a blokk merete tul nagy, %zu bajt; "
                        "debugmalloc_max_block_size() fuggvennyel novelheto.\n",
                        call_name, file, static_cast<unsigned>(line), size);
        abort();
    }
    void *raw = debugmalloc_plain_malloc(size + 2 * DEBUGMALLOC_CANARY_SIZE);
    if (raw == nullptr) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: nem sikerult %zu meretu memoriat foglalni!\n",
                        call_name, file, static_cast<unsigned>(line), size);
        return nullptr;
    }
    AllocationRecord *record =
        static_cast<AllocationRecord *>(debugmalloc_plain_malloc(sizeof(AllocationRecord)));
    if (record == nullptr) {
        free(raw);
        debugmalloc_log("debugmalloc: %s @ %s:%u: le tudtam foglalni %zu memoriat, de utana a "
                        "sajatnak nem, sry\n",
                        call_name, file, static_cast<unsigned>(line), size);
        abort();
    }
    debugmalloc_strlcpy(record->call_name, call_name, sizeof record->call_name);
    debugmalloc_strlcpy(record->size_text, size_text, sizeof record->size_text);
    debugmalloc_strlcpy(record->source_file, file, sizeof record->source_file);
    record->source_line = line;
    record->raw_block = raw;
    // The caller gets an address 64 bytes into the raw block, so it must never reach the library's
    // free directly; a shift of 64 keeps the alignment malloc provides.
    record->user_block = static_cast<unsigned char *>(raw) + DEBUGMALLOC_CANARY_SIZE;
    record->user_size = size;
    // Filling and linking come last, as both read the fields set above.
    debugmalloc_memory_init(record, zero);
    debugmalloc_insert(record);
    return record->user_block;
}

// Unlinking comes first because it reads the record's links and size, and the record is freed last
// because it holds the raw address.
static inline void debugmalloc_free_inner(AllocationRecord *record) {
    debugmalloc_remove(record);
    memset(record->raw_block, DEBUGMALLOC_CANARY_BYTE,
           record->user_size + 2 * DEBUGMALLOC_CANARY_SIZE);
    free(record->raw_block);
    free(record);
}

// Null is ignored. An address already released has no record unless it was handed out again, so a
// second release normally ends in the abort. A damaged canary is only reported, and the release
// still goes through.
static inline void debugmalloc_free_full(void *pointer, const char *call_name, const char *file,
                                         uint32_t line) {
    if (pointer == nullptr)
        return;
    AllocationRecord *record = debugmalloc_find(pointer);
    if (record == nullptr) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: olyan teruletet probalsz felszabaditani, ami "
                        "nincs lefoglalva!\n",
                        call_name, file, static_cast<unsigned>(line));
        abort();
    }
    if (!debugmalloc_canary_ok(record)) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: a %p memoriateruletet tulindexelted!\n",
                        call_name, file, static_cast<unsigned>(line), pointer);
        debugmalloc_dump_elem(record);
    }
    debugmalloc_free_inner(record);
}

// Always moves to a new block, even when shrinking, so every old pointer into the block is invalid
// after success. If the new allocation fails, the old block stays live and unchanged.
static inline void *debugmalloc_realloc_full(void *pointer, size_t size, const char *call_name,
                                             const char *size_text, const char *file,
                                             uint32_t line) {
    // Tested before the null pointer, so a null pointer with size 0 simply returns null.
    if (size == 0) {
        debugmalloc_free_full(pointer, call_name, file, line);
        return nullptr;
    }
    if (pointer == nullptr)
        return debugmalloc_malloc_full(size, call_name, size_text, file, line, false);
    AllocationRecord *old_record = debugmalloc_find(pointer);
    if (old_record == nullptr) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: olyan teruletet probalsz atmeretezni, ami "
                        "nincs lefoglalva!\n",
                        call_name, file, static_cast<unsigned>(line));
        abort();
    }
    void *fresh = debugmalloc_malloc_full(size, call_name, size_text, file, line, false);
    if (fresh == nullptr) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: nem sikerult uj memoriat foglalni az "
                        "atmeretezeshez!\n",
                        call_name, file, static_cast<unsigned>(line));
        return nullptr;
    }
    // Copies the smaller size: growing from 100 to 150 copies 100 bytes and leaves the last 50 as
    // 'K', shrinking to 40 copies 40.
    memcpy(fresh, pointer, old_record->user_size < size ? old_record->user_size : size);
    debugmalloc_free_inner(old_record);
    return fresh;
}

// count * size for the zero-filled form; a product that does not fit becomes the largest size,
// so it is refused as too large instead of wrapping round to a small block.
static inline size_t debugmalloc_array_size(size_t count, size_t size) {
    size_t total = 0;
    // The builtin returns true when the product does not fit. A count or size of 0 gives 0, for
    // which the allocation returns null.
    if (__builtin_mul_overflow(count, size, &total))
        return static_cast<size_t>(-1);
    return total;
}

// The site's own file name, never the build machine's directory.
#ifdef __FILE_NAME__
#define DEBUGMALLOC_SITE_FILE __FILE_NAME__
#else
// A path without a slash is returned whole; the result points into the argument, so nothing is
// allocated.
static inline const char *debugmalloc_basename(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
#define DEBUGMALLOC_SITE_FILE debugmalloc_basename(__FILE__)
#endif

// The redirection. (malloc)(n) and (free)(p), with the name in parentheses, still reach the
// run-time library's own allocator.
#define malloc(S) debugmalloc_malloc_full((S), "malloc", #S, DEBUGMALLOC_SITE_FILE, __LINE__, false)
// The recorded text joins both arguments as written at the call: calloc(n, 4) is logged as "n, 4".
#define calloc(N, S)                                                                               \
    debugmalloc_malloc_full(debugmalloc_array_size((N), (S)), "calloc", #N ", " #S,                \
                            DEBUGMALLOC_SITE_FILE, __LINE__, true)
#define realloc(P, S)                                                                              \
    debugmalloc_realloc_full((P), (S), "realloc", #S, DEBUGMALLOC_SITE_FILE, __LINE__)
// Replaces only a name followed by a parenthesis. Passing plain free as a function pointer still
// means the library's function, which must not be given a checked block.
#define free(P) debugmalloc_free_full((P), "free", DEBUGMALLOC_SITE_FILE, __LINE__)
