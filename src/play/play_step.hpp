#pragma once

#include <SDL.h>
#include <iterator>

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
    bool ship_lost;      // a life went in this step: its wreck burns where it was
    bool last_life_lost; // that was the last one: the game is over, no ship is drawn
};

// The one step of play: dt seconds of the world, moved in the game's fixed order, with the
// ship steered by what the input step already applied. It reads no input and draws nothing.
PlayOutcome step_play(const PlayRecords &play, double dt);
// The world as it stands: bullets, rocks, explosions, the lost ship's wreck, the ship with its
// flame and protection ring over them (unless the last life is gone: a lost ship respawns in
// the step, so a new one is drawn from the frame of the loss on), then the HUD line and the
// score markers.
// `shade` darkens the ship's flame and ring as the sprites of a dimmed picture are (255: not).
void draw_play(const PlayRecords &play, Context *context, SDL_Texture **atlas, Uint8 shade = 255);

// The sprites play turns: one a ROCK_KINDS row, in its order, the ship, its bullets (absent
// ones null).
struct TurnedPlaySprites {
    SDL_Texture *rocks[std::size(ROCK_KINDS)];
    SDL_Texture *ship;
    SDL_Texture *bullet;
};
TurnedPlaySprites turned_sprites_of(const PlayRecords &play);
// Makes ahead the turned pictures every angle play draws these sprites at takes: each rock at
// every step, the ship and its bullets at its whole turns. Play then never makes one in a
// frame of its own, and costs its copies alone.
void make_play_pictures(Context *context, const TurnedPlaySprites &sprites);
