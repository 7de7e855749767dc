#include "gameloop.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/assets.hpp"
#include "platform/datafolder.hpp"

void init_gui(Context *context, SDL_Texture **font_atlas, ScoreManager *score_manager,
              HighScores *high_scores, TopListScreen *top_list, DeathScreen *death_screen,
              MainMenu *main_menu) {
    load_font_manager(font_atlas, context, asset_path(ASSET_FONT_ATLAS));
    setup_score_manager(score_manager);
    load_highscores(high_scores);
    init_top_list_screen(top_list, context);
    init_death_screen(death_screen, context);
    main_menu_init(main_menu, context);
}

void set_up_managers(GameRecords *r) {
    init_gui(&r->context, &r->font_atlas, &r->score_manager, &r->high_scores, &r->top_list,
             &r->death_screen, &r->main_menu);
    setup_game(&r->game);
    setup_bullet_manager(&r->bullets, &r->context);
    setup_asteroid_spawner(&r->asteroids, &r->context, r->game.difficulty);
    init_player(&r->player, &r->context);
    watch_keys(&r->keys);
    setup_game_pad(&r->pad);
    // No screen yet: the first frame enters the menu's.
    r->shown_state = STATE_QUIT;
}

bool start_up(GameRecords *r) {
    if (init_context(&r->context) != 0) {
        printf("Hiba a játék inicializálása közben!\n");
        return false;
    }
    set_window_icon(&r->context, asset_path(ASSET_SHIP));
    // The game reads key codes and held keys, never text: without text-input events a held,
    // repeating key queues half as many events for the one-event-per-frame input step.
    SDL_StopTextInput();
    set_up_managers(r);
    clock_wait(&r->game, 1000);
    play_music(&r->main_menu);
    return true;
}

// Indexed by the GameState code: each row is the screen's own, in its unit in screens/.
const Screen *const SCREENS[] = {
    /* STATE_QUIT */ &QUIT_SCREEN,
    /* STATE_PLAYING */ &PLAY_SCREEN,
    /* STATE_MAIN_MENU */ &MAIN_MENU_SCREEN,
    /* STATE_NEW_GAME */ &NEW_GAME_SCREEN,
    /* STATE_DEATH_SCREEN */ &DEATH_SCREEN,
    /* STATE_LOAD_TOP_LIST */ &LOAD_TOP_LIST_SCREEN,
    /* STATE_TOP_LIST */ &TOP_LIST_SCREEN,
    /* STATE_SAVE_SCORE */ &SAVE_SCORE_SCREEN,
    /* STATE_REPLAY */ &REPLAY_SCREEN,
};
static_assert(std::size(SCREENS) == GAME_STATE_COUNT, "one screen for every game state");

const Screen &screen_of(int32_t state) {
    if (state < 0 || state >= static_cast<int32_t>(std::size(SCREENS)))
        return QUIT_SCREEN;
    return *SCREENS[state];
}

// When the state is no longer the one whose screen is shown: that screen is left, the state's
// entered, once each.
static void follow_state(GameRecords *r) {
    int32_t next = r->game.state;
    if (next == r->shown_state)
        return;
    const StateWatch *watch = r->game.watch;
    screen_of(r->shown_state).leave(r);
    if (watch != nullptr)
        watch->left(watch->user, r->shown_state);
    r->shown_state = next;
    screen_of(next).enter(r);
    if (watch != nullptr)
        watch->entered(watch->user, next);
}

static InputNeeds needs_of(const ScreenInput &use) {
    return InputNeeds{use.typing, use.pad_flies, use.pause != nullptr && use.pause->paused};
}

void take_input(GameRecords *r) {
    ScreenInput use = screen_of(r->shown_state).input(r);
    FrameInput input = take_frame_input(&r->keys, &r->pad, needs_of(use));
    r->input = input;
    if (use.own_input)
        follow_pointer(&r->game, input);
    else
        apply_frame_input(&r->player, &r->game, input);
    r->input_ticks = clock_ticks(&r->game);
}

