#include "platform/sound_device.hpp"

// The desktop's devices are SDL's own: the sound system mixes them.

SDL_AudioDeviceID open_sound_device(const SDL_AudioSpec *wanted) {
    // No allowed changes: SDL converts from this format to whatever the hardware takes.
    return SDL_OpenAudioDevice(nullptr, 0, wanted, nullptr, 0);
}

int queue_sound(SDL_AudioDeviceID device, const void *bytes, Uint32 length) {
    return SDL_QueueAudio(device, bytes, length);
}

Uint32 queued_sound_bytes(SDL_AudioDeviceID device) {
    return SDL_GetQueuedAudioSize(device);
}

void clear_queued_sound(SDL_AudioDeviceID device) {
    SDL_ClearQueuedAudio(device);
}

void pause_sound_device(SDL_AudioDeviceID device, int pause_on) {
    SDL_PauseAudioDevice(device, pause_on);
}

SDL_AudioStatus sound_device_status(SDL_AudioDeviceID device) {
    return SDL_GetAudioDeviceStatus(device);
}

void close_sound_device(SDL_AudioDeviceID device) {
    SDL_CloseAudioDevice(device);
}
