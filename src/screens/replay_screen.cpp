#include "screens/replay_screen.hpp"

#include "play/replayed_game.hpp"
#include "screens/game_records.hpp"

#include "checker/debugmalloc.hpp"

namespace {

// "Visszajátszás" and the menu's "start", in the font's letters.
const char *const REPLAY_WORD = "visszaja'tsza's";
const char *const START_WORD = "start";
constexpr Uint8 ATTRACT_DIM_ALPHA = 110;
// The same darkening, as a colour the sprites are multiplied by.
constexpr Uint8 ATTRACT_SHADE = 255 - ATTRACT_DIM_ALPHA;
constexpr Uint8 HINT_ALPHA = 150;

constexpr double START_WORD_Y = 420; // centred across, below the ship's starting place

PlayRecords own_records(ReplayScreen *screen) {
    return PlayRecords{&screen->game, &screen->player, &screen->bullets, &screen->asteroids,
                       &screen->scores};
}

// A copy of `source` with its colours multiplied by `shade`, drawn and blended as the source
// is; null where the renderer cannot make one.
SDL_Texture *darkened_copy(SDL_Renderer *renderer, SDL_Texture *source, Uint8 shade) {
    int width = 0;
    int height = 0;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    if (source == nullptr || SDL_QueryTexture(source, &format, nullptr, &width, &height) != 0)
        return nullptr;
    // In the source's own format: the renderer copies it as fast as the source.
    SDL_Texture *copy =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, width, height);
    SDL_Texture *target = SDL_GetRenderTarget(renderer);
    if (copy == nullptr || SDL_SetRenderTarget(renderer, copy) != 0)
        return nullptr; // a failed copy stays with the renderer, which releases it
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    SDL_GetTextureBlendMode(source, &blend);
    SDL_GetTextureScaleMode(source, &scale);
    // Copied pixel for pixel, alpha and all, only darker.
    SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(source, shade, shade, shade);
    SDL_RenderCopy(renderer, source, nullptr, nullptr);
    SDL_SetTextureColorMod(source, 255, 255, 255);
    SDL_SetTextureBlendMode(source, blend);
    SDL_SetRenderTarget(renderer, target);
    SDL_SetTextureBlendMode(copy, blend);
    SDL_SetTextureScaleMode(copy, scale);
    return copy;
}

// The idle menu's replay draws with the darkened sprites, where every one was made.
bool dimmed_sprites_ready(const DimmedSprites &dimmed) {
    const SDL_Texture *all[] = {dimmed.background, dimmed.ship, dimmed.bullet, dimmed.explosion,
                                dimmed.atlas};
    for (const SDL_Texture *texture : all)
        if (texture == nullptr)
            return false;
    for (const SDL_Texture *rock : dimmed.rocks)
        if (rock == nullptr)
            return false;
    return dimmed.made;
}

void use_dimmed_sprites(ReplayScreen *screen) {
    const DimmedSprites &dimmed = screen->dimmed;
    screen->player.texture = dimmed.ship;
    screen->bullets.texture = dimmed.bullet;
    AsteroidManager &field = screen->asteroids;
    field.background = dimmed.background;
    for (size_t i = 0; i < std::size(ROCK_KINDS); ++i)
        field.*ROCK_KINDS[i].texture = dimmed.rocks[i];
    if (field.explosion_manager != nullptr)
        field.explosion_manager->texture = dimmed.explosion;
}

// Plays the inputs applied while play stood paused, then one recorded step. False at the end.
bool play_next_step(ReplayScreen *screen) {
    PlayOutcome outcome{};
    if (!play_recorded_step(own_records(screen), steps_of_stream(&screen->recording),
                            &screen->next_step, &outcome))
        return false;
    screen->ship_lost = outcome.ship_lost;
    return !outcome.last_life_lost;
}

void end_replay(ReplayScreen *screen, Game *live_game) {
    change_state(live_game, screen->back_to);
    stop_replay(screen);
}

} // namespace

