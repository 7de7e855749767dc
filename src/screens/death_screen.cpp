#include "screens/death_screen.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "screens/game_records.hpp"
#include "core/assets.hpp"

#include "checker/debugmalloc.hpp"

void init_death_screen(DeathScreen *screen, Context *context) {
    screen->released = false;
    screen->qualifies = false;
    screen->entry_closed = false;
    screen->name_label = nullptr;
    screen->self_label = nullptr;
    screen->caret_clock = 0;
    screen->caret_name_length = 0;
    screen->entry_opens_at = 0;
    screen->entry_open = true;
    forget_still(&screen->still);
    screen->name_label_image = load_sprite(context, asset_path(ASSET_NAME_LABEL));
    setup_button(&screen->button, Vec2{32, 200}, Vec2{300, 20}, BUTTON_SAVE_AND_BACK, Vec2{32, 200},
                 "mente's e's vissza");
}

static bool name_may_be_typed(const DeathScreen *screen) {
    return !screen->entry_closed && screen->entry_open && screen->qualifies &&
           screen->name_label != nullptr;
}

void update_name_caret(DeathScreen *screen, double dt) {
    if (!name_may_be_typed(screen))
        return;
    size_t length = strlen(screen->name_label->text);
    if (length != screen->caret_name_length) {
        screen->caret_name_length = length;
        screen->caret_clock = 0;
        return;
    }
    screen->caret_clock += dt;
}

bool caret_shown(const DeathScreen *screen) {
    if (!name_may_be_typed(screen))
        return false;
    return std::fmod(screen->caret_clock, 2 * CARET_BLINK_SECONDS) < CARET_BLINK_SECONDS;
}

SDL_Rect caret_rect(const DeathScreen *screen) {
    const FontSurface *name = screen->name_label;
    int length = static_cast<int>(strlen(name->text));
    // A line under the next letter's place, level with the letters' feet: a bar there would
    // read as one more I.
    return SDL_Rect{static_cast<int>(name->position.x) + GLYPH_SIZE * length + CARET_INSET,
                    static_cast<int>(name->position.y) + GLYPH_SIZE - CARET_HEIGHT,
                    GLYPH_SIZE - 2 * CARET_INSET, CARET_HEIGHT};
}

static void draw_name_caret(const DeathScreen *screen, Context *context) {
    if (!caret_shown(screen))
        return;
    SDL_Rect caret = caret_rect(screen);
    // The font's white, so it reads as the next letter's place.
    SDL_SetRenderDrawColor(context->renderer, 255, 255, 255, 255);
    SDL_RenderFillRect(context->renderer, &caret);
}

void check_death_button(DeathScreen *screen, Game *game) {
    if (screen->button == nullptr)
        return;
    // A qualifying score is never saved under an empty name nor dropped behind the player's
    // back: until a character is typed the button only shows.
    bool waiting_for_name =
        screen->qualifies && screen->name_label != nullptr && screen->name_label->text[0] == '\0';
    if (waiting_for_name)
        screen->button->hovered = false;
    else
        check_button(screen->button, game);
}

void render_death_screen(const DeathScreen *screen, Context *context, SDL_Texture **atlas) {
    if (screen->self_label != nullptr)
        draw_letters(context, atlas, screen->self_label);
    if (screen->name_label != nullptr)
        draw_letters(context, atlas, screen->name_label);
    draw_name_caret(screen, context);
    if (screen->qualifies) {
        SDL_Rect image_rect = {32, 100, 362, 30};
        SDL_RenderCopy(context->renderer, screen->name_label_image, nullptr, &image_rect);
    }
    if (screen->button != nullptr)
        draw_button(screen->button, context, atlas);
}

void update_death_button(DeathScreen *screen, Game *game, Context *context, SDL_Texture **atlas) {
    check_death_button(screen, game);
    render_death_screen(screen, context, atlas);
}

