#include "play/replay_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "core/rules.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr uint8_t MAGIC[4] = {'S', 'K', 'R', 'P'};
constexpr size_t VERSION_END = 6;
constexpr size_t RULES_END = VERSION_END + 4;
// The ship and the spawner's timer, and the number of bullets.
constexpr size_t OPENING_SIZE = 4 * 8 + 4;
constexpr size_t RANDOM_SIZE = RANDOM_TABLE_SIZE * 4 + 1;
constexpr size_t BULLET_SIZE = 5 * 8;

// Where the fields of a format stand. The first one counted the numbers drawn before the game
// (8 bytes where the rules' number stands now) and kept no sequence.
struct Layout {
    size_t checksum_at;
    size_t head_size; // header and opening: what the top list reads
    size_t random_size;
};
constexpr uint16_t COUNTED_DRAWS_FORMAT = 1;
constexpr Layout COUNTED_DRAWS_LAYOUT = {26, 30 + OPENING_SIZE, 0};
constexpr Layout LAYOUT = {22, 26 + OPENING_SIZE, RANDOM_SIZE};
static_assert(COUNTED_DRAWS_LAYOUT.head_size == REPLAY_HEAD_SIZE, "the longer head");
static_assert(LAYOUT.head_size <= REPLAY_HEAD_SIZE, "the longer head");
// The first format's files were made under the first rules; their sequence is put back by
// drawing again from the start as many numbers as they counted, 2 million at most (six hours
// of the hardest play draw 1.65 million).
constexpr uint32_t RULES_OF_COUNTED_DRAWS = 1;
constexpr uint64_t MOST_COUNTED_DRAWS = 2000000;

const Layout *layout_of(uint16_t format) {
    if (format == REPLAY_FORMAT_VERSION)
        return &LAYOUT;
    return format == COUNTED_DRAWS_FORMAT ? &COUNTED_DRAWS_LAYOUT : nullptr;
}

constexpr size_t STEP_SIZE = 8 + 1 + 4 + 4 + 1;
constexpr uint8_t EVENT_KINDS = INPUT_OTHER + 1;
// Beside the held controls' bits: the input was applied while play stood paused.
constexpr uint8_t UNSTEPPED_BIT = 1 << HELD_BITS;
constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
// Pieces a file is read and written in.
constexpr size_t BLOCK_SIZE = 64 * 1024;

// ---------------------------------------------------------------------------------------------
// Bytes in and out, little-endian whatever the machine, a few at a time through small sinks
// and sources: a long game's file is larger than one block the checker allows, so it is never
// held whole.

// FNV-1a over every byte but the checksum's own: any one changed byte changes it. A reader
// learns where the checksum stands from the format version, which comes before it.
struct Checksum {
    uint32_t hash = FNV_OFFSET;
    size_t at = 0;
    size_t checksum_at = LAYOUT.checksum_at;
    void add(const uint8_t *bytes, size_t count) {
        size_t i = 0;
        for (; i < count && at + i < checksum_at + 4; ++i)
            if (at + i < checksum_at)
                hash = (hash ^ bytes[i]) * FNV_PRIME;
        uint32_t h = hash;
        for (; i < count; ++i)
            h = (h ^ bytes[i]) * FNV_PRIME;
        hash = h;
        at += count;
    }
};