void for_each_sound_player(GameRecords *r, void (*visit)(AudioManager *, bool, void *),
                           void *user) {
    visit(&r->player.audio, false, user);
    for (const Screen *screen : SCREENS) {
        ButtonList list = screen->buttons(r);
        for (int i = 0; i < list.count; ++i)
            if (list.buttons[i] != nullptr)
                visit(&list.buttons[i]->audio, false, user);
    }
    if (r->score_manager.label != nullptr)
        visit(&r->score_manager.label->audio, false, user);
    visit(&r->main_menu.music, true, user);
}

void toggle_mute(GameRecords *r) {
    r->muted = !r->muted;
    for_each_sound_player(
        r,
        [](AudioManager *player, bool music, void *records) {
            if (static_cast<GameRecords *>(records)->muted)
                mute_audio(player, !music); // the music goes on from where it stopped
            else
                unmute_audio(player);
        },
        r);
}

static void switch_window_mode(GameRecords *r) {
    toggle_full_screen(&r->context);
    // The switch takes a while; it is not a step of play.
    r->game.last_tick = clock_ticks(&r->game);
}

// The keys that work beside the game's own, and the controller pointing at the buttons, as
// the screen shown takes them.
static void take_extra_controls(GameRecords *r) {
    const Screen &screen = screen_of(r->shown_state);
    ScreenInput use = screen.input(r);
    const FrameInput &input = r->input;
    if (use.pause != nullptr) {
        if (action_pressed(input, ACTION_PAUSE))
            toggle_pause(use.pause, &r->game);
        else if (input.focus_lost || input.pad_unplugged)
            pause_play(use.pause);
    }
    if (use.full_screen && action_pressed(input, ACTION_FULL_SCREEN))
        switch_window_mode(r);
    if (use.mute && action_pressed(input, ACTION_MUTE))
        toggle_mute(r);
    if (!use.typing && !use.own_input) {
        ButtonList list = screen.buttons(r);
        steer_buttons_with_pad(list.buttons, list.count, &r->game, input);
    }
}

void run_frame(GameRecords *r) {
    // A state set from outside the loop (a test's) is followed before the input step.
    follow_state(r);
    take_input(r);
    // A state the input step asked for (a quit) is acted on in this frame.
    follow_state(r);
    take_extra_controls(r);
    update(&r->game);
    SDL_SetRenderDrawColor(r->context.renderer, 0, 0, 0, 255);
    SDL_RenderClear(r->context.renderer);
    render_background(&r->asteroids, &r->context);
    // The screen whose work this frame does is the one drawn, even when the work moved on;
    // the next state's screen is entered after it.
    const Screen &screen = screen_of(r->shown_state);
    screen.update(r);
    screen.draw(r);
    follow_state(r);
    SDL_RenderPresent(r->context.renderer);
}

void clean_up_managers(GameRecords *r) {
    cleanup_replay_screen(&r->replay);
    free_recording(&r->recording);
    cleanup_death_screen(&r->death_screen);
    cleanup_bullets(&r->bullets);
    cleanup_scores(&r->high_scores, &r->score_manager);
    cleanup_menus(&r->main_menu, &r->top_list);
    cleanup_asteroid_manager(&r->asteroids);
    cleanup_player(&r->player);
    cleanup_pause_screen(&r->pause);
    cleanup_game_pad(&r->pad);
    stop_watching_keys(&r->keys);
}

void clean_up(GameRecords *r) {
    clean_up_managers(r);
    // Destroying the renderer releases every texture.
    cleanup_context(&r->context);
}

int run_game(GameRecords *r) {
    if (!enter_data_folder(TOP_LIST_FILE, r->high_scores.file_path,
                           sizeof r->high_scores.file_path))
        return EXIT_FAILURE;
    if (!start_up(r))
        return EXIT_FAILURE;
    while (r->game.state != STATE_QUIT)
        run_frame(r);
    clean_up(r);
    return EXIT_SUCCESS;
}
