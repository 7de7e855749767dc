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
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <SDL.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/uio.h>
#include <unistd.h>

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

// One slot of the address index; a free slot has no user_block. The size comes along so that a
// release can fetch both canaries while it fetches the record.
struct AllocationIndexSlot {
    const void *user_block;
    AllocationRecord *record;
    size_t user_size;
};

struct AllocationRegistry {
    // Tells this program image's registry from an address an earlier image of the same process
    // (before an exec) left in the environment.
    uint64_t image_mark;
    char log_path[256]; // empty: standard error
    int32_t size_limit;
    int32_t live_blocks;
    size_t live_bytes;
    int32_t blocks_ever;
    size_t bytes_ever;
    AllocationRecord bucket_heads[256];
    AllocationRecord bucket_tails[256];
    // From user address to record in one probe, beside the buckets (which keep the report's
    // order). An open-addressing table from the plain allocator, counted in none of the totals
    // above. Absent once a table could not be had (or an address turned up twice): lookups then
    // walk the bucket, as they always did.
    AllocationIndexSlot *index_slots;
    size_t index_mask; // slot count - 1, the count a power of two
    size_t index_used;
    // Records of released blocks kept for the next allocations, linked through their next
    // field (they are in no bucket): most programs allocate about as often as they release,
    // and a kept record saves a plain allocation and its release each time.
    AllocationRecord *spare_records;
    size_t spare_count;
};

enum : size_t {
    DEBUGMALLOC_CANARY_SIZE = 64,
    DEBUGMALLOC_BUCKETS = 256,
    DEBUGMALLOC_DUMP_MAX = 64,
    DEBUGMALLOC_INDEX_FIRST_SLOTS = 1024,
    DEBUGMALLOC_SPARE_RECORDS_MAX = 4096,
};
constexpr unsigned char DEBUGMALLOC_CANARY_BYTE = 'K';

#ifdef DEBUGMALLOC_FAULT_INJECTION
// Test seam, shared by all copies of the process: the n-th allocation of its kind the checker
// makes from now on (1 = the next) fails for real; 0 or less cancels a pending failure. Every
// failure made this way is counted, so a test can tell that its failure did happen. Blocks,
// records and the registry are one kind; the address index's tables are another, so arming
// one never shifts the count of the other.
struct DebugmallocFaultPlan {
    int countdown;
    int failures_made;
};
inline DebugmallocFaultPlan debugmalloc_plain_faults = {0, 0};
inline DebugmallocFaultPlan debugmalloc_index_faults = {0, 0};
inline bool debugmalloc_fault_due(DebugmallocFaultPlan &plan) {
    if (plan.countdown > 0 && --plan.countdown == 0) {
        ++plan.failures_made;
        return true;
    }
    return false;
}
inline void debugmalloc_fail_plain_alloc(int nth) {
    debugmalloc_plain_faults.countdown = nth;
}
inline int debugmalloc_injected_failures(void) {
    return debugmalloc_plain_faults.failures_made;
}
inline void debugmalloc_fail_index_alloc(int nth) {
    debugmalloc_index_faults.countdown = nth;
}
inline int debugmalloc_index_failures(void) {
    return debugmalloc_index_faults.failures_made;
}
// Lookups walk the buckets while the index is still kept up, so a test can play one script both
// ways with every allocation, and so every address, the same.
inline bool debugmalloc_lookups_walk = false;
inline void debugmalloc_walk_lookups(bool walk) {
    debugmalloc_lookups_walk = walk;
}
#endif

static inline void *debugmalloc_plain_malloc(size_t size) {
#ifdef DEBUGMALLOC_FAULT_INJECTION
    if (debugmalloc_fault_due(debugmalloc_plain_faults))
        return nullptr;
#endif
    return malloc(size);
}

// A zeroed index table; absent on failure, which the caller survives.
static inline AllocationIndexSlot *debugmalloc_index_table(size_t slots) {
#ifdef DEBUGMALLOC_FAULT_INJECTION
    if (debugmalloc_fault_due(debugmalloc_index_faults))
        return nullptr;
#endif
    return static_cast<AllocationIndexSlot *>(calloc(slots, sizeof(AllocationIndexSlot)));
}

static inline AllocationRegistry *debugmalloc_singleton(void);
static inline void debugmalloc_atexit_dump(void);

// Copies at most capacity - 1 characters and zeroes the rest of the field, the last byte too.
static inline void debugmalloc_strlcpy(char *dest, const char *src, size_t capacity) {
    if (capacity == 0)
        return;
    size_t length = strnlen(src, capacity - 1);
    memcpy(dest, src, length);
    memset(dest + length, 0, capacity - length);
}

