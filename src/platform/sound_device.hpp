#pragma once

#include <SDL.h>

// A sound player's playback device, fed by queueing. On the desktop each is one of SDL's own
// devices, which the system mixes; a browser's SDL has one device only, so there each player's
// device is a queue of its own, mixed into that one (platform/web/sound_device.cpp). The
// calls do what SDL's of the same names do.

// 0 with SDL's error set when it cannot be opened; it opens paused.
SDL_AudioDeviceID open_sound_device(const SDL_AudioSpec *wanted);
int queue_sound(SDL_AudioDeviceID device, const void *bytes, Uint32 length);
Uint32 queued_sound_bytes(SDL_AudioDeviceID device);
void clear_queued_sound(SDL_AudioDeviceID device);
void pause_sound_device(SDL_AudioDeviceID device, int pause_on);
SDL_AudioStatus sound_device_status(SDL_AudioDeviceID device);
void close_sound_device(SDL_AudioDeviceID device);