// Little-endian fields in and out of a few bytes.
void put_uint(uint8_t *at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get_uint(const uint8_t *at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

uint64_t bits_of(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

double double_of(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

struct ChecksumSink {
    Checksum sum;
    bool put(const uint8_t *bytes, size_t count) {
        sum.add(bytes, count);
        return true;
    }
};

struct BufferSink {
    uint8_t *at;
    bool put(const uint8_t *bytes, size_t count) {
        memcpy(at, bytes, count);
        at += count;
        return true;
    }
};

// Gathers the bytes into blocks for the caller's writer.
struct BlockSink {
    ReplayWrite write;
    void *user;
    uint8_t *block; // BLOCK_SIZE bytes
    size_t used;
    bool ok;
    bool put(const uint8_t *bytes, size_t count) {
        while (ok && count > 0) {
            size_t part = count < BLOCK_SIZE - used ? count : BLOCK_SIZE - used;
            memcpy(block + used, bytes, part);
            used += part;
            bytes += part;
            count -= part;
            if (used == BLOCK_SIZE)
                flush();
        }
        return ok;
    }
    void flush() {
        ok = ok && (used == 0 || write(user, block, used));
        used = 0;
    }
};

template <typename Sink> struct Writer {
    Sink *sink;
    void bytes(const uint8_t *bytes, size_t count) { sink->put(bytes, count); }
    void uint(uint64_t value, int count) {
        uint8_t field[8];
        put_uint(field, value, count);
        bytes(field, static_cast<size_t>(count));
    }
    void u16(uint16_t value) { uint(value, 2); }
    void u32(uint32_t value) { uint(value, 4); }
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    void u64(uint64_t value) { uint(value, 8); }
    void f64(double value) { u64(bits_of(value)); }
};

struct MemorySource {
    const uint8_t *bytes;
    size_t size;
    size_t at;
    size_t fill(uint8_t *out, size_t room) {
        size_t count = size - at < room ? size - at : room;
        memcpy(out, bytes + at, count);
        at += count;
        return count;
    }
};

struct FdSource {
    int fd;
    size_t fill(uint8_t *out, size_t room) {
        for (;;) {
            ssize_t got = read(fd, out, room);
            if (got >= 0)
                return static_cast<size_t>(got);
            if (errno != EINTR)
                return 0;
        }
    }
};

// Reads a field at a time through a buffer and sums what it read; past the end it reads zeros
// and says so.
template <typename Source> struct Reader {
    Reader(Source *from, uint8_t *block, size_t block_size)
        : source(from), buffer(block), room(block_size) {}
    Source *source;
    uint8_t *buffer; // room bytes
    size_t room;
    size_t filled = 0;
    size_t at = 0;
    Checksum sum;
    bool short_read = false;

    void take(uint8_t *out, size_t count) {
        while (count > 0) {
            if (at == filled) {
                filled = short_read ? 0 : source->fill(buffer, room);
                at = 0;
                if (filled == 0) {
                    short_read = true;
                    memset(out, 0, count);
                    sum.add(out, count);
                    return;
                }
            }
            size_t part = count < filled - at ? count : filled - at;
            memcpy(out, buffer + at, part);
            sum.add(out, part);
            at += part;
            out += part;
            count -= part;
        }
    }
    uint64_t uint(int count) {
        uint8_t field[8];
        take(field, static_cast<size_t>(count));
        return get_uint(field, count);
    }
    uint8_t u8() { return static_cast<uint8_t>(uint(1)); }
    uint16_t u16() { return static_cast<uint16_t>(uint(2)); }
    uint32_t u32() { return static_cast<uint32_t>(uint(4)); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() { return uint(8); }
    double f64() { return double_of(u64()); }
};

size_t file_size_of(const Layout &layout, uint32_t bullet_count, uint32_t step_count) {
    return layout.head_size + layout.random_size + bullet_count * BULLET_SIZE +
           step_count * STEP_SIZE;
}

// ---------------------------------------------------------------------------------------------
// What a valid file may hold: a value out of these bounds is a damaged or made-up file, which
// would otherwise feed the play step numbers it was never meant to meet.

bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Headings are never normalised: turning all the time for a year comes to 9.5e9 degrees. SDL's
// software renderer counts the quarter turns of an angle in an int, which holds 1.9e11 degrees.
constexpr double ANGLE_BOUND = 1e10;

bool valid_ship(const ReplayOpening &opening) {
    return within(opening.angle, -ANGLE_BOUND, ANGLE_BOUND) && within(opening.speed, -205, 302) &&
           within(opening.acceleration, -1e3, 1e3) && within(opening.spawn_timer, -1e6, 1e6);
}

bool valid_bullet(const ReplayBullet &bullet) {
    const double values[] = {bullet.position.x, bullet.position.y, bullet.velocity.x,
                             bullet.velocity.y};
    for (double value : values)
        if (!within(value, -1e7, 1e7))
            return false;
    return within(bullet.angle, -ANGLE_BOUND, ANGLE_BOUND);
}

// Any step the frame clock can give is a step of play; a longer one is made up.
bool valid_step(const ReplayStep &step) {
    return !step.stepped || within(step.dt, 0, LONGEST_FRAME_SECONDS);
}

void encode_step(const ReplayStep &step, uint8_t *out) {
    put_uint(out, bits_of(step.dt), 8);
    out[8] = step.input.event;
    put_uint(out + 9, static_cast<uint32_t>(step.input.mouse_x), 4);
    put_uint(out + 13, static_cast<uint32_t>(step.input.mouse_y), 4);
    out[17] = static_cast<uint8_t>(held_bits(step.input.held) | (step.stepped ? 0 : UNSTEPPED_BIT));
}

// False for an event or held keys no input step reads.
bool decode_step(const uint8_t *in, ReplayStep *step) {
    step->dt = double_of(get_uint(in, 8));
    step->input.event = in[8];
    step->input.mouse_x = static_cast<int32_t>(static_cast<uint32_t>(get_uint(in + 9, 4)));
    step->input.mouse_y = static_cast<int32_t>(static_cast<uint32_t>(get_uint(in + 13, 4)));
    uint8_t bits = in[17];
    step->input.held = held_of_bits(bits);
    step->stepped = (bits & UNSTEPPED_BIT) == 0;
    return step->input.event < EVENT_KINDS && bits >> (HELD_BITS + 1) == 0 && valid_step(*step);
}

template <typename Sink>
void write_fields(Writer<Sink> *out, const Recording &recording, uint32_t checksum) {
    out->bytes(MAGIC, sizeof MAGIC);
    out->u16(REPLAY_FORMAT_VERSION);
    out->u32(RULES_NUMBER);
    out->i32(recording.difficulty);
    out->u32(recording.step_count);
    out->i32(recording.final_score);
    out->u32(checksum);
    const ReplayOpening &opening = recording.opening;
    out->f64(opening.angle);
    out->f64(opening.speed);
    out->f64(opening.acceleration);
    out->f64(opening.spawn_timer);
    out->u32(opening.bullet_count);
    for (uint32_t word : opening.random.table)
        out->u32(word);
    out->uint(opening.random.slot, 1);
    for (uint32_t i = 0; i < opening.bullet_count; ++i) {
        const ReplayBullet &bullet = opening.bullets[i];
        out->f64(bullet.position.x);
        out->f64(bullet.position.y);
        out->f64(bullet.velocity.x);
        out->f64(bullet.velocity.y);
        out->f64(bullet.angle);
    }
    for (uint32_t i = 0; i < recording.step_count; ++i) {
        uint8_t record[STEP_SIZE];
        encode_step(recorded_step(&recording, i), record);
        out->bytes(record, sizeof record);
    }
}

uint32_t checksum_of(const Recording &recording) {
    ChecksumSink sink;
    Writer<ChecksumSink> out{&sink};
    write_fields(&out, recording, 0);
    return sink.sum.hash;
}

template <typename Source> ReplayBullet read_bullet(Reader<Source> *in) {
    ReplayBullet bullet;
    bullet.position.x = in->f64();
    bullet.position.y = in->f64();
    bullet.velocity.x = in->f64();
    bullet.velocity.y = in->f64();
    bullet.angle = in->f64();
    return bullet;
}

// The header and the opening ship, as far as `size` bytes hold them. The magic, the version
// and the rules come first, so that a file of another kind or version is told apart from a
// damaged one.
template <typename Source>
ReplayFault read_head(Reader<Source> *in, size_t size, Recording *recording, ReplayHead *head) {
    if (size == 0)
        return REPLAY_TRUNCATED;
    for (size_t i = 0; i < sizeof MAGIC; ++i)
        if (i < size && in->u8() != MAGIC[i])
            return REPLAY_FOREIGN;
    if (size < VERSION_END)
        return REPLAY_TRUNCATED;
    head->format = in->u16();
    const Layout *layout = layout_of(head->format);
    if (layout == nullptr)
        return REPLAY_WRONG_VERSION;
    in->sum.checksum_at = layout->checksum_at;
    bool counted = head->format == COUNTED_DRAWS_FORMAT;
    if (!counted && size < RULES_END)
        return REPLAY_TRUNCATED;
    uint32_t rules = counted ? RULES_OF_COUNTED_DRAWS : in->u32();
    if (rules != RULES_NUMBER)
        return REPLAY_OTHER_RULES;
    if (size < layout->head_size)
        return REPLAY_TRUNCATED;
    recording->difficulty = in->i32();
    head->counted_draws = counted ? in->u64() : 0;
    head->step_count = in->u32();
    recording->final_score = in->i32();
    head->checksum = in->u32();
    ReplayOpening &opening = recording->opening;
    opening.angle = in->f64();
    opening.speed = in->f64();
    opening.acceleration = in->f64();
    opening.spawn_timer = in->f64();
    head->bullet_count = in->u32();
    head->difficulty = recording->difficulty;
    head->final_score = recording->final_score;
    if (head->step_count > REPLAY_MAX_STEPS || head->bullet_count > REPLAY_MAX_BULLETS)
        return REPLAY_CORRUPTED;
    size_t expected = file_size_of(*layout, head->bullet_count, head->step_count);
    if (size < expected)
        return REPLAY_TRUNCATED;
    bool header_valid = size == expected && recording->difficulty >= DIFFICULTY_BASIC &&
                        recording->difficulty <= DIFFICULTY_IMPOSSIBLE &&
                        head->counted_draws <= MOST_COUNTED_DRAWS;
    return header_valid && valid_ship(opening) ? REPLAY_OK : REPLAY_CORRUPTED;
}

// The sequence as the game began: read, or for the first format drawn again from the start.
template <typename Source>
bool read_random(Reader<Source> *in, const ReplayHead &head, RandomSequence *random) {
    start_random_sequence(random);
    if (head.format == COUNTED_DRAWS_FORMAT) {
        for (uint64_t i = 0; i < head.counted_draws; ++i)
            next_random(random);
        return true;
    }
    for (uint32_t &word : random->table)
        word = in->u32();
    random->slot = in->u8();
    return valid_random_sequence(random);
}

template <typename Source>
ReplayFault read_body(Reader<Source> *in, const ReplayHead &head, Recording *recording) {
    ReplayOpening &opening = recording->opening;
    if (!read_random(in, head, &opening.random))
        return REPLAY_CORRUPTED;
    if (!make_opening_bullets(recording, head.bullet_count))
        return REPLAY_NO_MEMORY;
    for (; opening.bullet_count < head.bullet_count; ++opening.bullet_count) {
        opening.bullets[opening.bullet_count] = read_bullet(in);
        if (!valid_bullet(opening.bullets[opening.bullet_count]))
            return REPLAY_CORRUPTED;
    }
    for (uint32_t i = 0; i < head.step_count; ++i) {
        uint8_t record[STEP_SIZE];
        in->take(record, sizeof record);
        ReplayStep step;
        if (!decode_step(record, &step))
            return REPLAY_CORRUPTED;
        record_step(recording, step, false);
        if (recording->failed)
            return REPLAY_NO_MEMORY;
    }
    return REPLAY_OK;
}

// The checksum is compared once every byte was read.
template <typename Source>
ReplayFault read_recording(Reader<Source> *in, size_t size, Recording *recording) {
    ReplayHead head{};
    ReplayFault fault = read_head(in, size, recording, &head);
    if (fault == REPLAY_OK)
        fault = read_body(in, head, recording);
    if (fault != REPLAY_OK)
        return fault;
    // A file that shrank while it was read is cut short, whatever it said before.
    if (in->short_read)
        return REPLAY_TRUNCATED;
    return in->sum.hash == head.checksum ? REPLAY_OK : REPLAY_CORRUPTED;
}

template <typename Source>
ReplayFault decode_from(Source *source, size_t size, Recording *recording) {
    free_recording(recording);
    uint8_t *buffer = static_cast<uint8_t *>(malloc(BLOCK_SIZE));
    if (buffer == nullptr)
        return REPLAY_NO_MEMORY;
    Reader<Source> in{source, buffer, BLOCK_SIZE};
    ReplayFault fault = read_recording(&in, size, recording);
    free(buffer);
    // Nothing of a bad file is kept.
    if (fault != REPLAY_OK)
        free_recording(recording);
    return fault;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The file's bytes

void fit_replay_checksum(uint8_t *bytes, size_t size) {
    const Layout *layout =
        size >= VERSION_END ? layout_of(static_cast<uint16_t>(get_uint(bytes + 4, 2))) : nullptr;
    if (layout == nullptr || size < layout->checksum_at + 4)
        return;
    Checksum sum;
    sum.checksum_at = layout->checksum_at;
    sum.add(bytes, size);
    put_uint(bytes + layout->checksum_at, sum.hash, 4);
}

bool made_by_another_version(ReplayFault fault) {
    return fault == REPLAY_WRONG_VERSION || fault == REPLAY_OTHER_RULES;
}

uint8_t *encode_recording(const Recording *recording, size_t *size) {
    *size = file_size_of(LAYOUT, recording->opening.bullet_count, recording->step_count);
    uint8_t *bytes = static_cast<uint8_t *>(malloc(*size));
    if (bytes == nullptr) {
        *size = 0;
        return nullptr;
    }
    BufferSink sink{bytes};
    Writer<BufferSink> out{&sink};
    write_fields(&out, *recording, checksum_of(*recording));
    return bytes;
}

ReplayFault decode_recording(const uint8_t *bytes, size_t size, Recording *recording) {
    MemorySource source{bytes, size, 0};
    return decode_from(&source, size, recording);
}

bool write_recording(const Recording *recording, ReplayWrite write, void *user) {
    uint8_t *block = static_cast<uint8_t *>(malloc(BLOCK_SIZE));
    if (block == nullptr)
        return false;
    BlockSink sink{write, user, block, 0, true};
    Writer<BlockSink> out{&sink};
    write_fields(&out, *recording, checksum_of(*recording));
    sink.flush();
    free(block);
    return sink.ok;
}

ReplayFault read_recording_file(int fd, size_t size, Recording *recording) {
    FdSource source{fd};
    return decode_from(&source, size, recording);
}

ReplayFault read_replay_head(int fd, size_t size, ReplayHead *head) {
    uint8_t bytes[REPLAY_HEAD_SIZE];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t part = pread(fd, bytes + got, sizeof bytes - got, static_cast<off_t>(got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            break;
        got += static_cast<size_t>(part);
    }
    MemorySource source{bytes, got, 0};
    uint8_t buffer[REPLAY_HEAD_SIZE];
    Reader<MemorySource> in{&source, buffer, sizeof buffer};
    Recording fields{};
    *head = ReplayHead{};
    ReplayFault fault = read_head(&in, size, &fields, head);
    // A file that was shorter than it said when its first bytes were read.
    if (fault == REPLAY_OK && in.short_read)
        fault = REPLAY_TRUNCATED;
    return fault;
}