// A record's text field, cut as debugmalloc_strlcpy cuts it. Nothing reads past the terminator,
// so the rest is left as it is: every allocation fills three fields, mostly with short texts.
static inline void debugmalloc_copy_field(char *field, const char *text, size_t capacity) {
    const size_t length = strnlen(text, capacity - 1);
    memcpy(field, text, length);
    field[length] = '\0';
}

// The log file opened for appending, or standard error while no file is set. A file that
// cannot be opened is said once; from then on everything goes to standard error.
static inline FILE *debugmalloc_open_target(void) {
    AllocationRegistry *instance = debugmalloc_singleton();
    if (instance->log_path[0] == '\0')
        return stderr;
    FILE *file = fopen(instance->log_path, "at");
    if (file != nullptr)
        return file;
    fprintf(stderr, "debugmalloc: nem tudom megnyitni a %s fajlt irasra!\n", instance->log_path);
    debugmalloc_strlcpy(instance->log_path, "", sizeof instance->log_path);
    return stderr;
}

// Closing after every message keeps what was written even if the process aborts right after.
static inline void debugmalloc_close_target(FILE *target) {
    if (target != stderr)
        fclose(target);
}

static inline void debugmalloc_log(const char *format, ...) {
    FILE *target = debugmalloc_open_target();
    va_list ap;
    va_start(ap, format);
    vfprintf(target, format, ap);
    va_end(ap);
    debugmalloc_close_target(target);
}

static inline uint64_t debugmalloc_mix(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// A value of this program image alone: made from the random bytes the kernel hands each new
// image, mixed so that the registry does not hold the bytes the stack protector is made of.
static inline uint64_t debugmalloc_image_mark(void) {
    uint64_t halves[2] = {0, 0};
    const void *random = reinterpret_cast<const void *>(getauxval(AT_RANDOM));
    if (random != nullptr)
        memcpy(halves, random, sizeof halves);
    return debugmalloc_mix(halves[0] ^ debugmalloc_mix(halves[1] ^ 0x736B61726E656Cull));
}

// Copies size bytes from address without ever faulting: false when they are not all mapped.
static inline bool debugmalloc_read_safely(const void *address, void *copy, size_t size) {
    struct iovec local = {copy, size};
    struct iovec remote = {const_cast<void *>(address), size};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got >= 0 || (errno != ENOSYS && errno != EPERM))
        return got == static_cast<ssize_t>(size);
    // Where that call is not allowed, the kernel reads the bytes into a pipe instead.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    bool copied = write(ends[1], address, size) == static_cast<ssize_t>(size) &&
                  read(ends[0], copy, size) == static_cast<ssize_t>(size);
    close(ends[0]);
    close(ends[1]);
    return copied;
}

// Whether address holds the registry of this program image, found without reading through
// a stale address: after an exec the old image's address may lead anywhere or nowhere.
static inline bool debugmalloc_is_own_registry(const void *address) {
    uint64_t mark = 0;
    return address != nullptr &&
           debugmalloc_read_safely(static_cast<const char *>(address) +
                                       offsetof(AllocationRegistry, image_mark),
                                   &mark, sizeof mark) &&
           mark == debugmalloc_image_mark();
}

static inline AllocationRegistry *debugmalloc_create(void) {
    AllocationRegistry *registry =
        static_cast<AllocationRegistry *>(debugmalloc_plain_malloc(sizeof(AllocationRegistry)));
    if (registry == nullptr) {
        fprintf(stderr, "debugmalloc: nem sikerult elinditani a memoriakezelest\n");
        abort();
    }
    registry->image_mark = debugmalloc_image_mark();
    memset(registry->log_path, 0, sizeof registry->log_path);
    registry->size_limit = 1048576;
    registry->live_blocks = 0;
    registry->live_bytes = 0;
    registry->blocks_ever = 0;
    registry->bytes_ever = 0;
    for (size_t i = 0; i < DEBUGMALLOC_BUCKETS; ++i) {
        registry->bucket_heads[i].previous = nullptr;
        registry->bucket_heads[i].next = &registry->bucket_tails[i];
        registry->bucket_tails[i].next = nullptr;
        registry->bucket_tails[i].previous = &registry->bucket_heads[i];
    }
    registry->index_slots = debugmalloc_index_table(DEBUGMALLOC_INDEX_FIRST_SLOTS);
    registry->index_mask = DEBUGMALLOC_INDEX_FIRST_SLOTS - 1;
    registry->index_used = 0;
    registry->spare_records = nullptr;
    registry->spare_count = 0;
    atexit(debugmalloc_atexit_dump);
    return registry;
}

