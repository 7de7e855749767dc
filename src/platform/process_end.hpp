#pragma once

// How the game's process ends, whatever ends it: a close asked by a signal at any moment,
// output that nobody reads any more, the display lost under the game.

// The first thing the program does. From here to its last instruction SIGINT and SIGTERM ask
// the game to close (SDL is told to leave them to the game, whose own handler is there before
// SDL starts and after it has shut down); SIGPIPE is ignored, so output that nobody reads any
// more is a failed write, not the game's end.
void take_over_signals();
// Whether SIGINT or SIGTERM came since take_over_signals.
bool close_requested();
// A descriptor that turns readable once a close is asked and stays so, for a wait that must
// end then; -1 before take_over_signals.
int close_request_fd();
// SDL's quit event, queued once for every SIGINT or SIGTERM since the last call: what SDL's own
// handlers would have queued.
void queue_close_requests();
// In a child process of the game: the signals as a new program has them.
void restore_default_signals();
// Standard input, output or error that whoever started the game closed is opened on
// /dev/null: no file the game opens takes its number and gets its messages.
void keep_standard_streams_open();
// Starts the allocation checker, then watches every exit that is not the game's own while the
// display is open (Xlib's, when the X server is gone): it says so in one line and ends the
// process with status 1 before the checker's report, as the blocks are still in use then, not
// leaked. The report of any other exit is the checker's as ever.
void watch_for_lost_display();
