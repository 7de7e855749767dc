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

// The longest line text that holds an entry.
constexpr size_t LINE_TEXT_MAX = TOP_LINE_ROOM - 1;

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

static bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

size_t utf8_character_length(const unsigned char *text, size_t available) {
    const unsigned char lead = text[0];
    unsigned char second_low = 0x80, second_high = 0xBF;
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || length > available || text[1] < second_low || text[1] > second_high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!is_continuation(text[i]))
            return 0;
    return length;
}

size_t utf8_prefix_length(const char *text, size_t length, size_t room) {
    if (length <= room)
        return length;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t kept = 0;
    while (kept < room) {
        size_t step = utf8_character_length(bytes + kept, length - kept);
        if (step == 0)
            step = 1; // a byte of no character stands for itself
        if (kept + step > room)
            break;
        kept += step;
    }
    return kept;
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
    size_t length = 0;
    while (cursor[length] != '\0' && !isspace(static_cast<unsigned char>(cursor[length])))
        ++length;
    length = utf8_prefix_length(cursor, length, NAME_MAX_LENGTH);
    if (length == 0)
        return false;
    *score = parsed_score;
    *difficulty = parsed_difficulty;
    memcpy(name, cursor, length);
    name[length] = '\0';
    return true;
}

void store_name(char *field, const char *name) {
    size_t length = utf8_prefix_length(name, strnlen(name, NAME_MAX_LENGTH + 1), NAME_MAX_LENGTH);
    memcpy(field, name, length);
    memset(field + length, 0, NAME_MAX_LENGTH + 1 - length);
}

// ---------------------------------------------------------------------------------------------
// The file, line by line

// One line of the file, however long: its first bytes and its whole length, without the LF.
struct FileLine {
    char text[LINE_TEXT_ROOM]; // terminated; holds the whole line when it can be an entry
    size_t length;
};

// The next line; false at the end of the file. A NUL is kept as a byte of the line.
static bool read_line(FILE *file, FileLine *line) {
    line->length = 0;
    int byte;
    while ((byte = getc_unlocked(file)) != EOF && byte != '\n') {
        if (line->length < sizeof line->text - 1)
            line->text[line->length] = static_cast<char>(byte);
        ++line->length;
    }
    line->text[line->length < sizeof line->text ? line->length : sizeof line->text - 1] = '\0';
    return byte == '\n' || line->length > 0;
}

// One well-formed line of the file.
struct ScoreLine {
    int32_t score;
    int32_t difficulty;
    char name[NAME_MAX_LENGTH + 1];
};

// False for a line that holds no entry: malformed, or longer than a line is read in.
static bool parse_file_line(const FileLine *line, ScoreLine *parsed) {
    size_t body = line->length;
    if (body > 0 && body <= LINE_TEXT_MAX + 1 && line->text[body - 1] == '\r')
        --body;
    return body <= LINE_TEXT_MAX &&
           parse_score_line(line->text, &parsed->score, &parsed->difficulty, parsed->name);
}

static ScoreEntry *new_score_entry(const FileLine *line, const ScoreLine *parsed) {
    ScoreEntry *entry = (ScoreEntry *)malloc(sizeof(ScoreEntry));
    if (entry == nullptr) {
        printf("Hiba a top listának való memória foglalás közben!\n");
        return nullptr;
    }
    entry->score = parsed->score;
    entry->difficulty = parsed->difficulty;
    store_name(entry->name, parsed->name);
    entry->next = nullptr;
    memset(entry->line, 0, sizeof entry->line);
    memcpy(entry->line, line->text, line->length);
    entry->line_length = static_cast<uint8_t>(line->length);
    entry->file_line = NOT_IN_FILE;
    return entry;
}

