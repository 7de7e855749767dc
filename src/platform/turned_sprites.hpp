#pragma once

// Sprites drawn turned (or scaled) at the cost of plain copies. A turned sprite is drawn from a
// picture of it made once at the nearest of a fixed number of angles, then copied unturned: the
// software renderer would otherwise turn and filter every sprite anew every frame, which costs
// twenty times the copy. The steps are so fine that the sprite's farthest shown pixel moves
// half a pixel from one to the next; each picture is sampled as the renderer samples the sprite
// (smooth for a linear scale mode, hard pixels for nearest) and lands where the renderer would
// put it. Pictures are made when an angle is first drawn and kept within a memory budget, the
// least recently drawn going first. A sprite whose full turn would take more than
// TURNED_SPRITES_BUDGET (the menu's icon, which turns slowly one way) keeps only the picture of
// the step it was last drawn at, and makes the next one in its memory.

#include <SDL.h>
#include <cstddef>
#include <cstdint>

#include "platform/renderingmanager.hpp"

// What the turned pictures of all sprites may take: every angle of the rocks, ship and bullets
// of play and of the idle menu's darkened replay fits (about 11 MB each).
constexpr size_t TURNED_SPRITES_BUDGET = 24u << 20;
// How far the farthest shown pixel of a sprite moves between two neighbouring steps.
constexpr double TURN_STEP_PIXELS = 0.5;

// Null when it cannot be made; drawing then turns every sprite as it is drawn.
TurnedSprites *new_turned_sprites(SDL_Renderer *renderer, size_t budget = TURNED_SPRITES_BUDGET);
// Destroys the pictures; the sprites themselves are their owners'.
void free_turned_sprites(TurnedSprites *turned);

// Draws `source` of `texture` (all of it when null) into `destination` turned by `angle`
// degrees clockwise about the destination's centre, as SDL_RenderCopyEx does, with the
// texture's blend mode, colour and alpha: from the context's turned pictures where it has
// them. A texture drawn so must keep its pixels and outlive the context's turned pictures (the
// game's sprites do: they go with the renderer).
void draw_sprite(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                 const SDL_Rect &destination, double angle = 0);

// The step of its turn draw_sprite would draw the sprite from at this angle (0 for the sprite
// itself); -1 when the renderer turns it as it is drawn. Two angles of one step draw the same.
int turned_step(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                const SDL_Rect &destination, double angle);
// Makes ahead the pictures draw_sprite would draw the sprite from at every angle that is a
// whole multiple of `every_degrees` (every step for 0), within the budget; none for a sprite
// whose full turn would not fit in it.
void make_turned_pictures(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                          const SDL_Rect &destination, double every_degrees = 0);
// How many steps a full turn of this sprite drawn at this size is cut into; 0 when the renderer
// turns it as it is drawn (no turned pictures, or its pixels could not be read).
int turn_steps_of(Context *context, SDL_Texture *texture, const SDL_Rect *source,
                  const SDL_Rect &destination);
// The bytes the pictures and what they are made from hold now, which the budget bounds; besides,
// one block as large as the largest picture, where they are made.
size_t turned_bytes(const TurnedSprites *turned);
// How many pictures have been made since the start, evicted ones included.
uint64_t turned_pictures_made(const TurnedSprites *turned);
