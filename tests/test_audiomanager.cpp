#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audiomanager.hpp"
#include "menu_test_support.hpp"
#include "support/workdir.hpp"

namespace {

using menu_test::make_wav;
using menu_test::queued;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Every test starts from a library with no audio subsystem, so the driver chosen here counts.
class Audio : public testing::Test {
  protected:
    void SetUp() override {
        SDL_Quit();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        SDL_Quit();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    ScopedWorkDir dir;
};

TEST_F(Audio, InitOpensARunningDeviceAndCleanupClosesItSilently) {
    AudioManager audio{0x4B4B4B4Bu};
    CaptureStdout();
    int result = init_audio(&audio);
    cleanup_audio(&audio);
    std::string printed = GetCapturedStdout();

    EXPECT_EQ(result, 0);
    EXPECT_NE(audio.device, 0u);
    EXPECT_NE(audio.device, 0x4B4B4B4Bu);
    EXPECT_EQ(printed, "");
    // A closed id reads as stopped; an open one would still be playing.
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_STOPPED);
}

TEST_F(Audio, InitStartsTheDeviceAtOnce) {
    AudioManager audio{};
    ASSERT_EQ(init_audio(&audio), 0);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
    EXPECT_EQ(queued(audio.device), 0u);
    cleanup_audio(&audio);
}

TEST_F(Audio, PlaysQueueTheFileBytesUnconvertedBehindEachOther) {
    dir.write_file("first.wav", make_wav(5000));
    // 1000 frames of 16-bit stereo at 22050 Hz: converting to the device's format would change
    // the byte count, queueing unconverted keeps all 4000 bytes.
    dir.write_file("second.wav", make_wav(1000, 2, 16, 22050));
    AudioManager audio{};
    ASSERT_EQ(init_audio(&audio), 0);

    SDL_LockAudioDevice(audio.device);
    CaptureStdout();
    int first = play_sound(&audio, "first.wav");
    uint32_t after_first = queued(audio.device);
    int second = play_sound(&audio, "second.wav");
    uint32_t after_second = queued(audio.device);
    std::string printed = GetCapturedStdout();
    SDL_UnlockAudioDevice(audio.device);

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(after_first, 5000u);
    EXPECT_EQ(after_second, 9000u);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
    cleanup_audio(&audio);
}

TEST_F(Audio, TheSameFileIsReadAnewAtEveryPlay) {
    AudioManager audio{};
    ASSERT_EQ(init_audio(&audio), 0);
    SDL_LockAudioDevice(audio.device);
    dir.write_file("sound.wav", make_wav(1200));
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    dir.write_file("sound.wav", make_wav(700));
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    EXPECT_EQ(queued(audio.device), 1900u);
    SDL_UnlockAudioDevice(audio.device);
    cleanup_audio(&audio);
}

// One row per failure: what it prints, what it returns and the device it leaves.
struct FailureCase {
    const char *name;
    std::function<void(ScopedWorkDir &)> prepare;
    std::function<int(AudioManager &)> act; // the failing call and its result
    int result;
    const char *message;    // exact text, or the text before the library's error
    bool with_error;        // the library's error text and a line end follow
    bool device_zero_after; // the owner has no device afterwards
};

const char *const SOUND_MISSING = "Audio fájl nem lett betöltve: ";

const std::vector<FailureCase> FAILURES = {
    {"SubsystemDoesNotStart",
     [](ScopedWorkDir &) { setenv("SDL_AUDIODRIVER", "no-such-driver", 1); },
     [](AudioManager &a) {
         a.device = 0x4B4B4B4Bu;
         return init_audio(&a);
     },
     -1, "A az SDL nem tudta inicializálni a hanglejátszót megfelelően. Hiba: ", true, true},
    {"NoPlaybackDeviceOpens",
     [](ScopedWorkDir &) {
         setenv("SDL_AUDIODRIVER", "disk", 1);
         setenv("SDL_DISKAUDIOFILE", "/nonexistent-dir/out.raw", 1);
     },
     [](AudioManager &a) {
         a.device = 0x4B4B4B4Bu;
         return init_audio(&a);
     },
     -1, "A hanglejátszó nem indult el megfelelően: ", true, true},
    {"PlayWithNoDevice", [](ScopedWorkDir &d) { d.write_file("ok.wav", make_wav(100)); },
     [](AudioManager &a) {
         a.device = 0;
         return play_sound(&a, "ok.wav");
     },
     -1, "A hanglejátszó nem indult el megfelelően.\n", false, true},
    {"SoundFileMissing", [](ScopedWorkDir &) {},
     [](AudioManager &a) {
         init_audio(&a);
         return play_sound(&a, "assets/sfx/none.wav");
     },
     -1, SOUND_MISSING, true, false},
    {"FileIsNotAWav", [](ScopedWorkDir &d) { d.write_file("text.wav", "just some text here"); },
     [](AudioManager &a) {
         init_audio(&a);
         return play_sound(&a, "text.wav");
     },
     -1, SOUND_MISSING, true, false},
    {"QueueingRefused", [](ScopedWorkDir &d) { d.write_file("ok.wav", make_wav(100)); },
     [](AudioManager &a) {
         // An id that was open once and is closed now: the file loads, the queue refuses.
         init_audio(&a);
         SDL_CloseAudioDevice(a.device);
         return play_sound(&a, "ok.wav");
     },
     -1, "Audio nem lett berakva: ", true, false},
    {"CleanupWithNoDevice", [](ScopedWorkDir &) {},
     [](AudioManager &a) {
         a.device = 0;
         cleanup_audio(&a);
         return 0;
     },
     0, "Az audio manager nem állt le megfelelően!", false, true},
};

class AudioFailure : public Audio, public testing::WithParamInterface<FailureCase> {};

TEST_P(AudioFailure, PrintsItsMessageAndReturnsItsResult) {
    const FailureCase &c = GetParam();
    c.prepare(dir);
    AudioManager audio{};
    CaptureStdout();
    int result = c.act(audio);
    std::string printed = GetCapturedStdout();
    std::string expected = c.message;
    if (c.with_error) {
        ASSERT_STRNE(SDL_GetError(), "");
        expected += std::string(SDL_GetError()) + "\n";
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(printed, expected);
    if (c.device_zero_after) {
        EXPECT_EQ(audio.device, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioFailure, testing::ValuesIn(FAILURES),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Audio, RefusedQueueReleasesTheLoadedSound) {
    dir.write_file("ok.wav", make_wav(20000));
    AudioManager audio{};
    ASSERT_EQ(init_audio(&audio), 0);
    SDL_CloseAudioDevice(audio.device);
    CaptureStdout();
    play_sound(&audio, "ok.wav"); // the library's error buffers are made on the first failure
    int before = SDL_GetNumAllocations();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(play_sound(&audio, "ok.wav"), -1);
    int after = SDL_GetNumAllocations();
    GetCapturedStdout();
    EXPECT_EQ(after, before);
}

// A device that cannot open leaves the devices of the other owners as they were.
TEST_F(Audio, FailedDeviceLeavesTheOtherOwnersWorking) {
    dir.write_file("ok.wav", make_wav(2500));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.path() + "/out.raw").c_str(), 1);
    AudioManager ship{};
    ASSERT_EQ(init_audio(&ship), 0);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-dir/out.raw", 1);
    AudioManager button{};
    CaptureStdout();
    EXPECT_EQ(init_audio(&button), -1);
    GetCapturedStdout();
    AudioManager music{};
    setenv("SDL_DISKAUDIOFILE", (dir.path() + "/music.raw").c_str(), 1);
    ASSERT_EQ(init_audio(&music), 0);

    SDL_LockAudioDevice(ship.device);
    SDL_LockAudioDevice(music.device);
    CaptureStdout();
    int ship_result = play_sound(&ship, "ok.wav");
    int button_result = play_sound(&button, "ok.wav");
    int music_result = play_sound(&music, "ok.wav");
    uint32_t ship_queue = queued(ship.device);
    uint32_t music_queue = queued(music.device);
    std::string printed = GetCapturedStdout();
    SDL_UnlockAudioDevice(music.device);
    SDL_UnlockAudioDevice(ship.device);

    EXPECT_EQ(ship_result, 0);
    EXPECT_EQ(button_result, -1);
    EXPECT_EQ(music_result, 0);
    EXPECT_EQ(ship_queue, 2500u);
    EXPECT_EQ(music_queue, 2500u);
    EXPECT_EQ(printed, "A hanglejátszó nem indult el megfelelően.\n");
    EXPECT_EQ(SDL_GetAudioDeviceStatus(ship.device), SDL_AUDIO_PLAYING);

    CaptureStdout();
    cleanup_audio(&ship);
    cleanup_audio(&button);
    cleanup_audio(&music);
    EXPECT_EQ(GetCapturedStdout(), "Az audio manager nem állt le megfelelően!");
}

} // namespace
