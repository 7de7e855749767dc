#include "play/replay_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/rules.hpp"
#include "platform/maths_library.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr uint8_t MAGIC[4] = {'S', 'K', 'R', 'P'};
constexpr size_t VERSION_END = 6;
constexpr size_t RULES_END = VERSION_END + 4;
constexpr size_t STEP_COUNT_AT = 14;
// The ship and the spawner's timer, and the number of bullets.
constexpr size_t OPENING_SIZE = 4 * 8 + 4;
constexpr size_t RANDOM_SIZE = RANDOM_TABLE_SIZE * 4 + 1;
constexpr size_t BULLET_SIZE = 5 * 8;
constexpr size_t STEP_SIZE = 8 + 1 + 4 + 4 + 1;
constexpr size_t CHECKSUM_SIZE = 4;
// A block of steps at its longest, with its checksum.
constexpr size_t FULL_BLOCK_SIZE = REPLAY_BLOCK_STEPS * STEP_SIZE + CHECKSUM_SIZE;

// Where the fields of a format stand. The first one counted the numbers drawn before the game
// (8 bytes where the rules' number stands now), kept no sequence, and had its steps in one run
// under the header's checksum, which covered the whole file.
struct Layout {
    size_t checksum_at;
    size_t head_size; // header and opening: what the top list reads
    size_t random_size;
    bool in_blocks; // the steps in blocks of their own checksum, the header's covering the rest
};
constexpr uint16_t COUNTED_DRAWS_FORMAT = 1;
constexpr Layout COUNTED_DRAWS_LAYOUT = {26, 30 + OPENING_SIZE, 0, false};
constexpr Layout LAYOUT = {22, 26 + OPENING_SIZE, RANDOM_SIZE, true};
static_assert(COUNTED_DRAWS_LAYOUT.head_size == REPLAY_HEAD_SIZE, "the longer head");
static_assert(LAYOUT.head_size <= REPLAY_HEAD_SIZE, "the longer head");
static_assert(STEP_COUNT_AT + 4 <= LAYOUT.checksum_at, "the step count is in the header");
// The first format's files were made under the first rules; their sequence is put back by
// drawing again from the start as many numbers as they counted, 2 million at most (six hours
// of the hardest play draw 1.65 million).
constexpr uint32_t RULES_OF_COUNTED_DRAWS = FIRST_RULES;
constexpr uint64_t MOST_COUNTED_DRAWS = 2000000;

const Layout *layout_of(uint16_t format) {
    if (format == REPLAY_FORMAT_VERSION)
        return &LAYOUT;
    return format == COUNTED_DRAWS_FORMAT ? &COUNTED_DRAWS_LAYOUT : nullptr;
}

constexpr uint8_t EVENT_KINDS = INPUT_OTHER + 1;
// Beside the held controls' bits: the input was applied while play stood paused.
constexpr uint8_t UNSTEPPED_BIT = 1 << HELD_BITS;
constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
// Pieces a file is read and written in.
constexpr size_t PIECE_SIZE = 64 * 1024;

// Where the header and the opening end, with the bullets in flight.
size_t opening_end(const Layout &layout, uint32_t bullet_count) {
    return layout.head_size + layout.random_size + bullet_count * BULLET_SIZE;
}

uint32_t block_count(uint32_t step_count) {
    return (step_count + REPLAY_BLOCK_STEPS - 1) / REPLAY_BLOCK_STEPS;
}

// Every block is full but the last.
uint32_t steps_in_block(uint32_t step_count, uint32_t block) {
    uint32_t rest = step_count - block * REPLAY_BLOCK_STEPS;
    return rest < REPLAY_BLOCK_STEPS ? rest : REPLAY_BLOCK_STEPS;
}

size_t file_size_of(const Layout &layout, uint32_t bullet_count, uint32_t step_count) {
    size_t size = opening_end(layout, bullet_count) + step_count * STEP_SIZE;
    return layout.in_blocks ? size + block_count(step_count) * CHECKSUM_SIZE : size;
}

// ---------------------------------------------------------------------------------------------
// Bytes in and out, little-endian whatever the machine, a few at a time through small sinks
// and sources: a long game's file is larger than one block the checker allows, so it is never
// held whole.

// The header's checksum: FNV-1a over every byte it covers but its own, so any one changed
// byte changes it. A reader learns where it stands from the format version, which comes
// before it.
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

