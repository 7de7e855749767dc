#include "command_line.hpp"

#include <cstring>

const char *const USAGE = "skarnel [--help | --version]";

namespace {

void print_help(std::FILE *out) {
    std::fprintf(out,
                 "Használat: %s\n"
                 "Egyszemélyes űrhajós lövöldözős játék: lődd szét az aszteroidákat.\n"
                 "Opció nélkül elindul a játék.\n"
                 "\n"
                 "  --help     kiírja ezt a súgót\n"
                 "  --version  kiírja a játék nevét és változatát\n",
                 USAGE);
}

bool is_option(const char *argument) {
    return std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "--help") == 0;
}

} // namespace

bool read_command_line(int argc, const char *const argv[], std::FILE *out, std::FILE *err,
                       int *exit_status) {
    if (argc <= 1) {
        return true;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fprintf(out, "Skarnel %s\n", SKARNEL_VERSION);
        *exit_status = 0;
    } else if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help(out);
        *exit_status = 0;
    } else {
        // An option takes nothing after it: the first argument not taken is named.
        const char *unexpected = is_option(argv[1]) ? argv[2] : argv[1];
        std::fprintf(err, "skarnel: nem várt argumentum: %s\nHasználat: %s\n", unexpected, USAGE);
        *exit_status = 2;
    }
    return false;
}
