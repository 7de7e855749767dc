#include "gameloop.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/assets.hpp"
#include "platform/datafolder.hpp"
#include "platform/drawn_areas.hpp"
#include "platform/process_end.hpp"
#include "play/replay_keeping.hpp"
#include "ui/mute_mark.hpp"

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

namespace {

int take_out_exposes(void *exposed, SDL_Event *event) {
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_EXPOSED)
        return 1;
    *static_cast<bool *>(exposed) = true;
    return 0;
}

} // namespace

void wait_showing_background(GameRecords *r, uint32_t ms, void (*meanwhile)(GameRecords *)) {
    uint32_t start = clock_ticks(&r->game);
    bool draw = true;
    for (;;) {
        if (draw) {
            draw_background(r);
            SDL_RenderPresent(r->context.renderer);
            note_presented(&r->context);
        }
        if (meanwhile != nullptr) {
            meanwhile(r);
            meanwhile = nullptr;
        }
        uint32_t waited = clock_ticks(&r->game) - start;
        // Asked to close: the first frame takes the request.
        if (waited >= ms || close_requested())
            return;
        clock_wait(&r->game, ms - waited < FRAME_MS ? ms - waited : FRAME_MS);
        // An expose asks for the picture again; it is of no use to the first frames.
        SDL_PumpEvents();
        draw = false;
        SDL_FilterEvents(take_out_exposes, &draw);
    }
}

// The music is queued first, so muted it waits at its beginning for the sound to come back.
static void start_music(GameRecords *r, bool muted) {
    SDL_AudioDeviceID music = r->main_menu.music.device;
    SDL_LockAudioDevice(music);
    play_music(&r->main_menu);
    if (muted)
        set_muted(r, true);
    SDL_UnlockAudioDevice(music);
}

bool start_up(GameRecords *r) {
    int opened = init_context(&r->context);
    if (opened != CONTEXT_OPEN) {
        if (opened == CONTEXT_FAILED)
            printf("Hiba a játék inicializálása közben!\n");
        return false;
    }
    r->settings = load_settings(&r->settings_place);
    if (r->settings.full_screen)
        toggle_full_screen(&r->context);
    set_window_icon(&r->context, asset_path(ASSET_SHIP));
    // The game reads key codes and held keys, never text: without text-input events a held,
    // repeating key queues half as many events for the one-event-per-frame input step.
    SDL_StopTextInput();
    set_up_managers(r);
    r->keys.map = r->settings.keys;
    // The turned pictures of play are made while the game waits anyway.
    wait_showing_background(r, 1000, [](GameRecords *records) {
        make_play_pictures(&records->context, turned_sprites_of(play_records_of(records)));
    });
    start_music(r, r->settings.muted);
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

void set_muted(GameRecords *r, bool muted) {
    r->muted = muted;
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

void toggle_mute(GameRecords *r) {
    set_muted(r, !r->muted);
    r->settings.muted = r->muted;
    save_settings(&r->settings_place, r->settings);
}

// The window's mode as the player left it.
static void keep_window_mode(GameRecords *r) {
    bool full_screen = is_full_screen(&r->context);
    if (full_screen != r->settings.full_screen) {
        r->settings.full_screen = full_screen;
        save_settings(&r->settings_place, r->settings);
    }
}

static void switch_window_mode(GameRecords *r) {
    toggle_full_screen(&r->context);
    // The switch takes a while; it is not a step of play.
    r->game.last_tick = clock_ticks(&r->game);
    keep_window_mode(r);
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
    else if (full_screen_left_elsewhere(&r->context))
        keep_window_mode(r);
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
    // A quit from the input step: the sound starts closing now, while this frame ends (it shows
    // the background alone, and the window goes right after it).
    if (r->game.state == STATE_QUIT)
        begin_closing_sound(r);
    update(&r->game);
    // The screen whose work this frame does is the one drawn, even when the work moved on;
    // the next state's screen is entered after it.
    const Screen &screen = screen_of(r->shown_state);
    // A minimized or hidden window is drawn nothing; the frame's work and pace go on.
    bool seen = window_seen(&r->context);
    bool covered = screen.own_background(r);
    if (seen && !covered)
        draw_background(r);
    screen.update(r);
    if (seen) {
        // A screen whose work ended what covered the picture draws on the background.
        if (covered && !screen.own_background(r))
            draw_background(r);
        screen.draw(r);
        if (r->muted)
            draw_mute_mark(&r->context);
    }
    follow_state(r);
    if (seen) {
        SDL_RenderPresent(r->context.renderer);
        note_presented(&r->context);
    }
}

void clean_up_managers(GameRecords *r) {
    // Sound players an ending began to close are closed by now, and the others as ever by their
    // owners' clean-up.
    finish_closing_audio(&r->sound_closing);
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

void begin_closing_sound(GameRecords *r) {
    for_each_sound_player(
        r,
        [](AudioManager *player, bool, void *closing) {
            begin_closing_audio(static_cast<AudioClosing *>(closing), player);
        },
        &r->sound_closing);
}

void close_sound_players(GameRecords *r) {
    begin_closing_sound(r);
    finish_closing_audio(&r->sound_closing);
}

void clean_up(GameRecords *r) {
    // The player sees the game end at once; the sound takes a while to close.
    hide_window(&r->context);
    begin_closing_sound(r);
    clean_up_managers(r);
    // Destroying the renderer releases every texture.
    cleanup_context(&r->context);
}

int run_game(GameRecords *r) {
    HighScores &list = r->high_scores;
    if (!enter_data_folder(TOP_LIST_FILE,
                           TopListPlace{list.file_path, sizeof list.file_path, &list.in_memory,
                                        paths_kept_beside_list(), KEPT_PATH_COUNT}))
        return EXIT_FAILURE;
    watch_for_lost_display();
    // Not started for a close asked meanwhile: a quit like any other.
    if (!start_up(r))
        return close_requested() ? EXIT_SUCCESS : EXIT_FAILURE;
    while (r->game.state != STATE_QUIT)
        run_frame(r);
    clean_up(r);
    return EXIT_SUCCESS;
}