// A block's checksum: FNV-1a taken a 32-bit little-endian word at a time (a short last word
// padded with zeros), begun from the block's index so that a block standing in another's place
// is refused too. A quarter of the steps of taking it byte by byte, and still any one changed
// byte changes it: each step, (hash ^ word) * prime, is one to one in the word and in the hash
// before it (the prime is odd), and a block's length is fixed by the header.
struct BlockChecksum {
    explicit BlockChecksum(uint32_t block) : hash(mix(FNV_OFFSET, block)) {}
    uint32_t hash;
    uint32_t word = 0;
    int filled = 0; // bytes of `word` given so far

    static uint32_t mix(uint32_t hash, uint32_t word) { return (hash ^ word) * FNV_PRIME; }
    void add_byte(uint8_t byte) {
        word |= static_cast<uint32_t>(byte) << (8 * filled);
        if (++filled < 4)
            return;
        hash = mix(hash, word);
        word = 0;
        filled = 0;
    }
    void add(const uint8_t *bytes, size_t count) {
        size_t i = 0;
        for (; i < count && filled > 0; ++i)
            add_byte(bytes[i]);
        uint32_t h = hash;
        for (; i + 4 <= count; i += 4)
            h = mix(h, static_cast<uint32_t>(get_uint(bytes + i, 4)));
        hash = h;
        for (; i < count; ++i)
            add_byte(bytes[i]);
    }
    uint32_t value() const { return filled > 0 ? mix(hash, word) : hash; }
};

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