static inline AllocationRegistry *debugmalloc_singleton(void) {
    static AllocationRegistry *instance = nullptr;
    static char envstr[100];
    if (instance != nullptr)
        return instance;

    char envname[100];
    snprintf(envname, sizeof envname, "%s%d", "debugmallocsingleton", static_cast<int>(getpid()));
    const char *value = getenv(envname);
    if (value != nullptr) {
        void *parsed = nullptr;
        if (sscanf(value, "%p", &parsed) != 1) {
            fprintf(stderr, "debugmalloc: nem lehet ertelmezni: %s!\n", value);
            abort();
        }
        if (debugmalloc_is_own_registry(parsed))
            instance = static_cast<AllocationRegistry *>(parsed);
    }
    if (instance == nullptr) {
        // No variable, or one an earlier image of this process left: a registry of our own.
        instance = debugmalloc_create();
        snprintf(envstr, sizeof envstr, "%s=%p", envname, static_cast<void *>(instance));
        putenv(envstr);
    }
    return instance;
}

static inline size_t debugmalloc_hash(const void *address) {
    return (reinterpret_cast<uintptr_t>(address) >> 4) & 0xFF;
}

// Where a user address starts its probe: Fibonacci hashing of the address, whose low four bits
// are always zero.
static inline size_t debugmalloc_index_home(const void *address, size_t mask) {
    const uint64_t key = reinterpret_cast<uintptr_t>(address) >> 4;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Gives up the index for good: lookups walk the buckets from now on.
static inline void debugmalloc_index_abandon(AllocationRegistry *instance) {
    free(instance->index_slots);
    instance->index_slots = nullptr;
    instance->index_used = 0;
}

static inline void debugmalloc_index_place(AllocationIndexSlot *slots, size_t mask,
                                           AllocationIndexSlot entry) {
    size_t at = debugmalloc_index_home(entry.user_block, mask);
    while (slots[at].user_block != nullptr)
        at = (at + 1) & mask;
    slots[at] = entry;
}

// Twice the slots; false when the new table could not be had.
static inline bool debugmalloc_index_grow(AllocationRegistry *instance) {
    const size_t old_count = instance->index_mask + 1;
    AllocationIndexSlot *fresh = debugmalloc_index_table(2 * old_count);
    if (fresh == nullptr)
        return false;
    const size_t mask = 2 * old_count - 1;
    for (size_t i = 0; i < old_count; ++i)
        if (instance->index_slots[i].user_block != nullptr)
            debugmalloc_index_place(fresh, mask, instance->index_slots[i]);
    free(instance->index_slots);
    instance->index_slots = fresh;
    instance->index_mask = mask;
    return true;
}

static inline void debugmalloc_index_add(AllocationRegistry *instance, AllocationRecord *record) {
    if (instance->index_slots == nullptr)
        return;
    // At most half full, so probes stay short.
    if (2 * (instance->index_used + 1) > instance->index_mask + 1 &&
        !debugmalloc_index_grow(instance)) {
        debugmalloc_index_abandon(instance);
        return;
    }
    AllocationIndexSlot *slots = instance->index_slots;
    const size_t mask = instance->index_mask;
    size_t at = debugmalloc_index_home(record->user_block, mask);
    for (; slots[at].user_block != nullptr; at = (at + 1) & mask) {
        // Only memory that went back to the plain allocator behind the checker's back comes out
        // at a live address again; the bucket walk alone says which record wins then.
        if (slots[at].user_block == record->user_block) {
            debugmalloc_index_abandon(instance);
            return;
        }
    }
    slots[at] = {record->user_block, record, record->user_size};
    instance->index_used += 1;
}

// Removes the address and moves later slots of its run back, so no probe meets a gap.
static inline void debugmalloc_index_drop(AllocationRegistry *instance, const void *user_block) {
    AllocationIndexSlot *slots = instance->index_slots;
    if (slots == nullptr)
        return;
    const size_t mask = instance->index_mask;
    size_t hole = debugmalloc_index_home(user_block, mask);
    while (slots[hole].user_block != user_block) {
        if (slots[hole].user_block == nullptr)
            return;
        hole = (hole + 1) & mask;
    }
    for (size_t at = (hole + 1) & mask; slots[at].user_block != nullptr; at = (at + 1) & mask) {
        const size_t home = debugmalloc_index_home(slots[at].user_block, mask);
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            slots[hole] = slots[at];
            hole = at;
        }
    }
    slots[hole] = {nullptr, nullptr, 0};
    instance->index_used -= 1;
}

