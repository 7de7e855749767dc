// The browser's sound devices (platform/web/sound_device.cpp), run here on SDL's disk audio
// driver into a file of the test's own: a browser's SDL opens one device only, so every sound
// player's device is a queue of the unit's, their sounds adding up in the one SDL device it
// opens, a paused one silent.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/sound_device.hpp"

namespace {

SDL_AudioSpec game_format() {
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = 44100;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = 512;
    return wanted;
}

// The disk driver writes what the device plays into a file of the test's own.
class WebSoundDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/skarnel-web-sound-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        played_path = name;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", played_path.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_Quit();
        unlink(played_path.c_str());
    }
    // Every sample played, as its distance from silence.
    std::vector<int> played() const {
        std::vector<int> samples;
        FILE *file = fopen(played_path.c_str(), "rb");
        if (file == nullptr)
            return samples;
        for (int byte; (byte = fgetc(file)) != EOF;)
            samples.push_back(byte - 128);
        fclose(file);
        return samples;
    }
    std::string played_path;
};

void queue_level(SDL_AudioDeviceID device, int level, Uint32 count) {
    std::vector<Uint8> samples(count, static_cast<Uint8>(128 + level));
    ASSERT_EQ(queue_sound(device, samples.data(), count), 0) << SDL_GetError();
}

void wait_until_played(SDL_AudioDeviceID device) {
    for (int tries = 0; tries < 5000 && queued_sound_bytes(device) > 0; ++tries)
        SDL_Delay(1);
    ASSERT_EQ(queued_sound_bytes(device), 0u);
}

TEST_F(WebSoundDevice, EverySoundPlayerOfTheGameGetsADeviceThatOpensPaused) {
    SDL_AudioSpec wanted = game_format();
    std::vector<SDL_AudioDeviceID> devices;
    for (int i = 0; i < 9; ++i) {
        devices.push_back(open_sound_device(&wanted));
        ASSERT_NE(devices.back(), 0u) << "player " << i << ": " << SDL_GetError();
        EXPECT_EQ(sound_device_status(devices.back()), SDL_AUDIO_PAUSED);
    }
    for (SDL_AudioDeviceID device : devices)
        close_sound_device(device);
    EXPECT_EQ(sound_device_status(devices[0]), SDL_AUDIO_STOPPED);
    // All closed, SDL's one device is free again: the next player opens it anew.
    SDL_AudioDeviceID again = open_sound_device(&wanted);
    EXPECT_NE(again, 0u) << SDL_GetError();
    close_sound_device(again);
}

TEST_F(WebSoundDevice, PlayingSoundsAddUpAndAPausedOneIsSilent) {
    SDL_AudioSpec wanted = game_format();
    SDL_AudioDeviceID shot = open_sound_device(&wanted);
    SDL_AudioDeviceID music = open_sound_device(&wanted);
    SDL_AudioDeviceID muted = open_sound_device(&wanted);
    ASSERT_NE(muted, 0u) << SDL_GetError();
    queue_level(shot, 10, 4000);
    queue_level(music, -3, 6000);
    queue_level(muted, 40, 5000);
    pause_sound_device(shot, 0);
    pause_sound_device(music, 0);
    wait_until_played(shot);
    wait_until_played(music);
    EXPECT_EQ(queued_sound_bytes(muted), 5000u) << "a paused device keeps its sound";
    clear_queued_sound(muted);
    EXPECT_EQ(queued_sound_bytes(muted), 0u);
    for (SDL_AudioDeviceID device : {shot, music, muted})
        close_sound_device(device);
    long total = 0;
    int loudest = 0;
    for (int sample : played()) {
        total += sample;
        loudest = sample > loudest ? sample : loudest;
    }
    EXPECT_EQ(total, 10 * 4000 - 3 * 6000);
    EXPECT_LE(loudest, 10) << "nothing of the paused device was played";
}

TEST_F(WebSoundDevice, AFormatOtherThanTheGamesIsRefused) {
    SDL_AudioSpec wanted = game_format();
    wanted.channels = 2;
    EXPECT_EQ(open_sound_device(&wanted), 0u);
    EXPECT_EQ(queue_sound(1, "x", 1), -1) << "no device 1 was opened";
}

} // namespace
