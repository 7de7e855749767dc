#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// The top list: its entries in memory, best first, and the file "top_lista.txt" they are read
// from at start-up and written back to after every new entry.

constexpr int TOP_SCORES_SIZE = 10;
constexpr int NAME_MAX_LENGTH = 12;
constexpr const char *TOP_LIST_FILE = "top_lista.txt";
// The longest line the file is read in, and the room of a line built for it.
constexpr int TOP_LINE_ROOM = 54;
// A line's text as it stood in the file: up to TOP_LINE_ROOM - 1 characters, the CR of a CR LF
// line end, and a terminator.
constexpr int LINE_TEXT_ROOM = TOP_LINE_ROOM + 1;
// The file line of an entry that the latest save did not find there.
constexpr int64_t NOT_IN_FILE = -1;

struct ScoreEntry {
    int32_t score;
    int32_t difficulty;
    char name[NAME_MAX_LENGTH + 1];
    ScoreEntry *next;
    // The line the entry was read from, byte for byte without its LF, so that a save writes
    // back what the file held; line_length 0 for an entry the game made.
    uint8_t line_length = 0;
    char line[LINE_TEXT_ROOM] = {};
    // Which line of the file (from 0) the entry stands for, found anew by every save.
    int64_t file_line = NOT_IN_FILE;
};

struct HighScores {
    int32_t lowest; // the smallest score of all entries; 0 when empty
    ScoreEntry *head;
    // Where the list is kept; empty: TOP_LIST_FILE in the working folder.
    char file_path[PATH_MAX];
    // No file this run (the player's data folder cannot be used, as was said at start): the
    // list is neither read nor saved, and its scores stay until the game ends.
    bool in_memory = false;
};

// Work on files beside the list that a save does while it holds the list's lock, once the
// list is written: `saved` is the list as written (with what another copy saved meanwhile),
// `entry` the one this save inserted (null for a save without one).
struct WhileSaved {
    void (*run)(const HighScores *saved, const ScoreEntry *entry, void *user);
    void *user;
};

// The file the list is read from and saved to.
const char *top_list_path(const HighScores *high_scores);

// Takes the first TOP_SCORES_SIZE well-formed lines; a malformed one is passed over (and said
// once).
void load_highscores(HighScores *high_scores);
void add_to_highscores(HighScores *high_scores, ScoreEntry *entry);
// Puts the entry in score order and saves: the entries first, best first, then every line of
// the file that no entry stands for, unchanged. `while_saved` runs only when the list was
// saved, before its lock is let go. True when it was saved.
bool insert_to_highscores(HighScores *high_scores, ScoreEntry *entry,
                          const WhileSaved *while_saved = nullptr);
void calculate_lowest_highscore(HighScores *high_scores);
bool save_highscores(HighScores *high_scores, const WhileSaved *while_saved = nullptr);
// The ten highest entries (fewer when the list is shorter), best first, an equal score behind
// the one before it in the list; gives their count.
int ten_highest(const HighScores *high_scores, const ScoreEntry *ranked[TOP_SCORES_SIZE]);
// Whether a finished game's score takes a place in the top ten.
bool makes_top_list(const HighScores *high_scores, int32_t score);
// "score,middle,name" in a new block of TOP_LINE_ROOM characters, or null once the lack of
// memory is said: the file's lines and the top-list screen's entries alike.
char *create_score_text(int32_t score, const char *middle, const char *name);
char *create_string_line(int32_t score, int32_t difficulty, const char *name);
// One line of the file as "%d,%d,%12s" reads it, refusing numbers outside 32 bits and cutting
// the name before a character its twelve bytes would split; the name buffer takes
// NAME_MAX_LENGTH + 1 characters. False for a malformed line.
bool parse_score_line(const char *line, int32_t *score, int32_t *difficulty, char *name);
// The length of the well-formed UTF-8 character that starts text (of `available` bytes), or 0
// when none does: no overlong form, no surrogate, nothing past U+10FFFF.
size_t utf8_character_length(const unsigned char *text, size_t available);
// How many of the first length bytes of a UTF-8 text fit in room bytes without splitting a
// character; bytes that are no UTF-8 are cut anywhere.
size_t utf8_prefix_length(const char *text, size_t length, size_t room);
// The name, cut as parse_score_line cuts it, and zeros after it: no byte of the field is left
// unset.
void store_name(char *field, const char *name);
// Releases every entry without saving.
void cleanup_highscores(HighScores *high_scores);
