#pragma once

#include <SDL.h>

#include "screens/game_records.hpp"
#include "screens/screen.hpp"

// The screen of a GameState code, from the one table of them; a code without a screen gets
// one that does nothing.
const Screen &screen_of(int32_t state);

// Everything that draws text or buttons, in start-up order.
void init_gui(Context *context, SDL_Texture **font_atlas, ScoreManager *score_manager,
              HighScores *high_scores, TopListScreen *top_list, DeathScreen *death_screen,
              MainMenu *main_menu);
// False when the window or renderer could not be opened (the messages are printed), or the game
// was asked to close before they were.
bool start_up(GameRecords *records);
// The start-up steps that follow the window and renderer: every manager, without the
// one-second wait and the menu music.
void set_up_managers(GameRecords *records);
// The start-up second: `ms` of the game's clock with the background shown (drawn again when the
// window system asks for it), no input taken and no frame run; cut short by a close asked.
// `meanwhile`, when given, is done once within it, once the background is shown.
void wait_showing_background(GameRecords *records, uint32_t ms,
                             void (*meanwhile)(GameRecords *records) = nullptr);
// The input step of one frame, as the screen shown takes it: what it read is records->input,
// applied to the live ship and Game record unless the screen takes it for itself.
void take_input(GameRecords *records);
// Calls visit on every sound player the game has (the ship's, those of the screens' buttons
// and of the HUD line), the music last, with music true for it.
void for_each_sound_player(GameRecords *records,
                           void (*visit)(AudioManager *player, bool music, void *user), void *user);
// Turns every sound player off, or on again.
void set_muted(GameRecords *records, bool muted);
// The player's M: the sound turned off or on, and the choice kept in the settings.
void toggle_mute(GameRecords *records);
// One turn of the main loop: input, pacing, clear, background, the state's work, present; a
// change of state is followed after the input step and after the state's work.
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
// normal quit (a close asked before the window opened too), non-zero when the game could not
// start.
int run_game(GameRecords *records);
