// Cost of one shot's sound: play_sound reads and decodes the WAV file on every call (nothing is
// cached), inside the 20 ms frame. The goal is below 2 % of the frame per call.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/assets.hpp"
#include "platform/audiomanager.hpp"

namespace {

constexpr double FRAME_SECONDS = 0.020;

void BM_PlayShootSound(benchmark::State &state) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string path = std::string(SKARNEL_ASSET_ROOT) + "/" + asset_path(ASSET_SHOOT_SOUND);
    AudioManager audio{};
    if (init_audio(&audio) != 0) {
        state.SkipWithError("no audio device");
        return;
    }
    if (play_sound(&audio, path.c_str()) != 0) {
        state.SkipWithError("the shot's sound cannot be played: build skarnel_assets first");
        cleanup_audio(&audio);
        return;
    }
    const uint32_t bytes = SDL_GetQueuedAudioSize(audio.device);
    SDL_ClearQueuedAudio(audio.device);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(play_sound(&audio, path.c_str()));
        // Kept inside the timing: cheap next to the file read, and it keeps memory flat.
        SDL_ClearQueuedAudio(audio.device);
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    // Wall time per call as a percentage of the frame.
    state.counters["frame_share_pct"] =
        100.0 * elapsed.count() / static_cast<double>(state.iterations()) / FRAME_SECONDS;
    state.counters["sound_bytes"] = bytes;
    cleanup_audio(&audio);
}
BENCHMARK(BM_PlayShootSound)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
