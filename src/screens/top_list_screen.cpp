#include "screens/top_list_screen.hpp"

#include <cstdio>
#include <cstring>

#include "play/replay_keeping.hpp"
#include "screens/game_records.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr Vec2 TOP_STRING_AT = {80, 70};
// Each row's hit area: rows stand a line apart, and the hit area reaches past the box.
constexpr double ROW_BOX_HEIGHT = 12;

// The mark before a row (or the hint) whose text starts at `text_at`: a triangle pointing
// right, as a play button's, as tall as the font's letters and well clear of the rank.
void draw_mark(Context *context, Vec2 text_at) {
    int left = static_cast<int>(text_at.x) - TOP_LIST_MARK_GAP - TOP_LIST_MARK_WIDTH;
    int top = static_cast<int>(text_at.y) + (GLYPH_SIZE - TOP_LIST_MARK_HEIGHT) / 2;
    SDL_SetRenderDrawColor(context->renderer, 255, 255, 255, 255);
    // Widest in the middle two rows, a pixel narrower each row further out.
    int half = TOP_LIST_MARK_HEIGHT / 2;
    for (int row = 0; row < TOP_LIST_MARK_HEIGHT; ++row) {
        int from_middle = row < half ? half - 1 - row : row - half;
        int width = TOP_LIST_MARK_WIDTH * (half - from_middle) / half;
        SDL_RenderDrawLine(context->renderer, left, top + row, left + width - 1, top + row);
    }
}

void free_replay_rows(TopListScreen *screen) {
    for (Button *&row : screen->replay_rows) {
        free(row); // no label, no sound player of its own
        row = nullptr;
    }
    // The order is cut back to the back button alone, so it keeps no pointer to a freed row.
    screen->pad_count = 0;
    if (screen->back_button != nullptr)
        screen->pad_order[screen->pad_count++] = screen->back_button;
}

// The rectangle of the row's text: every line starts one cell right of the text's corner.
Vec2 row_position(int rank) {
    // Ranks count from 0 here: the first row stands at y 70, the third at 70 + 2 * LINE_HEIGHT.
    return Vec2{TOP_STRING_AT.x + GLYPH_SIZE, TOP_STRING_AT.y + rank * LINE_HEIGHT};
}

Button *new_replay_row(int rank, const char *line) {
    Button *row = (Button *)malloc(sizeof(Button));
    if (row == nullptr) {
        printf("A visszajátszás sorának nem sikerült memóriát foglalni\n");
        return nullptr;
    }
    Vec2 size = {static_cast<double>(text_cell_count(line) * GLYPH_SIZE), ROW_BOX_HEIGHT};
    // No sound player of its own: its click sounds through the back button's.
    *row = Button{row_position(rank), size, BUTTON_LABEL, false, false, nullptr, AudioManager{0}};
    return row;
}

// The rows, in the list's order on screen, whose entries have a recording to offer, told by
// the first bytes of each file; a bad file gives its message here.
void make_replay_rows(TopListScreen *screen, const HighScores *high_scores) {
    free_replay_rows(screen);
    screen->other_version = false;
    if (screen->back_button == nullptr)
        return;
    screen->pad_count = 0;
    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int shown = ten_highest(high_scores, ranked);
    for (int rank = 0; rank < shown; ++rank) {
        const ScoreEntry *entry = ranked[rank];
        ReplayFault fault = peek_entry_replay(high_scores, entry);
        screen->other_version = screen->other_version || made_by_another_version(fault);
        bool watchable = fault == REPLAY_OK;
        char *line =
            watchable ? create_top_line(entry->score, entry->difficulty, entry->name) : nullptr;
        if (line == nullptr)
            continue;
        char shown[TOP_LINE_ROOM + 8];
        snprintf(shown, sizeof shown, "%d: %s", rank + 1, line);
        free(line);
        screen->replay_rows[rank] = new_replay_row(rank, shown);
        if (screen->replay_rows[rank] != nullptr)
            screen->pad_order[screen->pad_count++] = screen->replay_rows[rank];
    }
    screen->pad_order[screen->pad_count++] = screen->back_button;
}

} // namespace

const ScoreEntry *entry_at_rank(const HighScores *high_scores, int rank) {
    const ScoreEntry *ranked[TOP_SCORES_SIZE];
    int shown = ten_highest(high_scores, ranked);
    return rank >= 0 && rank < shown ? ranked[rank] : nullptr;
}

