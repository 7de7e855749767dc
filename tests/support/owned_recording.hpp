#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "play/replay_keeping.hpp"

#include "checker/debugmalloc.hpp"

// A recording a test owns, released whatever the test does.
struct OwnedRecording {
    Recording value{};
    OwnedRecording() = default;
    OwnedRecording(const OwnedRecording &) = delete;
    OwnedRecording &operator=(const OwnedRecording &) = delete;
    ~OwnedRecording() { free_recording(&value); }
};

// A game of `steps` quiet frames that ended with `score` at `difficulty`.
inline void make_game(Recording *recording, int32_t score, int32_t difficulty, int steps = 20) {
    Player player{};
    BulletManager bullets{};
    AsteroidManager field{};
    seed_random_sequence(&field.random, 40 + static_cast<uint32_t>(score & 0xffff));
    begin_recording(recording, difficulty, &player, &bullets, &field);
    for (int i = 0; i < steps; ++i)
        record_step(recording, ReplayStep{0.02, FrameInput{}, true});
    end_recording(recording, score);
}

// The file the game writes for the recording.
inline std::string recording_bytes(const Recording &recording) {
    size_t size = 0;
    uint8_t *bytes = encode_recording(&recording, &size);
    std::string text(reinterpret_cast<char *>(bytes), size);
    free(bytes);
    return text;
}

// The file of a quiet game that ended with `score` at `difficulty`.
inline std::string game_file(int32_t score, int32_t difficulty, int steps = 20) {
    OwnedRecording game;
    make_game(&game.value, score, difficulty, steps);
    return recording_bytes(game.value);
}
