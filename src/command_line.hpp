#pragma once

#include <cstdio>

// The one line of usage, as the manual page's SYNOPSIS has it.
extern const char *const USAGE;

// Reads the program's arguments. With none it returns true: the game starts. Otherwise it
// answers --version or --help on `out` (exit status 0, or 1 when the answer could not be
// written), or names what it does not take on `err` (exit status 2), sets *exit_status and
// returns false.
bool read_command_line(int argc, const char *const argv[], std::FILE *out, std::FILE *err,
                       int *exit_status);
// Puts out what is still buffered for `out` and tells whether everything written to it got
// there; when not, says so once on `err`.
bool output_written(std::FILE *out, std::FILE *err);
