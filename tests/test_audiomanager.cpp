#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/audiomanager.hpp"
#include "menu_test_support.hpp"
#include "support/workdir.hpp"

namespace {

using menu_test::make_wav;
using menu_test::queued;
using menu_test::use_disk_audio;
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
    // 100 ms of sound: not yet stale, so the next one goes behind it.
    dir.write_file("first.wav", make_wav(4410));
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
    EXPECT_EQ(after_first, 4410u);
    EXPECT_EQ(after_second, 8410u);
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

// 100 ms at the devices' 44100 one-byte samples a second.
constexpr uint32_t STALE_BYTES = 4410;

TEST_F(Audio, MoreThan100MsOfEarlierSoundIsDroppedBeforeANewOne) {
    struct Case {
        const char *what;
        uint32_t earlier; // bytes still queued
        const char *next; // the sound played now
        int result;
        uint32_t after;
    };
    const Case cases[] = {
        {"idle device", 0, "shot.wav", 0, 6615},
        {"100 ms left: kept, the shot goes behind", STALE_BYTES, "shot.wav", 0, 4410 + 6615},
        {"one sample more is stale", STALE_BYTES + 1, "shot.wav", 0, 6615},
        {"most of an explosion left", 24255, "shot.wav", 0, 6615},
        {"a sound that cannot be read drops nothing", 24255, "missing.wav", -1, 24255},
    };
    dir.write_file("shot.wav", make_wav(6615));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("earlier.wav", make_wav(c.earlier));
        AudioManager audio{};
        ASSERT_EQ(init_audio(&audio), 0);
        // Locked, the device plays nothing, so the queue holds exactly what was put in.
        SDL_LockAudioDevice(audio.device);
        CaptureStdout();
        play_sound(&audio, "earlier.wav");
        int result = play_sound(&audio, c.next);
        GetCapturedStdout();
        uint32_t after = queued(audio.device);
        SDL_UnlockAudioDevice(audio.device);
        cleanup_audio(&audio);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(after, c.after);
    }
}

// The sample bytes of a WAV file.
std::string samples_of(const std::string &path) {
    SDL_AudioSpec format;
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &format, &buffer, &length) == nullptr)
        return "";
    std::string samples(reinterpret_cast<const char *>(buffer), length);
    SDL_FreeWAV(buffer);
    return samples;
}

std::string game_sound(const char *name) {
    return asset_root() + "/assets/" + name;
}

// A fight on the ship's device, played at the pace of a real device by SDL's disk driver: ten
// explosions and shots in one second, beside the menu music on its own device.
TEST_F(Audio, AFightNeverQueuesMoreThan100MsAndOneEffect) {
    use_disk_audio(dir.path());
    const std::string effects[] = {game_sound("sfx/explosion.wav"), game_sound("sfx/shoot.wav")};
    const uint32_t lengths[] = {static_cast<uint32_t>(samples_of(effects[0]).size()),
                                static_cast<uint32_t>(samples_of(effects[1]).size())};
    // An explosion outlasts two shots' spacing, so without the rule the queue would grow.
    ASSERT_GT(lengths[0], 2 * STALE_BYTES) << "build skarnel_assets first";
    ASSERT_GT(lengths[1], 0u);
    AudioManager ship{};
    AudioManager music{};
    ASSERT_EQ(init_audio(&ship), 0);
    ASSERT_EQ(init_audio(&music), 0);
    // Held still, the music's queue shows whether anything took from it.
    SDL_LockAudioDevice(music.device);
    ASSERT_EQ(play_sound(&music, game_sound("music/stellar_miner.wav").c_str()), 0);
    const uint32_t music_queued = queued(music.device);

    uint32_t most_over_bound = 0; // queued bytes beyond 100 ms plus the latest effect
    for (int i = 0; i < 10; ++i) {
        const int effect = i % 2;
        const uint32_t bound = STALE_BYTES + lengths[effect];
        SDL_LockAudioDevice(ship.device);
        ASSERT_EQ(play_sound(&ship, effects[effect].c_str()), 0);
        const uint32_t just_after = queued(ship.device);
        SDL_UnlockAudioDevice(ship.device);
        EXPECT_GE(just_after, lengths[effect]) << "effect " << i << " lost its beginning";
        most_over_bound = std::max(most_over_bound, just_after - std::min(just_after, bound));
        // Until the next effect the device only plays what is queued.
        for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 100; SDL_Delay(2)) {
            const uint32_t now = queued(ship.device);
            most_over_bound = std::max(most_over_bound, now - std::min(now, bound));
        }
    }
    EXPECT_EQ(most_over_bound, 0u);
    EXPECT_EQ(queued(music.device), music_queued) << "the music was cut";
    SDL_UnlockAudioDevice(music.device);
    cleanup_audio(&music);
    cleanup_audio(&ship);
}

TEST_F(Audio, ALoneEffectPlaysWhole) {
    use_disk_audio(dir.path());
    const std::string explosion = game_sound("sfx/explosion.wav");
    const std::string samples = samples_of(explosion);
    ASSERT_FALSE(samples.empty()) << "build skarnel_assets first";
    AudioManager ship{};
    ASSERT_EQ(init_audio(&ship), 0);
    ASSERT_EQ(play_sound(&ship, explosion.c_str()), 0);
    for (Uint32 start = SDL_GetTicks(); queued(ship.device) > 0 && SDL_GetTicks() - start < 10000;)
        SDL_Delay(10);
    EXPECT_EQ(queued(ship.device), 0u);
    cleanup_audio(&ship); // the driver has written the last of it once the device is closed
    // Silence while idle, then every byte of the explosion in order.
    EXPECT_NE(dir.read_file("played.raw").find(samples), std::string::npos);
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
     0, "Az audio manager nem állt le megfelelően!\n", false, true},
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
    EXPECT_EQ(GetCapturedStdout(), "Az audio manager nem állt le megfelelően!\n");
}

// Closing side by side: every device handed in is silenced and closed, and its owner's own
// clean-up then closes nothing twice and reports nothing; one that never opened is passed over
// and still reported by its clean-up.
TEST_F(Audio, DevicesClosedTogetherAreAllClosedAndTheirCleanUpSaysNothing) {
    use_disk_audio(dir.path());
    dir.write_file("ok.wav", make_wav(2500));
    AudioManager players[4]{};
    CaptureStdout();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(init_audio(&players[i]), 0);
    play_sound(&players[0], "ok.wav");
    GetCapturedStdout();
    SDL_AudioDeviceID ids[3] = {players[0].device, players[1].device, players[2].device};

    AudioClosing closing{};
    for (AudioManager &player : players)
        begin_closing_audio(&closing, &player);
    EXPECT_EQ(closing.count, 3) << "a player without a device has nothing to close";
    finish_closing_audio(&closing);
    EXPECT_EQ(closing.count, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(players[i].device, 0u);
        EXPECT_TRUE(players[i].closed);
        // A closed id reads as stopped; an open one would still be playing.
        EXPECT_EQ(SDL_GetAudioDeviceStatus(ids[i]), SDL_AUDIO_STOPPED);
    }
    EXPECT_FALSE(players[3].closed);

    CaptureStdout();
    for (AudioManager &player : players) {
        begin_closing_audio(&closing, &player); // closed ones are passed over
        cleanup_audio(&player);
    }
    EXPECT_EQ(closing.count, 0);
    EXPECT_EQ(GetCapturedStdout(), "Az audio manager nem állt le megfelelően!\n");
}

} // namespace
