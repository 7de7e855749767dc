#include "scoremanager.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audiomanager.hpp"
#include "button.hpp"
#include "linkedlist.hpp"
#include "lockedfile.hpp"
#include "player.hpp"

#include "debugmalloc.hpp"

static const char *const SCORE_PREFIX = "pontok: ";
static const char *const POWERUP_SOUND = "assets/sfx/powerup.wav";
constexpr int32_t BONUS_STEP = 10000;
constexpr double MARKER_SECONDS = 2.5;
// What setup_button gave the HUD label: its first text plus the slack.
constexpr size_t HUD_LINE_ROOM = sizeof("pontok: ") - 1 + BUTTON_LABEL_SLACK;
constexpr int LINE_BUFFER = 54;

// Characters typed into the death screen's name so far.
static int32_t name_length = 0;

// ---------------------------------------------------------------------------------------------
// Score manager

void setup_score_manager(ScoreManager *scores) {
    scores->markers = nullptr;
    reset_score_manager(scores);
    scores->text = strdup(SCORE_PREFIX);
    setup_button(&scores->label, Vec2{4, 4}, Vec2{0, 0}, BUTTON_LABEL, Vec2{4, 4}, SCORE_PREFIX);
}

void reset_score_manager(ScoreManager *scores) {
    scores->bonus_count = 0;
    scores->score = 0;
    free_markers(scores);
}

