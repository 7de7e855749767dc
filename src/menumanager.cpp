/*
 * Builds, draws and frees the main menu, the top list and the death screen, with the buttons on
 * them. Each screen has a set-up that makes its button records and images, a step that checks and
 * draws them, and a clean-up that frees what is owned. A null pointer marks a part that was not
 * made, and the drawing code skips null buttons and labels. The top list's text is a snapshot, so
 * load_top_list_screen has to run again before a changed score list shows.
 */
#include "menumanager.hpp"

#include <cstdio>
#include <cstring>

#include "debugmalloc.hpp"

static const char *const MENU_MUSIC = "assets/music/stellar_miner.wav";

// ---------------------------------------------------------------------------------------------
// Main menu

void main_menu_init(MainMenu *menu, Context *context) {
    // Parts not made below stay absent, so checking, drawing and cleaning can skip them.
    for (Button *&button : menu->buttons)
        button = nullptr;
    menu->icon_texture = nullptr;
    menu->icon_angle = 0;
    // Zero is how the audio code knows that no device is open: after a set-up that stops early,
    // play_music prints a message and queues nothing.
    menu->music.device = 0;

    menu->title_texture = load_sprite(context, "assets/title.bmp");
    menu->title_rect = (SDL_Rect *)malloc(sizeof(SDL_Rect));
    // Stopping here leaves a menu without buttons, icon or music.
    if (menu->title_rect == nullptr) {
        printf("A címnek nem sikerült memóriát foglalni\n");
        return;
    }
    *menu->title_rect = SDL_Rect{200, 100, 256, 37};
    menu->icon_texture = load_sprite(context, "assets/asteroid_icon.bmp");
    menu->icon_angle = 0;

    setup_button(&menu->buttons[0], Vec2{300, 200}, Vec2{192, 16}, BUTTON_START, Vec2{300, 200},
                 "start");
    setup_button(&menu->buttons[1], Vec2{300, 300}, Vec2{192, 16}, BUTTON_QUIT, Vec2{300, 300},
                 "quit");
    setup_button(&menu->buttons[2], Vec2{300, 400}, Vec2{192, 16}, BUTTON_TOP_LIST, Vec2{300, 400},
                 "top 10");
    setup_button(&menu->buttons[3], Vec2{300, 500}, Vec2{320, 16}, BUTTON_DIFFICULTY,
                 Vec2{300, 500}, "nehe'zseg: alap");

    // This opens the device but queues nothing; the menu stays silent until play_music is called.
    init_audio(&menu->music);
}

// Queues the track for one pass, not a loop. A second call while more than 100 ms of it is still
// queued drops the rest and starts again from the beginning. While the player is muted nothing is
// queued.
void play_music(MainMenu *menu) {
    play_sound(&menu->music, MENU_MUSIC);
}

void check_main_menu_inputs(MainMenu *menu, Game *game) {
    for (Button *button : menu->buttons)
        if (button != nullptr)
            check_button(button, game);
}

void draw_main_menu(MainMenu *menu, Context *context, SDL_Texture **atlas) {
    // Without its rectangle the title would be stretched over the whole window.
    if (menu->title_rect != nullptr)
        SDL_RenderCopy(context->renderer, menu->title_texture, nullptr, menu->title_rect);
    for (Button *button : menu->buttons)
        if (button != nullptr)
            draw_button(button, context, atlas);
    SDL_Rect icon_rect = {450, 200, 200, 200};
    // The null centre turns the icon about the middle of its rectangle, (550, 300). SDL takes the
    // angle in degrees, clockwise, so the falling angle turns it the other way: at 60 frames a
    // second that is 3 degrees a second, or two minutes a turn.
    SDL_RenderCopyEx(context->renderer, menu->icon_texture, nullptr, &icon_rect, menu->icon_angle,
                     nullptr, SDL_FLIP_NONE);
    // A fixed step per drawn frame; the angle is never wrapped.
    menu->icon_angle -= 0.05;
}