static inline AllocationRecord *debugmalloc_index_find(const AllocationRegistry *instance,
                                                       uintptr_t user) {
    const AllocationIndexSlot *slots = instance->index_slots;
    const size_t mask = instance->index_mask;
    const void *pointer = reinterpret_cast<const void *>(user);
    for (size_t at = debugmalloc_index_home(pointer, mask);; at = (at + 1) & mask) {
        const AllocationIndexSlot &slot = slots[at];
        if (slot.user_block == nullptr)
            return nullptr;
        if (slot.user_block != pointer)
            continue;
        // A release reads the record, the canaries, the links and the plain allocator's chunk
        // header next: ask for them all at once rather than one cache miss after the other.
        __builtin_prefetch(reinterpret_cast<const void *>(user - DEBUGMALLOC_CANARY_SIZE - 16));
        __builtin_prefetch(reinterpret_cast<const void *>(user - DEBUGMALLOC_CANARY_SIZE));
        __builtin_prefetch(reinterpret_cast<const void *>(user + slot.user_size));
        __builtin_prefetch(slot.record);
        __builtin_prefetch(&slot.record->previous);
        return slot.record;
    }
}

// What inserting a new block's record will touch beyond the registry: the bucket's newest record,
// whose link turns to the new one, and the block's home slot in the index. Asked for before the
// block is filled, so the fill hides the wait.
static inline void debugmalloc_insert_prefetch(const AllocationRegistry *instance,
                                               const void *user_block) {
    __builtin_prefetch(&instance->bucket_heads[debugmalloc_hash(user_block)].next->previous, 1);
    if (instance->index_slots != nullptr)
        __builtin_prefetch(
            &instance->index_slots[debugmalloc_index_home(user_block, instance->index_mask)], 1);
}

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
    debugmalloc_index_add(instance, record);
}

static inline void debugmalloc_remove(AllocationRecord *record) {
    AllocationRegistry *instance = debugmalloc_singleton();
    record->previous->next = record->next;
    record->next->previous = record->previous;
    instance->live_blocks -= 1;
    instance->live_bytes -= record->user_size;
    debugmalloc_index_drop(instance, record->user_block);
}

// The lookup without the index: the newest record of the address's bucket that starts there.
static inline AllocationRecord *debugmalloc_bucket_find(uintptr_t user) {
    AllocationRegistry *instance = debugmalloc_singleton();
    AllocationRecord *node =
        instance->bucket_heads[debugmalloc_hash(reinterpret_cast<const void *>(user))].next;
    for (; node->next != nullptr; node = node->next) {
        if (reinterpret_cast<uintptr_t>(node->user_block) == user)
            return node;
    }
    return nullptr;
}

// The lookups take the address as a number: it is only compared, never read through, and the
// compiler is not to think that the block's bytes are read here.
static inline AllocationRecord *debugmalloc_lookup(uintptr_t user) {
    const AllocationRegistry *instance = debugmalloc_singleton();
#ifdef DEBUGMALLOC_FAULT_INJECTION
    if (debugmalloc_lookups_walk)
        return debugmalloc_bucket_find(user);
#endif
    if (instance->index_slots == nullptr)
        return debugmalloc_bucket_find(user);
    return debugmalloc_index_find(instance, user);
}

static inline AllocationRecord *debugmalloc_find(const void *pointer) {
    return debugmalloc_lookup(reinterpret_cast<uintptr_t>(pointer));
}

static inline void debugmalloc_memory_init(AllocationRecord *record, bool zero) {
    unsigned char *raw = static_cast<unsigned char *>(record->raw_block);
    if (!zero) {
        // Canaries and user area are all 'K' alike: one pass.
        memset(raw, DEBUGMALLOC_CANARY_BYTE, record->user_size + 2 * DEBUGMALLOC_CANARY_SIZE);
        return;
    }
    memset(raw, DEBUGMALLOC_CANARY_BYTE, DEBUGMALLOC_CANARY_SIZE);
    memset(raw + DEBUGMALLOC_CANARY_SIZE + record->user_size, DEBUGMALLOC_CANARY_BYTE,
           DEBUGMALLOC_CANARY_SIZE);
    memset(record->user_block, 0, record->user_size);
}

