#pragma once

#include <cstdint>

#include "play/play_step.hpp"
#include "play/recording.hpp"

// A recorded game played again on records of its own, by the replay screen or headless: the
// records the recording's game began with, then its steps one by one.

// Sets `own` up as the recorded game began, drawn and sounding with what `looks` has (the
// sprites, the HUD line, the ship's sound player; any of them may be null or silent). False
// when the bullets in flight could not all be made; `own` must be released either way.
bool begin_replayed_game(const PlayRecords &own, const Recording &recording,
                         const PlayRecords &looks);
// Applies the inputs recorded while play stood paused, then plays the next stepped one, from
// *next_step on. False when the recording had no stepped one left.
bool play_recorded_step(const PlayRecords &own, const Recording &recording, uint32_t *next_step,
                        PlayOutcome *outcome);
// Releases what the replayed game made; the looks stay their owner's.
void release_replayed_game(const PlayRecords &own);