void cleanup_death_screen(DeathScreen *screen) {
    cleanup_stats(screen);
    if (screen->button != nullptr) {
        cleanup_button(screen->button);
        screen->button = nullptr;
    }
    // The still picture goes with the renderer.
    forget_still(&screen->still);
}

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
    screen->caret_clock = 0;
    screen->caret_name_length = 0;
    screen->entry_open = true;

    screen->entry_closed = false;
    if (makes_top_list(high_scores, scores->score)) {
        screen->qualifies = true;
        snprintf(screen->self_label->text, 100,
                 "meghalta'l! pontszamod: %d\n bent vagy a top 10be!", scores->score);
    } else {
        screen->entry_closed = true;
    }
}

static void append_character(char *name, char character) {
    size_t length = strnlen(name, NAME_MAX_LENGTH);
    if (length >= static_cast<size_t>(NAME_MAX_LENGTH))
        return;
    name[length] = static_cast<char>(tolower(static_cast<unsigned char>(character)));
    name[length + 1] = '\0';
}

static void erase_last_character(char *name) {
    size_t length = strnlen(name, NAME_MAX_LENGTH);
    if (length > 0)
        name[length - 1] = '\0';
}

static int32_t type_key(char *name, SDL_Keycode key) {
    if (key == SDLK_UNKNOWN)
        return 0;
    size_t length = strnlen(name, NAME_MAX_LENGTH);
    if (name_key_means(key, ACTION_NAME_DONE) && length > 0) {
        name[length] = '\0';
        return 1;
    }
    if (name_key_means(key, ACTION_NAME_ERASE))
        erase_last_character(name);
    if (types_into_name(key))
        append_character(name, static_cast<char>(key));
    return 0;
}

static const char NAME_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
static constexpr int NAME_CHARACTER_COUNT = sizeof NAME_CHARACTERS - 1;

static char turned(char current, int step) {
    int at = 0;
    while (at < NAME_CHARACTER_COUNT && NAME_CHARACTERS[at] != current)
        ++at;
    int next = ((at + step) % NAME_CHARACTER_COUNT + NAME_CHARACTER_COUNT) % NAME_CHARACTER_COUNT;
    return NAME_CHARACTERS[next];
}

// Replaces the last character with the one `step` places on; an empty name starts at either
// end of the characters.
static void turn_last_character(char *name, int step) {
    size_t length = strnlen(name, NAME_MAX_LENGTH);
    if (length == 0)
        append_character(name, NAME_CHARACTERS[step > 0 ? 0 : NAME_CHARACTER_COUNT - 1]);
    else
        name[length - 1] = turned(name[length - 1], step);
}

static int32_t edit_with_pad(char *name, const FrameInput &input) {
    if (action_pressed(input, ACTION_NAME_NEXT))
        turn_last_character(name, +1);
    else if (action_pressed(input, ACTION_NAME_PREVIOUS))
        turn_last_character(name, -1);
    else if (action_pressed(input, ACTION_NAME_ADD))
        append_character(name, NAME_CHARACTERS[0]);
    else if (action_pressed(input, ACTION_NAME_ERASE))
        erase_last_character(name);
    else if (action_pressed(input, ACTION_NAME_DONE))
        return name[0] != '\0' ? 1 : 0;
    return 0;
}

int32_t register_name(char *name, const FrameInput &input) {
    if (type_key(name, input.name_key) == 1)
        return 1;
    return edit_with_pad(name, input);
}

