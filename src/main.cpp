#include <SDL.h>

#include "command_line.hpp"
#include "gameloop.hpp"

// SDL's start-up wrapper, where the platform has one, renames this to SDL_main.
int main(int argc, char *argv[]) {
    int exit_status = 0;
    if (!read_command_line(argc, argv, stdout, stderr, &exit_status)) {
        return exit_status;
    }
    GameRecords records{};
    return run_game(&records);
}
