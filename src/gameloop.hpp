#pragma once

#include <SDL.h>

#include "asteroidmanager.hpp"
#include "bulletmanager.hpp"
#include "gamemanager.hpp"
#include "menumanager.hpp"
#include "player.hpp"
#include "renderingmanager.hpp"
#include "scoremanager.hpp"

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
};

// Everything that draws text or buttons, in start-up order.
void init_gui(Context *context, SDL_Texture **font_atlas, ScoreManager *score_manager,
              HighScores *high_scores, TopListScreen *top_list, DeathScreen *death_screen,
              MainMenu *main_menu);
// False when the window or renderer could not be opened (the messages are printed).
bool start_up(GameRecords *records);
// One turn of the main loop: input, pacing, clear, background, the state's work, present.
void run_frame(GameRecords *records);
void clean_up(GameRecords *records);
// Start-up, the loop until STATE_QUIT, clean-up.
void run_game(GameRecords *records);
