#pragma once

#include <climits>
#include <cstdint>

// The top list: its entries in memory, best first, and the file "top_lista.txt" they are read
// from at start-up and written back to after every new entry.

constexpr int TOP_SCORES_SIZE = 10;
constexpr int NAME_MAX_LENGTH = 12;
constexpr const char *TOP_LIST_FILE = "top_lista.txt";
// The longest line the file is read in, and the room of a line built for it.
constexpr int TOP_LINE_ROOM = 54;

struct ScoreEntry {
    int32_t score;
    int32_t difficulty;
    char name[NAME_MAX_LENGTH + 1];
    ScoreEntry *next;
};

struct HighScores {
    int32_t lowest; // 0 when empty
    ScoreEntry *head;
    // Where the list is kept; empty: TOP_LIST_FILE in the working folder.
    char file_path[PATH_MAX];
};

// The file the list is read from and saved to.
const char *top_list_path(const HighScores *high_scores);

void load_highscores(HighScores *high_scores);
void add_to_highscores(HighScores *high_scores, ScoreEntry *entry);
void insert_to_highscores(HighScores *high_scores, ScoreEntry *entry);
void calculate_lowest_highscore(HighScores *high_scores);
void save_highscores(HighScores *high_scores);
char *create_string_line(int32_t score, int32_t difficulty, const char *name);
// One line of the file as "%d,%d,%12s" reads it, refusing numbers outside 32 bits; the name
// buffer takes NAME_MAX_LENGTH + 1 characters. False for a malformed line.
bool parse_score_line(const char *line, int32_t *score, int32_t *difficulty, char *name);
// The name up to its terminator and zeros after it: no byte of the field is left unset.
void store_name(char *field, const char *name);
// Releases every entry without saving.
void cleanup_highscores(HighScores *high_scores);