void load_highscores(HighScores *high_scores) {
    high_scores->head = nullptr;
    high_scores->lowest = 0;
    if (high_scores->in_memory)
        return;
    // A FIFO or a device would hang the start-up or never end: only a regular file is read.
    FILE *file = open_regular_for_reading(top_list_path(high_scores));
    if (file == nullptr) {
        printf("Hiba, a megadott fájlnév nem lett megtalálva.\n");
        return;
    }
    FileLine line;
    bool malformed_said = false;
    for (int taken = 0; taken < TOP_SCORES_SIZE && read_line(file, &line);) {
        ScoreLine parsed;
        if (!parse_file_line(&line, &parsed)) {
            // The line stays in the file; the ones after it are read on.
            if (!malformed_said)
                printf("Nem sikerült a top listát beolvasi!\n");
            malformed_said = true;
            continue;
        }
        ScoreEntry *entry = new_score_entry(&line, &parsed);
        if (entry == nullptr)
            break;
        add_to_highscores(high_scores, entry);
        ++taken;
    }
    fclose(file);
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

int ten_highest(const HighScores *high_scores, const ScoreEntry *ranked[TOP_SCORES_SIZE]) {
    int count = 0;
    for (const ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next) {
        int place = count;
        while (place > 0 && ranked[place - 1]->score < entry->score)
            --place;
        if (place == TOP_SCORES_SIZE)
            continue;
        if (count < TOP_SCORES_SIZE)
            ++count;
        memmove(&ranked[place + 1], &ranked[place],
                static_cast<size_t>(count - 1 - place) * sizeof *ranked);
        ranked[place] = entry;
    }
    return count;
}

bool makes_top_list(const HighScores *high_scores, int32_t score) {
    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int count = ten_highest(high_scores, ranked);
    // A score of 0 never makes it; an equal score would stand behind the tenth.
    return score > 0 && (count < TOP_SCORES_SIZE || score > ranked[TOP_SCORES_SIZE - 1]->score);
}

// ---------------------------------------------------------------------------------------------
// Saving: the entries, then every other line of the file as it stands

// The line the entry was read from, while it still says this entry (the fields are the
// entry); absent for an entry the game made.
static bool own_line(const ScoreEntry *entry, FileLine *line) {
    if (entry->line_length == 0 || entry->line_length >= sizeof line->text)
        return false;
    line->length = entry->line_length;
    memcpy(line->text, entry->line, line->length);
    line->text[line->length] = '\0';
    ScoreLine parsed;
    return parse_file_line(line, &parsed) && parsed.score == entry->score &&
           parsed.difficulty == entry->difficulty &&
           strncmp(parsed.name, entry->name, sizeof entry->name) == 0;
}

// The text the entry stands for in the file: its own line, or the line the game writes for it.
static void entry_text(const ScoreEntry *entry, FileLine *line) {
    if (own_line(entry, line))
        return;
    int length = snprintf(line->text, sizeof line->text, "%d,%d,%.*s", entry->score,
                          entry->difficulty, NAME_MAX_LENGTH, entry->name);
    line->length = static_cast<size_t>(length);
}

// An entry that stands for this line of the file and for none found before it, or null.
static ScoreEntry *unclaimed_entry_for(const HighScores *high_scores, const FileLine *line,
                                       const ScoreLine *parsed) {
    for (ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next) {
        // The fields first: most entries differ there, and telling costs no formatting.
        if (entry->file_line != NOT_IN_FILE || entry->score != parsed->score ||
            entry->difficulty != parsed->difficulty ||
            strncmp(entry->name, parsed->name, sizeof entry->name) != 0)
            continue;
        FileLine text;
        entry_text(entry, &text);
        if (text.length == line->length && memcmp(text.text, line->text, text.length) == 0)
            return entry;
    }
    return nullptr;
}

// Finds the line of the file that each entry stands for. Another copy of the game in this
// folder may have saved since this one read the file: the first TOP_SCORES_SIZE well-formed
// lines that no entry stands for are its scores, and they join the list, as at start-up. Every
// other line is left to be written back after the entries.
static bool add_saved_meanwhile(HighScores *high_scores, LockedFile *file) {
    for (ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next)
        entry->file_line = NOT_IN_FILE;
    FILE *stream = read_locked_file(file);
    if (stream == nullptr)
        return false;
    bool merged = true;
    FileLine line;
    int well_formed = 0;
    for (int64_t number = 0; merged && read_line(stream, &line); ++number) {
        ScoreLine parsed;
        if (!parse_file_line(&line, &parsed))
            continue;
        ++well_formed;
        ScoreEntry *entry = unclaimed_entry_for(high_scores, &line, &parsed);
        if (entry == nullptr && well_formed <= TOP_SCORES_SIZE) {
            entry = new_score_entry(&line, &parsed);
            // Writing without it would lose another player's score: this save fails instead.
            merged = entry != nullptr;
            if (!merged)
                errno = ENOMEM;
            if (merged)
                link_in_score_order(high_scores, entry);
        }
        if (entry != nullptr)
            entry->file_line = number;
    }
    fclose(stream);
    return merged;
}

// Locks the file and takes in what was saved to it meanwhile; false when it cannot be saved.
static bool lock_and_merge(HighScores *high_scores, LockedFile *file) {
    if (!open_locked_file(file, top_list_path(high_scores)))
        return false;
    if (add_saved_meanwhile(high_scores, file))
        return true;
    int error = errno;
    release_locked_file(file);
    file->error = error;
    return false;
}

// The line of an entry with its line end.
static void format_entry_line(const ScoreEntry *entry, FileLine *text) {
    if (!own_line(entry, text)) {
        char *line = create_string_line(entry->score, entry->difficulty, entry->name);
        if (line != nullptr) {
            text->length = strlen(line);
            memcpy(text->text, line, text->length);
            free(line);
        } else {
            printf("Sor mentése sikertelen!\n");
            // Out of memory must not cost the entry its place in the file.
            entry_text(entry, text);
        }
    }
    text->text[text->length++] = '\n';
}

static bool write_entries(LockedFile *file, const HighScores *high_scores) {
    for (ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next) {
        FileLine line;
        format_entry_line(entry, &line);
        if (!write_text(file, line.text, line.length))
            return false;
    }
    return true;
}

static bool stands_for_an_entry(const HighScores *high_scores, int64_t number) {
    for (const ScoreEntry *entry = high_scores->head; entry != nullptr; entry = entry->next)
        if (entry->file_line == number)
            return true;
    return false;
}

// Every line of the file that no entry stands for, byte for byte and in file order, read a
// block at a time: a list of any size is copied through without a buffer of its size.
static bool write_other_lines(LockedFile *file, const HighScores *high_scores) {
    FILE *stream = read_locked_file(file);
    if (stream == nullptr)
        return false;
    char block[64 * 1024];
    int64_t number = 0;
    bool copying = !stands_for_an_entry(high_scores, 0);
    bool written = true;
    size_t got;
    while (written && (got = fread(block, 1, sizeof block, stream)) > 0) {
        // The lines to copy go out in runs, one write for each run in the block.
        size_t run = 0;
        for (size_t start = 0; written && start < got;) {
            const char *end = static_cast<const char *>(memchr(block + start, '\n', got - start));
            if (end == nullptr)
                break;
            start = static_cast<size_t>(end - block) + 1;
            bool next_copied = !stands_for_an_entry(high_scores, ++number);
            if (copying && !next_copied)
                written = write_text(file, block + run, start - run);
            else if (!copying && next_copied)
                run = start;
            copying = next_copied;
        }
        if (written && copying && run < got)
            written = write_text(file, block + run, got - run);
    }
    written = written && !ferror(stream);
    fclose(stream);
    return written;
}

// Best first, equal scores in the order they stood: the file's first ten lines are then the
// ten the top-list screen shows, for this copy, another one and the next start alike.
static void rank_entries(HighScores *high_scores) {
    ScoreEntry *unranked = high_scores->head;
    high_scores->head = nullptr;
    while (unranked != nullptr) {
        ScoreEntry *entry = unranked;
        unranked = unranked->next;
        link_in_score_order(high_scores, entry);
    }
}

static bool write_list(const HighScores *high_scores, LockedFile *file) {
    return write_entries(file, high_scores) && write_other_lines(file, high_scores) &&
           commit_rewrite(file);
}

static void say_if_in_place(const HighScores *high_scores, const LockedFile *file) {
    if (file->in_place)
        printf("A top lista helyben íródik újra, mert mellé nem készíthető új fájl: %s\n",
               top_list_path(high_scores));
}

// Why the save failed, in one message: a file that could be opened was not "not opened".
static void say_not_saved(const HighScores *high_scores, const LockedFile *file) {
    const char *path = top_list_path(high_scores);
    if (!file->opened)
        SDL_Log("Nem sikerült a file megnyitása: %s", path);
    else if (file->locked_elsewhere)
        SDL_Log("Nem sikerült a top lista mentése: %s (egy másik program zárolja)", path);
    else
        SDL_Log("Nem sikerült a top lista mentése: %s (%s)", path, strerror(file->error));
}

// Writes the list into the file that lock_and_merge locked, and reports. On any failure the
// old file stays as it was; only a saved list lets while_saved run, under the lock still.
static bool write_locked_list(const HighScores *high_scores, LockedFile *file, bool writable,
                              const WhileSaved *while_saved, const ScoreEntry *entry) {
    bool begun = writable && begin_rewrite(file);
    if (begun)
        say_if_in_place(high_scores, file);
    bool saved = begun && write_list(high_scores, file);
    // Out of space beside it: the list may still fit in the blocks it has.
    if (begun && !saved && out_of_space(file) && rewrite_in_place_instead(file)) {
        say_if_in_place(high_scores, file);
        saved = write_list(high_scores, file);
    }
    if (!saved && file->error == 0)
        file->error = errno;
    if (saved) {
        printf("Top lista elmentve\n");
        if (while_saved != nullptr)
            while_saved->run(high_scores, entry, while_saved->user);
    }
    if (writable)
        release_locked_file(file);
    if (!saved)
        say_not_saved(high_scores, file);
    return saved;
}

bool insert_to_highscores(HighScores *high_scores, ScoreEntry *entry,
                          const WhileSaved *while_saved) {
    LockedFile file;
    bool writable = !high_scores->in_memory && lock_and_merge(high_scores, &file);
    // Not in the file yet, whatever line it may equal there.
    entry->file_line = NOT_IN_FILE;
    rank_entries(high_scores);
    link_in_score_order(high_scores, entry);
    calculate_lowest_highscore(high_scores);
    if (high_scores->in_memory)
        return false; // no file this run: nothing is saved and no recording kept
    return write_locked_list(high_scores, &file, writable, while_saved, entry);
}

bool save_highscores(HighScores *high_scores, const WhileSaved *while_saved) {
    LockedFile file;
    bool writable = !high_scores->in_memory && lock_and_merge(high_scores, &file);
    rank_entries(high_scores);
    calculate_lowest_highscore(high_scores);
    if (high_scores->in_memory)
        return false;
    return write_locked_list(high_scores, &file, writable, while_saved, nullptr);
}

char *create_score_text(int32_t score, const char *middle, const char *name) {
    char *line = (char *)malloc(54 * sizeof(char));
    if (line == nullptr) {
        printf("Hiba a szövegnek való memóriafoglalás közben.\n");
        return nullptr;
    }
    snprintf(line, 54, "%d,%s,%s", score, middle, name);
    return line;
}

char *create_string_line(int32_t score, int32_t difficulty, const char *name) {
    char code[12];
    snprintf(code, sizeof code, "%d", difficulty);
    return create_score_text(score, code, name);
}

void cleanup_highscores(HighScores *high_scores) {
    release_all(&high_scores->head, [](ScoreEntry *entry) { free(entry); });
    high_scores->lowest = 0;
}
