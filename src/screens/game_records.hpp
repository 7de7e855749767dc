#pragma once

#include <SDL.h>

#include "core/gamemanager.hpp"
#include "platform/controllermanager.hpp"
#include "platform/inputmanager.hpp"
#include "platform/renderingmanager.hpp"
#include "platform/settings.hpp"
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
    PauseScreen pause;
    GamePad pad;
    KeyWatch keys;
    bool muted; // every sound player is off
    PlayScreen play_screen;
    FrameInput input;     // what this frame's input step read
    uint32_t input_ticks; // when it read it
    Recording recording;  // the game in progress, or the one that just ended
    ReplayScreen replay;
    int32_t shown_state;        // the state whose screen the loop shows
    AudioClosing sound_closing; // the sound players closing, once the game ends
    Settings settings;          // the player's, as the game found and changed them
    SettingsPlace settings_place;
};

// The records of the game in progress, as the play step takes them.
PlayRecords play_records_of(GameRecords *records);
// The background a screen is drawn on: black where it does not cover the picture (bars in full
// screen, no image), the background's image over it.
void draw_background(GameRecords *records);
// A screen drawn by `draw` over the background, through its still picture (draw_through_still).
void draw_screen_through_still(GameRecords *records, StillPicture *still, const StillLook &look,
                               void (*draw)(GameRecords *records));
