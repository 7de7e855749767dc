#pragma once

#include <SDL.h>
#include <cstdint>

#include "core/extramath.hpp"
#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"
#include "play/highscores.hpp"
#include "ui/fontmanager.hpp"

struct Button;
struct Player;

struct ScoreMarker {
    double timer;       // seconds left to show
    FontSurface *label; // owned: the points at the hit asteroid's corner
    Vec2 spread;        // drawn this far from the label, chosen at birth so no two overlap
    ScoreMarker *next;
};

// How a marker shows at its age: it rises a little and fades out over its life.
struct MarkerLook {
    Vec2 position; // top-left of its first cell
    uint8_t alpha;
};
MarkerLook marker_look(const ScoreMarker *marker);

// The running score, extra lives, the HUD line and the floating score markers.
struct ScoreManager {
    Button *label;       // owned HUD line, or null
    char *text;          // owned prefix "pontok: " (run-time library strdup, not tracked)
    int32_t bonus_count; // extra lives awarded in this game
    int32_t score;
    ScoreMarker *markers; // oldest first
};

void setup_score_manager(ScoreManager *scores);
void reset_score_manager(ScoreManager *scores);
void append_score(ScoreManager *scores, Player *player);
void append_score_marker(ScoreManager *scores, int32_t points, Vec2 position);
void update_score_manager(ScoreManager *scores, Game *game);
void draw_score_manager(ScoreManager *scores, Context *context, SDL_Texture **atlas,
                        Player *player);
void free_markers(ScoreManager *scores);
// The top list's entries and the score manager's own blocks; either may be null.
void cleanup_scores(HighScores *high_scores, ScoreManager *scores);
