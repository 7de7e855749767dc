#include "gameloop.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/datafolder.hpp"

void init_gui(Context *context, SDL_Texture **font_atlas, ScoreManager *score_manager,
              HighScores *high_scores, TopListScreen *top_list, DeathScreen *death_screen,
              MainMenu *main_menu) {
    load_font_manager(font_atlas, context, "assets/font_atlas.bmp");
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
    watch_hot_keys(&r->hot_keys);
    setup_game_pad(&r->pad);
    // No screen yet: the first frame enters the menu's.
    r->shown_state = STATE_QUIT;
}

bool start_up(GameRecords *r) {
    if (init_context(&r->context) != 0) {
        printf("Hiba a játék inicializálása közben!\n");
        return false;
    }
    set_window_icon(&r->context, "assets/urhajo.bmp");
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
static_assert(std::size(SCREENS) == STATE_REPLAY + 1, "one screen for every game state");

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

bool name_entry_open(const GameRecords *r) {
    return r->game.state == STATE_DEATH_SCREEN && !r->death_screen.entry_closed;
}

// Takes the oldest pending event that is not a key-down, leaving the key-downs queued. It does
// not pump: after pump_input no motion is queued, so the event taken is never one.
static bool take_event_other_than_key_down(SDL_Event *taken) {
    SDL_Event pending[64];
    int count = SDL_PeepEvents(pending, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) {
        if (pending[i].type != SDL_KEYDOWN) {
            // The first event of its type in the queue is the one just found.
            Uint32 type = pending[i].type;
            return SDL_PeepEvents(taken, 1, SDL_GETEVENT, type, type) == 1;
        }
    }
    return false;
}

// The controller flies the ship only in play; in the menus it points at buttons instead.
static ExtraControls extra_controls(const GameRecords *r) {
    ExtraControls extra{};
    extra.ship_frozen = r->pause.paused;
    if (r->game.state == STATE_PLAYING) {
        const PadControls &pad = r->pad.held;
        extra.pad = HeldControls{false, pad.thrust, pad.brake, pad.left, pad.right, pad.a};
    }
    return extra;
}

static bool input_seen(const GameRecords *r) {
    return r->input.event != INPUT_NONE || any_held(r->input.held) || r->pointer_moved ||
           pad_used(r->pad);
}

// The oldest pending event; after pump_input no motion is queued, so never a motion.
static bool take_oldest_event(SDL_Event *taken) {
    return SDL_PeepEvents(taken, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

void take_input(GameRecords *r) {
    update_game_pad(&r->pad);
    ExtraControls extra = extra_controls(r);
    r->pointer_moved = pump_input(&r->game);
    // A key press comes as a key-down followed at once by a text-input event: while a name is
    // typed, if the input step took one event of any kind, the name entry would miss most
    // key-downs and the input step would miss the clicks and close requests it took.
    SDL_Event event;
    bool taken =
        name_entry_open(r) ? take_event_other_than_key_down(&event) : take_oldest_event(&event);
    FrameInput input = read_frame_input(taken ? &event : nullptr, extra);
    if (r->quit_held_after_replay) {
        r->quit_held_after_replay = input.held.quit;
        input.held.quit = false;
    }
    r->input = input;
    // A replay takes the input for itself: the live ship and the menus do not see it.
    if (r->game.state != STATE_REPLAY)
        apply_frame_input(&r->player, &r->game, input);
    // The idle menu's clock runs from the last input, or from when the menu was entered.
    bool idle_on_menu = r->game.state == STATE_MAIN_MENU && !input_seen(r);
    if (!idle_on_menu || !r->replay.idle_clock_started) {
        r->replay.menu_idle_since = clock_ticks(&r->game);
        r->replay.idle_clock_started = true;
    }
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

// Up and down point at the screen's buttons, A clicks; on the name entry the controller types.
static void steer_screens_with_pad(GameRecords *r) {
    const PadControls &pressed = r->pad.pressed;
    if (name_entry_open(r)) {
        push_name_edits(r->death_screen.name_label->text, pressed);
        return;
    }
    ButtonList list = screen_of(r->game.state).buttons(r);
    if (list.count == 0)
        return;
    if (pressed.up)
        point_to_next_button(list.buttons, list.count, &r->game, -1);
    else if (pressed.down)
        point_to_next_button(list.buttons, list.count, &r->game, +1);
    if (pressed.a)
        r->game.mouse_clicked = true;
    else if (r->pad.released.a)
        r->game.mouse_clicked = false;
}

// Pause, full screen, mute and the controller's use outside play.
static void handle_extra_controls(GameRecords *r) {
    HotKeys keys = take_hot_keys(&r->hot_keys);
    bool playing = r->game.state == STATE_PLAYING;
    bool replay = r->game.state == STATE_REPLAY;
    if (replay)
        r->replay_pause_asked = keys.pause || r->pad.pressed.start;
    if (playing && (keys.pause || r->pad.pressed.start))
        toggle_pause(&r->pause, &r->game);
    else if (playing && (keys.focus_lost || r->pad.unplugged))
        pause_play(&r->pause);
    // On the name entry Enter is the name's, with Alt or without.
    // Over the idle menu's replay a key only ends it.
    bool attract = replay && r->replay.attract;
    if (!attract && (keys.full_screen || (keys.alt_enter && !name_entry_open(r))))
        switch_window_mode(r);
    // On the death screen M is a letter of the name.
    if (keys.mute && (playing || r->game.state == STATE_MAIN_MENU))
        toggle_mute(r);
    steer_screens_with_pad(r);
}

void run_frame(GameRecords *r) {
    take_input(r);
    handle_extra_controls(r);
    update(&r->game);
    SDL_SetRenderDrawColor(r->context.renderer, 0, 0, 0, 255);
    SDL_RenderClear(r->context.renderer);
    render_background(&r->asteroids, &r->context);
    // A state the input step asked for (a quit) is acted on in this frame.
    follow_state(r);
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
    stop_watching_hot_keys(&r->hot_keys);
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
