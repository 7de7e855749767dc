#include "support/recordings.hpp"

#include "play/replay_file.hpp"

#include "checker/debugmalloc.hpp"

std::string quiet_game_file(int steps) {
    Recording recording{};
    Player player{};
    BulletManager bullets{};
    AsteroidManager field{};
    start_random_sequence(&field.random);
    begin_recording(&recording, DIFFICULTY_BASIC, &player, &bullets, &field);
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
