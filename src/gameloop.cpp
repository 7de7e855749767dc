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
    watch_hot_keys(&r->hot_keys);
    setup_game_pad(&r->pad);
}

namespace {

void draw_background(GameRecords *r) {
    SDL_SetRenderDrawColor(r->context.renderer, 0, 0, 0, 255);
    SDL_RenderClear(r->context.renderer);
    render_background(&r->asteroids, &r->context);
}

int take_out_exposes(void *exposed, SDL_Event *event) {
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_EXPOSED)
        return 1;
    *static_cast<bool *>(exposed) = true;
    return 0;
}

} // namespace

void wait_showing_background(GameRecords *r, uint32_t ms) {
    uint32_t start = clock_ticks(&r->game);
    bool draw = true;
    for (;;) {
        if (draw) {
            draw_background(r);
            SDL_RenderPresent(r->context.renderer);
        }
        uint32_t waited = clock_ticks(&r->game) - start;
        if (waited >= ms)
            return;
        clock_wait(&r->game, ms - waited < FRAME_MS ? ms - waited : FRAME_MS);
        // An expose asks for the picture again; it is of no use to the first frames.
        SDL_PumpEvents();
        draw = false;
        SDL_FilterEvents(take_out_exposes, &draw);
    }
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
    wait_showing_background(r, 1000);
    play_music(&r->main_menu);
    return true;
}

// Key presses still queued from play are not typing, and neither are the repeats of a key
// held through the death until it is pressed anew.
static void forget_keys_from_play(GameRecords *r) {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_KEYDOWN);
    const Uint8 *held = SDL_GetKeyboardState(nullptr);
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        r->held_at_death[code] = held[code] != 0;
}

static int keep_unless_held_from_play(void *records, SDL_Event *event) {
    if (event->type != SDL_KEYDOWN)
        return 1;
    bool *held_at_death = static_cast<GameRecords *>(records)->held_at_death;
    SDL_Scancode code = event->key.keysym.scancode;
    if (code < 0 || code >= SDL_NUM_SCANCODES || !held_at_death[code])
        return 1;
    if (event->key.repeat)
        return 0;
    held_at_death[code] = false; // pressed anew: from now on it types
    return 1;
}

PlayRecords play_records_of(GameRecords *r) {
    return PlayRecords{&r->game, &r->player, &r->bullets, &r->asteroids, &r->score_manager};
}

// ---------------------------------------------------------------------------------------------
// The screens, one row a game state

