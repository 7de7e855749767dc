/*
 * Writes recordings as checksummed binary files, reads them back and keeps a folder of them in
 * step with the top list. One writer and one reader serve memory and files alike, through sinks
 * and sources that pass a byte at a time. keep_replays saves a game whose score is shown, then
 * removes the replay files no shown entry can use; best_replay loads the first good one. The order
 * of the fields in write_recording and read_recording is the format, so the two have to change
 * together, along with the size constants.
 */
#include "play/replay.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/lockedfile.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr uint8_t MAGIC[4] = {'S', 'K', 'R', 'P'};
// Magic 4 and version 2 make 6; difficulty 4, draws 8, step count 4 and final score 4 put the
// checksum at byte 26, and its own 4 bytes end the header at 30. A field added before the checksum
// moves the last two.
constexpr size_t VERSION_END = 6;
constexpr size_t CHECKSUM_AT = 26;
constexpr size_t HEADER_SIZE = 30;
// Four doubles and the bullet count make 36 bytes; a bullet is five doubles, 40 bytes; a step is
// dt, event, mouse x, mouse y and the packed held byte, 18 bytes.
constexpr size_t OPENING_SIZE = 4 * 8 + 4;
constexpr size_t BULLET_SIZE = 5 * 8;
constexpr size_t STEP_SIZE = 8 + 1 + 4 + 4 + 1;
// Event bytes from 0 to INPUT_OTHER are accepted, so a new kind numbered above INPUT_OTHER would
// make read_step refuse the file.
constexpr uint8_t EVENT_KINDS = INPUT_OTHER + 1;
constexpr uint8_t HELD_BITS = 6;
// Beside the held controls' bits: the input was applied while play stood paused.
constexpr uint8_t UNSTEPPED_BIT = 1 << HELD_BITS;
constexpr const char *BAD_FILE_MESSAGE = "Hibás visszajátszás-fájl, kimarad: %s\n";
// The standard start value and prime of 32-bit FNV-1a. With other values, files already kept would
// fail their check.
constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

// ---------------------------------------------------------------------------------------------
// Bytes in and out, little-endian whatever the machine, through small sinks and sources: a
// long game's file is larger than one block the checker allows, so it is never held whole.

// FNV-1a over every byte but the checksum's own: any one changed byte changes it.
struct Checksum {
    uint32_t hash = FNV_OFFSET;
    size_t at = 0;
    void add(uint8_t byte) {
        // The checksum's own bytes, 26 to 29, are not known while the sum is being made, so they
        // move the position on without entering the hash. The position counts from the file's
        // first byte, so the bytes have to come in file order with none left out.
        if (at < CHECKSUM_AT || at >= CHECKSUM_AT + 4)
            hash = (hash ^ byte) * FNV_PRIME;
        ++at;
    }
};

// Drops the bytes and keeps their sum, so checksum_of can run the very same writer that later
// produces the file.
struct ChecksumSink {
    Checksum sum;
    void byte(uint8_t value) { sum.add(value); }
};

// Has no bound of its own: encode_recording gives it a block of exactly file_size_of bytes, which
// the writer fills to the end.
struct BufferSink {
    uint8_t *at;
    void byte(uint8_t value) { *at++ = value; }
};

// Writes through the locked file in pieces.
struct FileSink {
    LockedFile *file;
    char buffer[4096];
    size_t used;
    bool ok;
    // A full buffer is flushed at once, so there is room for the next byte on entry. What is left
    // at the end, less than 4096 bytes, goes out only when the caller flushes.
    void byte(uint8_t value) {
        buffer[used++] = static_cast<char>(value);
        if (used == sizeof buffer)
            flush();
    }
    void flush() {
        // After one failed write `ok` stays false and nothing more is written, yet `used` still
        // returns to 0, so the writer can run to its end without overrunning the buffer.
        ok = ok && write_text(file, buffer, used);
        used = 0;
    }
};

