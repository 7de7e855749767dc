#include "platform/audiomanager.hpp"

#include <cstdio>

namespace {

constexpr int SAMPLE_RATE = 44100;
// Unsigned 8-bit mono: one byte a sample.
constexpr Uint32 BYTES_PER_SECOND = SAMPLE_RATE;
// An effect is heard within 100 ms of its cause; whatever would still play before it after
// that is stale.
constexpr Uint32 STALE_QUEUE_BYTES = BYTES_PER_SECOND / 10;

void drop_stale_sound(SDL_AudioDeviceID device) {
    if (SDL_GetQueuedAudioSize(device) > STALE_QUEUE_BYTES)
        SDL_ClearQueuedAudio(device);
}

} // namespace

int init_audio(AudioManager *audio) {
    audio->device = 0;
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

    // No allowed changes: SDL converts from this format to whatever the hardware takes.
    audio->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (audio->device == 0) {
        printf("A hanglejátszó nem indult el megfelelően: %s\n", SDL_GetError());
        return -1;
    }
    SDL_PauseAudioDevice(audio->device, 0);
    return 0;
}

int play_sound(AudioManager *audio, const char *path) {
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

    drop_stale_sound(audio->device);
    if (SDL_QueueAudio(audio->device, buffer, length) < 0) {
        printf("Audio nem lett berakva: %s\n", SDL_GetError());
        SDL_FreeWAV(buffer);
        return -1;
    }
    SDL_PauseAudioDevice(audio->device, 0);
    SDL_FreeWAV(buffer);
    return 0;
}

void cleanup_audio(AudioManager *audio) {
    if (audio->device != 0)
        SDL_CloseAudioDevice(audio->device);
    else
        printf("Az audio manager nem állt le megfelelően!");
}

bool audio_muted(const AudioManager *audio) {
    // The game never pauses a device otherwise, so a paused one is a muted one.
    return audio->device != 0 && SDL_GetAudioDeviceStatus(audio->device) == SDL_AUDIO_PAUSED;
}

void mute_audio(AudioManager *audio, bool drop_queued) {
    if (audio->device == 0)
        return;
    SDL_PauseAudioDevice(audio->device, 1);
    if (drop_queued)
        SDL_ClearQueuedAudio(audio->device);
}

void unmute_audio(AudioManager *audio) {
    if (audio->device != 0)
        SDL_PauseAudioDevice(audio->device, 0);
}
