#pragma once

#include <SDL.h>

#include "core/gamemanager.hpp"
#include "platform/controllermanager.hpp"
#include "platform/hotkeymanager.hpp"
#include "platform/renderingmanager.hpp"
#include "play/asteroidmanager.hpp"
#include "play/bulletmanager.hpp"
#include "play/play_step.hpp"
#include "play/player.hpp"
#include "play/replay_keeping.hpp"
#include "play/scoremanager.hpp"
#include "screens/death_screen.hpp"
#include "screens/main_menu.hpp"
#include "screens/pause_screen.hpp"
#include "screens/play_screen.hpp"
#include "screens/replay_screen.hpp"
#include "screens/top_list_screen.hpp"

// The records the entry function owns for the whole run, zero-filled before their set-up.
struct GameRecords {
    Context context;
    SDL_Texture *font_atlas;
    ScoreManager score_manager;
    HighScores high_scores;
    TopListScreen top_list;
    DeathScreen death_screen;
    MainMenu main_menu;
    Game game;
    BulletManager bullets;
    AsteroidManager asteroids;
    Player player;
    // Keys held down when the last life was lost: their repeats are not typed into the name.
    bool held_at_death[SDL_NUM_SCANCODES];
    PauseScreen pause;
    GamePad pad;
    HotKeys hot_keys;
    bool muted; // every sound player is off
    PlayScreen play_screen;
    FrameInput input;    // what this frame's input step read
    bool pointer_moved;  // in this frame's input step
    bool players_event;  // the event it took was the player's own, not the window system's
    Recording recording; // the game in progress, or the one that just ended
    ReplayScreen replay;
    bool replay_pause_asked; // P or Start in this frame, for the replay
    // Held as a replay ended, and not let go since: left out of the input till then. Escape,
    // which ends a watched replay, does not quit; nothing held over the idle menu's acts.
    HeldControls held_after_replay;
    AudioClosing sound_closing; // the sound players closing, once the game ends
};

// The records of the game in progress, as the play step takes them.
PlayRecords play_records_of(GameRecords *records);

// The buttons of one screen, in screen order (absent ones are null).
struct ButtonList {
    Button *const *buttons;
    int count;
};

// What the loop does with the screen of a game state: update it, then draw it, in every frame
// whose state it is; its buttons are the ones a controller steps through and the ones whose
// sound players the game has.
struct Screen {
    void (*update)(GameRecords *records);
    void (*draw)(GameRecords *records);
    ButtonList (*buttons)(GameRecords *records);
};
// The screen of a GameState code; a state without a screen of its own gets one that does
// nothing.
const Screen &screen_of(int32_t state);

// Everything that draws text or buttons, in start-up order.
void init_gui(Context *context, SDL_Texture **font_atlas, ScoreManager *score_manager,
              HighScores *high_scores, TopListScreen *top_list, DeathScreen *death_screen,
              MainMenu *main_menu);
// False when the window or renderer could not be opened (the messages are printed).
bool start_up(GameRecords *records);
// The start-up steps that follow the window and renderer: every manager, without the
// one-second wait and the menu music.
void set_up_managers(GameRecords *records);
// The start-up second: `ms` of the game's clock with the background shown (drawn again when the
// window system asks for it), no input taken and no frame run.
void wait_showing_background(GameRecords *records, uint32_t ms);
// While the death screen takes a name, key presses are the name entry's and every other
// event the input step's.
bool name_entry_open(const GameRecords *records);
// The input step of one frame.
void take_input(GameRecords *records);
// Calls visit on every sound player the game has (the ship's, those of the screens' buttons
// and of the HUD line), the music last, with music true for it.
void for_each_sound_player(GameRecords *records,
                           void (*visit)(AudioManager *player, bool music, void *user),
                           void *user);
// Turns every sound player off, or on again.
void toggle_mute(GameRecords *records);
// One turn of the main loop: input, pacing, clear, background, the state's work, present.
void run_frame(GameRecords *records);
// Every sound player silenced and closing side by side (begin_closing_audio): SDL lets each
// play out its last buffers first, which is best begun as soon as the game is to end.
void begin_closing_sound(GameRecords *records);
// begin_closing_sound, and waits till every sound player is closed; their owners' clean-up then
// has no device left to close.
void close_sound_players(GameRecords *records);
// The window hidden and the sound closed first, then every manager in the clean-up order, then
// the window and renderer.
void clean_up(GameRecords *records);
// The clean-up steps before the window and renderer are closed, after the sound players that
// begin_closing_sound began closing are closed.
void clean_up_managers(GameRecords *records);
// Finding the data, start-up, the loop until STATE_QUIT, clean-up. The exit status: 0 after a
// normal quit, non-zero when the game could not start.
int run_game(GameRecords *records);
