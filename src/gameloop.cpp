#include "gameloop.hpp"

#include <cstdio>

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
}

bool start_up(GameRecords *r) {
    if (init_context(&r->context) != 0) {
        printf("Hiba a játék inicializálása közben!");
        return false;
    }
    set_window_icon(&r->context, "assets/urhajo.bmp");
    // The game reads key codes and held keys, never text: without text-input events a held,
    // repeating key queues half as many events for the one-event-per-frame input step.
    SDL_StopTextInput();
    set_up_managers(r);
    SDL_Delay(1000);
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

static void render_play_objects(GameRecords *r) {
    render_bullets(&r->bullets, &r->context);
    render_asteroids(&r->asteroids, &r->context);
    render_explosions(&r->asteroids, &r->context);
    draw_score_manager(&r->score_manager, &r->context, &r->font_atlas, &r->player);
}

// Drawn as it stood; nothing moves and no timer runs.
static void paused_play_frame(GameRecords *r) {
    if (!r->player.dead)
        render_player(&r->player, &r->context);
    render_play_objects(r);
    draw_pause_screen(&r->pause, &r->context, &r->font_atlas);
}

static void play_frame(GameRecords *r) {
    if (r->pause.paused) {
        paused_play_frame(r);
        return;
    }
    Game *game = &r->game;
    Player *player = &r->player;

    try_spawn_asteroid(&r->asteroids, game);
    update_player(player, game);
    update_bullet_hits(&r->bullets, &r->asteroids, &r->score_manager, player);
    update_bullets(&r->bullets, game);
    update_asteroids(&r->asteroids, game);
    update_explosions(&r->asteroids, game);
    // The invincibility counts down only during play.
    if (player->invincibility > 0)
        player->invincibility -= game->delta_time;
    else
        check_player_hit(player, &r->asteroids);
    update_score_manager(&r->score_manager, game);
    if (player->shoot) {
        play_sound(&player->audio, "assets/sfx/shoot.wav");
        shoot_bullet(&r->bullets, player);
    }
    if (player->dead) {
        try_respawn_player(player, game);
        if (game->state == STATE_DEATH_SCREEN) {
            clear_asteroids(&r->asteroids);
            setup_stats(&r->death_screen, &r->score_manager, &r->high_scores);
            forget_keys_from_play(r);
        }
    } else {
        render_player(player, &r->context);
    }
    render_play_objects(r);
}

static void main_menu_frame(GameRecords *r) {
    check_main_menu_inputs(&r->main_menu, &r->game);
    draw_main_menu(&r->main_menu, &r->context, &r->font_atlas);
    if (r->game.state != STATE_MAIN_MENU) {
        printf("%d A nehézség megváltozott.", r->game.difficulty);
        change_diff(&r->asteroids, r->game.difficulty);
    }
}

static void death_screen_frame(GameRecords *r) {
    update_death_button(&r->death_screen, &r->game, &r->context, &r->font_atlas);
    if (r->death_screen.entry_closed)
        return;
    SDL_PumpEvents();
    SDL_FilterEvents(keep_unless_held_from_play, r);
    if (register_name(r->death_screen.name_label->text) == 1)
        r->game.state = STATE_SAVE_SCORE;
}

static void save_score_frame(GameRecords *r) {
    if (r->death_screen.qualifies) {
        r->death_screen.entry_closed = true;
        save_score(&r->high_scores, r->death_screen.name_label->text, &r->score_manager, &r->game);
    }
    cleanup_stats(&r->death_screen);
    r->game.state = STATE_MAIN_MENU;
}

static void state_work(GameRecords *r) {
    switch (r->game.state) {
    case STATE_PLAYING:
        play_frame(r);
        break;
    case STATE_MAIN_MENU:
        main_menu_frame(r);
        break;
    case STATE_NEW_GAME:
        reset_score_manager(&r->score_manager);
        setup_player(&r->player);
        r->game.state = STATE_PLAYING;
        break;
    case STATE_DEATH_SCREEN:
        death_screen_frame(r);
        break;
    case STATE_LOAD_TOP_LIST:
        r->game.state = STATE_TOP_LIST;
        load_top_list_screen(&r->top_list, &r->high_scores);
        break;
    case STATE_TOP_LIST:
        draw_top_list_screen(&r->top_list, &r->game, &r->context, &r->font_atlas);
        break;
    case STATE_SAVE_SCORE:
        save_score_frame(r);
        break;
    default:
        break;
    }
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

void take_input(GameRecords *r) {
    update_game_pad(&r->pad);
    ExtraControls extra = extra_controls(r);
    if (!name_entry_open(r)) {
        process_input(&r->player, &r->game, extra);
        return;
    }
    // A key press comes as a key-down followed at once by a text-input event: if the input
    // step took one event of any kind, the name entry would miss most key-downs and the input
    // step would miss the clicks and close requests the name entry took.
    pump_input(&r->game);
    SDL_Event event;
    bool taken = take_event_other_than_key_down(&event);
    handle_input_event(&r->player, &r->game, taken ? &event : nullptr, extra);
}

// The ship's, the seven buttons' and the music's.
constexpr int SOUND_PLAYERS = 9;

// Every sound player the game has, the music last.
static int sound_players(GameRecords *r, AudioManager **out) {
    int count = 0;
    out[count++] = &r->player.audio;
    Button *buttons[] = {r->main_menu.buttons[0], r->main_menu.buttons[1], r->main_menu.buttons[2],
                         r->main_menu.buttons[3], r->top_list.back_button, r->death_screen.button,
                         r->score_manager.label};
    for (Button *button : buttons)
        if (button != nullptr)
            out[count++] = &button->audio;
    out[count++] = &r->main_menu.music;
    return count;
}

void toggle_mute(GameRecords *r) {
    AudioManager *players[SOUND_PLAYERS];
    int count = sound_players(r, players);
    r->muted = !r->muted;
    for (int i = 0; i < count; ++i) {
        bool music = players[i] == &r->main_menu.music;
        if (r->muted)
            mute_audio(players[i], !music); // the music goes on from where it stopped
        else
            unmute_audio(players[i]);
    }
}

static void switch_window_mode(GameRecords *r) {
    toggle_full_screen(&r->context);
    // The switch takes a while; it is not a step of play.
    r->game.last_tick = SDL_GetTicks();
}

// The buttons a pointer without a mouse steps through on the screen of `state`, in screen
// order, in `out` (room for MAX_SCREEN_BUTTONS); their number, 0 on a screen without buttons.
constexpr int MAX_SCREEN_BUTTONS = 4;
static int screen_buttons(MainMenu *menu, TopListScreen *top_list, DeathScreen *death_screen,
                          int32_t state, Button **out) {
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

// Up and down point at the screen's buttons, A clicks; on the name entry the controller types.
static void steer_screens_with_pad(GameRecords *r) {
    const PadControls &pressed = r->pad.pressed;
    if (name_entry_open(r)) {
        push_name_edits(r->death_screen.name_label->text, pressed);
        return;
    }
    Button *buttons[MAX_SCREEN_BUTTONS];
    int count =
        screen_buttons(&r->main_menu, &r->top_list, &r->death_screen, r->game.state, buttons);
    if (count == 0)
        return;
    if (pressed.up)
        point_to_next_button(buttons, count, &r->game, -1);
    else if (pressed.down)
        point_to_next_button(buttons, count, &r->game, +1);
    if (pressed.a)
        r->game.mouse_clicked = true;
    else if (r->pad.released.a)
        r->game.mouse_clicked = false;
}

// Pause, full screen, mute and the controller's use outside play.
static void handle_extra_controls(GameRecords *r) {
    HotKeys keys = take_hot_keys(&r->hot_keys);
    bool playing = r->game.state == STATE_PLAYING;
    if (playing && (keys.pause || r->pad.pressed.start))
        toggle_pause(&r->pause, &r->game);
    else if (playing && (keys.focus_lost || r->pad.unplugged))
        pause_play(&r->pause);
    // On the name entry Enter is the name's, with Alt or without.
    if (keys.full_screen || (keys.alt_enter && !name_entry_open(r)))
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
    state_work(r);
    SDL_RenderPresent(r->context.renderer);
}

void clean_up_managers(GameRecords *r) {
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

void run_game(GameRecords *r) {
    if (!start_up(r))
        return;
    while (r->game.state != STATE_QUIT)
        run_frame(r);
    clean_up(r);
}
