#pragma once

#include <SDL.h>
#include <cstdint>

#include "extramath.hpp"
#include "fontmanager.hpp"
#include "gamemanager.hpp"
#include "renderingmanager.hpp"

struct Button;
struct Player;

constexpr int TOP_SCORES_SIZE = 10;
constexpr int NAME_MAX_LENGTH = 12;
constexpr const char *TOP_LIST_FILE = "top_lista.txt";

struct ScoreMarker {
    double timer;       // seconds left to show
    FontSurface *label; // owned: the points at the hit asteroid's corner
    ScoreMarker *next;
};

struct ScoreManager {
    Button *label;       // owned HUD line, or null
    char *text;          // owned prefix "pontok: " (run-time library strdup, not tracked)
    int32_t bonus_count; // extra lives awarded in this game
    int32_t score;
    ScoreMarker *markers; // oldest first
};

struct ScoreEntry {
    int32_t score;
    int32_t difficulty;
    char name[NAME_MAX_LENGTH + 1];
    ScoreEntry *next;
};

struct HighScores {
    int32_t lowest; // 0 when empty
    ScoreEntry *head;
};

struct DeathScreen {
    FontSurface *name_label; // owned, room for 14 characters; null outside a death screen
    FontSurface *self_label; // owned, room for 100 characters; null outside a death screen
    Button *button;          // owned "mente's e's vissza"
    SDL_Texture *name_label_image;
    bool released;
    bool qualifies;
    bool entry_closed;
};

// Score manager: HUD line, extra lives, floating score markers.
void setup_score_manager(ScoreManager *scores);
void reset_score_manager(ScoreManager *scores);
void append_score(ScoreManager *scores, Player *player);
void append_score_marker(ScoreManager *scores, int32_t points, Vec2 position);
void update_score_manager(ScoreManager *scores, Game *game);
void draw_score_manager(ScoreManager *scores, Context *context, SDL_Texture **atlas,
                        Player *player);
void free_markers(ScoreManager *scores);
void cleanup_scores(HighScores *high_scores, ScoreManager *scores);

// High-score table and "top_lista.txt".
void load_highscores(HighScores *high_scores);
void add_to_highscores(HighScores *high_scores, ScoreEntry *entry);
void insert_to_highscores(HighScores *high_scores, ScoreEntry *entry);
void calculate_lowest_highscore(HighScores *high_scores);
void save_highscores(HighScores *high_scores);
char *create_string_line(int32_t score, int32_t difficulty, const char *name);
// One line of the file as "%d,%d,%12s" reads it, refusing numbers outside 32 bits; the name
// buffer takes NAME_MAX_LENGTH + 1 characters. False for a malformed line.
bool parse_score_line(const char *line, int32_t *score, int32_t *difficulty, char *name);

// Death screen texts and name entry.
void setup_stats(DeathScreen *screen, ScoreManager *scores, HighScores *high_scores);
int32_t register_name(char *name);
void save_score(HighScores *high_scores, const char *name, ScoreManager *scores, Game *game);
void cleanup_stats(DeathScreen *screen);