void prepare_dimmed_sprites(ReplayScreen *screen, Context *context, const PlayRecords &live,
                            SDL_Texture *atlas) {
    DimmedSprites &dimmed = screen->dimmed;
    if (dimmed.made)
        return;
    dimmed.made = true;
    SDL_Renderer *renderer = context->renderer;
    const AsteroidManager *field = live.asteroids;
    dimmed.background = darkened_copy(renderer, field->background, ATTRACT_SHADE);
    for (size_t i = 0; i < std::size(ROCK_KINDS); ++i)
        dimmed.rocks[i] = darkened_copy(renderer, field->*ROCK_KINDS[i].texture, ATTRACT_SHADE);
    dimmed.ship = darkened_copy(renderer, live.player->texture, ATTRACT_SHADE);
    dimmed.bullet = darkened_copy(renderer, live.bullets->texture, ATTRACT_SHADE);
    dimmed.explosion =
        field->explosion_manager != nullptr
            ? darkened_copy(renderer, field->explosion_manager->texture, ATTRACT_SHADE)
            : nullptr;
    dimmed.atlas = darkened_copy(renderer, atlas, ATTRACT_SHADE);
    TurnedPlaySprites turned{};
    for (size_t i = 0; i < std::size(ROCK_KINDS); ++i)
        turned.rocks[i] = dimmed.rocks[i];
    turned.ship = dimmed.ship;
    turned.bullet = dimmed.bullet;
    make_play_pictures(context, turned);
}

bool start_replay(ReplayScreen *screen, ReplayStream *recording, const PlayRecords &live,
                  int32_t back_to, bool attract) {
    stop_replay(screen);
    move_replay_stream(&screen->recording, recording);
    screen->back_to = back_to;
    screen->attract = attract;
    screen->next_step = 0;
    screen->finished = false;
    screen->ship_lost = false;
    screen->pause.paused = false;
    screen->running = true;
    // The records a new game of the recording began with, drawn with the live sprites.
    if (!begin_replayed_game(own_records(screen), screen->recording.held, live)) {
        stop_replay(screen);
        return false;
    }
    // Its field starts empty, so every rock it shows takes the darkened sprites too.
    if (attract && dimmed_sprites_ready(screen->dimmed))
        use_dimmed_sprites(screen);
    return true;
}

void update_replay(ReplayScreen *screen, const FrameInput &input, Game *live_game) {
    bool pause_pressed = action_pressed(input, ACTION_PAUSE);
    if (!screen->running) {
        change_state(live_game, screen->back_to);
        return;
    }
    if (input.event == INPUT_QUIT) {
        stop_replay(screen);
        change_state(live_game, STATE_QUIT);
        return;
    }
    bool ended_by_input = screen->attract ? input_seen(input) || pause_pressed
                                          : input.event == INPUT_BUTTON_DOWN || input.held.quit;
    if (ended_by_input) {
        end_replay(screen, live_game);
        return;
    }
    if (pause_pressed)
        toggle_pause(&screen->pause, live_game);
    if (screen->pause.paused)
        return;
    // The frame of the last step is shown like any other before the replay goes back.
    if (screen->finished)
        end_replay(screen, live_game);
    else
        screen->finished = !play_next_step(screen);
}

bool replay_draws_background(const ReplayScreen *screen) {
    return screen->running && screen->attract && dimmed_sprites_ready(screen->dimmed) &&
           screen->player.texture == screen->dimmed.ship;
}

