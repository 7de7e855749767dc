#include "play/replay_keeping.hpp"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/folder.hpp"
#include "platform/lockedfile.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr const char *BAD_FILE_MESSAGE = "Hibás visszajátszás-fájl, kimarad: %s\n";
constexpr const char *NOT_SAVED_MESSAGE = "Nem sikerült a visszajátszás mentése: %s\n";
constexpr const char *TEMP_SUFFIX = ".tmp";
// "score_difficulty_name_n.skr.tmp" at its longest, and its terminator.
constexpr size_t FILE_NAME_ROOM = 11 + 1 + 11 + 1 + NAME_MAX_LENGTH + 1 + 11 + 8 + 1;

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
    int count = 0;
    for (const ScoreEntry *other = high_scores->head; other != entry && other != nullptr;
         other = other->next)
        count += same_entry(other, entry) ? 1 : 0;
    return count;
}

// The entry's file name in the folder; false when it can have none.
bool file_name_of(const HighScores *high_scores, const ScoreEntry *entry, char *out, size_t room) {
    if (!name_the_game_types(entry->name))
        return false;
    int written = snprintf(out, room, "%d_%d_%s_%d%s", entry->score, entry->difficulty, entry->name,
                           equal_entries_before(high_scores, entry), REPLAY_EXTENSION);
    return written > 0 && static_cast<size_t>(written) < room;
}

} // namespace

const char *const *paths_kept_beside_list() {
    static char list_temp[NAME_MAX + 1];
    static char recording_temp[NAME_MAX + FILE_NAME_ROOM];
    static const char *const paths[KEPT_PATH_COUNT] = {TOP_LIST_FILE, list_temp, REPLAY_FOLDER,
                                                       recording_temp};
    snprintf(list_temp, sizeof list_temp, "%s%s", TOP_LIST_FILE, LOCKED_FILE_TEMP_SUFFIX);
    char longest_name[NAME_MAX_LENGTH + 1];
    memset(longest_name, 'x', NAME_MAX_LENGTH);
    longest_name[NAME_MAX_LENGTH] = '\0';
    snprintf(recording_temp, sizeof recording_temp, "%s/%d_%d_%s_%d%s%s", REPLAY_FOLDER, INT32_MIN,
             INT32_MIN, longest_name, INT32_MIN, REPLAY_EXTENSION, TEMP_SUFFIX);
    return paths;
}

