#include "command_line.hpp"

#include <cerrno>
#include <cstring>

#include "play/highscores.hpp"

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

// How many bytes at `text` print as one character of their own: a printable ASCII one, or a
// UTF-8 character past the C1 control codes (U+0080 to U+009F, which terminals obey). 0 for a
// byte to escape.
size_t printable_length(const unsigned char *text) {
    if (text[0] >= 0x20 && text[0] < 0x7F)
        return 1;
    size_t length = utf8_character_length(text, strnlen(reinterpret_cast<const char *>(text), 4));
    bool c1_control = length == 2 && text[0] == 0xC2 && text[1] < 0xA0;
    return c1_control ? 0 : length;
}

// The argument between apostrophes: a byte that would not print as itself (a control byte, an
// escape sequence's start, no UTF-8 character) as \xNN, an apostrophe or a backslash after a
// backslash.
void print_quoted(std::FILE *stream, const char *argument) {
    std::fputc('\'', stream);
    const unsigned char *at = reinterpret_cast<const unsigned char *>(argument);
    while (*at != '\0') {
        size_t length = printable_length(at);
        if (length == 0) {
            std::fprintf(stream, "\\x%02x", *at++);
            continue;
        }
        if (*at == '\'' || *at == '\\')
            std::fputc('\\', stream);
        std::fwrite(at, 1, length, stream);
        at += length;
    }
    std::fputc('\'', stream);
}

} // namespace

bool output_written(std::FILE *out, std::FILE *err) {
    int error = std::fflush(out) == 0 ? 0 : errno;
    if (error == 0 && !std::ferror(out))
        return true;
    // A write that failed before this flush left no reason behind.
    if (error != 0)
        std::fprintf(err, "skarnel: nem sikerült a szabványos kimenetre írni: %s\n",
                     std::strerror(error));
    else
        std::fprintf(err, "skarnel: nem sikerült a szabványos kimenetre írni\n");
    return false;
}

bool read_command_line(int argc, const char *const argv[], std::FILE *out, std::FILE *err,
                       int *exit_status) {
    if (argc <= 1) {
        return true;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fprintf(out, "Skarnel %s\n", SKARNEL_VERSION);
        *exit_status = output_written(out, err) ? 0 : 1;
    } else if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help(out);
        *exit_status = output_written(out, err) ? 0 : 1;
    } else {
        // An option takes nothing after it: the first argument not taken is named.
        const char *unexpected = is_option(argv[1]) ? argv[2] : argv[1];
        std::fprintf(err, "skarnel: nem várt argumentum: ");
        print_quoted(err, unexpected);
        std::fprintf(err, "\nHasználat: %s\n", USAGE);
        *exit_status = 2;
    }
    return false;
}
