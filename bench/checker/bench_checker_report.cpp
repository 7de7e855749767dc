// The exit report of a run that leaked 100 000 blocks (sizes 16 to 1000 bytes), written to the
// checker's log file and to standard error pointed at a file. Each round starts from an empty
// file; the file's size is shown as report_bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "checker/debugmalloc.hpp"

namespace {

constexpr size_t LEAKED = 100000;

// The leak lasts as long as the object: its blocks stay in the checker's registry until the
// destructor frees them, so one benchmark's blocks don't show up in the next one's report.
class LeakedBlocks {
  public:
    LeakedBlocks() {
        // The fixed seed gives both benchmarks the same sizes and contents.
        std::mt19937 random(15);
        std::uniform_int_distribution<size_t> size(16, 1000);
        for (size_t i = 0; i < LEAKED; ++i) {
            const size_t bytes = size(random);
            // This malloc is the checker's macro, so each block gets a record; the vector's own
            // storage does not.
            unsigned char *block = static_cast<unsigned char *>(malloc(bytes));
            for (size_t b = 0; b < bytes; ++b)
                block[b] = static_cast<unsigned char>(random());
            blocks_.push_back(block);
        }
    }
    ~LeakedBlocks() {
        for (void *block : blocks_)
            free(block);
    }

  private:
    std::vector<void *> blocks_;
};

// mkstemp creates the file and fills in the name in place; only the name is kept, and callers
// unlink it.
std::string scratch_path() {
    char pattern[] = "/tmp/checker-report-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0)
        close(fd);
    return pattern;
}

long file_size(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return -1;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fclose(file);
    return size;
}

void report_to_log_file(benchmark::State &state) {
    LeakedBlocks leaked;
    const std::string path = scratch_path();
    for (auto _ : state) {
        state.PauseTiming();
        // The checker opens its log for appending, so without this the rounds would pile up in
        // report_bytes.
        truncate(path.c_str(), 0);
        debugmalloc_log_file(path.c_str());
        state.ResumeTiming();
        // The timing includes opening and closing the log, and a flush after each record.
        debugmalloc_atexit_dump();
        state.PauseTiming();
        debugmalloc_log_file(nullptr);
        state.ResumeTiming();
    }
    state.counters["report_bytes"] = static_cast<double>(file_size(path));
    unlink(path.c_str());
}

void report_to_standard_error(benchmark::State &state) {
    LeakedBlocks leaked;
    const std::string path = scratch_path();
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    for (auto _ : state) {
        state.PauseTiming();
        // Without O_CREAT this relies on the file scratch_path left behind.
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        dup2(fd, STDERR_FILENO);
        close(fd);
        state.ResumeTiming();
        // Reaches the redirected descriptor only while no log path is set.
        debugmalloc_atexit_dump();
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    state.counters["report_bytes"] = static_cast<double>(file_size(path));
    unlink(path.c_str());
}

BENCHMARK(report_to_log_file)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(report_to_standard_error)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
