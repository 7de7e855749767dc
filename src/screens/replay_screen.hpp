#pragma once

#include <SDL.h>
#include <cstdint>
#include <iterator>

#include "core/gamemanager.hpp"
#include "play/play_step.hpp"
#include "play/recording.hpp"
#include "platform/renderingmanager.hpp"
#include "screens/pause_screen.hpp"
#include "screens/screen.hpp"
#include "ui/fontmanager.hpp"

// The live sprites darkened once, for the idle menu's replay: drawn from these, it shows dimmed
// at the cost of play, where a dark layer over the whole picture would cost more than the frame.
// They belong to the renderer; null where a copy could not be made.
struct DimmedSprites {
    bool made;
    SDL_Texture *background;
    SDL_Texture *rocks[std::size(ROCK_KINDS)]; // one a ROCK_KINDS row, in its order
    SDL_Texture *ship;
    SDL_Texture *bullet;
    SDL_Texture *explosion;
    SDL_Texture *atlas;
};

// A recorded game played again on records of its own: the live ship, bullets, asteroids (and
// their random sequence), score and top list are never touched.
struct ReplayScreen {
    bool running;
    bool attract;        // shown by the idle menu: any input ends it
    int32_t back_to;     // the state it returns to
    Recording recording; // owned while running
    uint32_t next_step;
    bool finished;  // the last step was played: the next frame goes back
    bool ship_lost; // a life went in the step this frame played
    Game game;
    Player player; // sprite and sound player borrowed from the live ship
    BulletManager bullets;
    AsteroidManager asteroids;
    ScoreManager scores; // the HUD line borrowed from the live one
    PauseScreen pause;
    DimmedSprites dimmed;     // what the idle menu's replay is drawn with, once made
    uint32_t menu_idle_since; // ticks of the last input on the main menu, or of entering it
    bool nothing_to_attract;  // the top list had no good recording when last looked at
};

// Seconds without input on the main menu before the best recording is shown.
constexpr uint32_t ATTRACT_IDLE_MS = 30000;

// Makes the darkened sprites the idle menu's replay is drawn with, once; the next start of one
// draws with them.
void prepare_dimmed_sprites(ReplayScreen *screen, Context *context, const PlayRecords &live,
                            SDL_Texture *atlas);
// Plays `recording` (taken over; left empty) on its own records, drawn with the live ones'
// sprites and sounding through the live ship's player. False when it cannot be set up.
bool start_replay(ReplayScreen *screen, Recording *recording, const PlayRecords &live,
                  int32_t back_to, bool attract);
// One frame: the frame's input (its event, held keys and presses, whether the pointer moved or
// the controller was used) ends, pauses or leaves it be; otherwise the next recorded step is
// played. The idle menu's replay ends on any of the player's own input (input_seen), never on
// the window system's events alone. When it ends, `live_game` goes back to where it came from.
void update_replay(ReplayScreen *screen, const FrameInput &input, Game *live_game);
void draw_replay(ReplayScreen *screen, Context *context, SDL_Texture **atlas);
// Whether draw_replay draws the whole picture, background and all (the idle menu's replay with
// its darkened sprites).
bool replay_draws_background(const ReplayScreen *screen);
// Releases the replay's records.
void stop_replay(ReplayScreen *screen);
void cleanup_replay_screen(ReplayScreen *screen);

// Plays a recording (taken over) in the replay screen, which returns to `back_to`.
void show_replay(GameRecords *records, Recording *recording, int32_t back_to, bool attract);

// A recorded game played again: watched from the top list, or the idle menu's.
extern const Screen REPLAY_SCREEN;
