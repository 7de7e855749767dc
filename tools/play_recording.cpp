// play_recording <file.skr>: plays a recording file to its end headless and prints the world
// after every step and at the end, as the recorded games' .world files have it
// (print_recording_to_end). Built for this machine and for the web, whose build the browser
// test runs in the page to see that it plays a recording to the same end. Exit status 1 when
// the file cannot be read or played.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "play/recording.hpp"
#include "play/replay_file.hpp"
#include "play/world_text.hpp"

#include "checker/debugmalloc.hpp"

namespace {

// The file's bytes, or null; *size their count.
uint8_t *read_whole(const char *path, size_t *size) {
    *size = 0;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    uint8_t *bytes = nullptr;
    size_t room = 0;
    for (;;) {
        if (*size == room) {
            room = room == 0 ? 1 << 16 : room * 2;
            uint8_t *grown = static_cast<uint8_t *>(realloc(bytes, room));
            if (grown == nullptr)
                break;
            bytes = grown;
        }
        size_t got = fread(bytes + *size, 1, room - *size, file);
        *size += got;
        if (got == 0)
            break;
    }
    bool whole = !ferror(file) && feof(file);
    fclose(file);
    if (!whole) {
        free(bytes);
        return nullptr;
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: play_recording <file.skr>\n");
        return 2;
    }
    size_t size = 0;
    uint8_t *bytes = read_whole(argv[1], &size);
    if (bytes == nullptr) {
        fprintf(stderr, "play_recording: %s cannot be read\n", argv[1]);
        return 1;
    }
    Recording recording{};
    ReplayFault fault = decode_recording(bytes, size, &recording);
    free(bytes);
    if (fault != REPLAY_OK) {
        fprintf(stderr, "play_recording: %s is no recording of these rules (%d)\n", argv[1],
                static_cast<int>(fault));
        return 1;
    }
    bool played = print_recording_to_end(recording, stdout);
    free_recording(&recording);
    return played ? 0 : 1;
}
