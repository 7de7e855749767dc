#include <SDL.h>

#include "gameloop.hpp"

// SDL's start-up wrapper, where the platform has one, renames this to SDL_main.
int main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    GameRecords records{};
    return run_game(&records);
}
