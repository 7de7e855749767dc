/*
 * Builds the bytes of a short recorded game, and variants of such bytes with one header byte
 * altered. The recorder and encoder make the original; the variants then work on a copy of the
 * caller's string.
 */
#include "support/recordings.hpp"

#include <utility>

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
    // The length is given because the bytes may include zeros, and the copy is taken before the
    // buffer is freed.
    std::string text(reinterpret_cast<char *>(bytes), size);
    free(bytes);
    free_recording(&recording);
    return text;
}

namespace {

// Where the current format keeps them.
constexpr size_t VERSION_AT = 4;
constexpr size_t RULES_AT = 6;

std::string with_byte_changed(std::string bytes, size_t at) {
    // Flipping one bit guarantees a different value (2 becomes 0x42); the checksum is fitted
    // afterwards, to the changed bytes.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    fit_replay_checksum(reinterpret_cast<uint8_t *>(&bytes[0]), bytes.size());
    return bytes;
}

} // namespace

std::string of_unknown_format(std::string bytes) {
    return with_byte_changed(std::move(bytes), VERSION_AT);
}

std::string of_other_rules(std::string bytes) {
    return with_byte_changed(std::move(bytes), RULES_AT);
}