static int32_t clamp_to_int32(int64_t value) {
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void append_score(ScoreManager *scores, Player *player) {
    // Wide arithmetic: a score near the 32-bit limit must not overflow.
    scores->score = clamp_to_int32(static_cast<int64_t>(scores->score) + player->new_points);
    player->new_points = 0;
    int64_t since_last_bonus = static_cast<int64_t>(scores->score) -
                               static_cast<int64_t>(BONUS_STEP) * scores->bonus_count;
    if (since_last_bonus > BONUS_STEP) {
        scores->bonus_count += 1;
        player->lives += 1;
        play_sound(&player->audio, POWERUP_SOUND);
    }
}

void append_score_marker(ScoreManager *scores, int32_t points, Vec2 position) {
    ScoreMarker *marker = (ScoreMarker *)malloc(sizeof(ScoreMarker));
    if (marker == nullptr) {
        printf("Hiba a score_marker-nek való memória foglalás közben!\n");
        return;
    }
    char digits[12];
    snprintf(digits, sizeof digits, "%d", points);
    size_t score_length = strlen(digits) + 1;
    FontSurface *label = (FontSurface *)malloc(sizeof(FontSurface) + score_length);
    if (label == nullptr) {
        printf("Hiba a score_maker fonthelyének való memória foglalás közben!\n");
        free(marker);
        return;
    }
    label->position = position;
    snprintf(label->text, score_length, "%s", digits);
    marker->label = label;
    marker->timer = MARKER_SECONDS;
    marker->next = nullptr;
    append_to_tail(&scores->markers, marker);
}

void update_score_manager(ScoreManager *scores, Game *game) {
    drop_from_list(
        &scores->markers,
        [game](ScoreMarker *marker) {
            marker->timer -= game->delta_time;
            return marker->timer <= 0;
        },
        [](ScoreMarker *marker) {
            free(marker->label);
            free(marker);
        });
}

void draw_score_manager(ScoreManager *scores, Context *context, SDL_Texture **atlas,
                        Player *player) {
    if (scores->label != nullptr && scores->label->label != nullptr) {
        char score_text[20];
        char lives_text[20];
        snprintf(score_text, sizeof score_text, "%d", scores->score);
        snprintf(lives_text, sizeof lives_text, "%d", player->lives);
        const char *prefix = scores->text != nullptr ? scores->text : SCORE_PREFIX;
        // Bounded by the label's real room; only values no game reaches get cut.
        int written = snprintf(scores->label->label->text, HUD_LINE_ROOM, "%s%s e'letek: %s",
                               prefix, score_text, lives_text);
        if (written < 0)
            scores->label->label->text[0] = '\0';
        draw_button(scores->label, context, atlas);
    }
    for (ScoreMarker *marker = scores->markers; marker != nullptr; marker = marker->next)
        draw_letters(context, atlas, marker->label);
}

void free_markers(ScoreManager *scores) {
    release_all(&scores->markers, [](ScoreMarker *marker) {
        if (marker->label != nullptr)
            free(marker->label);
        free(marker);
    });
}

void cleanup_scores(HighScores *high_scores, ScoreManager *scores) {
    if (high_scores != nullptr) {
        release_all(&high_scores->head, [](ScoreEntry *entry) { free(entry); });
        high_scores->lowest = 0;
    }
    if (scores != nullptr) {
        if (scores->label != nullptr) {
            cleanup_button(scores->label);
            scores->label = nullptr;
        }
        free_markers(scores);
        // Made by strdup, so it bypasses the checker.
        (free)(scores->text);
        scores->text = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// High-score table and its file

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

// The name up to its terminator and zeros after it: no byte of the field is left unset.
static void store_name(char *field, const char *name) {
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
    FILE *file = open_regular_for_reading(TOP_LIST_FILE);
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
    if (!open_locked_file(file, TOP_LIST_FILE))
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
        SDL_Log("Nem sikerült a file megnyitása: %s", TOP_LIST_FILE);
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

// ---------------------------------------------------------------------------------------------
// Death screen texts and name entry

void setup_stats(DeathScreen *screen, ScoreManager *scores, HighScores *high_scores) {
    // Labels of an earlier death that were never released must not leak.
    cleanup_stats(screen);
    screen->released = false;
    screen->qualifies = false;

    // The checker records the size expressions as written, so the formatter keeps off them.
    // clang-format off
    screen->self_label = (FontSurface *)malloc(sizeof(FontSurface)+sizeof(char)*100);
    // clang-format on
    if (screen->self_label == nullptr) {
        printf("Hiba a self_label-nek való memória foglalás közben!\n");
        screen->entry_closed = true;
        return;
    }
    screen->self_label->position = Vec2{40, 40};
    // The plain score text first, so the label is drawable even if the name label fails.
    snprintf(screen->self_label->text, 100, "meghalta'l! pontszamod: %d\n", scores->score);

    // clang-format off
    screen->name_label = (FontSurface *)malloc(sizeof(FontSurface) +sizeof(char)*14);
    // clang-format on
    if (screen->name_label == nullptr) {
        printf("Hiba a name_label-nek való memória foglalás közben!\n");
        screen->entry_closed = true;
        return;
    }
    screen->name_label->position = Vec2{400, 110};
    screen->name_label->text[0] = '\0';

    name_length = 0;
    screen->entry_closed = false;
    if (scores->score > high_scores->lowest) {
        screen->qualifies = true;
        snprintf(screen->self_label->text, 100,
                 "meghalta'l! pontszamod: %d\n bent vagy a top 10be!", scores->score);
    } else {
        screen->entry_closed = true;
    }
}

static bool is_name_key(SDL_Keycode key) {
    return (key >= '0' && key <= '9') || (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
}

int32_t register_name(char *name) {
    // Only key presses are taken; everything else stays queued for the input step.
    SDL_Event event;
    SDL_PumpEvents();
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) <= 0)
        return 0;
    SDL_Keycode key = event.key.keysym.sym;
    if (key == SDLK_RETURN && name_length > 0) {
        name[name_length] = '\0';
        return 1;
    }
    if (key == SDLK_BACKSPACE && name_length > 0) {
        name_length -= 1;
        name[name_length] = '\0';
    }
    if (!is_name_key(key))
        return 0;
    if (name_length >= NAME_MAX_LENGTH)
        return 0;
    name[name_length] = static_cast<char>(tolower(static_cast<int>(key)));
    name_length += 1;
    name[name_length] = '\0';
    return 0;
}

void save_score(HighScores *high_scores, const char *name, ScoreManager *scores, Game *game) {
    // A line without a name stops the reading of the file, so such an entry is never made.
    if (name == nullptr || name[0] == '\0')
        return;
    ScoreEntry *entry = (ScoreEntry *)malloc(sizeof(ScoreEntry));
    if (entry == nullptr)
        return;
    entry->score = scores->score;
    entry->difficulty = game->difficulty;
    store_name(entry->name, name);
    entry->next = nullptr;
    insert_to_highscores(high_scores, entry);
}

void cleanup_stats(DeathScreen *screen) {
    if (screen->released)
        return;
    if (screen->name_label != nullptr)
        free(screen->name_label);
    if (screen->self_label != nullptr)
        free(screen->self_label);
    screen->name_label = nullptr;
    screen->self_label = nullptr;
    screen->released = true;
}
