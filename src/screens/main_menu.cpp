#include "screens/main_menu.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/drawn_areas.hpp"
#include "screens/game_records.hpp"

#include "core/assets.hpp"
#include "platform/turned_sprites.hpp"

#include "checker/debugmalloc.hpp"

void main_menu_init(MainMenu *menu, Context *context) {
    // Parts not made below stay absent, so checking, drawing and cleaning can skip them.
    for (Button *&button : menu->buttons)
        button = nullptr;
    menu->icon_texture = nullptr;
    menu->icon_angle = 0;
    menu->music.device = 0;
    forget_still(&menu->still);
    menu->icon_shown_step = -1;

    menu->title_texture = load_sprite(context, asset_path(ASSET_TITLE));
    menu->title_rect = (SDL_Rect *)malloc(sizeof(SDL_Rect));
    if (menu->title_rect == nullptr) {
        printf("A címnek nem sikerült memóriát foglalni\n");
        return;
    }
    *menu->title_rect = SDL_Rect{200, 100, 256, 37};
    menu->icon_texture = load_sprite(context, asset_path(ASSET_MENU_ICON));
    menu->icon_angle = 0;

    setup_button(&menu->buttons[0], Vec2{300, 200}, Vec2{192, 16}, BUTTON_START, Vec2{300, 200},
                 "start");
    setup_button(&menu->buttons[1], Vec2{300, 300}, Vec2{192, 16}, BUTTON_QUIT, Vec2{300, 300},
                 "quit");
    setup_button(&menu->buttons[2], Vec2{300, 400}, Vec2{192, 16}, BUTTON_TOP_LIST, Vec2{300, 400},
                 "top 10");
    setup_button(&menu->buttons[3], Vec2{300, 500}, Vec2{320, 16}, BUTTON_DIFFICULTY,
                 Vec2{300, 500}, "nehe'zseg: alap");

    init_audio(&menu->music);
}

void play_music(MainMenu *menu) {
    play_sound(&menu->music, asset_path(ASSET_MENU_MUSIC));
}

void check_main_menu_inputs(MainMenu *menu, Game *game) {
    for (Button *button : menu->buttons)
        if (button != nullptr)
            check_button(button, game);
}

void turn_menu_icon(MainMenu *menu) {
    // A fixed step per frame; the angle is never wrapped.
    menu->icon_angle -= 0.05;
}

namespace {

// Everything but the turning icon, which is drawn over it.
void render_under_icon(const MainMenu *menu, Context *context, SDL_Texture **atlas) {
    // Without its rectangle the title would be stretched over the whole window.
    if (menu->title_rect != nullptr)
        SDL_RenderCopy(context->renderer, menu->title_texture, nullptr, menu->title_rect);
    for (Button *button : menu->buttons)
        if (button != nullptr)
            draw_button(button, context, atlas);
}

void render_icon(const MainMenu *menu, Context *context) {
    draw_sprite(context, menu->icon_texture, nullptr, MENU_ICON_RECT, menu->icon_angle);
}

// Every pixel the icon touches at any angle, and a few more round it.
SDL_Rect icon_area() {
    const SDL_Rect &icon = MENU_ICON_RECT;
    int reach = static_cast<int>(std::ceil(std::hypot(icon.w, icon.h) / 2)) + 3;
    int centre_x = icon.x + icon.w / 2;
    int centre_y = icon.y + icon.h / 2;
    return SDL_Rect{centre_x - reach, centre_y - reach, 2 * reach, 2 * reach};
}

} // namespace

void render_main_menu(const MainMenu *menu, Context *context, SDL_Texture **atlas) {
    render_under_icon(menu, context, atlas);
    render_icon(menu, context);
}

namespace {

StillLook look_of(const MainMenu *menu) {
    StillLook look = empty_look();
    for (const Button *button : menu->buttons)
        add_button_to_look(&look, button);
    return look;
}

// What the menu's still picture is drawn from.
struct MenuDrawing {
    const MainMenu *menu;
    Context *context;
    SDL_Texture **atlas;
    void (*background)(void *user);
    void *user;
};

} // namespace

bool menu_drawn_still(const MainMenu *menu, const Context *context) {
    return drawn_still(&menu->still, context);
}