namespace {

// The folder of the top-list file, with a slash at its end; empty for the working folder.
void list_folder(const HighScores *high_scores, char *out, size_t room) {
    const char *path = top_list_path(high_scores);
    const char *slash = strrchr(path, '/');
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
    return written > 0 && static_cast<size_t>(written) < room;
}

// "replays/name", as messages name a file.
void say_file(const char *message, const char *folder, const char *name) {
    char path[PATH_MAX + FILE_NAME_ROOM];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    printf(message, path);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool matches_entry(int32_t score, int32_t difficulty, const ScoreEntry *entry) {
    return score == entry->score && difficulty == entry->difficulty;
}

// The file at name, read in full (`recording` given) or by its first bytes only, and matched
// to the entry. The fault, and a message for a bad file.
ReplayFault read_in_folder(const Folder *folder, const char *folder_path, const char *name,
                           const ScoreEntry *entry, Recording *recording) {
    off_t size = 0;
    int fd = open_in_folder(folder, name, &size);
    // Nothing there, or nothing of the game's: a link, a FIFO, a folder.
    if (fd < 0)
        return REPLAY_MISSING;
    // What a save of the game killed before it wrote anything left.
    if (size == 0) {
        close(fd);
        return REPLAY_MISSING;
    }
    ReplayFault fault;
    if (recording != nullptr) {
        fault = read_recording_file(fd, static_cast<size_t>(size), recording);
        if (fault == REPLAY_OK &&
            !matches_entry(recording->final_score, recording->difficulty, entry)) {
            free_recording(recording);
            fault = REPLAY_FOREIGN;
        }
    } else {
        ReplayHead head;
        fault = read_replay_head(fd, static_cast<size_t>(size), &head);
        // A good file that another entry's score was written into is not this entry's game.
        if (fault == REPLAY_OK && !matches_entry(head.final_score, head.difficulty, entry))
            fault = REPLAY_FOREIGN;
    }
    close(fd);
    // Another version's recording is not damaged: the top list says so in its own words.
    if (fault != REPLAY_OK && fault != REPLAY_MISSING && !made_by_another_version(fault))
        say_file(BAD_FILE_MESSAGE, folder_path, name);
    return fault;
}

ReplayFault read_for_entry(const HighScores *high_scores, const ScoreEntry *entry,
                           Recording *recording) {
    char folder_path[PATH_MAX];
    char name[FILE_NAME_ROOM];
    if (!file_name_of(high_scores, entry, name, sizeof name) ||
        !replay_folder(high_scores, folder_path, sizeof folder_path))
        return REPLAY_MISSING;
    Folder folder;
    if (!open_folder(&folder, folder_path, false))
        return REPLAY_MISSING;
    ReplayFault fault = read_in_folder(&folder, folder_path, name, entry, recording);
    close_folder(&folder);
    return fault;
}

// ---------------------------------------------------------------------------------------------
// Keeping, under the list's lock: no other copy of the game writes into the folder meanwhile,
// so a temporary file found there is what a killed save left.

// The ten shown entries and their files' names.
struct Kept {
    const ScoreEntry *entries[TOP_SCORES_SIZE];
    char names[TOP_SCORES_SIZE][FILE_NAME_ROOM];
    int count;
};

void find_kept(const HighScores *high_scores, Kept *kept) {
    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int shown = ten_highest(high_scores, ranked);
    kept->count = 0;
    for (int i = 0; i < shown; ++i) {
        if (!file_name_of(high_scores, ranked[i], kept->names[kept->count], sizeof kept->names[0]))
            continue;
        kept->entries[kept->count++] = ranked[i];
    }
}

// The shown entry whose file is named so, or null.
const ScoreEntry *kept_entry(const Kept *kept, const char *name, size_t length) {
    for (int i = 0; i < kept->count; ++i)
        if (strlen(kept->names[i]) == length && strncmp(kept->names[i], name, length) == 0)
            return kept->entries[i];
    return nullptr;
}

bool canonical_number(const char *text, size_t length, bool negative_allowed) {
    char field[16];
    if (length == 0 || length >= sizeof field)
        return false;
    memcpy(field, text, length);
    field[length] = '\0';
    char *end = nullptr;
    long long value = strtoll(field, &end, 10);
    char again[24];
    snprintf(again, sizeof again, "%lld", value);
    return *end == '\0' && strcmp(again, field) == 0 && value >= INT32_MIN && value <= INT32_MAX &&
           (negative_allowed || value >= 0);
}

// Whether the game names a recording so ("score_difficulty_name_n.skr", as it writes the
// numbers), or its temporary file (the same and ".tmp"); the length of the recording's name.
bool game_named(const char *name, bool *temporary, size_t *length) {
    size_t total = strlen(name);
    size_t ext = strlen(REPLAY_EXTENSION);
    size_t tmp = strlen(TEMP_SUFFIX);
    *temporary = total > tmp && strcmp(name + total - tmp, TEMP_SUFFIX) == 0;
    *length = *temporary ? total - tmp : total;
    if (*length <= ext || strncmp(name + *length - ext, REPLAY_EXTENSION, ext) != 0)
        return false;
    const char *fields[4];
    size_t sizes[4];
    const char *at = name;
    const char *end = name + *length - ext;
    for (int i = 0; i < 4; ++i) {
        const char *underscore =
            static_cast<const char *>(memchr(at, '_', static_cast<size_t>(end - at)));
        const char *stop = i < 3 ? underscore : end;
        if (stop == nullptr || (i == 3 && underscore != nullptr))
            return false;
        fields[i] = at;
        sizes[i] = static_cast<size_t>(stop - at);
        at = stop + 1;
    }
    char player[NAME_MAX_LENGTH + 1];
    if (sizes[2] == 0 || sizes[2] > NAME_MAX_LENGTH)
        return false;
    memcpy(player, fields[2], sizes[2]);
    player[sizes[2]] = '\0';
    return canonical_number(fields[0], sizes[0], true) &&
           canonical_number(fields[1], sizes[1], true) && name_the_game_types(player) &&
           canonical_number(fields[3], sizes[3], false);
}

// A regular file the game may have made: empty, or begun as a recording is. Anything else
// under such a name is not the game's to remove or write over.
bool games_own(const Folder *folder, const char *name) {
    off_t size = 0;
    int fd = open_in_folder(folder, name, &size);
    if (fd < 0)
        return false;
    ReplayHead head;
    bool own =
        size == 0 || read_replay_head(fd, static_cast<size_t>(size), &head) != REPLAY_FOREIGN;
    close(fd);
    return own;
}

// The file at name read whole, without a word: REPLAY_OK for a good recording of the entry.
ReplayFault recording_of(const Folder *folder, const char *name, const ScoreEntry *entry) {
    off_t size = 0;
    int fd = open_in_folder(folder, name, &size);
    if (fd < 0)
        return REPLAY_MISSING;
    Recording recording{};
    ReplayFault fault = read_recording_file(fd, static_cast<size_t>(size), &recording);
    if (fault == REPLAY_OK && !matches_entry(recording.final_score, recording.difficulty, entry))
        fault = REPLAY_FOREIGN;
    free_recording(&recording);
    close(fd);
    return fault;
}

bool good_recording_of(const Folder *folder, const char *name, const ScoreEntry *entry) {
    return recording_of(folder, name, entry) == REPLAY_OK;
}

// What a finished save may write over: a file of the game's that is no whole recording.
bool replaceable(ReplayFault fault) {
    return fault != REPLAY_OK && !made_by_another_version(fault);
}

// A temporary file a killed save left: put in place when it holds its shown entry's game
// whole and the entry has no good file yet (never a whole recording for an empty one, nor
// for one another version made, which this one cannot tell damaged), else removed when it is
// the game's.
void finish_or_remove_temporary(const Folder *folder, const Kept *kept, const char *temp,
                                size_t final_length) {
    char name[FILE_NAME_ROOM];
    snprintf(name, sizeof name, "%.*s", static_cast<int>(final_length), temp);
    const ScoreEntry *entry = kept_entry(kept, name, final_length);
    if (entry != nullptr && good_recording_of(folder, temp, entry)) {
        FolderEntry standing = folder_entry(folder, name);
        bool room_for_it =
            standing == ENTRY_NONE || (standing == ENTRY_REGULAR && games_own(folder, name) &&
                                       replaceable(recording_of(folder, name, entry)));
        if (room_for_it && rename_in_folder(folder, temp, name))
            return;
    }
    if (games_own(folder, temp))
        remove_in_folder(folder, temp);
}

struct Tidying {
    const Folder *folder;
    const Kept *kept;
};

void tidy_entry(const char *name, void *user) {
    const Tidying *tidying = static_cast<const Tidying *>(user);
    bool temporary = false;
    size_t length = 0;
    if (!game_named(name, &temporary, &length))
        return;
    if (temporary)
        finish_or_remove_temporary(tidying->folder, tidying->kept, name, length);
    else if (kept_entry(tidying->kept, name, length) == nullptr && games_own(tidying->folder, name))
        remove_in_folder(tidying->folder, name);
}

bool write_block(void *user, const uint8_t *bytes, size_t size) {
    return write_new_file(static_cast<NewFile *>(user), bytes, size);
}

// Writes the recording under its entry's name through a temporary file of its own; what
// stands at the name must be the game's (a link or a file of the user's is left alone).
bool write_in_folder(const Folder *folder, const char *name, const Recording *recording) {
    if (folder_entry(folder, name) != ENTRY_NONE && !games_own(folder, name))
        return false;
    char temp[FILE_NAME_ROOM];
    snprintf(temp, sizeof temp, "%s%s", name, TEMP_SUFFIX);
    NewFile file;
    bool begun = begin_new_file(&file, folder, temp);
    // Under the lock a temporary file standing there is a killed save's leftover.
    if (!begun && errno == EEXIST && games_own(folder, temp) && remove_in_folder(folder, temp))
        begun = begin_new_file(&file, folder, temp);
    if (!begun)
        return false;
    if (write_recording(recording, write_block, &file) && commit_new_file(&file, name))
        return true;
    abandon_new_file(&file);
    return false;
}

void keep_while_saved(const HighScores *saved, const ScoreEntry *entry, void *user) {
    const Recording *recording = static_cast<const Recording *>(user);
    char folder_path[PATH_MAX];
    if (!replay_folder(saved, folder_path, sizeof folder_path))
        return;
    Kept kept;
    find_kept(saved, &kept);
    const char *own_name = nullptr;
    for (int i = 0; i < kept.count && !recording->failed; ++i)
        if (kept.entries[i] == entry)
            own_name = kept.names[i];
    Folder folder;
    if (!open_folder(&folder, folder_path, own_name != nullptr)) {
        if (own_name != nullptr)
            say_file(NOT_SAVED_MESSAGE, folder_path, own_name);
        return;
    }
    if (own_name != nullptr && !write_in_folder(&folder, own_name, recording))
        say_file(NOT_SAVED_MESSAGE, folder_path, own_name);
    Tidying tidying{&folder, &kept};
    walk_folder(&folder, tidy_entry, &tidying);
    close_folder(&folder);
}

} // namespace

bool replay_path(const HighScores *high_scores, const ScoreEntry *entry, char *out, size_t room) {
    char folder[PATH_MAX];
    char name[FILE_NAME_ROOM];
    if (!file_name_of(high_scores, entry, name, sizeof name) ||
        !replay_folder(high_scores, folder, sizeof folder))
        return false;
    int written = snprintf(out, room, "%s/%s", folder, name);
    return written > 0 && static_cast<size_t>(written) < room;
}

ReplayFault peek_entry_replay(const HighScores *high_scores, const ScoreEntry *entry) {
    return read_for_entry(high_scores, entry, nullptr);
}

ReplayFault read_entry_replay(const HighScores *high_scores, const ScoreEntry *entry,
                              Recording *recording) {
    free_recording(recording);
    return read_for_entry(high_scores, entry, recording);
}

const ScoreEntry *best_replay(const HighScores *high_scores, Recording *recording) {
    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int shown = ten_highest(high_scores, ranked);
    for (int i = 0; i < shown; ++i)
        if (read_entry_replay(high_scores, ranked[i], recording) == REPLAY_OK)
            return ranked[i];
    return nullptr;
}

WhileSaved keeping_replay_of(const Recording *recording) {
    return WhileSaved{keep_while_saved, const_cast<Recording *>(recording)};
}