// Gathers the bytes into pieces for the caller's writer.
struct PieceSink {
    ReplayWrite write;
    void *user;
    uint8_t *piece; // PIECE_SIZE bytes
    size_t used;
    bool ok;
    bool put(const uint8_t *bytes, size_t count) {
        while (ok && count > 0) {
            size_t part = count < PIECE_SIZE - used ? count : PIECE_SIZE - used;
            memcpy(piece + used, bytes, part);
            used += part;
            bytes += part;
            count -= part;
            if (used == PIECE_SIZE)
                flush();
        }
        return ok;
    }
    void flush() {
        ok = ok && (used == 0 || write(user, piece, used));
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

// Up to `room` bytes from where the descriptor stands; 0 at its end or on an error.
size_t read_some(int fd, uint8_t *out, size_t room) {
    for (;;) {
        ssize_t got = read(fd, out, room);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

bool read_fully(int fd, uint8_t *out, size_t count) {
    while (count > 0) {
        size_t got = read_some(fd, out, count);
        if (got == 0)
            return false;
        out += got;
        count -= got;
    }
    return true;
}

// Reads no further than `left` bytes on.
struct FdSource {
    int fd;
    size_t left;
    size_t fill(uint8_t *out, size_t room) {
        size_t got = read_some(fd, out, room < left ? room : left);
        left -= got;
        return got;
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
    bool summing = true; // the header's checksum covers what is read
    bool short_read = false;

    void take(uint8_t *out, size_t count) {
        while (count > 0) {
            if (at == filled) {
                filled = short_read ? 0 : source->fill(buffer, room);
                at = 0;
                if (filled == 0) {
                    short_read = true;
                    memset(out, 0, count);
                    return;
                }
            }
            size_t part = count < filled - at ? count : filled - at;
            memcpy(out, buffer + at, part);
            if (summing)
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

// A step's record as an input step can have read it: a known event, no bits beside the held
// controls' and the unstepped one, and for a step of play any time the frame clock can give (a
// longer one is made up). Looked at in place: a whole file's check reads a million of them.
bool valid_step_record(const uint8_t *in) {
    uint8_t bits = in[17];
    bool stepped = (bits & UNSTEPPED_BIT) == 0;
    return in[8] < EVENT_KINDS && bits >> (HELD_BITS + 1) == 0 &&
           (!stepped || within(double_of(get_uint(in, 8)), 0, LONGEST_FRAME_SECONDS));
}

void encode_step(const ReplayStep &step, uint8_t *out) {
    put_uint(out, bits_of(step.dt), 8);
    out[8] = step.input.event;
    put_uint(out + 9, static_cast<uint32_t>(step.input.mouse_x), 4);
    put_uint(out + 13, static_cast<uint32_t>(step.input.mouse_y), 4);
    out[17] = static_cast<uint8_t>(held_bits(step.input.held) | (step.stepped ? 0 : UNSTEPPED_BIT));
}

// False for a record no input step reads.
bool decode_step(const uint8_t *in, ReplayStep *step) {
    step->dt = double_of(get_uint(in, 8));
    step->input.event = in[8];
    step->input.mouse_x = static_cast<int32_t>(static_cast<uint32_t>(get_uint(in + 9, 4)));
    step->input.mouse_y = static_cast<int32_t>(static_cast<uint32_t>(get_uint(in + 13, 4)));
    uint8_t bits = in[17];
    step->input.held = held_of_bits(bits);
    step->stepped = (bits & UNSTEPPED_BIT) == 0;
    return valid_step_record(in);
}

// The header and the opening: what the header's checksum covers.
template <typename Sink>
void write_head(Writer<Sink> *out, const Recording &recording, uint32_t checksum) {
    out->bytes(MAGIC, sizeof MAGIC);
    out->u16(REPLAY_FORMAT_VERSION);
    out->u32(recording.rules);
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
}

template <typename Sink> void write_blocks(Writer<Sink> *out, const Recording &recording) {
    for (uint32_t block = 0; block < block_count(recording.step_count); ++block) {
        BlockChecksum sum(block);
        uint32_t first = block * REPLAY_BLOCK_STEPS;
        uint32_t end = first + steps_in_block(recording.step_count, block);
        for (uint32_t i = first; i < end; ++i) {
            uint8_t record[STEP_SIZE];
            encode_step(recorded_step(&recording, i), record);
            sum.add(record, sizeof record);
            out->bytes(record, sizeof record);
        }
        out->u32(sum.value());
    }
}

uint32_t head_checksum_of(const Recording &recording) {
    ChecksumSink sink;
    Writer<ChecksumSink> out{&sink};
    write_head(&out, recording, 0);
    return sink.sum.hash;
}

template <typename Sink> void write_fields(Writer<Sink> *out, const Recording &recording) {
    write_head(out, recording, head_checksum_of(recording));
    write_blocks(out, recording);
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
    if (!plays_by_rules(rules))
        return REPLAY_OTHER_RULES;
    recording->rules = rules;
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

// The random sequence and the bullets in flight. In a file of blocks the header's checksum
// ends there, and is compared.
template <typename Source>
ReplayFault read_opening(Reader<Source> *in, const ReplayHead &head, Recording *recording) {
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
    if (head.format == COUNTED_DRAWS_FORMAT)
        return REPLAY_OK;
    in->summing = false;
    // A file that shrank while it was read is cut short, whatever it said before.
    if (in->short_read)
        return REPLAY_TRUNCATED;
    return in->sum.hash == head.checksum ? REPLAY_OK : REPLAY_CORRUPTED;
}

// Kept in `recording` where it is given.
ReplayFault keep_step(const ReplayStep &step, Recording *recording) {
    if (recording == nullptr)
        return REPLAY_OK;
    record_step(recording, step, false);
    return recording->failed ? REPLAY_NO_MEMORY : REPLAY_OK;
}

// The first format's steps, in one run; the header's checksum is compared once every byte was
// read.
template <typename Source>
ReplayFault read_counted_steps(Reader<Source> *in, const ReplayHead &head, Recording *recording) {
    for (uint32_t i = 0; i < head.step_count; ++i) {
        uint8_t record[STEP_SIZE];
        in->take(record, sizeof record);
        ReplayStep step;
        if (!decode_step(record, &step))
            return REPLAY_CORRUPTED;
        ReplayFault fault = keep_step(step, recording);
        if (fault != REPLAY_OK)
            return fault;
    }
    if (in->short_read)
        return REPLAY_TRUNCATED;
    return in->sum.hash == head.checksum ? REPLAY_OK : REPLAY_CORRUPTED;
}

// A block's bytes (its steps, then its checksum): the checksum, then every step's values.
ReplayFault check_block(const uint8_t *bytes, uint32_t steps, uint32_t block) {
    size_t size = steps * STEP_SIZE;
    BlockChecksum sum(block);
    sum.add(bytes, size);
    if (get_uint(bytes + size, CHECKSUM_SIZE) != sum.value())
        return REPLAY_CORRUPTED;
    for (uint32_t i = 0; i < steps; ++i)
        if (!valid_step_record(bytes + i * STEP_SIZE))
            return REPLAY_CORRUPTED;
    return REPLAY_OK;
}

// Every block through `block` (FULL_BLOCK_SIZE bytes), each checked.
template <typename Source>
ReplayFault read_blocks(Reader<Source> *in, const ReplayHead &head, uint8_t *block,
                        Recording *recording) {
    for (uint32_t index = 0; index < block_count(head.step_count); ++index) {
        uint32_t steps = steps_in_block(head.step_count, index);
        in->take(block, steps * STEP_SIZE + CHECKSUM_SIZE);
        if (in->short_read)
            return REPLAY_TRUNCATED;
        ReplayFault fault = check_block(block, steps, index);
        for (uint32_t i = 0; recording != nullptr && fault == REPLAY_OK && i < steps; ++i) {
            ReplayStep step;
            decode_step(block + i * STEP_SIZE, &step);
            fault = keep_step(step, recording);
        }
        if (fault != REPLAY_OK)
            return fault;
    }
    return REPLAY_OK;
}

// The whole file, checked; its steps kept in `recording` where `keep_steps`.
template <typename Source>
ReplayFault read_whole(Reader<Source> *in, size_t size, uint8_t *block, bool keep_steps,
                       Recording *recording, ReplayHead *head) {
    ReplayFault fault = read_head(in, size, recording, head);
    if (fault == REPLAY_OK)
        fault = read_opening(in, *head, recording);
    if (fault != REPLAY_OK)
        return fault;
    Recording *steps_into = keep_steps ? recording : nullptr;
    if (head->format == COUNTED_DRAWS_FORMAT)
        return read_counted_steps(in, *head, steps_into);
    return read_blocks(in, *head, block, steps_into);
}

template <typename Source>
ReplayFault decode_from(Source *source, size_t size, bool keep_steps, Recording *recording,
                        ReplayHead *head) {
    free_recording(recording);
    *head = ReplayHead{};
    uint8_t *buffer = static_cast<uint8_t *>(malloc(PIECE_SIZE));
    uint8_t *block = static_cast<uint8_t *>(malloc(FULL_BLOCK_SIZE));
    ReplayFault fault = REPLAY_NO_MEMORY;
    if (buffer != nullptr && block != nullptr) {
        Reader<Source> in{source, buffer, PIECE_SIZE};
        fault = read_whole(&in, size, block, keep_steps, recording, head);
    }
    free(buffer);
    free(block);
    // Nothing of a bad file is kept.
    if (fault != REPLAY_OK)
        free_recording(recording);
    return fault;
}

// ---------------------------------------------------------------------------------------------
// A replay's file, read as play reaches each block

// The stream's file let go: its block and its descriptor.
void release_file(ReplayStream *stream) {
    if (stream->block == nullptr)
        return;
    close(stream->fd);
    free(stream->block);
    stream->block = nullptr;
}

// Reads block `index` into the stream's room, in place of the one held, and checks it.
ReplayFault read_block(ReplayStream *stream, uint32_t index) {
    uint32_t steps = steps_in_block(stream->step_count, index);
    off_t at = static_cast<off_t>(replay_block_at(stream->held.opening.bullet_count, index));
    stream->block_index = index;
    if (lseek(stream->fd, at, SEEK_SET) != at ||
        !read_fully(stream->fd, stream->block, steps * STEP_SIZE + CHECKSUM_SIZE))
        return REPLAY_TRUNCATED;
    return check_block(stream->block, steps, index);
}

// Takes over `fd`: the header, the opening and the first block of a file of blocks, from
// where the descriptor stands, its start. `told` is what its first bytes said.
ReplayFault open_blocks(ReplayStream *stream, int fd, size_t size, const ReplayHead &told) {
    stream->block = static_cast<uint8_t *>(malloc(FULL_BLOCK_SIZE));
    if (stream->block == nullptr) {
        close(fd);
        return REPLAY_NO_MEMORY;
    }
    stream->fd = fd;
    // The header and the opening read through the block's room, and nothing past them.
    FdSource source{fd, opening_end(LAYOUT, told.bullet_count)};
    Reader<FdSource> in{&source, stream->block, FULL_BLOCK_SIZE};
    ReplayHead head{};
    ReplayFault fault = read_head(&in, size, &stream->held, &head);
    if (fault == REPLAY_OK)
        fault = read_opening(&in, head, &stream->held);
    stream->step_count = head.step_count;
    if (fault == REPLAY_OK && head.step_count > 0)
        fault = read_block(stream, 0);
    return fault;
}

bool stream_step_at(void *source, uint32_t index, ReplayStep *step) {
    return streamed_step(static_cast<ReplayStream *>(source), index, step);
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
    if (!layout->in_blocks) {
        sum.add(bytes, size);
        put_uint(bytes + layout->checksum_at, sum.hash, 4);
        return;
    }
    if (size < layout->head_size)
        return;
    uint32_t bullets = static_cast<uint32_t>(get_uint(bytes + layout->head_size - 4, 4));
    uint32_t steps = static_cast<uint32_t>(get_uint(bytes + STEP_COUNT_AT, 4));
    // Past what a file may hold no reader looks further than the header.
    if (bullets > REPLAY_MAX_BULLETS || steps > REPLAY_MAX_STEPS)
        return;
    size_t head_end = opening_end(*layout, bullets);
    sum.add(bytes, head_end < size ? head_end : size);
    put_uint(bytes + layout->checksum_at, sum.hash, 4);
    for (uint32_t block = 0; block < block_count(steps); ++block) {
        size_t at = replay_block_at(bullets, block);
        size_t length = steps_in_block(steps, block) * STEP_SIZE;
        if (at + length + CHECKSUM_SIZE > size)
            return;
        BlockChecksum block_sum(block);
        block_sum.add(bytes + at, length);
        put_uint(bytes + at + length, block_sum.value(), CHECKSUM_SIZE);
    }
}

size_t replay_block_at(uint32_t bullet_count, uint32_t block) {
    return opening_end(LAYOUT, bullet_count) + block * FULL_BLOCK_SIZE;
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
    write_fields(&out, *recording);
    return bytes;
}

ReplayFault decode_recording(const uint8_t *bytes, size_t size, Recording *recording) {
    MemorySource source{bytes, size, 0};
    ReplayHead head;
    return decode_from(&source, size, true, recording, &head);
}

bool write_recording(const Recording *recording, ReplayWrite write, void *user) {
    uint8_t *piece = static_cast<uint8_t *>(malloc(PIECE_SIZE));
    if (piece == nullptr)
        return false;
    PieceSink sink{write, user, piece, 0, true};
    Writer<PieceSink> out{&sink};
    write_fields(&out, *recording);
    sink.flush();
    free(piece);
    return sink.ok;
}

ReplayFault read_recording_file(int fd, size_t size, Recording *recording) {
    FdSource source{fd, size};
    ReplayHead head;
    return decode_from(&source, size, true, recording, &head);
}

ReplayFault check_recording_file(int fd, size_t size, ReplayHead *head) {
    FdSource source{fd, size};
    Recording opening{};
    ReplayFault fault = decode_from(&source, size, false, &opening, head);
    free_recording(&opening);
    return fault;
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

// ---------------------------------------------------------------------------------------------
// The stream

ReplayFault open_replay_stream(ReplayStream *stream, int fd, size_t size, const char *path) {
    close_replay_stream(stream);
    snprintf(stream->path, sizeof stream->path, "%s", path);
    ReplayHead told;
    ReplayFault fault = read_replay_head(fd, size, &told);
    if (fault == REPLAY_OK && lseek(fd, 0, SEEK_SET) != 0)
        fault = REPLAY_MISSING;
    if (fault != REPLAY_OK) {
        close(fd);
    } else if (told.format == COUNTED_DRAWS_FORMAT) {
        // The first format has one checksum for the whole file: read whole, as it always was.
        fault = read_recording_file(fd, size, &stream->held);
        stream->step_count = stream->held.step_count;
        close(fd);
    } else {
        fault = open_blocks(stream, fd, size, told);
    }
    if (fault != REPLAY_OK)
        close_replay_stream(stream);
    return fault;
}

bool streamed_step(ReplayStream *stream, uint32_t index, ReplayStep *step) {
    if (index >= stream->step_count)
        return false;
    // A stream held whole holds every step; one of blocks holds none beside its block.
    if (index < stream->held.step_count) {
        *step = recorded_step(&stream->held, index);
        return true;
    }
    if (stream->block == nullptr)
        return false;
    uint32_t block = index / REPLAY_BLOCK_STEPS;
    if (block != stream->block_index) {
        ReplayFault fault = read_block(stream, block);
        if (fault != REPLAY_OK) {
            stream->fault = fault;
            printf(BAD_REPLAY_FILE_MESSAGE, stream->path);
            release_file(stream);
            return false;
        }
    }
    decode_step(stream->block + (index % REPLAY_BLOCK_STEPS) * STEP_SIZE, step);
    return true;
}

RecordedSteps steps_of_stream(ReplayStream *stream) {
    return RecordedSteps{stream_step_at, stream};
}

void move_replay_stream(ReplayStream *to, ReplayStream *from) {
    if (to == from)
        return;
    close_replay_stream(to);
    *to = *from;
    *from = ReplayStream{};
}

void close_replay_stream(ReplayStream *stream) {
    release_file(stream);
    free_recording(&stream->held);
    *stream = ReplayStream{};
}

bool plays_by_rules(uint32_t rules) {
    return rules == RULES_NUMBER ||
           (FIRST_RULES_PLAYABLE && rules == FIRST_RULES && c_library_gives_first_rules_trig());
}