// Both canaries, eight bytes at a time: every release pays for this check. The differences are
// gathered without an early exit, so the compiler can compare whole vectors at once.
static inline bool debugmalloc_canary_ok(const AllocationRecord *record) {
    const unsigned char *front = static_cast<const unsigned char *>(record->raw_block);
    const unsigned char *back =
        static_cast<const unsigned char *>(record->user_block) + record->user_size;
    const uint64_t whole = 0x0101010101010101ull * DEBUGMALLOC_CANARY_BYTE;
    uint64_t damage = 0;
    for (size_t i = 0; i < DEBUGMALLOC_CANARY_SIZE; i += sizeof whole) {
        uint64_t front_word, back_word;
        memcpy(&front_word, front + i, sizeof front_word);
        memcpy(&back_word, back + i, sizeof back_word);
        damage |= (front_word ^ whole) | (back_word ^ whole);
    }
    return damage == 0;
}

enum : size_t { DEBUGMALLOC_OUTPUT_CAPACITY = 4096 };

// Text on its way to the log target. The dumps gather whole lines here and write them out
// when a record is done or the next line would not fit, so a process that dies in the middle
// of a report has lost at most the record it was on.
struct DebugmallocOutput {
    FILE *target;
    size_t used;
    char text[DEBUGMALLOC_OUTPUT_CAPACITY];
};

// The longest a line (or pair of lines) of the report can be.
enum : size_t {
    // "      " offset "  ", 16 times "xx ", "  ", 16 characters, the line end.
    DEBUGMALLOC_DUMP_LINE_MAX = 6 + 8 + 2 + 16 * 3 + 2 + 16 + 1,
    DEBUGMALLOC_RECORD_NUMBER_MAX = 3 + 11 + 1 + 11 + 10,
    // The pointer, the size, the longer canary state and the three text fields, none past its
    // capacity.
    DEBUGMALLOC_RECORD_HEAD_MAX = 2 + 18 + 2 + 20 + 25 + 3 + sizeof(AllocationRecord::source_file) +
                                  1 + 10 + 2 + sizeof(AllocationRecord::call_name) + 1 +
                                  sizeof(AllocationRecord::size_text) + 2,
};

static inline void debugmalloc_output_open(DebugmallocOutput *out) {
    out->target = debugmalloc_open_target();
    out->used = 0;
}

static inline void debugmalloc_output_flush(DebugmallocOutput *out) {
    if (out->used == 0)
        return;
    fwrite(out->text, 1, out->used, out->target);
    fflush(out->target);
    out->used = 0;
}

static inline void debugmalloc_output_close(DebugmallocOutput *out) {
    debugmalloc_output_flush(out);
    debugmalloc_close_target(out->target);
}

// Room for length more bytes (at most the capacity) at the end of the text.
static inline char *debugmalloc_output_room(DebugmallocOutput *out, size_t length) {
    if (out->used + length > sizeof out->text)
        debugmalloc_output_flush(out);
    return out->text + out->used;
}

// A text shorter than the buffer, such as the checker's fixed lines.
static inline void debugmalloc_output_text(DebugmallocOutput *out, const char *text) {
    const size_t length = strlen(text);
    memcpy(debugmalloc_output_room(out, length), text, length);
    out->used += length;
}

// The pieces of the report's lines, written as printf's "%s", "%u", "%d", "%x" and "%p" would
// write them: the report has a few for each of possibly very many records.
template <size_t N> static inline char *debugmalloc_put_literal(char *at, const char (&text)[N]) {
    memcpy(at, text, N - 1);
    return at + N - 1;
}

static inline char *debugmalloc_put_field(char *at, const char *field, size_t capacity) {
    const size_t length = strnlen(field, capacity);
    memcpy(at, field, length);
    return at + length;
}

