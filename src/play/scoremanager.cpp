/*
 * Turns earned points into the running score, extra lives, the HUD line and numbers that rise and
 * fade. Points wait in the player's new_points until append_score collects them; markers come
 * separately through append_score_marker, so neither call implies the other. update_score_manager
 * ages the markers and frees the spent ones, and drawing leaves both score and markers as they
 * are. setup_score_manager has to run before the rest.
 */
#include "play/scoremanager.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/assets.hpp"
#include "core/linkedlist.hpp"
#include "platform/audiomanager.hpp"
#include "play/player.hpp"
#include "ui/button.hpp"

#include "checker/debugmalloc.hpp"

static const char *const SCORE_PREFIX = "pontok: ";
constexpr int32_t BONUS_STEP = 10000;
constexpr double MARKER_SECONDS = 2.5;
// How far a marker rises over its life.
constexpr double MARKER_RISE = 24;
// A marker that would cover another is moved up or down by a line's height at a time.
constexpr double MARKER_STEP = GLYPH_SIZE + 2;
constexpr int MARKER_SPREAD_TRIES = 41;
// What setup_button gave the HUD label: its first text plus the slack.
constexpr size_t HUD_LINE_ROOM = sizeof("pontok: ") - 1 + BUTTON_LABEL_SLACK;

void setup_score_manager(ScoreManager *scores) {
    // The reset below walks the list to free it, so the pointer must be null before a record that
    // was never set up goes through it.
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

// 2147483000 + 1000 points gives 2147484000, which is held at 2147483647 instead of wrapping to a
// negative score.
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
    // The threshold is strict: exactly 10000 gives no life, 10001 does. One call gives at most one
    // life: a jump from 0 to 25000 gives one now, another at the next call (15000 > 10000) and
    // then none (5000).
    if (since_last_bonus > BONUS_STEP) {
        scores->bonus_count += 1;
        player->lives += 1;
        play_sound(&player->audio, asset_path(ASSET_POWERUP_SOUND));
    }
}

// Works from the timer and stores nothing, so drawing and the placing of new markers agree on the
// position. With 1.25 of 2.5 seconds left, `left` is 0.5: the number stands 12 pixels above its
// start and alpha is lround(127.5) = 128.
MarkerLook marker_look(const ScoreMarker *marker) {
    double left = clampd(marker->timer / MARKER_SECONDS, 0, 1);
    Vec2 position = {marker->label->position.x + marker->spread.x,
                     marker->label->position.y + marker->spread.y - MARKER_RISE * (1 - left)};
    return MarkerLook{position, static_cast<uint8_t>(std::lround(255 * left))};
}

namespace {

bool boxes_overlap(Vec2 a, size_t a_cells, Vec2 b, size_t b_cells) {
    return a.x < b.x + GLYPH_SIZE * static_cast<double>(b_cells) &&
           b.x < a.x + GLYPH_SIZE * static_cast<double>(a_cells) && a.y < b.y + GLYPH_SIZE &&
           b.y < a.y + GLYPH_SIZE;
}

// Tests against where the shown markers are now, risen part included. All markers rise at the same
// rate, so a gap found here lasts as long as both are shown.
bool covers_a_shown_marker(const ScoreMarker *shown, Vec2 at, size_t cells) {
    for (; shown != nullptr; shown = shown->next)
        if (boxes_overlap(at, cells, marker_look(shown).position, strlen(shown->label->text)))
            return true;
    return false;
}

bool inside_the_window(Vec2 at) {
    return at.y >= 0 && at.y + GLYPH_SIZE <= WINDOW_HEIGHT;
}

// The nearest offset, alternately up and down, at which a new marker's number covers none of
// the markers shown and stays in the window: a shatter cascade's numbers stack into a column.
Vec2 spread_from_shown(const ScoreMarker *shown, const FontSurface *label) {
    size_t cells = strlen(label->text);
    for (int i = 0; i < MARKER_SPREAD_TRIES; ++i) {
        // The integer division comes first: i = 0, 1, 2, 3, 4 gives 0, -1, 1, -2, 2 lines,
        // negative being up.
        double lines = (i + 1) / 2 * (i % 2 == 1 ? -1.0 : 1.0);
        Vec2 spread = {0, lines * MARKER_STEP};
        Vec2 at = add_vec2(label->position, spread);
        // The marker's own place is tried even when it lies outside the window; only moved places
        // have to fit.
        if (i > 0 && !inside_the_window(at))
            continue;
        if (!covers_a_shown_marker(shown, at, cells))
            return spread;
    }
    // No place was free: the number goes where it was asked for and may cover another.
    return Vec2{0, 0};
}

} // namespace

void append_score_marker(ScoreManager *scores, int32_t points, Vec2 position) {
    ScoreMarker *marker = (ScoreMarker *)malloc(sizeof(ScoreMarker));
    if (marker == nullptr) {
        printf("Hiba a score_marker-nek való memória foglalás közben!\n");
        return;
    }
    // Room for the longest 32-bit value: "-2147483648" is 11 characters, and the terminator makes
    // 12.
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
    // Needs the label's position and text filled in, and runs before the marker joins the list, or
    // the marker would be in its own way.
    marker->spread = spread_from_shown(scores->markers, label);
    marker->next = nullptr;
    append_to_tail(&scores->markers, marker);
}

void update_score_manager(ScoreManager *scores, Game *game) {
    drop_from_list(
        &scores->markers,
        [game](ScoreMarker *marker) {
            // The test also ages the marker, so it has to run exactly once for each marker in an
            // update.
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
    for (ScoreMarker *marker = scores->markers; marker != nullptr; marker = marker->next) {
        MarkerLook look = marker_look(marker);
        draw_text_at(context, atlas, marker->label->text, look.position, look.alpha);
    }
}

void free_markers(ScoreManager *scores) {
    release_all(&scores->markers, [](ScoreMarker *marker) {
        if (marker->label != nullptr)
            free(marker->label);
        free(marker);
    });
}

void cleanup_scores(HighScores *high_scores, ScoreManager *scores) {
    if (high_scores != nullptr)
        cleanup_highscores(high_scores);
    if (scores != nullptr) {
        if (scores->label != nullptr) {
            cleanup_button(scores->label);
            // Nulled, as the text is below, so that drawing skips the label and another cleanup
            // does not release it twice.
            scores->label = nullptr;
        }
        free_markers(scores);
        // Made by strdup, so it bypasses the checker.
        (free)(scores->text);
        scores->text = nullptr;
    }
}
