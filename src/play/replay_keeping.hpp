#pragma once

#include <cstddef>

#include "play/highscores.hpp"
#include "play/recording.hpp"
#include "play/replay_file.hpp"

// The recordings of the top list's entries, one file each in a folder beside the list, named
// after the entry: "score_difficulty_name_n.skr", n telling equal entries apart. Only the ten
// entries the top-list screen shows, in its order, have one.

// The folder beside the top-list file that holds one recording per kept entry.
constexpr const char *REPLAY_FOLDER = "replays";
constexpr const char *REPLAY_EXTENSION = ".skr";

// Every path a save makes in the list's folder, relative to it and each at its longest: the
// list, its temporary file, the recordings' folder, a recording's temporary file.
constexpr size_t KEPT_PATH_COUNT = 4;
const char *const *paths_kept_beside_list();

// The file of an entry's recording; false when the entry can have none (a name the game would
// not type) or the path does not fit.
bool replay_path(const HighScores *high_scores, const ScoreEntry *entry, char *out, size_t room);
// Whether the entry has a recording to offer, from the first bytes of its file alone: what
// opening the top list needs. A bad file prints one message; none, an empty one (what a killed
// save of the game left) or a link there print nothing.
ReplayFault peek_entry_replay(const HighScores *high_scores, const ScoreEntry *entry);
// The recording of an entry, read whole and checked, and matched by its score and difficulty.
ReplayFault read_entry_replay(const HighScores *high_scores, const ScoreEntry *entry,
                              Recording *recording);
// The first of the ten shown entries, in the screen's order, with a good recording, read into
// `recording`; null when there is none.
const ScoreEntry *best_replay(const HighScores *high_scores, Recording *recording);

// What a save of the list does beside it while the list's lock is held, once the list is
// written: keeps the saved game's recording when its entry is among the ten shown, finishes or
// removes what a killed save of the game left, and removes the game's recordings of entries no
// longer shown. `recording` must live until the save returns.
WhileSaved keeping_replay_of(const Recording *recording);
