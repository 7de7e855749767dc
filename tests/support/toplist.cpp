/*
 * Converts the game's linked score list to and from plain rows that tests can compare, and
 * predicts the file text and lowest score for such rows. Entries are made by new_entry and passed
 * to the list by fill; the folder helpers and LogCapture show what else the code under test left
 * on disk or logged.
 */
#include "support/toplist.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "checker/debugmalloc.hpp"

std::ostream &operator<<(std::ostream &out, const Row &row) {
    return out << row.score << "," << row.difficulty << "," << row.name;
}

std::vector<Row> rows_of(const HighScores &list) {
    std::vector<Row> rows;
    for (ScoreEntry *e = list.head; e != nullptr; e = e->next)
        rows.push_back({e->score, e->difficulty, e->name});
    return rows;
}

ScoreEntry *new_entry(const Row &row) {
    auto *entry = static_cast<ScoreEntry *>(malloc(sizeof(ScoreEntry)));
    entry->score = row.score;
    entry->difficulty = row.difficulty;
    // A name too long for the field is cut to fit, its last byte kept for the terminator.
    snprintf(entry->name, sizeof entry->name, "%s", row.name.c_str());
    entry->next = nullptr;
    return entry;
}

void fill(HighScores *list, const std::vector<Row> &rows) {
    // Whatever the list held is dropped without being freed, so pass one that owns no entries.
    list->head = nullptr;
    for (const Row &row : rows)
        add_to_highscores(list, new_entry(row));
    calculate_lowest_highscore(list);
}

std::string file_of(const std::vector<Row> &rows) {
    std::string text;
    for (const Row &row : rows)
        text += std::to_string(row.score) + "," + std::to_string(row.difficulty) + "," + row.name +
                "\n";
    return text;
}

int32_t lowest_of(const std::vector<Row> &rows) {
    if (rows.empty())
        return 0;
    int32_t lowest = rows.front().score;
    for (const Row &row : rows)
        lowest = std::min(lowest, row.score);
    return lowest;
}

std::vector<std::string> folder_listing(const std::string &dir) {
    std::vector<std::string> paths;
    for (const auto &item : std::filesystem::recursive_directory_iterator(dir))
        paths.push_back(item.path().lexically_relative(dir).string());
    // Directory iteration has no fixed order; sorting makes listings comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> leftovers(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &item : std::filesystem::directory_iterator(dir))
        if (item.path().filename() != "top_lista.txt")
            names.push_back(item.path().filename().string());
    return names;
}

LogCapture::LogCapture() {
    SDL_LogGetOutputFunction(&previous_output_, &previous_data_);
    // The lambda captures nothing, as SDL takes a plain function pointer; the object arrives
    // through data. Messages are joined with nothing between them.
    SDL_LogSetOutputFunction(
        [](void *data, int, SDL_LogPriority, const char *message) {
            static_cast<LogCapture *>(data)->text += message;
        },
        this);
}

LogCapture::~LogCapture() {
    SDL_LogSetOutputFunction(previous_output_, previous_data_);
}