namespace {

void play_update(GameRecords *r) {
    record_step(&r->recording, ReplayStep{r->game.delta_time, r->input, !r->pause.paused});
    PlayOutcome outcome = update_play_screen(&r->play_screen, play_records_of(r), &r->pause,
                                             &r->death_screen, &r->high_scores);
    if (outcome.last_life_lost) {
        end_recording(&r->recording, r->score_manager.score);
        forget_keys_from_play(r);
    }
}

// Plays a recording (taken over) in the replay screen, which returns to `back_to`.
void show_replay(GameRecords *r, Recording *recording, int32_t back_to, bool attract) {
    if (start_replay(&r->replay, recording, play_records_of(r), back_to, attract))
        r->game.state = STATE_REPLAY;
}

bool pad_used(const GamePad &pad) {
    const PadControls *states[] = {&pad.held, &pad.pressed, &pad.released};
    for (const PadControls *c : states)
        if (c->left || c->right || c->up || c->down || c->thrust || c->brake || c->a || c->start)
            return true;
    return false;
}

// The player did something this frame besides holding keys. The window system's events
// (focus, enter, expose) are no input: they come and go without the player.
bool players_input(const GameRecords *r) {
    return r->players_event || r->pointer_moved || pad_used(r->pad);
}

bool input_seen(const GameRecords *r) {
    return players_input(r) || any_held(r->input.held);
}

// After a while without input the menu shows the best recording, when there is one.
void attract_when_idle(GameRecords *r) {
    uint32_t now = clock_ticks(&r->game);
    if (r->game.state != STATE_MAIN_MENU || now - r->replay.menu_idle_since < ATTRACT_IDLE_MS ||
        r->replay.nothing_to_attract)
        return;
    r->replay.menu_idle_since = now;
    Recording best{};
    // Without a recording the menu stays as it is, until a save brings one.
    r->replay.nothing_to_attract = best_replay(&r->high_scores, &best) == nullptr;
    if (!r->replay.nothing_to_attract) {
        prepare_dimmed_sprites(&r->replay, &r->context, play_records_of(r), r->font_atlas);
        show_replay(r, &best, STATE_MAIN_MENU, true);
    }
    free_recording(&best);
}

void replay_update(GameRecords *r) {
    bool pause_asked = r->replay_pause_asked;
    r->replay_pause_asked = false;
    bool attract = r->replay.attract;
    update_replay(&r->replay, r->input, pause_asked, players_input(r), &r->game);
    if (r->game.state == STATE_REPLAY)
        return;
    // The input that ended it acts on nothing, for as long as it is held.
    r->held_after_replay = r->input.held;
    if (!attract)
        r->held_after_replay = HeldControls{r->input.held.quit, false, false, false, false, false};
}

void replay_draw(GameRecords *r) {
    draw_replay(&r->replay, &r->context, &r->font_atlas);
}

void play_draw(GameRecords *r) {
    draw_play_screen(&r->play_screen, play_records_of(r), &r->pause, &r->context, &r->font_atlas);
}

void main_menu_update(GameRecords *r) {
    check_main_menu_inputs(&r->main_menu, &r->game);
    turn_menu_icon(&r->main_menu);
    if (r->game.state != STATE_MAIN_MENU) {
        printf("%d A nehézség megváltozott.\n", r->game.difficulty);
        change_diff(&r->asteroids, r->game.difficulty);
    }
    attract_when_idle(r);
}

void main_menu_draw(GameRecords *r) {
    render_main_menu(&r->main_menu, &r->context, &r->font_atlas);
}

ButtonList main_menu_buttons(GameRecords *r) {
    // Slot order is top to bottom.
    return ButtonList{r->main_menu.buttons, static_cast<int>(std::size(r->main_menu.buttons))};
}

void start_new_game(GameRecords *r) {
    reset_score_manager(&r->score_manager);
    setup_player(&r->player);
    // Further on than a recording may restore: this game's rocks come from the start again.
    if (r->asteroids.draws > REPLAY_MAX_DRAWS)
        restart_random_sequence(&r->asteroids, 0);
    begin_recording(&r->recording, r->game.difficulty, r->asteroids.draws, &r->player, &r->bullets,
                    r->asteroids.spawn_timer);
    r->game.state = STATE_PLAYING;
}

void death_screen_update(GameRecords *r) {
    update_name_caret(&r->death_screen, r->game.delta_time);
    check_death_button(&r->death_screen, &r->game);
    if (r->death_screen.entry_closed)
        return;
    SDL_PumpEvents();
    SDL_FilterEvents(keep_unless_held_from_play, r);
    if (register_name(r->death_screen.name_label->text) == 1)
        r->game.state = STATE_SAVE_SCORE;
}

void death_screen_draw(GameRecords *r) {
    render_death_screen(&r->death_screen, &r->context, &r->font_atlas);
}

ButtonList death_screen_buttons(GameRecords *r) {
    return ButtonList{&r->death_screen.button, 1};
}

void open_top_list(GameRecords *r) {
    r->game.state = STATE_TOP_LIST;
    load_top_list_screen(&r->top_list, &r->high_scores);
}

void top_list_update(GameRecords *r) {
    update_top_list_screen(&r->top_list, &r->game);
    if (r->top_list.chosen_row < 0)
        return;
    const ScoreEntry *entry = entry_at_rank(&r->high_scores, r->top_list.chosen_row);
    Recording recording{};
    if (entry != nullptr && read_entry_replay(&r->high_scores, entry, &recording) == REPLAY_OK)
        show_replay(r, &recording, STATE_TOP_LIST, false);
    free_recording(&recording);
}

void top_list_draw(GameRecords *r) {
    render_top_list_screen(&r->top_list, &r->context, &r->font_atlas);
}

ButtonList top_list_buttons(GameRecords *r) {
    return ButtonList{r->top_list.pad_order, r->top_list.pad_count};
}

void save_and_leave_death_screen(GameRecords *r) {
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
    r->game.state = STATE_MAIN_MENU;
}

void nothing(GameRecords *) {}

ButtonList no_buttons(GameRecords *) {
    return ButtonList{nullptr, 0};
}

// Indexed by the GameState code. A state that only passes through (a new game, opening the
// top list, saving a score) does its work and draws nothing but the background.
constexpr Screen SCREENS[] = {
    /* STATE_QUIT */ {nothing, nothing, no_buttons},
    /* STATE_PLAYING */ {play_update, play_draw, no_buttons},
    /* STATE_MAIN_MENU */ {main_menu_update, main_menu_draw, main_menu_buttons},
    /* STATE_NEW_GAME */ {start_new_game, nothing, no_buttons},
    /* STATE_DEATH_SCREEN */ {death_screen_update, death_screen_draw, death_screen_buttons},
    /* STATE_LOAD_TOP_LIST */ {open_top_list, nothing, no_buttons},
    /* STATE_TOP_LIST */ {top_list_update, top_list_draw, top_list_buttons},
    /* STATE_SAVE_SCORE */ {save_and_leave_death_screen, nothing, no_buttons},
    /* STATE_REPLAY */ {replay_update, replay_draw, no_buttons},
};
static_assert(std::size(SCREENS) == STATE_REPLAY + 1, "one screen for every game state");

} // namespace

