#pragma once

#include <SDL.h>

#include "core/gamemanager.hpp"
#include "platform/renderingmanager.hpp"
#include "play/asteroidmanager.hpp"
#include "play/bulletmanager.hpp"
#include "play/player.hpp"
#include "play/scoremanager.hpp"

// The records one game is played on. The game plays on its own; a benchmark, a long
// simulation or a replay may bring records of their own.
struct PlayRecords {
    Game *game;
    Player *player;
    BulletManager *bullets;
    AsteroidManager *asteroids;
    ScoreManager *scores;
};

// What a step did that the screen around it must know.
struct PlayOutcome {
    bool ship_lost;      // a life went in this step: the ship is not drawn in its frame
    bool last_life_lost; // that was the last one: the game is over
};

// The one step of play: dt seconds of the world, moved in the game's fixed order, with the
// ship steered by what the input step already applied. It reads no input and draws nothing.
PlayOutcome step_play(const PlayRecords &play, double dt);
// The world as it stands: the ship with its flame and protection ring (when draw_ship),
// bullets, rocks, explosions, the lost ship's wreck, then the HUD line and the score markers
// over them.
void draw_play(const PlayRecords &play, Context *context, SDL_Texture **atlas, bool draw_ship);
