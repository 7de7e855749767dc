#include "screens/top_list_screen.hpp"

#include <cstdio>
#include <cstring>

#include "checker/debugmalloc.hpp"

void init_top_list_screen(TopListScreen *screen, Context *context) {
    (void)context;
    screen->top_string = nullptr;
    setup_button(&screen->back_button, Vec2{32, 400}, Vec2{300, 20}, BUTTON_BACK, Vec2{32, 400},
                 "vissza");
    screen->title = (FontSurface *)malloc(sizeof(FontSurface) + 50);
    if (screen->title == nullptr) {
        printf("A top lista kiírásnak nem sikerült memóriát foglalni\n");
        return;
    }
    screen->title->position = Vec2{40, 40};
    strcpy(screen->title->text, "A toplista:");
}

char *create_top_line(int32_t score, int32_t difficulty, const char *name) {
    return create_score_text(score, get_difficulty_label(difficulty), name);
}

void load_top_list_screen(TopListScreen *screen, HighScores *high_scores) {
    if (screen->top_string != nullptr) {
        free(screen->top_string);
        screen->top_string = nullptr;
    }
    // The checker records the size expression as written; the formatter keeps off it.
    // clang-format off
    screen->top_string = (FontSurface *)malloc(sizeof(FontSurface) + 54*TOP_SCORES_SIZE);
    // clang-format on
    if (screen->top_string == nullptr) {
        printf("Hiba a top_string-nek való memória foglalás közben!\n");
        return;
    }
    screen->top_string->position = Vec2{80, 70};
    // Every line after a line feed starts one cell right; the space moves the first one too.
    strcpy(screen->top_string->text, " ");

    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int shown = ten_highest(high_scores, ranked);
    for (int rank = 1; rank <= shown; ++rank) {
        const ScoreEntry *entry = ranked[rank - 1];
        char *cur_score = create_top_line(entry->score, entry->difficulty, entry->name);
        if (cur_score == nullptr) {
            printf("Hiba a cur_score-nek való memória foglalás közben!.\n");
            return;
        }
        char screen_line[54];
        snprintf(screen_line, sizeof screen_line, "%d: %s\n", rank, cur_score);
        strcat(screen->top_string->text, screen_line);
        free(cur_score);
    }
}

void update_top_list_screen(TopListScreen *screen, Game *game) {
    if (screen->back_button != nullptr)
        check_button(screen->back_button, game);
}

void render_top_list_screen(const TopListScreen *screen, Context *context, SDL_Texture **atlas) {
    if (screen->title != nullptr)
        draw_letters(context, atlas, screen->title);
    if (screen->top_string != nullptr)
        draw_letters(context, atlas, screen->top_string);
    if (screen->back_button != nullptr)
        draw_button(screen->back_button, context, atlas);
}

void draw_top_list_screen(TopListScreen *screen, Game *game, Context *context,
                          SDL_Texture **atlas) {
    update_top_list_screen(screen, game);
    render_top_list_screen(screen, context, atlas);
}

void cleanup_top_list_screen(TopListScreen *screen) {
    free(screen->title);
    screen->title = nullptr;
    free(screen->top_string);
    screen->top_string = nullptr;
    cleanup_button(screen->back_button);
    screen->back_button = nullptr;
}
