#include "ui/button.hpp"

#include <cstdio>
#include <cstring>

#include "core/assets.hpp"
#include "platform/drawn_areas.hpp"

#include "checker/debugmalloc.hpp"

static const char *const DIFFICULTY_PREFIX = "nehe'zseg: ";

// On failure *slot is null, or holds a button with a null label, which drawing and cleanup accept.
void setup_button(Button **slot, Vec2 position, Vec2 size, int32_t type, Vec2 label_position,
                  const char *text) {
    Button *button = (Button *)malloc(sizeof(Button));
    *slot = button;
    if (button == nullptr) {
        printf("A gombnak nem sikerült memóriát foglalni!\n");
        return;
    }
    button->position = position;
    button->size = size;
    button->type = type;
    button->pressed = false;
    button->hovered = false;
    button->label = nullptr;
    // Set up before the label, so cleanup_button also works when the label allocation fails.
    init_audio(&button->audio);

    // Room for longer texts later: the difficulty button and the HUD line rewrite theirs.
    size_t data_len = strlen(text) + BUTTON_LABEL_SLACK;
    // The slack includes the terminator: a first text of 5 characters gets 36 bytes, room for 35
    // characters.
    FontSurface *label = (FontSurface *)malloc(sizeof(FontSurface) + data_len);
    if (label == nullptr) {
        printf("A gomb betűjének nem sikerült memóriát foglalni\n");
        return;
    }
    label->position = label_position;
    strcpy(label->text, text);
    button->label = label;
}

// Both edges are excluded: with x 100 and width 200, whole positions 93 to 315 count as inside.
static bool mouse_inside(const Button *button, const Game *game) {
    double mouse_x = game->mouse_x;
    double mouse_y = game->mouse_y;
    // The hit area reaches 8 px beyond the rectangle on the left and top, 16 px on the right
    // and bottom.
    return button->position.x - 8 < mouse_x && mouse_x < button->position.x + button->size.x + 16 &&
           button->position.y - 8 < mouse_y && mouse_y < button->position.y + button->size.y + 16;
}

// Where a click on a button of each kind leads. The difficulty button stays and cycles instead;
// a kind not listed does nothing.
struct ButtonTarget {
    int32_t type;
    int32_t next_state;
};
static constexpr ButtonTarget BUTTON_TARGETS[] = {
    {BUTTON_START, STATE_NEW_GAME},           // "start"
    {BUTTON_QUIT, STATE_QUIT},                // "quit"
    {BUTTON_TOP_LIST, STATE_LOAD_TOP_LIST},   // "top 10"
    {BUTTON_BACK, STATE_MAIN_MENU},           // the top list's "vissza"
    {BUTTON_SAVE_AND_BACK, STATE_SAVE_SCORE}, // the death screen's "mente's e's vissza"
};

static void cycle_difficulty(Button *button, Game *game) {
    switch_difficulty(game);
    // A button whose label could not be made still cycles, it just shows no text.
    if (button->label != nullptr) {
        strcpy(button->label->text, DIFFICULTY_PREFIX);
        strcat(button->label->text, get_difficulty_label(game->difficulty));
    }
}

static void run_button_action(Button *button, Game *game) {
    if (button->type == BUTTON_DIFFICULTY) {
        cycle_difficulty(button, game);
        return;
    }
    for (const ButtonTarget &target : BUTTON_TARGETS)
        if (target.type == button->type)
            change_state(game, target.next_state);
}

void check_button(Button *button, Game *game) {
    if (!mouse_inside(button, game)) {
        button->hovered = false;
        return;
    }
    if (game->mouse_clicked) {
        button->pressed = true;
        // Consumed: no later button in this frame sees the click.
        game->mouse_clicked = false;
        play_sound(&button->audio, asset_path(ASSET_CLICK_SOUND));
        run_button_action(button, game);
    }
    button->hovered = true;
}

bool take_click(Button *button, Game *game, AudioManager *sound) {
    button->hovered = mouse_inside(button, game);
    if (!button->hovered || !game->mouse_clicked)
        return false;
    game->mouse_clicked = false;
    play_sound(sound, asset_path(ASSET_CLICK_SOUND));
    return true;
}

void draw_button(Button *button, Context *context, SDL_Texture **atlas) {
    if (button->hovered) {
        SDL_Rect highlight = {
            static_cast<int>(button->position.x - 4), static_cast<int>(button->position.y - 4),
            static_cast<int>(button->size.x + 8), static_cast<int>(button->size.y + 8)};
        SDL_SetRenderDrawColor(context->renderer, 255, 255, 255, 255);
        note_drawn(context, highlight);
        SDL_RenderFillRect(context->renderer, &highlight);
    }
    if (button->label != nullptr)
        draw_letters(context, atlas, button->label);
}

void add_button_to_look(StillLook *look, const Button *button) {
    add_value_to_look(look, button != nullptr);
    if (button == nullptr)
        return;
    add_value_to_look(look, button->position);
    add_value_to_look(look, button->size);
    add_value_to_look(look, button->hovered);
    add_value_to_look(look, button->label != nullptr);
    if (button->label != nullptr) {
        add_value_to_look(look, button->label->position);
        add_text_to_look(look, button->label->text);
    }
}

// Accepts null. The caller's pointer dangles afterwards and must not be used again.
void cleanup_button(Button *button) {
    if (button == nullptr)
        return;
    if (button->label != nullptr) {
        free(button->label);
        button->label = nullptr;
    }
    cleanup_audio(&button->audio);
    free(button);
}

// Hit areas of close neighbours can overlap; the lower index then wins.
int pointed_button(Button *const *buttons, int count, const Game *game) {
    for (int i = 0; i < count; ++i)
        if (buttons[i] != nullptr && mouse_inside(buttons[i], game))
            return i;
    return -1;
}

// On the label's first letter: well inside the hit area, and where the eye looks.
static void point_at_button(const Button *button, Game *game) {
    game->mouse_x = static_cast<int32_t>(button->position.x + GLYPH_SIZE / 2);
    game->mouse_y = static_cast<int32_t>(button->position.y + button->size.y / 2);
}

void point_to_next_button(Button *const *buttons, int count, Game *game, int step) {
    if (count <= 0)
        return;
    int from = pointed_button(buttons, count, game);
    // Starts just outside the list: with 4 buttons, +1 goes from -1 to 0 and -1 from 4 to 3.
    int index = from >= 0 ? from : (step > 0 ? -1 : count);
    // Tries every place once, so absent buttons are stepped over.
    for (int tries = 0; tries < count; ++tries) {
        // % keeps the sign in C++, so count is added back: 0 - 1 with 4 buttons gives -1, then 3.
        index = ((index + step) % count + count) % count;
        if (buttons[index] != nullptr) {
            point_at_button(buttons[index], game);
            return;
        }
    }
}

void steer_buttons_with_pad(Button *const *buttons, int count, Game *game,
                            const FrameInput &input) {
    if (count == 0)
        return;
    if (action_pressed(input, ACTION_PREVIOUS_BUTTON))
        point_to_next_button(buttons, count, game, -1);
    else if (action_pressed(input, ACTION_NEXT_BUTTON))
        point_to_next_button(buttons, count, game, +1);
    if (action_pressed(input, ACTION_CLICK))
        game->mouse_clicked = true;
    else if (has_action(input.released, ACTION_CLICK))
        game->mouse_clicked = false;
}