void init_top_list_screen(TopListScreen *screen, Context *context) {
    (void)context;
    screen->top_string = nullptr;
    screen->chosen_row = -1;
    screen->other_version = false;
    forget_still(&screen->still);
    for (Button *&row : screen->replay_rows)
        row = nullptr;
    setup_button(&screen->back_button, Vec2{32, 400}, Vec2{300, 20}, BUTTON_BACK, Vec2{32, 400},
                 "vissza");
    free_replay_rows(screen);
    screen->title = (FontSurface *)malloc(sizeof(FontSurface) + 50);
    if (screen->title == nullptr) {
        printf("A top lista kiírásnak nem sikerült memóriát foglalni\n");
        return;
    }
    screen->title->position = Vec2{40, 40};
    strcpy(screen->title->text, "A toplista:");
}

// The caller frees the returned text and has to expect null.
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
    screen->top_string->position = TOP_STRING_AT;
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
        // At most 53 characters of a line are kept, so ten lines, the leading space and the
        // terminating zero take up to 532 of the 540 bytes allocated for the text.
        char screen_line[54];
        snprintf(screen_line, sizeof screen_line, "%d: %s\n", rank, cur_score);
        strcat(screen->top_string->text, screen_line);
        free(cur_score);
    }
    // Done once per load and not per frame, since it reads the recordings.
    make_replay_rows(screen, high_scores);
}

void update_top_list_screen(TopListScreen *screen, Game *game) {
    // A choice lasts for one update, so it must be read before the next one clears it.
    screen->chosen_row = -1;
    if (screen->back_button != nullptr)
        check_button(screen->back_button, game);
    for (int rank = 0; rank < TOP_SCORES_SIZE; ++rank) {
        Button *row = screen->replay_rows[rank];
        if (row == nullptr)
            continue;
        if (take_click(row, game, &screen->back_button->audio))
            screen->chosen_row = rank;
    }
}

void render_top_list_screen(const TopListScreen *screen, Context *context, SDL_Texture **atlas) {
    if (screen->title != nullptr)
        draw_letters(context, atlas, screen->title);
    // A triangle marks a row that can be watched; the pointed one is lit like a button.
    bool any_watchable = false;
    for (Button *row : screen->replay_rows) {
        if (row == nullptr)
            continue;
        draw_button(row, context, atlas);
        draw_mark(context, row->position);
        any_watchable = true;
    }
    if (any_watchable) {
        draw_mark(context, TOP_LIST_HINT_AT);
        draw_text_at(context, atlas, TOP_LIST_HINT, TOP_LIST_HINT_AT, 255);
    }
    if (screen->other_version)
        draw_text_at(context, atlas, TOP_LIST_OTHER_VERSION_LINE, TOP_LIST_OTHER_VERSION_AT, 255);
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
    free_replay_rows(screen);
    cleanup_button(screen->back_button);
    screen->back_button = nullptr;
    screen->pad_count = 0;
    // The still picture goes with the renderer.
    forget_still(&screen->still);
}

// ---------------------------------------------------------------------------------------------
// The screen

static void open_top_list(GameRecords *r) {
    change_state(&r->game, STATE_TOP_LIST);
    load_top_list_screen(&r->top_list, &r->high_scores);
}

const Screen LOAD_TOP_LIST_SCREEN = {no_screen_work,   open_top_list, no_screen_work,
                                     no_screen_work,   no_buttons,    plain_input,
                                     no_own_background};

static void top_list_update(GameRecords *r) {
    update_top_list_screen(&r->top_list, &r->game);
    if (r->top_list.chosen_row < 0)
        return;
    const ScoreEntry *entry = entry_at_rank(&r->high_scores, r->top_list.chosen_row);
    ReplayStream recording{};
    if (entry != nullptr && open_entry_replay(&r->high_scores, entry, &recording) == REPLAY_OK)
        show_replay(r, &recording, STATE_TOP_LIST, false);
    close_replay_stream(&recording);
}

static StillLook top_list_look(const TopListScreen *screen) {
    StillLook look = empty_look();
    add_text_to_look(&look, screen->title != nullptr ? screen->title->text : nullptr);
    for (const Button *row : screen->replay_rows)
        add_button_to_look(&look, row);
    add_value_to_look(&look, screen->other_version);
    add_text_to_look(&look, screen->top_string != nullptr ? screen->top_string->text : nullptr);
    add_button_to_look(&look, screen->back_button);
    return look;
}

static void top_list_draw(GameRecords *r) {
    draw_screen_through_still(r, &r->top_list.still, top_list_look(&r->top_list),
                              [](GameRecords *records) {
                                  render_top_list_screen(&records->top_list, &records->context,
                                                         &records->font_atlas);
                              });
}

static bool top_list_own_background(GameRecords *r) {
    return drawn_still(&r->top_list.still, &r->context);
}

static ButtonList top_list_buttons(GameRecords *r) {
    return ButtonList{r->top_list.pad_order, r->top_list.pad_count};
}

const Screen TOP_LIST_SCREEN = {no_screen_work,   top_list_update, top_list_draw,
                                no_screen_work,   top_list_buttons, plain_input,
                                top_list_own_background};