void draw_menu_from_still(MainMenu *menu, Context *context, SDL_Texture **atlas,
                          void (*draw_background)(void *user), void *user) {
    MenuDrawing menu_drawing = {menu, context, atlas, draw_background, user};
    StillDrawing drawing = {
        [](void *m) {
            const MenuDrawing &menu = *static_cast<MenuDrawing *>(m);
            menu.background(menu.user);
        },
        [](void *m) {
            const MenuDrawing &menu = *static_cast<MenuDrawing *>(m);
            render_under_icon(menu.menu, menu.context, menu.atlas);
        },
        &menu_drawing};
    // Within the step it was last drawn at, the icon the window shows is the one to draw.
    int step = turned_step(context, menu->icon_texture, nullptr, MENU_ICON_RECT, menu->icon_angle);
    SDL_Rect area = icon_area();
    bool same_icon = step >= 0 && step == menu->icon_shown_step;
    if (draw_through_still(&menu->still, context, look_of(menu), drawing,
                           same_icon ? &area : nullptr))
        return;
    if (menu_drawn_still(menu, context)) {
        note_drawn(context, area);
        menu->icon_shown_step = step;
    }
    render_icon(menu, context);
}

void draw_main_menu(MainMenu *menu, Context *context, SDL_Texture **atlas) {
    render_main_menu(menu, context, atlas);
    turn_menu_icon(menu);
}

void cleanup_menus(MainMenu *menu, TopListScreen *top_list) {
    for (Button *&button : menu->buttons) {
        cleanup_button(button);
        button = nullptr;
    }
    // A set-up that stopped at the title rectangle never opened the music player: there is
    // nothing to close and no failure to report.
    if (menu->title_rect != nullptr) {
        cleanup_audio(&menu->music);
        menu->music.device = 0;
        free(menu->title_rect);
        menu->title_rect = nullptr;
    }

    // The still picture goes with the renderer.
    forget_still(&menu->still);

    if (top_list != nullptr)
        cleanup_top_list_screen(top_list);
}

// ---------------------------------------------------------------------------------------------
// The screen

// After a while without input the menu shows the best recording, when there is one.
static void attract_when_idle(GameRecords *r) {
    uint32_t now = clock_ticks(&r->game);
    if (r->game.state != STATE_MAIN_MENU || now - r->replay.menu_idle_since < ATTRACT_IDLE_MS ||
        r->replay.nothing_to_attract)
        return;
    r->replay.menu_idle_since = now;
    ReplayStream best{};
    // Without a recording the menu stays as it is, until a save brings one.
    const ScoreEntry *entry = best_replay(&r->high_scores, &best);
    r->replay.nothing_to_attract = entry == nullptr;
    if (entry != nullptr) {
        prepare_dimmed_sprites(&r->replay, &r->context, play_records_of(r), r->font_atlas);
        name_demo_game(&r->replay, *entry);
        show_replay(r, &best, STATE_MAIN_MENU, true);
    }
    close_replay_stream(&best);
}

// The idle clock runs from the last input, or from when the menu was entered.
static void main_menu_enter(GameRecords *r) {
    r->replay.menu_idle_since = clock_ticks(&r->game);
}

static void main_menu_update(GameRecords *r) {
    if (input_seen(r->input))
        r->replay.menu_idle_since = r->input_ticks;
    check_main_menu_inputs(&r->main_menu, &r->game);
    turn_menu_icon(&r->main_menu);
    if (r->game.state != STATE_MAIN_MENU) {
        printf("%d A nehézség megváltozott.\n", r->game.difficulty);
        change_diff(&r->asteroids, r->game.difficulty);
    }
    attract_when_idle(r);
}

static void main_menu_draw(GameRecords *r) {
    draw_menu_from_still(
        &r->main_menu, &r->context, &r->font_atlas,
        [](void *records) { draw_background(static_cast<GameRecords *>(records)); }, r);
}

static bool main_menu_own_background(GameRecords *r) {
    return menu_drawn_still(&r->main_menu, &r->context);
}

static ButtonList main_menu_buttons(GameRecords *r) {
    // Slot order is top to bottom.
    return ButtonList{r->main_menu.buttons, static_cast<int>(std::size(r->main_menu.buttons))};
}

static ScreenInput main_menu_input(GameRecords *r) {
    ScreenInput input = plain_input(r);
    input.mute = true;
    return input;
}

const Screen MAIN_MENU_SCREEN = {main_menu_enter,  main_menu_update,  main_menu_draw,
                                 no_screen_work,   main_menu_buttons, main_menu_input,
                                 main_menu_own_background};
