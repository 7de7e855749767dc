// Prints a recording's steps, one line each: 1 when play was stepped (0 when it stood paused),
// then the held controls' bits as the file keeps them, for the end-to-end cases to count what
// each frame's reading held.
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "play/replay_file.hpp"

#include "checker/debugmalloc.hpp"

int main(int argc, char *argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: replay_steps FILE.skr\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        perror(argv[1]);
        return 1;
    }
    Recording recording{};
    ReplayFault fault = read_recording_file(fd, static_cast<size_t>(info.st_size), &recording);
    close(fd);
    if (fault != REPLAY_OK) {
        fprintf(stderr, "%s: not a recording of this game (fault %d)\n", argv[1], fault);
        return 1;
    }
    for (uint32_t i = 0; i < recording.step_count; ++i) {
        const ReplayStep &step = recorded_step(&recording, i);
        printf("%d %u\n", step.stepped ? 1 : 0, static_cast<unsigned>(held_bits(step.input.held)));
    }
    free_recording(&recording);
    return 0;
}
