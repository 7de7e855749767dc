#include "platform/audiomanager.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/assets.hpp"
#include "platform/sound_device.hpp"

namespace {

constexpr int SAMPLE_RATE = SOUND_SAMPLE_RATE;
// Unsigned 8-bit mono: one byte a sample.
constexpr Uint32 BYTES_PER_SECOND = SAMPLE_RATE;
// An effect is heard within 100 ms of its cause; whatever would still play before it after
// that is stale.
constexpr Uint32 STALE_QUEUE_BYTES = BYTES_PER_SECOND / 10;

void drop_stale_sound(SDL_AudioDeviceID device) {
    if (queued_sound_bytes(device) > STALE_QUEUE_BYTES)
        clear_queued_sound(device);
}

// The device takes 4096 samples (93 ms) at a time: with less queued the hum would break up.
// However much is ahead, an effect drops it, so it never makes an effect late.
constexpr Uint32 HUM_AHEAD_BYTES = BYTES_PER_SECOND / 5;
// Of the 127 steps either side of silence: 23 dB under full scale, 16 under the loudest
// effect's peak.
constexpr double HUM_AMPLITUDE = 9;
constexpr double HUM_TONE_HZ = 55;
constexpr double FULL_TURN = 6.283185307179586;

} // namespace

// A low tone under a rumble of smoothed noise.
void make_engine_hum(AudioManager *audio, uint8_t *out, uint32_t count) {
    for (Uint32 i = 0; i < count; ++i) {
        uint32_t x = audio->hum_noise;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        audio->hum_noise = x;
        double noise = static_cast<double>(x) / 4294967295.0 * 2 - 1;
        audio->hum_low += 0.08 * (noise - audio->hum_low);
        double tone = std::sin(FULL_TURN * HUM_TONE_HZ * audio->hum_sample / SAMPLE_RATE);
        audio->hum_sample = (audio->hum_sample + 1) % SAMPLE_RATE;
        double value = 0.55 * tone + 0.45 * std::fmax(-1.0, std::fmin(1.0, 2.5 * audio->hum_low));
        out[i] = static_cast<Uint8>(128 + std::lround(HUM_AMPLITUDE * value));
    }
}

int init_audio(AudioManager *audio) {
    *audio = AudioManager{};
    // SDL counts the starts, so every owner may start the subsystem for itself.
    if (SDL_Init(SDL_INIT_AUDIO) < 0) {
        printf("A az SDL nem tudta inicializálni a hanglejátszót megfelelően. Hiba: %s\n",
               SDL_GetError());
        return -1;
    }

    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = SAMPLE_RATE;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = 4096;
    wanted.callback = nullptr; // fed by queueing
    wanted.userdata = nullptr;

    audio->device = open_sound_device(&wanted);
    if (audio->device == 0) {
        printf("A hanglejátszó nem indult el megfelelően: %s\n", SDL_GetError());
        return -1;
    }
    pause_sound_device(audio->device, 0);
    return 0;
}

int play_sound(AudioManager *audio, const char *path) {
    if (audio->silent)
        return 0;
    if (audio->device == 0) {
        printf("A hanglejátszó nem indult el megfelelően.\n");
        return -1;
    }
    // Not a failure: the player asked for silence.
    if (audio_muted(audio))
        return 0;

    SDL_AudioSpec file_spec;
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    // Read anew on every play; the file's declared format is deliberately not looked at.
    if (SDL_LoadWAV_RW(SDL_RWFromFile(path, "rb"), 1, &file_spec, &buffer, &length) == nullptr) {
        printf("Audio fájl nem lett betöltve: %s\n", SDL_GetError());
        return -1;
    }

    // Hum is only ever queued alone: dropping it drops no effect.
    if (audio->hum_only)
        clear_queued_sound(audio->device);
    audio->hum_only = false;
    drop_stale_sound(audio->device);
    if (queue_sound(audio->device, buffer, length) < 0) {
        printf("Audio nem lett berakva: %s\n", SDL_GetError());
        SDL_FreeWAV(buffer);
        return -1;
    }
    pause_sound_device(audio->device, 0);
    SDL_FreeWAV(buffer);
    return 0;
}

void feed_engine_hum(AudioManager *audio, bool running) {
    if (audio->device == 0 || audio_muted(audio))
        return;
    Uint32 queued = queued_sound_bytes(audio->device);
    if (queued == 0)
        audio->hum_only = true; // whatever played before is over
    if (!audio->hum_only)
        return; // an effect is playing: the hum waits for it to end
    if (!running) {
        clear_queued_sound(audio->device);
        return;
    }
    if (queued >= HUM_AHEAD_BYTES)
        return;
    Uint8 hum[HUM_AHEAD_BYTES];
    Uint32 count = HUM_AHEAD_BYTES - queued;
    make_engine_hum(audio, hum, count);
    if (queue_sound(audio->device, hum, count) < 0)
        printf("Audio nem lett berakva: %s\n", SDL_GetError());
}

void cleanup_audio(AudioManager *audio) {
    if (audio->closed)
        return;
    if (audio->device != 0)
        close_sound_device(audio->device);
    else
        printf("Az audio manager nem állt le megfelelően!\n");
}

namespace {

int close_device(void *device) {
    close_sound_device(static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(device)));
    return 0;
}

} // namespace

void begin_closing_audio(AudioClosing *closing, AudioManager *audio) {
    if (audio->device == 0 || audio->closed)
        return;
    // What the device still plays out is silence.
    pause_sound_device(audio->device, 1);
    clear_queued_sound(audio->device);
    void *device = reinterpret_cast<void *>(static_cast<uintptr_t>(audio->device));
    audio->device = 0;
    audio->closed = true;
    SDL_Thread *thread = closing->count < MOST_CLOSED_TOGETHER
                             ? SDL_CreateThread(close_device, "skarnel close", device)
                             : nullptr;
    if (thread == nullptr)
        close_device(device);
    else
        closing->threads[closing->count++] = thread;
}

void finish_closing_audio(AudioClosing *closing) {
    for (int i = 0; i < closing->count; ++i)
        SDL_WaitThread(closing->threads[i], nullptr);
    closing->count = 0;
}

bool audio_muted(const AudioManager *audio) {
    // The game never pauses a device otherwise, so a paused one is a muted one.
    return audio->device != 0 && sound_device_status(audio->device) == SDL_AUDIO_PAUSED;
}

void mute_audio(AudioManager *audio, bool drop_queued) {
    if (audio->device == 0)
        return;
    pause_sound_device(audio->device, 1);
    if (drop_queued)
        clear_queued_sound(audio->device);
}

void unmute_audio(AudioManager *audio) {
    if (audio->device != 0)
        pause_sound_device(audio->device, 0);
}