static inline char *debugmalloc_put_unsigned(char *at, uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

static inline char *debugmalloc_put_signed(char *at, int64_t value) {
    if (value >= 0)
        return debugmalloc_put_unsigned(at, static_cast<uint64_t>(value));
    *at++ = '-';
    return debugmalloc_put_unsigned(at, 0 - static_cast<uint64_t>(value));
}

// Lower-case digits, at least min_digits of them with leading zeros.
static inline char *debugmalloc_put_hex(char *at, uint64_t value, int min_digits) {
    static const char digits[] = "0123456789abcdef";
    int count = min_digits;
    while (count < 16 && (value >> (4 * count)) != 0)
        ++count;
    for (int digit = count - 1; digit >= 0; --digit)
        *at++ = digits[(value >> (4 * digit)) & 0xF];
    return at;
}

static inline char *debugmalloc_put_pointer(char *at, const void *pointer) {
    if (pointer == nullptr)
        return debugmalloc_put_literal(at, "(nil)");
    at = debugmalloc_put_literal(at, "0x");
    return debugmalloc_put_hex(at, reinterpret_cast<uintptr_t>(pointer), 1);
}

// One line of a memory dump, as "      %04x  " then "%02x " or "   " per position, "  ", and
// "%c" or " " per position would make it; gives its length.
static inline size_t debugmalloc_dump_line(char *line, unsigned offset, const unsigned char *bytes,
                                           size_t count) {
    static const char digits[] = "0123456789abcdef";
    char *at = debugmalloc_put_literal(line, "      ");
    at = debugmalloc_put_hex(at, offset, 4);
    at = debugmalloc_put_literal(at, "  ");
    for (size_t col = 0; col < 16; ++col, at += 3) {
        at[0] = col < count ? digits[bytes[col] >> 4] : ' ';
        at[1] = col < count ? digits[bytes[col] & 0xF] : ' ';
        at[2] = ' ';
    }
    at = debugmalloc_put_literal(at, "  ");
    for (size_t col = 0; col < 16; ++col) {
        const bool printable = col < count && bytes[col] >= 0x20 && bytes[col] <= 0x7E;
        *at++ = printable ? static_cast<char>(bytes[col]) : (col < count ? '.' : ' ');
    }
    *at++ = '\n';
    return static_cast<size_t>(at - line);
}

static inline void debugmalloc_output_memory(DebugmallocOutput *out, const void *start,
                                             size_t length) {
    const unsigned char *bytes = static_cast<const unsigned char *>(start);
    for (size_t row = 0; row * 16 < length; ++row) {
        const size_t count = length - row * 16 < 16 ? length - row * 16 : 16;
        char *line = debugmalloc_output_room(out, DEBUGMALLOC_DUMP_LINE_MAX);
        out->used +=
            debugmalloc_dump_line(line, static_cast<unsigned>(row * 16), bytes + row * 16, count);
    }
}

static inline void debugmalloc_output_elem(DebugmallocOutput *out, const AllocationRecord *record) {
    bool ok = debugmalloc_canary_ok(record);
    // "  %p, %zu bajt, kanari: %s\n  %s:%u, %s(%s)\n"
    char *start = debugmalloc_output_room(out, DEBUGMALLOC_RECORD_HEAD_MAX);
    char *at = debugmalloc_put_literal(start, "  ");
    at = debugmalloc_put_pointer(at, record->user_block);
    at = debugmalloc_put_literal(at, ", ");
    at = debugmalloc_put_unsigned(at, record->user_size);
    at = ok ? debugmalloc_put_literal(at, " bajt, kanari: ok\n  ")
            : debugmalloc_put_literal(at, " bajt, kanari: **SERULT**\n  ");
    at = debugmalloc_put_field(at, record->source_file, sizeof record->source_file);
    at = debugmalloc_put_literal(at, ":");
    at = debugmalloc_put_unsigned(at, record->source_line);
    at = debugmalloc_put_literal(at, ", ");
    at = debugmalloc_put_field(at, record->call_name, sizeof record->call_name);
    at = debugmalloc_put_literal(at, "(");
    at = debugmalloc_put_field(at, record->size_text, sizeof record->size_text);
    at = debugmalloc_put_literal(at, ")\n");
    out->used += static_cast<size_t>(at - start);
    if (!ok) {
        debugmalloc_output_text(out, "    ELOTTE kanari: \n");
        debugmalloc_output_memory(out, record->raw_block, DEBUGMALLOC_CANARY_SIZE);
    }
    size_t shown =
        record->user_size < DEBUGMALLOC_DUMP_MAX ? record->user_size : DEBUGMALLOC_DUMP_MAX;
    debugmalloc_output_memory(out, record->user_block, shown);
    if (!ok) {
        debugmalloc_output_text(out, "    UTANA kanari: \n");
        debugmalloc_output_memory(
            out, static_cast<const unsigned char *>(record->user_block) + record->user_size,
            DEBUGMALLOC_CANARY_SIZE);
    }
}

// Every live record by bucket, newest first within a bucket; written out record by record.
static inline void debugmalloc_output_dump(DebugmallocOutput *out) {
    AllocationRegistry *instance = debugmalloc_singleton();
    debugmalloc_output_text(out, "** DEBUGMALLOC DUMP ************************************\n");
    int number = 0;
    for (size_t i = 0; i < DEBUGMALLOC_BUCKETS; ++i) {
        for (AllocationRecord *node = instance->bucket_heads[i].next; node->next != nullptr;
             node = node->next) {
            ++number;
            // "** %d/%d. rekord:\n"
            char *start = debugmalloc_output_room(out, DEBUGMALLOC_RECORD_NUMBER_MAX);
            char *at = debugmalloc_put_literal(start, "** ");
            at = debugmalloc_put_signed(at, number);
            at = debugmalloc_put_literal(at, "/");
            at = debugmalloc_put_signed(at, instance->live_blocks);
            at = debugmalloc_put_literal(at, ". rekord:\n");
            out->used += static_cast<size_t>(at - start);
            debugmalloc_output_elem(out, node);
            debugmalloc_output_flush(out);
        }
    }
    debugmalloc_output_text(out, "** DEBUGMALLOC DUMP VEGE *******************************\n");
}

static inline void debugmalloc_dump_memory(const void *start, size_t length) {
    DebugmallocOutput out;
    debugmalloc_output_open(&out);
    debugmalloc_output_memory(&out, start, length);
    debugmalloc_output_close(&out);
}

static inline void debugmalloc_dump_elem(const AllocationRecord *record) {
    DebugmallocOutput out;
    debugmalloc_output_open(&out);
    debugmalloc_output_elem(&out, record);
    debugmalloc_output_close(&out);
}

static inline void debugmalloc_dump(void) {
    DebugmallocOutput out;
    debugmalloc_output_open(&out);
    debugmalloc_output_dump(&out);
    debugmalloc_output_close(&out);
}

static inline void debugmalloc_atexit_dump(void) {
    AllocationRegistry *instance = debugmalloc_singleton();
    if (instance->live_blocks <= 0) {
        debugmalloc_log("****************************************************\n"
                        "* Debugmalloc: nincs memoriaszivargas a programban.\n"
                        "* Osszes foglalas: %d blokk, %zu bajt.\n"
                        "****************************************************\n",
                        instance->blocks_ever, instance->bytes_ever);
        return;
    }
    DebugmallocOutput out;
    debugmalloc_output_open(&out);
    debugmalloc_output_text(&out, "\n********************************************************\n"
                                  "* MEMORIASZIVARGAS VAN A PROGRAMBAN!!!\n"
                                  "********************************************************\n\n");
    debugmalloc_output_dump(&out);
    debugmalloc_output_close(&out);
}

static inline void debugmalloc_log_file(const char *path) {
    AllocationRegistry *instance = debugmalloc_singleton();
    debugmalloc_strlcpy(instance->log_path, path != nullptr ? path : "", sizeof instance->log_path);
}

static inline void debugmalloc_max_block_size(int32_t limit) {
    debugmalloc_singleton()->size_limit = limit;
}

// A record for a new block: a kept one if there is one, else one from the plain allocator. A
// kept one counts as a plain allocation for the fault seam too, so a test's failure lands on the
// same call whatever was released before it.
static inline AllocationRecord *debugmalloc_record_acquire(AllocationRegistry *instance) {
    AllocationRecord *record = instance->spare_records;
    if (record == nullptr)
        return static_cast<AllocationRecord *>(debugmalloc_plain_malloc(sizeof(AllocationRecord)));
#ifdef DEBUGMALLOC_FAULT_INJECTION
    if (debugmalloc_fault_due(debugmalloc_plain_faults))
        return nullptr;
#endif
    instance->spare_records = record->next;
    instance->spare_count -= 1;
    return record;
}

// Keeps the record for a later allocation, up to a bounded number; the rest go back.
static inline void debugmalloc_record_release(AllocationRegistry *instance,
                                              AllocationRecord *record) {
    if (instance->spare_count >= DEBUGMALLOC_SPARE_RECORDS_MAX) {
        free(record);
        return;
    }
    record->next = instance->spare_records;
    instance->spare_records = record;
    instance->spare_count += 1;
}

static inline void *debugmalloc_malloc_full(size_t size, const char *call_name,
                                            const char *size_text, const char *file, uint32_t line,
                                            bool zero) {
    if (size == 0)
        return nullptr;
    AllocationRegistry *instance = debugmalloc_singleton();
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
    AllocationRecord *record = debugmalloc_record_acquire(instance);
    if (record == nullptr) {
        free(raw);
        debugmalloc_log("debugmalloc: %s @ %s:%u: le tudtam foglalni %zu memoriat, de utana a "
                        "sajatnak nem, sry\n",
                        call_name, file, static_cast<unsigned>(line), size);
        abort();
    }
    debugmalloc_copy_field(record->call_name, call_name, sizeof record->call_name);
    debugmalloc_copy_field(record->size_text, size_text, sizeof record->size_text);
    debugmalloc_copy_field(record->source_file, file, sizeof record->source_file);
    record->source_line = line;
    record->raw_block = raw;
    record->user_block = static_cast<unsigned char *>(raw) + DEBUGMALLOC_CANARY_SIZE;
    record->user_size = size;
    debugmalloc_insert_prefetch(instance, record->user_block);
    debugmalloc_memory_init(record, zero);
    debugmalloc_insert(record);
    return record->user_block;
}

// The whole underlying block becomes 'K' before it goes back. Canaries just found whole are
// 'K' already and are not written again.
static inline void debugmalloc_free_inner(AllocationRecord *record, bool canaries_whole) {
    debugmalloc_remove(record);
    if (canaries_whole)
        memset(record->user_block, DEBUGMALLOC_CANARY_BYTE, record->user_size);
    else
        memset(record->raw_block, DEBUGMALLOC_CANARY_BYTE,
               record->user_size + 2 * DEBUGMALLOC_CANARY_SIZE);
    free(record->raw_block);
    debugmalloc_record_release(debugmalloc_singleton(), record);
}

// A block on its way out, by release or resize: a damaged canary is reported with the site and
// the block's dump. Gives whether both canaries were whole.
static inline bool debugmalloc_canaries_examined(const AllocationRecord *record,
                                                 const char *call_name, const char *file,
                                                 uint32_t line) {
    const bool canaries_whole = debugmalloc_canary_ok(record);
    if (!canaries_whole) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: a %p memoriateruletet tulindexelted!\n",
                        call_name, file, static_cast<unsigned>(line), record->user_block);
        debugmalloc_dump_elem(record);
    }
    return canaries_whole;
}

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
    // The unlinking writes into both neighbours: ask for them while the canaries are checked.
    __builtin_prefetch(&record->previous->next, 1);
    __builtin_prefetch(&record->next->previous, 1);
    debugmalloc_free_inner(record, debugmalloc_canaries_examined(record, call_name, file, line));
}