// Frees the parts of both screens and nulls each pointer, so later checks see them as absent. The
// top list may be null, and then only the main menu is handled.
void cleanup_menus(MainMenu *menu, TopListScreen *top_list) {
    for (Button *&button : menu->buttons) {
        cleanup_button(button);
        button = nullptr;
    }
    // A set-up that stopped at the title rectangle never opened the music player: there is
    // nothing to close and no failure to report.
    if (menu->title_rect != nullptr) {
        cleanup_audio(&menu->music);
        // cleanup_audio leaves the device number in place, so it is cleared here to keep a closed
        // device from being used again.
        menu->music.device = 0;
        free(menu->title_rect);
        menu->title_rect = nullptr;
    }

    if (top_list != nullptr) {
        free(top_list->title);
        top_list->title = nullptr;
        free(top_list->top_string);
        top_list->top_string = nullptr;
        cleanup_button(top_list->back_button);
        top_list->back_button = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Top-list screen

void init_top_list_screen(TopListScreen *screen, Context *context) {
    (void)context;
    // This must be null before the first load_top_list_screen, which frees whatever pointer it
    // finds here.
    screen->top_string = nullptr;
    // The button is made before the title's memory is asked for, so a failed allocation still
    // leaves the player a way back.
    setup_button(&screen->back_button, Vec2{32, 400}, Vec2{300, 20}, BUTTON_BACK, Vec2{32, 400},
                 "vissza");
    // The text lies directly behind the record in the same block, so one free releases both. The
    // 50 extra bytes are ample for the 12 that the title takes with its terminator.
    screen->title = (FontSurface *)malloc(sizeof(FontSurface) + 50);
    if (screen->title == nullptr) {
        printf("A top lista kiírásnak nem sikerült memóriát foglalni\n");
        return;
    }
    screen->title->position = Vec2{40, 40};
    strcpy(screen->title->text, "A toplista:");
}

// Returns a new string that the caller must free, or null when memory runs out. Longer text is cut
// to 53 characters and its terminator. A score of 1200 by anna gives "1200,", the difficulty
// label, then ",anna".
char *create_top_line(int32_t score, int32_t difficulty, const char *name) {
    char *line = (char *)malloc(54 * sizeof(char));
    if (line == nullptr) {
        printf("Hiba a szövegnek való memóriafoglalás közben.");
        return nullptr;
    }
    snprintf(line, 54, "%d,%s,%s", score, get_difficulty_label(difficulty), name);
    return line;
}

// Rebuilds the text from the score list. Nothing is sorted here: the first entry of the list gets
// rank 1, so the list must already be in ranking order. A list shorter than TOP_SCORES_SIZE simply
// gives fewer lines.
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

    ScoreEntry *entry = high_scores->head;
    for (int rank = 1; rank <= TOP_SCORES_SIZE && entry != nullptr; ++rank, entry = entry->next) {
        char *cur_score = create_top_line(entry->score, entry->difficulty, entry->name);
        // Running out of memory here keeps the lines already added, and the screen shows that
        // shorter list.
        if (cur_score == nullptr) {
            printf("Hiba a cur_score-nek való memória foglalás közben!.\n");
            return;
        }
        char screen_line[54];
        // Each line is held to 53 characters and its terminator, which matches the 54 bytes set
        // aside per rank; strcat itself checks no length.
        snprintf(screen_line, sizeof screen_line, "%d: %s\n", rank, cur_score);
        strcat(screen->top_string->text, screen_line);
        free(cur_score);
    }
}

// Unlike the main menu, this screen checks its button inside the drawing call, so it reacts only
// in frames in which it is drawn.
void draw_top_list_screen(TopListScreen *screen, Game *game, Context *context,
                          SDL_Texture **atlas) {
    if (screen->title != nullptr)
        draw_letters(context, atlas, screen->title);
    if (screen->top_string != nullptr)
        draw_letters(context, atlas, screen->top_string);
    if (screen->back_button != nullptr) {
        check_button(screen->back_button, game);
        draw_button(screen->back_button, context, atlas);
    }
}

// ---------------------------------------------------------------------------------------------
// Death screen layout

void init_death_screen(DeathScreen *screen, Context *context) {
    // The labels start out null, and update_death_button leaves them out until they are filled in.
    // Old labels are not freed here, so this belongs before any are made.
    screen->released = false;
    screen->qualifies = false;
    screen->entry_closed = false;
    screen->name_label = nullptr;
    screen->self_label = nullptr;
    screen->name_label_image = load_sprite(context, "assets/name_label.bmp");
    setup_button(&screen->button, Vec2{32, 200}, Vec2{300, 20}, BUTTON_SAVE_AND_BACK, Vec2{32, 200},
                 "mente's e's vissza");
}

void update_death_button(DeathScreen *screen, Game *game, Context *context, SDL_Texture **atlas) {
    if (screen->self_label != nullptr)
        draw_letters(context, atlas, screen->self_label);
    if (screen->name_label != nullptr)
        draw_letters(context, atlas, screen->name_label);
    if (screen->qualifies) {
        SDL_Rect image_rect = {32, 100, 362, 30};
        SDL_RenderCopy(context->renderer, screen->name_label_image, nullptr, &image_rect);
    }
    // The labels and the image are already drawn by now, so a missing button costs only the
    // button.
    if (screen->button == nullptr)
        return;

    // A qualifying score is never saved under an empty name nor dropped behind the player's
    // back: until a character is typed the button only shows.
    bool waiting_for_name =
        screen->qualifies && screen->name_label != nullptr && screen->name_label->text[0] == '\0';
    // With the check skipped, a hover from an earlier frame would stay lit, for example after the
    // only character was deleted with the pointer on the button. A qualifying score without a name
    // label does not wait, since the player would have nowhere to type and could not leave by the
    // button.
    if (waiting_for_name)
        screen->button->hovered = false;
    else
        check_button(screen->button, game);
    draw_button(screen->button, context, atlas);
}

// The button is nulled after its clean-up, so a second call does not clean it up again.
void cleanup_death_screen(DeathScreen *screen) {
    cleanup_stats(screen);
    if (screen->button != nullptr) {
        cleanup_button(screen->button);
        screen->button = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Buttons per screen

int screen_buttons(MainMenu *menu, TopListScreen *top_list, DeathScreen *death_screen,
                   int32_t state, Button **out) {
    // The number returned is that of the slots, not of the buttons made: after a failed set-up
    // entries of `out` can be null, and the caller has to test each one.
    switch (state) {
    case STATE_MAIN_MENU:
        // Slot order is top to bottom.
        for (int i = 0; i < 4; ++i)
            out[i] = menu->buttons[i];
        return 4;
    case STATE_TOP_LIST:
        out[0] = top_list->back_button;
        return 1;
    case STATE_DEATH_SCREEN:
        out[0] = death_screen->button;
        return 1;
    default:
        return 0;
    }
}
