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
#include "play/replay.hpp"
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
    Recording recording; // the game in progress, or the one that just ended
    ReplayScreen replay;
    bool replay_pause_asked; // P or Start in this frame, for the replay
    // Escape ended a replay and is still held: it does not quit until it is let go.
    bool quit_held_after_replay;
    int32_t shown_state; // the state whose screen the loop shows
};

// The records of the game in progress, as the play step takes them.
PlayRecords play_records_of(GameRecords *records);
