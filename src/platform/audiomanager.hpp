#pragma once

#include <SDL.h>
#include <cstdint>

// One playback device per sound-making object: sounds of one owner follow each other, sounds
// of different owners play at the same time.
struct AudioManager {
    SDL_AudioDeviceID device; // 0: no device open, the owner has no sound
    // The engine hum, fed in small amounts: all the device holds is hum, which an effect may
    // drop; and where the hum goes on from, so its pieces join without a click.
    bool hum_only = false;
    uint32_t hum_sample = 0;
    uint32_t hum_noise = 1;
    double hum_low = 0;
    bool closed = false; // closed with others (begin_closing_audio): nothing left to close
    bool silent = false; // no device on purpose (a recording played headless): nothing to say
};

// 0 on success, -1 on failure.
int init_audio(AudioManager *audio);
// Reads the WAV file anew and queues its bytes unconverted: 0 when queued, -1 otherwise. More
// than 100 ms of earlier sound still queued on the device is dropped first, so the new sound
// starts within 100 ms, from its beginning. (The menu music is queued once, on a device of
// its own.)
int play_sound(AudioManager *audio, const char *path);
// Keeps a quiet engine hum going while `running`, a little ahead of the device. It is queued
// only where nothing else is: never behind an effect, and the next play_sound drops what hum
// is still queued, so no effect waits for it or is cut by it. Not running drops the hum left.
void feed_engine_hum(AudioManager *audio, bool running);
// The next `count` bytes of the hum, going on from where the last ones ended.
void make_engine_hum(AudioManager *audio, uint8_t *out, uint32_t count);
void cleanup_audio(AudioManager *audio);

// SDL lets a closing device play out its last two buffers (185 ms) in the device's own thread
// first: closed one after another, the game's devices would hold up its end for seconds.
// Players handed in here are silenced at once and closed side by side, each in a thread of its
// own; finish_closing_audio waits for them all, so the set takes the time of one.
constexpr int MOST_CLOSED_TOGETHER = 32;
struct AudioClosing {
    SDL_Thread *threads[MOST_CLOSED_TOGETHER];
    int count;
};
// A player without a device, or one already closed, is passed over; past MOST_CLOSED_TOGETHER,
// or without a thread, the device is closed at once.
void begin_closing_audio(AudioClosing *closing, AudioManager *audio);
void finish_closing_audio(AudioClosing *closing);
// Muting pauses the device and drops what it still holds; a muted device takes no new sound.
// The music keeps its place instead (drop_queued false) and goes on when sound comes back.
void mute_audio(AudioManager *audio, bool drop_queued);
void unmute_audio(AudioManager *audio);
bool audio_muted(const AudioManager *audio);