void save_score(HighScores *high_scores, const char *name, ScoreManager *scores, Game *game,
                const WhileSaved *while_saved) {
    // Reading the list passes a line without a name over, so such an entry is never made.
    if (name == nullptr || name[0] == '\0')
        return;
    ScoreEntry *entry = (ScoreEntry *)malloc(sizeof(ScoreEntry));
    if (entry == nullptr)
        return;
    entry->score = scores->score;
    entry->difficulty = game->difficulty;
    store_name(entry->name, name);
    entry->next = nullptr;
    entry->line_length = 0; // made here, not read from the file
    insert_to_highscores(high_scores, entry, while_saved);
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

// ---------------------------------------------------------------------------------------------
// The screen

static void death_screen_enter(GameRecords *r) {
    setup_stats(&r->death_screen, &r->score_manager, &r->high_scores);
    r->death_screen.entry_open = false;
    r->death_screen.entry_opens_at = clock_ticks(&r->game) + NAME_ENTRY_WAIT_MS;
}

// Once its wait is over the name entry opens: key presses queued meanwhile, and the repeats of
// keys held then, are not typing.
static void open_name_entry_when_due(GameRecords *r) {
    DeathScreen &screen = r->death_screen;
    // Counted as a difference, so a clock that wraps around waits as long.
    if (static_cast<int32_t>(r->input_ticks - screen.entry_opens_at) < 0)
        return;
    screen.entry_open = true;
    screen.caret_clock = 0;
    if (!screen.entry_closed)
        start_typing(&r->keys);
}

static void death_screen_update(GameRecords *r) {
    DeathScreen &screen = r->death_screen;
    // This frame's input was read as the entry stood before the update.
    bool typed = !screen.entry_closed && screen.entry_open;
    if (screen.entry_open)
        update_name_caret(&screen, r->game.delta_time);
    else
        open_name_entry_when_due(r);
    check_death_button(&screen, &r->game);
    if (typed && register_name(screen.name_label->text, r->input) == 1)
        change_state(&r->game, STATE_SAVE_SCORE);
}

static StillLook death_screen_look(const DeathScreen *screen) {
    StillLook look = empty_look();
    const FontSurface *labels[] = {screen->self_label, screen->name_label};
    for (const FontSurface *label : labels) {
        add_value_to_look(&look, label != nullptr);
        if (label != nullptr) {
            add_value_to_look(&look, label->position);
            add_text_to_look(&look, label->text);
        }
    }
    add_value_to_look(&look, caret_shown(screen));
    add_value_to_look(&look, screen->qualifies);
    add_button_to_look(&look, screen->button);
    return look;
}

static void death_screen_draw(GameRecords *r) {
    draw_screen_through_still(r, &r->death_screen.still, death_screen_look(&r->death_screen),
                              [](GameRecords *records) {
                                  render_death_screen(&records->death_screen, &records->context,
                                                      &records->font_atlas);
                              });
}

static bool death_screen_own_background(GameRecords *r) {
    return drawn_still(&r->death_screen.still, &r->context);
}

static ButtonList death_screen_buttons(GameRecords *r) {
    return ButtonList{&r->death_screen.button, 1};
}

// While a name is typed, key presses are the name entry's and every other event the input
// step's.
static ScreenInput death_screen_input(GameRecords *r) {
    ScreenInput input = plain_input(r);
    input.typing = !r->death_screen.entry_closed && r->death_screen.entry_open;
    return input;
}

const Screen DEATH_SCREEN = {death_screen_enter, death_screen_update,  death_screen_draw,
                             no_screen_work,     death_screen_buttons, death_screen_input,
                             death_screen_own_background};

static void save_and_leave_death_screen(GameRecords *r) {
    if (r->death_screen.qualifies) {
        r->death_screen.entry_closed = true;
        const char *name = r->death_screen.name_label->text;
        // The recording is kept with the list, under its lock, only once the list is saved.
        WhileSaved keep = keeping_replay_of(&r->recording);
        save_score(&r->high_scores, name, &r->score_manager, &r->game, &keep);
        r->replay.nothing_to_attract = false;
    }
    free_recording(&r->recording);
    cleanup_stats(&r->death_screen);
    change_state(&r->game, STATE_MAIN_MENU);
}

const Screen SAVE_SCORE_SCREEN = {no_screen_work,   save_and_leave_death_screen,
                                  no_screen_work,   no_screen_work,
                                  no_buttons,       plain_input,
                                  no_own_background};
