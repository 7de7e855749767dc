#include "support/recordings.hpp"

#include "play/replay_file.hpp"

#include "checker/debugmalloc.hpp"

std::string quiet_game_file(int steps) {
    Recording recording{};
    Player player{};
    BulletManager bullets{};
    begin_recording(&recording, DIFFICULTY_BASIC, 0, &player, &bullets, 0);
    for (int i = 0; i < steps; ++i)
        record_step(&recording, ReplayStep{0.02, FrameInput{}, true});
    end_recording(&recording, 500);
    size_t size = 0;
    uint8_t *bytes = encode_recording(&recording, &size);
    std::string text(reinterpret_cast<char *>(bytes), size);
    free(bytes);
    free_recording(&recording);
    return text;
}
