#include "play/highscores.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <SDL.h>

#include "core/linkedlist.hpp"
#include "platform/lockedfile.hpp"

#include "checker/debugmalloc.hpp"

constexpr int LINE_BUFFER = TOP_LINE_ROOM;

const char *top_list_path(const HighScores *high_scores) {
    return high_scores->file_path[0] != '\0' ? high_scores->file_path : TOP_LIST_FILE;
}

// A decimal integer as "%d" takes it, but out-of-range values are refused instead of being
// undefined behaviour.
static bool parse_int32(const char **cursor, int32_t *value) {
    const char *start = *cursor;
    while (isspace(static_cast<unsigned char>(*start)))
        ++start;
    const char *digits = start;
    if (*digits == '+' || *digits == '-')
        ++digits;
    // strtoll would also take "0x" and the like; only plain digits are a number here.
    if (!isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char *end = nullptr;
    long long parsed = strtoll(start, &end, 10);
    if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(parsed);
    *cursor = end;
    return true;
}

bool parse_score_line(const char *line, int32_t *score, int32_t *difficulty, char *name) {
    const char *cursor = line;
    int32_t parsed_score = 0;
    int32_t parsed_difficulty = 0;
    if (!parse_int32(&cursor, &parsed_score) || *cursor != ',')
        return false;
    ++cursor;
    if (!parse_int32(&cursor, &parsed_difficulty) || *cursor != ',')
        return false;
    ++cursor;
    while (isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    int length = 0;
    while (length < NAME_MAX_LENGTH && cursor[length] != '\0' &&
           !isspace(static_cast<unsigned char>(cursor[length])))
        ++length;
    if (length == 0)
        return false;
    *score = parsed_score;
    *difficulty = parsed_difficulty;
    memcpy(name, cursor, static_cast<size_t>(length));
    name[length] = '\0';
    return true;
}

// One well-formed line of the file.
struct ScoreLine {
    int32_t score;
    int32_t difficulty;
    char name[NAME_MAX_LENGTH + 1];
};

void store_name(char *field, const char *name) {
    size_t length = strnlen(name, NAME_MAX_LENGTH);
    memcpy(field, name, length);
    memset(field + length, 0, NAME_MAX_LENGTH + 1 - length);
}

// The lines as the game reads them: at most TOP_SCORES_SIZE, up to the first malformed one.
static int read_score_lines(FILE *file, ScoreLine *lines, bool *malformed) {
    *malformed = false;
    char text[LINE_BUFFER];
    int taken = 0;
    while (taken < TOP_SCORES_SIZE && fgets(text, sizeof text, file) != nullptr) {
        ScoreLine *line = &lines[taken];
        if (!parse_score_line(text, &line->score, &line->difficulty, line->name)) {
            *malformed = true;
            break;
        }
        ++taken;
    }
    return taken;
}

static ScoreEntry *new_score_entry(const ScoreLine *line) {
    ScoreEntry *entry = (ScoreEntry *)malloc(sizeof(ScoreEntry));
    if (entry == nullptr) {
        printf("Hiba a top listának való memória foglalás közben!\n");
        return nullptr;
    }
    entry->score = line->score;
    entry->difficulty = line->difficulty;
    store_name(entry->name, line->name);
    entry->next = nullptr;
    return entry;
}

void load_highscores(HighScores *high_scores) {
    high_scores->head = nullptr;
    high_scores->lowest = 0;
    // A FIFO or a device would hang the start-up or never end: only a regular file is read.
    FILE *file = open_regular_for_reading(top_list_path(high_scores));
    if (file == nullptr) {
        printf("Hiba, a megadott fájlnév nem lett megtalálva.\n");
        return;
    }
    ScoreLine lines[TOP_SCORES_SIZE];
    bool malformed = false;
    int count = read_score_lines(file, lines, &malformed);
    fclose(file);
    int stored = 0;
    for (; stored < count; ++stored) {
        ScoreEntry *entry = new_score_entry(&lines[stored]);
        if (entry == nullptr)
            break;
        add_to_highscores(high_scores, entry);
    }
    // Reading stops at the first fault, so a line after a failed allocation is never judged.
    if (stored == count && malformed)
        printf("Nem sikerült a top listát beolvasi!\n");
    calculate_lowest_highscore(high_scores);
}

void add_to_highscores(HighScores *high_scores, ScoreEntry *entry) {
    append_to_tail(&high_scores->head, entry);
}

static void link_in_score_order(HighScores *high_scores, ScoreEntry *entry) {
    if (high_scores->head == nullptr) {
        entry->next = nullptr;
        high_scores->head = entry;
    } else if (high_scores->head->score < entry->score) {
        entry->next = high_scores->head;
        high_scores->head = entry;
    } else {
        // Equal scores stay behind the older entries.
        ScoreEntry *passed = high_scores->head;
        while (passed->next != nullptr && passed->next->score >= entry->score)
            passed = passed->next;
        entry->next = passed->next;
        passed->next = entry;
    }
}

static bool same_entry(const ScoreEntry *entry, const ScoreLine *line) {
    return entry->score == line->score && entry->difficulty == line->difficulty &&
           strcmp(entry->name, line->name) == 0;
}

// An entry equal to line that no earlier line of the file has claimed, or null.
static const ScoreEntry *unclaimed_match(const HighScores *high_scores, const ScoreLine *line,
                                         const ScoreEntry *const *claimed, int claimed_count) {
    for (const ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next) {
        if (!same_entry(entry, line))
            continue;
        bool taken = false;
        for (int i = 0; i < claimed_count && !taken; ++i)
            taken = claimed[i] == entry;
        if (!taken)
            return entry;
    }
    return nullptr;
}

// Another copy of the game in this folder may have saved since this one read the file: the
// lines that no entry in memory accounts for are its scores, and they are kept. Lines past
// the first TOP_SCORES_SIZE are not read, just as at start-up.
static bool add_saved_meanwhile(HighScores *high_scores, LockedFile *file) {
    FILE *stream = read_locked_file(file);
    if (stream == nullptr)
        return true;
    ScoreLine lines[TOP_SCORES_SIZE];
    bool malformed = false;
    int count = read_score_lines(stream, lines, &malformed);
    fclose(stream);
    const ScoreEntry *claimed[TOP_SCORES_SIZE];
    int claimed_count = 0;
    bool saved_elsewhere[TOP_SCORES_SIZE] = {};
    for (int i = 0; i < count; ++i) {
        const ScoreEntry *match = unclaimed_match(high_scores, &lines[i], claimed, claimed_count);
        if (match != nullptr)
            claimed[claimed_count++] = match;
        else
            saved_elsewhere[i] = true;
    }
    for (int i = 0; i < count; ++i) {
        if (!saved_elsewhere[i])
            continue;
        ScoreEntry *entry = new_score_entry(&lines[i]);
        // Writing without it would lose another player's score: this save fails instead.
        if (entry == nullptr)
            return false;
        link_in_score_order(high_scores, entry);
    }
    return true;
}

// Locks the file and takes in what was saved to it meanwhile; false when it cannot be saved.
static bool lock_and_merge(HighScores *high_scores, LockedFile *file) {
    if (!open_locked_file(file, top_list_path(high_scores)))
        return false;
    if (add_saved_meanwhile(high_scores, file))
        return true;
    release_locked_file(file);
    return false;
}

void calculate_lowest_highscore(HighScores *high_scores) {
    if (high_scores->head == nullptr) {
        high_scores->lowest = 0;
        return;
    }
    int32_t lowest = high_scores->head->score;
    for (ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next)
        if (entry->score < lowest)
            lowest = entry->score;
    high_scores->lowest = lowest;
}

// The line of an entry with its line end.
static void format_entry_line(const ScoreEntry *entry, char *text, size_t room) {
    char *line = create_string_line(entry->score, entry->difficulty, entry->name);
    if (line != nullptr) {
        snprintf(text, room, "%s\n", line);
        free(line);
        return;
    }
    printf("Sor mentése sikertelen!");
    // Out of memory must not cost the entry its place in the file.
    char fallback[LINE_BUFFER];
    snprintf(fallback, sizeof fallback, "%d,%d,%s", entry->score, entry->difficulty, entry->name);
    snprintf(text, room, "%s\n", fallback);
}

static bool write_entries(LockedFile *file, const HighScores *high_scores) {
    for (ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next) {
        char text[LINE_BUFFER + 1];
        format_entry_line(entry, text, sizeof text);
        if (!write_text(file, text, strlen(text)))
            return false;
    }
    return true;
}

// Writes the list into the file that lock_and_merge locked, and reports. On any failure the
// old file stays as it was.
static void write_locked_list(const HighScores *high_scores, LockedFile *file, bool writable) {
    bool saved =
        writable && begin_rewrite(file) && write_entries(file, high_scores) && commit_rewrite(file);
    if (writable)
        release_locked_file(file);
    if (!saved) {
        SDL_Log("Nem sikerült a file megnyitása: %s", top_list_path(high_scores));
        return;
    }
    printf("Top lista elmentve");
}

void insert_to_highscores(HighScores *high_scores, ScoreEntry *entry) {
    LockedFile file;
    bool writable = lock_and_merge(high_scores, &file);
    link_in_score_order(high_scores, entry);
    calculate_lowest_highscore(high_scores);
    write_locked_list(high_scores, &file, writable);
}

void save_highscores(HighScores *high_scores) {
    LockedFile file;
    bool writable = lock_and_merge(high_scores, &file);
    calculate_lowest_highscore(high_scores);
    write_locked_list(high_scores, &file, writable);
}

char *create_string_line(int32_t score, int32_t difficulty, const char *name) {
    char *line = (char *)malloc(54 * sizeof(char));
    if (line == nullptr) {
        printf("Hiba a szövegnek való memóriafoglalás közben.");
        return nullptr;
    }
    snprintf(line, 54, "%d,%d,%s", score, difficulty, name);
    return line;
}

void cleanup_highscores(HighScores *high_scores) {
    release_all(&high_scores->head, [](ScoreEntry *entry) { free(entry); });
    high_scores->lowest = 0;
}