static inline void *debugmalloc_realloc_full(void *pointer, size_t size, const char *call_name,
                                             const char *size_text, const char *file,
                                             uint32_t line) {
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
    // Looked at as a release looks, before anything is written: the resize then goes on.
    const bool canaries_whole = debugmalloc_canaries_examined(old_record, call_name, file, line);
    void *fresh = debugmalloc_malloc_full(size, call_name, size_text, file, line, false);
    if (fresh == nullptr) {
        debugmalloc_log("debugmalloc: %s @ %s:%u: nem sikerult uj memoriat foglalni az "
                        "atmeretezeshez!\n",
                        call_name, file, static_cast<unsigned>(line));
        return nullptr;
    }
    memcpy(fresh, pointer, old_record->user_size < size ? old_record->user_size : size);
    debugmalloc_free_inner(old_record, canaries_whole);
    return fresh;
}

// count * size for the zero-filled form; a product that does not fit becomes the largest size,
// so it is refused as too large instead of wrapping round to a small block.
static inline size_t debugmalloc_array_size(size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total))
        return static_cast<size_t>(-1);
    return total;
}

// The site's own file name, never the build machine's directory.
#ifdef __FILE_NAME__
#define DEBUGMALLOC_SITE_FILE __FILE_NAME__
#else
static inline const char *debugmalloc_basename(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
#define DEBUGMALLOC_SITE_FILE debugmalloc_basename(__FILE__)
#endif

// The redirection. (malloc)(n) and (free)(p), with the name in parentheses, still reach the
// run-time library's own allocator.
#define malloc(S) debugmalloc_malloc_full((S), "malloc", #S, DEBUGMALLOC_SITE_FILE, __LINE__, false)
#define calloc(N, S)                                                                               \
    debugmalloc_malloc_full(debugmalloc_array_size((N), (S)), "calloc", #N ", " #S,                \
                            DEBUGMALLOC_SITE_FILE, __LINE__, true)
#define realloc(P, S)                                                                              \
    debugmalloc_realloc_full((P), (S), "realloc", #S, DEBUGMALLOC_SITE_FILE, __LINE__)
#define free(P) debugmalloc_free_full((P), "free", DEBUGMALLOC_SITE_FILE, __LINE__)