namespace {

// Over the idle menu: the recorded game dimmed, under the menu's START.
void draw_attract(ReplayScreen *screen, Context *context, SDL_Texture **atlas) {
    PlayRecords own = own_records(screen);
    if (replay_draws_background(screen)) {
        // Every part of it says where it drew.
        render_background_over_last_frame(own.asteroids, context);
        draw_play(own, context, &screen->dimmed.atlas, ATTRACT_SHADE);
    } else {
        draw_play(own, context, atlas);
        dim_whole_screen(context, ATTRACT_DIM_ALPHA);
    }
    draw_text_at(context, atlas, START_WORD, centred_across(START_WORD, START_WORD_Y), HINT_ALPHA);
    // What it is, over the dimmed picture, where the menu's screen draws nothing.
    draw_text_at(context, atlas, DEMO_WORD, replay_word_position(DEMO_WORD), 255);
    draw_text_at(context, atlas, screen->demo_game, centred_across(screen->demo_game, DEMO_GAME_Y),
                 255);
    draw_text_at(context, atlas, DEMO_BACK_LINE, centred_across(DEMO_BACK_LINE, DEMO_BACK_Y), 255);
}

// The scene a paused replay stands over. Drawing reads the records only.
void draw_scene(const void *screen, Context *context, SDL_Texture **atlas) {
    auto *replay = const_cast<ReplayScreen *>(static_cast<const ReplayScreen *>(screen));
    PlayRecords own = own_records(replay);
    render_background(own.asteroids, context);
    draw_play(own, context, atlas);
}

} // namespace

void draw_replay(ReplayScreen *screen, Context *context, SDL_Texture **atlas) {
    if (!screen->running)
        return;
    if (screen->attract) {
        draw_attract(screen, context, atlas);
        return;
    }
    if (screen->pause.paused)
        draw_pause_screen(&screen->pause, context, atlas,
                          PausedScene{draw_scene, screen, PAUSE_HINT_BACK});
    else
        draw_play(own_records(screen), context, atlas);
    draw_text_at(context, atlas, REPLAY_WORD, replay_word_position(REPLAY_WORD), 255);
}

void stop_replay(ReplayScreen *screen) {
    if (!screen->running)
        return;
    screen->running = false;
    release_replayed_game(own_records(screen));
    close_replay_stream(&screen->recording);
}

void cleanup_replay_screen(ReplayScreen *screen) {
    stop_replay(screen);
    cleanup_pause_screen(&screen->pause);
}

Vec2 replay_word_position(const char *word) {
    // Small, in the top right corner, clear of the HUD line on the left.
    return Vec2{WINDOW_WIDTH - text_cell_count(word) * GLYPH_SIZE - 12.0, 12};
}

void name_demo_game(ReplayScreen *screen, const ScoreEntry &entry) {
    snprintf(screen->demo_game, sizeof screen->demo_game, "%s ja'te'ka: %d pont  nehe'zseg: %s",
             entry.name, entry.score, get_difficulty_label(entry.difficulty));
}

// ---------------------------------------------------------------------------------------------
// The screen

void show_replay(GameRecords *r, ReplayStream *recording, int32_t back_to, bool attract) {
    if (start_replay(&r->replay, recording, play_records_of(r), back_to, attract))
        change_state(&r->game, STATE_REPLAY);
}

static void replay_update(GameRecords *r) {
    update_replay(&r->replay, r->input, &r->game);
}

static void replay_draw(GameRecords *r) {
    draw_replay(&r->replay, &r->context, &r->font_atlas);
}

// However it ends, what ended it acts on nothing for as long as it is held: over the idle
// menu's replay every held control, after a watched one Escape, which ends it, does not quit.
static void replay_leave(GameRecords *r) {
    HeldControls held = r->input.held;
    if (!r->replay.attract) {
        HeldControls quit{};
        quit.quit = held.quit;
        held = quit;
    }
    hold_back(&r->keys, held);
    stop_replay(&r->replay);
}

// A replay takes the input for itself: the live ship and the menus do not see it. Over the
// idle menu's replay a key only ends it.
static ScreenInput replay_input(GameRecords *r) {
    ScreenInput input{};
    input.own_input = true;
    input.full_screen = !r->replay.attract;
    return input;
}

// The idle menu's replay draws its own darkened background.
static bool replay_own_background(GameRecords *r) {
    return replay_draws_background(&r->replay);
}

const Screen REPLAY_SCREEN = {no_screen_work, replay_update, replay_draw,          replay_leave,
                              no_buttons,     replay_input,  replay_own_background};