template <typename Sink> struct Writer {
    Sink *sink;
    void u8(uint8_t value) { sink->byte(value); }
    // Lowest byte first: 258 in two bytes goes out as 2, then 1. Shifting the value, not copying
    // its memory, makes the result the same on any byte order.
    void uint(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            u8(static_cast<uint8_t>(value >> (8 * i)));
    }
    void u16(uint16_t value) { uint(value, 2); }
    void u32(uint32_t value) { uint(value, 4); }
    void u64(uint64_t value) { uint(value, 8); }
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    // The bit pattern is copied, not a rounded or printed value, so a double comes back exactly
    // and a replayed step computes with the same numbers.
    void f64(double value) {
        uint64_t bits;
        memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
};

struct MemorySource {
    const uint8_t *bytes;
    size_t size;
    size_t at;
    bool byte(uint8_t *out) {
        if (at >= size)
            return false;
        *out = bytes[at++];
        return true;
    }
};

struct FileSource {
    FILE *file;
    uint8_t buffer[16384];
    size_t filled;
    size_t at;
    bool byte(uint8_t *out) {
        // Both positions start at 0, so the first call fills the buffer. At the end of the file
        // they are 0 again, and a further call tries to read once more and fails again.
        if (at == filled) {
            filled = fread(buffer, 1, sizeof buffer, file);
            at = 0;
            if (filled == 0)
                return false;
        }
        *out = buffer[at++];
        return true;
    }
};

// Reads a value at a time and sums what it read; past the end it reads zeros and says so.
template <typename Source> struct Reader {
    Source *source;
    Checksum sum;
    bool short_read = false;
    uint8_t u8() {
        // A missing byte counts as 0, is summed like any other and leaves short_read set for good.
        // The callers can thus read whole fields without a test after each and look at the flag
        // once, at the end.
        uint8_t value = 0;
        if (!source->byte(&value))
            short_read = true;
        sum.add(value);
        return value;
    }
    uint64_t uint(int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t>(u8()) << (8 * i);
        return value;
    }
    uint16_t u16() { return static_cast<uint16_t>(uint(2)); }
    uint32_t u32() { return static_cast<uint32_t>(uint(4)); }
    uint64_t u64() { return uint(8); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64() {
        uint64_t bits = u64();
        double value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// The order here is part of the file format: quit is bit 0 and fire is bit 5, so thrust with fire
// packs to 2 + 32 = 34. held_of_bits has to list them in the same order.
uint8_t held_bits(const HeldControls &held) {
    const bool bits[HELD_BITS] = {held.quit,      held.thrust,     held.brake,
                                  held.turn_left, held.turn_right, held.fire};
    uint8_t packed = 0;
    for (int i = 0; i < HELD_BITS; ++i)
        packed = static_cast<uint8_t>(packed | (bits[i] ? 1 << i : 0));
    return packed;
}

// Fills HeldControls by position, so it depends on the order of that struct's fields. Bits above
// the fifth are ignored, which lets read_step pass the byte with the unstepped bit still in it.
HeldControls held_of_bits(uint8_t packed) {
    auto bit = [packed](int i) { return (packed >> i & 1) != 0; };
    return HeldControls{bit(0), bit(1), bit(2), bit(3), bit(4), bit(5)};
}

// Two bullets and 100 steps take 30 + 36 + 80 + 1800 = 1946 bytes. At the reader's limits the sum
// is under 20 million, so it does not overflow a 32-bit size_t once the counts are checked.
size_t file_size_of(uint32_t bullet_count, uint32_t step_count) {
    return HEADER_SIZE + OPENING_SIZE + bullet_count * BULLET_SIZE + step_count * STEP_SIZE;
}

// ---------------------------------------------------------------------------------------------
// What a sound file may hold: a value out of these bounds is a damaged or made-up file, which
// would otherwise feed the play step numbers it was never meant to meet.

bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// The speed bounds are those update_player clamps to. If that clamp is widened, these have to
// follow, or recordings of fast ships would be refused when read.
bool sound_ship(const ReplayOpening &opening) {
    return within(opening.angle, -1e15, 1e15) && within(opening.speed, -205, 302) &&
           within(opening.acceleration, -1e3, 1e3) && within(opening.spawn_timer, -1e6, 1e6);
}

bool sound_bullet(const ReplayBullet &bullet) {
    const double values[] = {bullet.position.x, bullet.position.y, bullet.velocity.x,
                             bullet.velocity.y};
    for (double value : values)
        if (!within(value, -1e7, 1e7))
            return false;
    return within(bullet.angle, -1e15, 1e15);
}

bool sound_step(const ReplayStep &step) {
    // The dt of a paused frame drives no play step, so its value is not judged.
    return !step.stepped || within(step.dt, 0, 3600);
}

template <typename Sink>
void write_recording(Writer<Sink> *out, const Recording &recording, uint32_t checksum) {
    // Runs twice for each recording: once into a ChecksumSink to get the sum, then into the real
    // sink with that sum. Both runs have to see the same recording, unchanged in between.
    for (uint8_t byte : MAGIC)
        out->u8(byte);
    out->u16(REPLAY_FORMAT_VERSION);
    out->i32(recording.difficulty);
    out->u64(recording.draws);
    out->u32(recording.step_count);
    out->i32(recording.final_score);
    out->u32(checksum);
    const ReplayOpening &opening = recording.opening;
    out->f64(opening.angle);
    out->f64(opening.speed);
    out->f64(opening.acceleration);
    out->f64(opening.spawn_timer);
    out->u32(opening.bullet_count);
    for (uint32_t i = 0; i < opening.bullet_count; ++i) {
        const ReplayBullet &bullet = opening.bullets[i];
        out->f64(bullet.position.x);
        out->f64(bullet.position.y);
        out->f64(bullet.velocity.x);
        out->f64(bullet.velocity.y);
        out->f64(bullet.angle);
    }
    for (uint32_t i = 0; i < recording.step_count; ++i) {
        const ReplayStep &step = recorded_step(&recording, i);
        out->f64(step.dt);
        out->u8(step.input.event);
        out->i32(step.input.mouse_x);
        out->i32(step.input.mouse_y);
        out->u8(
            static_cast<uint8_t>(held_bits(step.input.held) | (step.stepped ? 0 : UNSTEPPED_BIT)));
    }
}

uint32_t checksum_of(const Recording &recording) {
    ChecksumSink sink;
    Writer<ChecksumSink> out{&sink};
    // The 0 stands in the checksum's place and does not affect the result, since Checksum skips
    // those four bytes.
    write_recording(&out, recording, 0);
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

// False for an event or held keys no input step reads.
template <typename Source> bool read_step(Reader<Source> *in, ReplayStep *step) {
    step->dt = in->f64();
    step->input.event = in->u8();
    step->input.mouse_x = in->i32();
    step->input.mouse_y = in->i32();
    uint8_t bits = in->u8();
    step->input.held = held_of_bits(bits);
    step->stepped = (bits & UNSTEPPED_BIT) == 0;
    // With six held bits and the unstepped bit in use, only bit 7 is left over: a packed byte of
    // 128 or more is refused.
    return step->input.event < EVENT_KINDS && bits >> (HELD_BITS + 1) == 0 && sound_step(*step);
}

template <typename T> T *allocate_array(uint32_t count) {
    // Never a zero-byte block: the checker counts every block, and free(null) is fine.
    return count == 0 ? nullptr : static_cast<T *>(malloc(count * sizeof(T)));
}

template <typename Source>
ReplayFault read_body(Reader<Source> *in, uint32_t bullet_count, uint32_t step_count,
                      Recording *recording) {
    ReplayOpening &opening = recording->opening;
    if (!sound_ship(opening))
        return REPLAY_CORRUPTED;
    opening.bullets = allocate_array<ReplayBullet>(bullet_count);
    if (bullet_count > 0 && opening.bullets == nullptr)
        return REPLAY_NO_MEMORY;
    // The count rises with each bullet stored, so at an early return it tells how many are set.
    // The array is freed by decode_from, which releases the recording on any fault.
    for (; opening.bullet_count < bullet_count; ++opening.bullet_count) {
        opening.bullets[opening.bullet_count] = read_bullet(in);
        if (!sound_bullet(opening.bullets[opening.bullet_count]))
            return REPLAY_CORRUPTED;
    }
    for (uint32_t i = 0; i < step_count; ++i) {
        ReplayStep step;
        if (!read_step(in, &step))
            return REPLAY_CORRUPTED;
        // Merging is turned off so that the steps stay one for one with the file's; a repeated
        // paused reading that was written is kept.
        record_step(recording, step, false);
        if (recording->failed)
            return REPLAY_NO_MEMORY;
    }
    return REPLAY_OK;
}

// The version and the magic come first, so that a file of another kind or version is told
// apart from a damaged one; the checksum is compared once every byte was read.
template <typename Source>
ReplayFault read_recording(Reader<Source> *in, size_t size, Recording *recording) {
    if (size == 0)
        return REPLAY_TRUNCATED;
    // The size test lets a short file be judged by the bytes it has: two bytes that match the
    // magic go on to be called truncated, while a wrong first byte is foreign at any length.
    for (size_t i = 0; i < sizeof MAGIC; ++i)
        if (i < size && in->u8() != MAGIC[i])
            return REPLAY_FOREIGN;
    if (size < VERSION_END)
        return REPLAY_TRUNCATED;
    if (in->u16() != REPLAY_FORMAT_VERSION)
        return REPLAY_WRONG_VERSION;
    if (size < HEADER_SIZE + OPENING_SIZE)
        return REPLAY_TRUNCATED;
    recording->difficulty = in->i32();
    recording->draws = in->u64();
    uint32_t step_count = in->u32();
    recording->final_score = in->i32();
    uint32_t checksum = in->u32();
    ReplayOpening &opening = recording->opening;
    opening.angle = in->f64();
    opening.speed = in->f64();
    opening.acceleration = in->f64();
    opening.spawn_timer = in->f64();
    uint32_t bullet_count = in->u32();
    // The counts are checked before they are used for a size or an allocation. They stay in local
    // variables because the recording's own counts grow as bullets and steps are stored.
    if (step_count > REPLAY_MAX_STEPS || bullet_count > REPLAY_MAX_BULLETS)
        return REPLAY_CORRUPTED;
    size_t expected = file_size_of(bullet_count, step_count);
    if (size < expected)
        return REPLAY_TRUNCATED;
    // A file shorter than its counts call for was already reported as truncated; one that is
    // longer, even by a byte, is corrupted. The difficulty and the draws are held to their ranges
    // before the body is read.
    bool header_sound = size == expected && recording->difficulty >= DIFFICULTY_BASIC &&
                        recording->difficulty <= DIFFICULTY_IMPOSSIBLE &&
                        recording->draws <= REPLAY_MAX_DRAWS;
    if (!header_sound)
        return REPLAY_CORRUPTED;
    ReplayFault fault = read_body(in, bullet_count, step_count, recording);
    if (fault != REPLAY_OK)
        return fault;
    // A file that shrank while it was read is cut short, whatever it said before.
    if (in->short_read)
        return REPLAY_TRUNCATED;
    // The stored sum was kept from the header and is compared last, when the reader's running sum
    // covers the whole file.
    return in->sum.hash == checksum ? REPLAY_OK : REPLAY_CORRUPTED;
}

template <typename Source>
ReplayFault decode_from(Source *source, size_t size, Recording *recording) {
    // The recording passed in has to be a valid one, empty or filled, because its old contents are
    // freed before anything is read.
    free_recording(recording);
    Reader<Source> in{source, Checksum{}, false};
    ReplayFault fault = read_recording(&in, size, recording);
    // Nothing of a bad file is kept.
    if (fault != REPLAY_OK)
        free_recording(recording);
    return fault;
}

bool write_replay_file(const char *path, const Recording *recording) {
    LockedFile file;
    if (!open_locked_file(&file, path))
        return false;
    // The new contents are committed only when the whole recording, including the last partial
    // buffer, was written. The lock is released on success and on failure alike.
    bool saved = begin_rewrite(&file);
    if (saved) {
        FileSink sink{&file, {}, 0, true};
        Writer<FileSink> out{&sink};
        write_recording(&out, *recording, checksum_of(*recording));
        sink.flush();
        saved = sink.ok && commit_rewrite(&file);
    }
    release_locked_file(&file);
    return saved;
}

// The name becomes part of a file name, so an empty one, or one with a slash, a dot, a space or a
// capital, gets no replay file. The casts matter: islower and isdigit are undefined for negative
// char values.
bool name_the_game_types(const char *name) {
    if (name[0] == '\0')
        return false;
    for (const char *c = name; *c != '\0'; ++c)
        if (!(islower(static_cast<unsigned char>(*c)) || isdigit(static_cast<unsigned char>(*c))))
            return false;
    return true;
}

bool same_entry(const ScoreEntry *a, const ScoreEntry *b) {
    return a->score == b->score && a->difficulty == b->difficulty && strcmp(a->name, b->name) == 0;
}

// How many entries before this one equal it: equal entries tell their files apart by it.
int equal_entries_before(const HighScores *high_scores, const ScoreEntry *entry) {
    // The walk stops at the entry itself, found by address: the first of two equal entries gets 0
    // and the second 1.
    int count = 0;
    for (const ScoreEntry *other = high_scores->head; other != entry && other != nullptr;
         other = other->next)
        count += same_entry(other, entry) ? 1 : 0;
    return count;
}

// The folder of the top-list file, with a slash at its end; empty for the working folder.
void list_folder(const HighScores *high_scores, char *out, size_t room) {
    const char *path = top_list_path(high_scores);
    const char *slash = strrchr(path, '/');
    // For "data/top.txt" the slash is at index 4, so five characters are copied, giving "data/".
    size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
    if (length >= room)
        length = 0;
    memcpy(out, path, length);
    out[length] = '\0';
}

bool replay_folder(const HighScores *high_scores, char *out, size_t room) {
    char folder[PATH_MAX];
    list_folder(high_scores, folder, sizeof folder);
    int written = snprintf(out, room, "%s%s", folder, REPLAY_FOLDER);
    // snprintf returns the length it needed, so a result of `room` or more means that the path was
    // cut, and a cut path is refused.
    return written > 0 && static_cast<size_t>(written) < room;
}

bool ends_with(const char *text, const char *end) {
    size_t length = strlen(text);
    size_t end_length = strlen(end);
    // The length test comes first, or the pointer for a text shorter than the ending would start
    // before the text.
    return length >= end_length && strcmp(text + length - end_length, end) == 0;
}

// Whether the file in the replay folder belongs to one of the first TOP_SCORES_SIZE entries
// and holds a good recording of it.
bool kept_file(const HighScores *high_scores, const char *file_name) {
    int shown = 0;
    for (const ScoreEntry *entry = high_scores->head; entry != nullptr && shown < TOP_SCORES_SIZE;
         entry = entry->next, ++shown) {
        char path[PATH_MAX];
        if (!replay_path(high_scores, entry, path, sizeof path))
            continue;
        // replay_path puts a slash before the file name, so this is not null. Paths are compared
        // by their last part, since the folder is the same for all of them.
        const char *slash = strrchr(path, '/');
        if (strcmp(slash + 1, file_name) != 0)
            continue;
        Recording recording{};
        // The name match alone does not keep a file: it is read and checked in full, so pruning
        // costs a complete read of each replay it keeps.
        ReplayFault fault = read_entry_replay(high_scores, entry, &recording);
        free_recording(&recording);
        return fault == REPLAY_OK;
    }
    return false;
}

void prune_replays(const HighScores *high_scores, const char *folder) {
    // A folder that does not exist yet, or cannot be opened, leaves nothing to prune.
    DIR *dir = opendir(folder);
    if (dir == nullptr)
        return;
    // Removing while reading the folder may skip names: collect them first.
    char(*doomed)[256] = nullptr;
    int doomed_count = 0;
    int doomed_room = 0;
    for (dirent *item = readdir(dir); item != nullptr; item = readdir(dir)) {
        const char *name = item->d_name;
        // Files with other endings are left alone. A leftover temporary file goes without being
        // read, while a replay goes only if kept_file turns it down.
        bool ours = ends_with(name, REPLAY_EXTENSION) || ends_with(name, ".skr.tmp");
        if (!ours || (ends_with(name, REPLAY_EXTENSION) && kept_file(high_scores, name)))
            continue;
        if (doomed_count == doomed_room) {
            int room = doomed_room == 0 ? 16 : doomed_room * 2;
            auto grown = static_cast<char(*)[256]>(realloc(doomed, room * sizeof *doomed));
            // Without memory for more names the collecting stops, and those already gathered are
            // still removed; the rest are met again at the next pruning.
            if (grown == nullptr)
                break;
            doomed = grown;
            doomed_room = room;
        }
        snprintf(doomed[doomed_count++], 256, "%s", name);
    }
    closedir(dir);
    for (int i = 0; i < doomed_count; ++i) {
        char path[PATH_MAX];
        if (snprintf(path, sizeof path, "%s/%s", folder, doomed[i]) < static_cast<int>(sizeof path))
            unlink(path);
    }
    free(doomed);
}

// The newest entry equal to the saved score, or null when it is not among the shown ones.
const ScoreEntry *shown_entry(const HighScores *high_scores, const char *name, int32_t score,
                              int32_t difficulty) {
    const ScoreEntry *found = nullptr;
    int shown = 0;
    for (const ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next) {
        bool equal = entry->score == score && entry->difficulty == difficulty &&
                     strncmp(entry->name, name, NAME_MAX_LENGTH) == 0;
        // Each later match replaces the earlier result, even with null. If the last equal entry
        // falls outside the shown ones, the new game gets no file and does not overwrite the
        // replay of an older equal entry.
        if (equal)
            found = shown < TOP_SCORES_SIZE ? entry : nullptr;
        ++shown;
    }
    return found;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Recording

void begin_recording(Recording *recording, int32_t difficulty, uint64_t draws, const Player *player,
                     const BulletManager *bullets, double spawn_timer) {
    // Releases what the recording held, so it has to be a valid one. The bullets are then walked
    // twice: first to count those that have not hit, then to copy them into an array of exactly
    // that size.
    free_recording(recording);
    recording->difficulty = difficulty;
    recording->draws = draws;
    ReplayOpening &opening = recording->opening;
    opening.angle = player->angle;
    opening.speed = player->speed;
    opening.acceleration = player->acceleration;
    opening.spawn_timer = spawn_timer;
    uint32_t count = 0;
    for (const Bullet *bullet = bullets->bullets; bullet != nullptr; bullet = bullet->next)
        count += bullet->hit ? 0 : 1;
    // A file the reader would refuse is not worth writing.
    recording->failed = count > REPLAY_MAX_BULLETS || draws > REPLAY_MAX_DRAWS;
    if (recording->failed)
        return;
    opening.bullets = allocate_array<ReplayBullet>(count);
    recording->failed = count > 0 && opening.bullets == nullptr;
    if (recording->failed)
        return;
    for (const Bullet *bullet = bullets->bullets; bullet != nullptr; bullet = bullet->next)
        if (!bullet->hit)
            opening.bullets[opening.bullet_count++] =
                ReplayBullet{bullet->position, bullet->velocity, bullet->angle};
}

const ReplayStep &recorded_step(const Recording *recording, uint32_t index) {
    return recording->chunks[index / REPLAY_CHUNK_STEPS][index % REPLAY_CHUNK_STEPS];
}

static bool same_input(const FrameInput &a, const FrameInput &b) {
    return a.event == b.event && a.mouse_x == b.mouse_x && a.mouse_y == b.mouse_y &&
           held_bits(a.held) == held_bits(b.held);
}

// Room for one more step: a new chunk when the last is full.
static bool make_room(Recording *recording) {
    if (recording->step_count < recording->chunk_count * REPLAY_CHUNK_STEPS)
        return true;
    if (recording->step_count >= REPLAY_MAX_STEPS)
        return false;
    if (recording->chunk_count == recording->chunk_room) {
        uint32_t room = recording->chunk_room == 0 ? 16 : recording->chunk_room * 2;
        ReplayStep **grown =
            static_cast<ReplayStep **>(realloc(recording->chunks, room * sizeof(ReplayStep *)));
        if (grown == nullptr)
            return false;
        recording->chunks = grown;
        recording->chunk_room = room;
    }
    ReplayStep *chunk = allocate_array<ReplayStep>(REPLAY_CHUNK_STEPS);
    if (chunk == nullptr)
        return false;
    recording->chunks[recording->chunk_count++] = chunk;
    return true;
}

void record_step(Recording *recording, const ReplayStep &step, bool merge_paused) {
    if (recording->failed)
        return;
    // While paused the ship takes no steering, so a repeated reading does nothing new.
    if (merge_paused && !step.stepped && recording->step_count > 0) {
        const ReplayStep &last = recorded_step(recording, recording->step_count - 1);
        if (!last.stepped && same_input(last.input, step.input))
            return;
    }
    if (!make_room(recording)) {
        // Play goes on; only this game's recording is given up.
        recording->failed = true;
        return;
    }
    // make_room has just ensured that this chunk exists. The count goes up after the copy, so
    // recorded_step's valid range covers only stored steps.
    recording->chunks[recording->step_count / REPLAY_CHUNK_STEPS]
                     [recording->step_count % REPLAY_CHUNK_STEPS] = step;
    ++recording->step_count;
}

void end_recording(Recording *recording, int32_t final_score) {
    recording->final_score = final_score;
}

void free_recording(Recording *recording) {
    free(recording->opening.bullets);
    for (uint32_t i = 0; i < recording->chunk_count; ++i)
        free(recording->chunks[i]);
    free(recording->chunks);
    *recording = Recording{};
}

void move_recording(Recording *to, Recording *from) {
    if (to == from)
        return;
    free_recording(to);
    *to = *from;
    *from = Recording{};
}

// ---------------------------------------------------------------------------------------------
// The file's bytes

uint32_t replay_checksum(const uint8_t *bytes, size_t size) {
    // Expects a whole file from its first byte on, because the four bytes left out are found by
    // their position.
    Checksum sum;
    for (size_t i = 0; i < size; ++i)
        sum.add(bytes[i]);
    return sum.hash;
}

// The caller owns the returned block and has to free it. Without memory the result is null and the
// size 0.
uint8_t *encode_recording(const Recording *recording, size_t *size) {
    *size = file_size_of(recording->opening.bullet_count, recording->step_count);
    uint8_t *bytes = static_cast<uint8_t *>(malloc(*size));
    if (bytes == nullptr) {
        *size = 0;
        return nullptr;
    }
    BufferSink sink{bytes};
    Writer<BufferSink> out{&sink};
    write_recording(&out, *recording, checksum_of(*recording));
    return bytes;
}

ReplayFault decode_recording(const uint8_t *bytes, size_t size, Recording *recording) {
    MemorySource source{bytes, size, 0};
    return decode_from(&source, size, recording);
}

// ---------------------------------------------------------------------------------------------
// Files beside the top list

bool replay_path(const HighScores *high_scores, const ScoreEntry *entry, char *out, size_t room) {
    // Score 1200, difficulty 1 and name "abc" with no equal entry before it give "1200_1_abc_0"
    // and the extension. The last number depends on the place in the list, so an existing file
    // keeps its entry only while new equal entries go in after the old ones.
    char folder[PATH_MAX];
    if (!name_the_game_types(entry->name) || !replay_folder(high_scores, folder, sizeof folder))
        return false;
    int written = snprintf(out, room, "%s/%d_%d_%s_%d%s", folder, entry->score, entry->difficulty,
                           entry->name, equal_entries_before(high_scores, entry), REPLAY_EXTENSION);
    return written > 0 && static_cast<size_t>(written) < room;
}

ReplayFault read_replay_file(const char *path, Recording *recording) {
    free_recording(recording);
    FILE *file = open_regular_for_reading(path);
    if (file == nullptr)
        return REPLAY_MISSING;
    struct stat info;
    // This stands if fstat fails. The size is taken from the open file, not from the path, so it
    // belongs to the file being read.
    ReplayFault fault = REPLAY_CORRUPTED;
    if (fstat(fileno(file), &info) == 0) {
        FileSource source{file, {}, 0, 0};
        fault = decode_from(&source, static_cast<size_t>(info.st_size), recording);
    }
    fclose(file);
    // A missing file has returned before this without a message, as an entry need not have a
    // replay.
    if (fault != REPLAY_OK)
        printf(BAD_FILE_MESSAGE, path);
    return fault;
}

ReplayFault read_entry_replay(const HighScores *high_scores, const ScoreEntry *entry,
                              Recording *recording) {
    free_recording(recording);
    char path[PATH_MAX];
    if (!replay_path(high_scores, entry, path, sizeof path))
        return REPLAY_MISSING;
    ReplayFault fault = read_replay_file(path, recording);
    // read_replay_file has already printed its message and emptied the recording. The check below
    // covers score and difficulty only, since the file does not hold the player's name.
    if (fault != REPLAY_OK)
        return fault;
    // A good file that another entry's score was written into is not this entry's game.
    if (recording->final_score != entry->score || recording->difficulty != entry->difficulty) {
        printf(BAD_FILE_MESSAGE, path);
        free_recording(recording);
        return REPLAY_FOREIGN;
    }
    return REPLAY_OK;
}

// The score has to be in the list, and end_recording called, before this: the entry is looked up
// by the recording's final score and difficulty.
void keep_replays(const HighScores *high_scores, const char *name, const Recording *recording) {
    if (high_scores->in_memory)
        return; // a list without a file has no folder to keep them in
    char folder[PATH_MAX];
    if (!replay_folder(high_scores, folder, sizeof folder))
        return;
    const ScoreEntry *entry =
        recording->failed
            ? nullptr
            : shown_entry(high_scores, name, recording->final_score, recording->difficulty);
    char path[PATH_MAX];
    if (entry != nullptr && replay_path(high_scores, entry, path, sizeof path)) {
        // The result is not looked at, because the folder usually exists already; if it could not
        // be made, writing the file fails and reports it.
        mkdir(folder, 0777);
        if (!write_replay_file(path, recording))
            printf("Nem sikerült a visszajátszás mentése: %s\n", path);
    }
    // Runs after the save, so the new file is checked like the others, and also when nothing was
    // saved, so that files of entries pushed off the shown list still go.
    prune_replays(high_scores, folder);
}

// Goes through the shown entries in list order and returns the first whose replay reads well,
// leaving it loaded for the caller to free. A bad or missing replay moves on to the next entry. An
// empty list returns null with the recording untouched.
const ScoreEntry *best_replay(const HighScores *high_scores, Recording *recording) {
    int shown = 0;
    for (const ScoreEntry *entry = high_scores->head; entry != nullptr && shown < TOP_SCORES_SIZE;
         entry = entry->next, ++shown)
        if (read_entry_replay(high_scores, entry, recording) == REPLAY_OK)
            return entry;
    return nullptr;
}
