/*
 * Gives each sound player a slot in a fixed table, with an SDL audio stream as its byte queue, and
 * plays all the slots through one SDL device. That device's callback pulls from the open, unpaused
 * slots, sums them and clamps the result. The queue functions run beside the callback, so they
 * change a slot or its stream only under the mixer's lock. The mixer opens with the first player
 * and closes with the last.
 */
#include "platform/sound_device.hpp"

#include <cstring>

// A browser's SDL opens one playback device only, where the game has one for each sound
// player. So each player's device is a queue of its own here, and one SDL device plays them
// all, mixed, as the desktop's sound system mixes SDL's devices there. Every player asks for the
// same format (unsigned 8-bit mono), so the mix adds the samples around their middle.

namespace {

// Ids run from 1 to this number; 0 stays free to mean failure, as with SDL's own ids.
constexpr int MOST_DEVICES = 32;
constexpr int SILENCE = 128;

// An open slot owns its stream until close_sound_device frees it.
struct QueuedDevice {
    SDL_AudioStream *queue; // null: not open
    bool paused;
};

QueuedDevice devices[MOST_DEVICES];
int open_count = 0;
SDL_AudioDeviceID mixer = 0;

// Id 1 is devices[0]. Returns null for 0, for an id past the table and for a closed slot, so
// callers need just one check.
QueuedDevice *device_of(SDL_AudioDeviceID id) {
    if (id == 0 || id > MOST_DEVICES || devices[id - 1].queue == nullptr)
        return nullptr;
    return &devices[id - 1];
}

// SDL holds the device's lock during its callback, so no stream changes while it is read. In 8-bit
// mono a byte is a sample, so length counts both.
void mix_devices(void *, Uint8 *out, int length) {
    static int sums[4096];
    for (int start = 0; start < length; start += static_cast<int>(sizeof sums / sizeof *sums)) {
        int count = length - start;
        // A request longer than the buffer is mixed in parts: 5000 samples go as 4096 and then
        // 904.
        if (count > static_cast<int>(sizeof sums / sizeof *sums))
            count = static_cast<int>(sizeof sums / sizeof *sums);
        memset(sums, 0, sizeof sums);
        for (QueuedDevice &device : devices) {
            if (device.queue == nullptr || device.paused)
                continue;
            Uint8 samples[sizeof sums / sizeof *sums];
            // A short queue gives fewer samples and an error gives -1; either way the rest of the
            // sums stay 0, which is silence.
            int got = SDL_AudioStreamGet(device.queue, samples, count);
            for (int i = 0; i < got; ++i)
                sums[i] += samples[i] - SILENCE;
        }
        for (int i = 0; i < count; ++i) {
            int value = SILENCE + sums[i];
            // Two samples of 228 add up to 128 + 100 + 100 = 328, which a byte would wrap to 72;
            // clamping gives 255.
            out[start + i] = static_cast<Uint8>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
    }
}

// The one SDL device, open while any player's is.
bool open_mixer(const SDL_AudioSpec *wanted) {
    if (mixer != 0)
        return true;
    SDL_AudioSpec spec = *wanted;
    spec.callback = mix_devices;
    spec.userdata = nullptr;
    mixer = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (mixer == 0)
        return false;
    // SDL opens a device paused. The mixer runs from here on, and pausing one player is left to
    // its slot's flag.
    SDL_PauseAudioDevice(mixer, 0);
    return true;
}

} // namespace

SDL_AudioDeviceID open_sound_device(const SDL_AudioSpec *wanted) {
    if (wanted->format != AUDIO_U8 || wanted->channels != 1) {
        SDL_SetError("a böngészőben csak 8 bites monó hang keverhető");
        return 0;
    }
    int free_slot = 0;
    while (free_slot < MOST_DEVICES && devices[free_slot].queue != nullptr)
        ++free_slot;
    if (free_slot == MOST_DEVICES) {
        SDL_SetError("túl sok hanglejátszó");
        return 0;
    }
    if (!open_mixer(wanted))
        return 0;
    // Both sides have the same format and rate, so the stream converts nothing and serves as a
    // plain queue.
    SDL_AudioStream *queue =
        SDL_NewAudioStream(AUDIO_U8, 1, wanted->freq, AUDIO_U8, 1, wanted->freq);
    if (queue == nullptr) {
        // With no other player open, the mixer was opened just for this one and must not be left
        // running.
        if (open_count == 0) {
            SDL_CloseAudioDevice(mixer);
            mixer = 0;
        }
        return 0;
    }
    SDL_LockAudioDevice(mixer);
    // A new player starts paused, as an SDL device does: nothing sounds until pause_sound_device
    // is called with 0.
    devices[free_slot] = QueuedDevice{queue, true};
    SDL_UnlockAudioDevice(mixer);
    ++open_count;
    return static_cast<SDL_AudioDeviceID>(free_slot + 1);
}

int queue_sound(SDL_AudioDeviceID id, const void *bytes, Uint32 length) {
    QueuedDevice *device = device_of(id);
    if (device == nullptr)
        return SDL_SetError("Invalid audio device ID");
    SDL_LockAudioDevice(mixer);
    int result = SDL_AudioStreamPut(device->queue, bytes, static_cast<int>(length));
    SDL_UnlockAudioDevice(mixer);
    return result;
}

Uint32 queued_sound_bytes(SDL_AudioDeviceID id) {
    QueuedDevice *device = device_of(id);
    if (device == nullptr)
        return 0;
    SDL_LockAudioDevice(mixer);
    int queued = SDL_AudioStreamAvailable(device->queue);
    SDL_UnlockAudioDevice(mixer);
    return static_cast<Uint32>(queued);
}

void clear_queued_sound(SDL_AudioDeviceID id) {
    QueuedDevice *device = device_of(id);
    if (device == nullptr)
        return;
    SDL_LockAudioDevice(mixer);
    SDL_AudioStreamClear(device->queue);
    SDL_UnlockAudioDevice(mixer);
}

// The mix skips a paused slot without reading it, so its queued bytes wait and play on later.
void pause_sound_device(SDL_AudioDeviceID id, int pause_on) {
    QueuedDevice *device = device_of(id);
    if (device == nullptr)
        return;
    SDL_LockAudioDevice(mixer);
    device->paused = pause_on != 0;
    SDL_UnlockAudioDevice(mixer);
}

// Tells the pause flag only: an open player with an empty queue still counts as playing.
SDL_AudioStatus sound_device_status(SDL_AudioDeviceID id) {
    const QueuedDevice *device = device_of(id);
    if (device == nullptr)
        return SDL_AUDIO_STOPPED;
    return device->paused ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING;
}

void close_sound_device(SDL_AudioDeviceID id) {
    QueuedDevice *device = device_of(id);
    if (device == nullptr)
        return;
    // The slot is emptied under the lock before the stream is freed, so the callback cannot reach
    // a freed stream.
    SDL_LockAudioDevice(mixer);
    SDL_AudioStream *queue = device->queue;
    *device = QueuedDevice{nullptr, false};
    SDL_UnlockAudioDevice(mixer);
    SDL_FreeAudioStream(queue);
    if (--open_count == 0) {
        SDL_CloseAudioDevice(mixer);
        mixer = 0;
    }
}
