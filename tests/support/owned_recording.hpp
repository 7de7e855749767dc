#pragma once

#include "play/replay_keeping.hpp"

// A recording a test owns, released whatever the test does.
struct OwnedRecording {
    Recording value{};
    OwnedRecording() = default;
    OwnedRecording(const OwnedRecording &) = delete;
    OwnedRecording &operator=(const OwnedRecording &) = delete;
    ~OwnedRecording() { free_recording(&value); }
};
