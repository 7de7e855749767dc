#pragma once

#include <SDL.h>

// One playback device per sound-making object: sounds of one owner follow each other, sounds
// of different owners play at the same time.
struct AudioManager {
    SDL_AudioDeviceID device; // 0: no device open, the owner has no sound
};

// 0 on success, -1 on failure.
int init_audio(AudioManager *audio);
// Reads the WAV file anew and queues its bytes unconverted: 0 when queued, -1 otherwise. More
// than 100 ms of earlier sound still queued on the device is dropped first, so the new sound
// starts within 100 ms, from its beginning. (The menu music is queued once, on a device of
// its own.)
int play_sound(AudioManager *audio, const char *path);
void cleanup_audio(AudioManager *audio);
// Muting pauses the device and drops what it still holds; a muted device takes no new sound.
// The music keeps its place instead (drop_queued false) and goes on when sound comes back.
void mute_audio(AudioManager *audio, bool drop_queued);
void unmute_audio(AudioManager *audio);
bool audio_muted(const AudioManager *audio);