const Screen &screen_of(int32_t state) {
    if (state < 0 || state >= static_cast<int32_t>(std::size(SCREENS)))
        return SCREENS[STATE_QUIT];
    return SCREENS[state];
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

// The oldest pending event; after pump_input no motion is queued, so never a motion.
static bool take_oldest_event(SDL_Event *taken) {
    return SDL_PeepEvents(taken, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

// A control held since a replay ended is left out until it is let go.
static void leave_out_held_since_replay(HeldControls *since, HeldControls *held) {
    bool *kept[] = {&since->quit,      &since->thrust,     &since->brake,
                    &since->turn_left, &since->turn_right, &since->fire};
    bool *read[] = {&held->quit,      &held->thrust,     &held->brake,
                    &held->turn_left, &held->turn_right, &held->fire};
    for (size_t i = 0; i < std::size(kept); ++i) {
        *kept[i] = *kept[i] && *read[i];
        *read[i] = *read[i] && !*kept[i];
    }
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
    r->players_event = taken && is_player_event(&event);
    FrameInput input = read_frame_input(taken ? &event : nullptr, extra);
    leave_out_held_since_replay(&r->held_after_replay, &input.held);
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
    for (const Screen &screen : SCREENS) {
        ButtonList list = screen.buttons(r);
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

// A paused game is copied whole from its still picture, and the idle menu's replay draws its
// own darkened background: the background drawn under them would be drawn for nothing.
static bool draws_its_own_background(const GameRecords *r) {
    if (r->game.state == STATE_PLAYING)
        return r->pause.paused && r->pause.still_drawn;
    return r->game.state == STATE_REPLAY && replay_draws_background(&r->replay);
}

void run_frame(GameRecords *r) {
    take_input(r);
    handle_extra_controls(r);
    // A quit from the input step: the sound starts closing now, while this frame ends (it shows
    // the background alone, and the window goes right after it).
    if (r->game.state == STATE_QUIT)
        begin_closing_sound(r);
    update(&r->game);
    // A minimized or hidden window is drawn nothing; the frame's work and pace go on.
    bool seen = window_seen(&r->context);
    bool covered = draws_its_own_background(r);
    if (seen && !covered)
        draw_background(r);
    // The screen whose work this frame does is the one drawn, even when the work moved on.
    const Screen &screen = screen_of(r->game.state);
    screen.update(r);
    if (!seen)
        return;
    // A replay that ended in its work draws nothing more: the frame shows the background.
    if (covered && !draws_its_own_background(r))
        draw_background(r);
    screen.draw(r);
    SDL_RenderPresent(r->context.renderer);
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
    stop_watching_hot_keys(&r->hot_keys);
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
                           TopListPlace{list.file_path, sizeof list.file_path, &list.in_memory}))
        return EXIT_FAILURE;
    if (!start_up(r))
        return EXIT_FAILURE;
    while (r->game.state != STATE_QUIT)
        run_frame(r);
    clean_up(r);
    return EXIT_SUCCESS;
}
