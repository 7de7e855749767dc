// Mute: one device on its own, then every sound player of the game through the M key.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <string>

#include "platform/audiomanager.hpp"
#include "loop_test_support.hpp"
#include "menu_test_support.hpp"

namespace {

using loop_test::GameLoopTest;
using loop_test::push_key;
using loop_test::push_key_press;
using menu_test::make_wav;
using menu_test::queued;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// SDL's dummy driver: one device, which plays its queue out in real time.
class MuteDevice : public testing::Test {
  protected:
    // SDL chooses its audio driver when the audio subsystem starts, so anything still running is
    // shut down before the variable is set. The final 1 overwrites a driver set earlier.
    void SetUp() override {
        SDL_Quit();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir.write_file("sound.wav", make_wav(3000));
        ASSERT_EQ(init_audio(&audio), 0);
    }
    // The device is closed while SDL is still up; shutting SDL down first would leave its id
    // meaningless.
    void TearDown() override {
        cleanup_audio(&audio);
        SDL_Quit();
    }
    ScopedWorkDir dir;
    AudioManager audio{};
};

TEST_F(MuteDevice, MutingDropsWhatIsQueuedAndTakesNoNewSoundUntilUnmuted) {
    // The lock is held for the whole test, so the driver cannot play anything out. A queue that
    // drops to 0 was therefore emptied by muting and not by time passing.
    SDL_LockAudioDevice(audio.device);
    ASSERT_EQ(play_sound(&audio, "sound.wav"), 0);
    ASSERT_EQ(queued(audio.device), 3000u);
    // With true the queue is thrown away; the music test below passes false, which keeps it.
    mute_audio(&audio, true);
    EXPECT_EQ(queued(audio.device), 0u) << "queued sound still to be heard";
    EXPECT_TRUE(audio_muted(&audio));

    CaptureStdout();
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    EXPECT_EQ(GetCapturedStdout(), "") << "a muted play is no failure";
    EXPECT_EQ(queued(audio.device), 0u) << "a new sound was queued while muted";
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PAUSED)
        << "playing a sound switched the device back on";

    unmute_audio(&audio);
    EXPECT_FALSE(audio_muted(&audio));
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    // Exactly one sound's length: neither the dropped sound nor the one played while muted comes
    // back after unmuting.
    EXPECT_EQ(queued(audio.device), 3000u);
    SDL_UnlockAudioDevice(audio.device);
}

TEST_F(MuteDevice, MusicMutedKeepsItsPlaceAndGoesOnWhenUnmuted) {
    // Held while muting: on a busy machine the driver could play the short sound out first.
    SDL_LockAudioDevice(audio.device);
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    mute_audio(&audio, false);
    SDL_UnlockAudioDevice(audio.device);
    // Read after unlocking, because the paused device no longer takes from its queue. The value is
    // then compared with itself after the delay.
    uint32_t held = queued(audio.device);
    EXPECT_GT(held, 0u);
    SDL_Delay(150); // a paused device plays nothing, so its queue stays
    EXPECT_EQ(queued(audio.device), held);
    unmute_audio(&audio);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
}

// Runs the game's own loop and presses M in different states. Tests compare the muted flag with
// the status of the actual devices, so a sound player missed by the key would show up in the
// count.
class MuteLoopTest : public GameLoopTest {
  protected:
    void press_m() {
        push_key(SDL_KEYDOWN, SDLK_m, SDL_SCANCODE_M);
        loop_frames(1);
    }
    void loop_frames(int count) {
        CaptureStdout(); // leaving the menu prints the difficulty
        frames(count);
        GetCapturedStdout();
    }
    // The nine sound players of the game: the ship, seven buttons, the music.
    std::vector<SDL_AudioDeviceID> devices() {
        // Five devices are named one by one and the menu's four buttons follow, which makes nine.
        // The ids are read afresh on each call.
        std::vector<SDL_AudioDeviceID> all = {
            r.player.audio.device, r.main_menu.music.device, r.top_list.back_button->audio.device,
            r.death_screen.button->audio.device, r.score_manager.label->audio.device};
        for (Button *button : r.main_menu.buttons)
            all.push_back(button->audio.device);
        return all;
    }
    int paused_devices() {
        int paused = 0;
        // A closed device reports stopped, not paused, so a result of 9 means that all of them are
        // open and silenced.
        for (SDL_AudioDeviceID device : devices())
            paused += SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PAUSED ? 1 : 0;
        return paused;
    }
};

TEST_F(MuteLoopTest, MInTheMenuAndInPlayTurnsEverySoundOffAndOn) {
    ASSERT_EQ(devices().size(), 9u);
    // Queued before muting, so that there is music whose place can be kept.
    play_music(&r.main_menu);
    r.game.state = STATE_MAIN_MENU;
    press_m();
    EXPECT_TRUE(r.muted);
    EXPECT_EQ(paused_devices(), 9);
    uint32_t music_left = queued(r.main_menu.music.device);
    EXPECT_GT(music_left, 0u) << "the music keeps its place";

    // A game started and a shot fired while muted make no sound.
    click_at(330, 207);
    loop_frames(2);
    ASSERT_EQ(r.game.state, STATE_PLAYING);
    // Clears any wait left from the start of the game, so the held key can fire within the three
    // frames below.
    r.player.shoot_cooldown = 0;
    {
        // SDL hands out a read-only pointer to its own key table, and writing through it makes the
        // game see space as held. The entry is cleared afterwards, or the ship would go on firing
        // in later frames.
        Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
        keys[SDL_SCANCODE_SPACE] = 1;
        loop_frames(3);
        keys[SDL_SCANCODE_SPACE] = 0;
    }
    ASSERT_NE(r.bullets.bullets, nullptr) << "no shot was fired";
    EXPECT_EQ(queued(r.player.audio.device), 0u);
    EXPECT_EQ(queued(r.main_menu.buttons[0]->audio.device), 0u) << "the click was heard";
    // The same length as right after muting, although several frames have run since: the paused
    // music has neither moved on nor been dropped.
    EXPECT_EQ(queued(r.main_menu.music.device), music_left);

    press_m(); // in play
    EXPECT_FALSE(r.muted);
    EXPECT_EQ(paused_devices(), 0);
    // Locked so that the sound cannot be played out before its queue is read.
    SDL_LockAudioDevice(r.player.audio.device);
    EXPECT_EQ(play_sound(&r.player.audio, "assets/sfx/shoot.wav"), 0);
    EXPECT_GT(queued(r.player.audio.device), 0u);
    SDL_UnlockAudioDevice(r.player.audio.device);
}

TEST_F(MuteLoopTest, OnTheDeathScreenMTypesAndOnTheTopListItDoesNothing) {
    r.game.state = STATE_TOP_LIST;
    press_m();
    EXPECT_FALSE(r.muted);
    die_with_score(3000);
    // The key is sent as a full press here because the letter belongs to the name being entered:
    // it must land in the label and leave the muted flag alone.
    push_key_press('m');
    drain();
    EXPECT_FALSE(r.muted);
    EXPECT_EQ(paused_devices(), 0);
    EXPECT_STREQ(r.death_screen.name_label->text, "m");
}

} // namespace
