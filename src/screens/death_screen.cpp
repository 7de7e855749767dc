#include "screens/death_screen.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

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
    screen->name_label_image = load_sprite(context, asset_path(ASSET_NAME_LABEL));
    setup_button(&screen->button, Vec2{32, 200}, Vec2{300, 20}, BUTTON_SAVE_AND_BACK, Vec2{32, 200},
                 "mente's e's vissza");
}

static bool name_may_be_typed(const DeathScreen *screen) {
    return !screen->entry_closed && screen->qualifies && screen->name_label != nullptr;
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

    screen->entry_closed = false;
    if (makes_top_list(high_scores, scores->score)) {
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
    int32_t name_length = static_cast<int32_t>(strnlen(name, NAME_MAX_LENGTH));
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
