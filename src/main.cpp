#include <SDL.h>

#include "command_line.hpp"
#include "gameloop.hpp"
#include "platform/process_end.hpp"

// SDL's start-up wrapper, where the platform has one, renames this to SDL_main.
int main(int argc, char *argv[]) {
    take_over_signals();
    int exit_status = 0;
    if (!read_command_line(argc, argv, stdout, stderr, &exit_status)) {
        return exit_status;
    }
    keep_standard_streams_open();
    GameRecords records{};
    exit_status = run_game(&records);
    // Messages nobody could read are said, but do not make the game's end a failure.
    output_written(stdout, stderr);
    return exit_status;
}
