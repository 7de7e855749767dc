#pragma once

// The top list as plain rows, to build lists and files from and to read them back.

#include <SDL.h>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "play/scoremanager.hpp"

struct Row {
    int32_t score;
    int32_t difficulty;
    std::string name;
    bool operator==(const Row &other) const {
        return score == other.score && difficulty == other.difficulty && name == other.name;
    }
};
std::ostream &operator<<(std::ostream &out, const Row &row);

std::vector<Row> rows_of(const HighScores &list);
// A tracked entry, as the game allocates one.
ScoreEntry *new_entry(const Row &row);
// A list built in the given order, as the loader builds it.
void fill(HighScores *list, const std::vector<Row> &rows);
// The file the game writes for these rows.
std::string file_of(const std::vector<Row> &rows);
int32_t lowest_of(const std::vector<Row> &rows);

// Every path under dir, relative to it and sorted; symbolic links are listed, not followed.
std::vector<std::string> folder_listing(const std::string &dir);
// What stands in dir beside "top_lista.txt".
std::vector<std::string> leftovers(const std::string &dir);

// Collects what the game reports through SDL's log while it lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    std::string text;

  private:
    SDL_LogOutputFunction previous_output_;
    void *previous_data_;
};
