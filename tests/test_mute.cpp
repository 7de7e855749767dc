// Mute: one device on its own, then every sound player of the game through the M key.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/audiomanager.hpp"
#include "support/recordings.hpp"
#include "ui/mute_mark.hpp"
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
    // SDL picks its audio driver when the audio subsystem starts, so anything left running by an
    // earlier test is shut down before the variable is set.
    void SetUp() override {
        SDL_Quit();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir.write_file("sound.wav", make_wav(3000));
        ASSERT_EQ(init_audio(&audio), 0);
    }
    // The device is closed while SDL is still up. Quitting afterwards lets the next test start SDL
    // with a driver of its own choice.
    void TearDown() override {
        cleanup_audio(&audio);
        SDL_Quit();
    }
    ScopedWorkDir dir;
    AudioManager audio{};
};

TEST_F(MuteDevice, MutingDropsWhatIsQueuedAndTakesNoNewSoundUntilUnmuted) {
    // Held for the whole test, so that a queue falls to zero because it was dropped and not
    // because it was played.
    SDL_LockAudioDevice(audio.device);
    ASSERT_EQ(play_sound(&audio, "sound.wav"), 0);
    ASSERT_EQ(queued(audio.device), 3000u);
    // The second argument decides about the queue: true throws it away, as for short effects, and
    // false keeps it, as the music test below needs.
    mute_audio(&audio, true);
    EXPECT_EQ(queued(audio.device), 0u) << "queued sound still to be heard";
    EXPECT_TRUE(audio_muted(&audio));

    CaptureStdout();
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    EXPECT_EQ(GetCapturedStdout(), "") << "a muted play is no failure";
    EXPECT_EQ(queued(audio.device), 0u) << "a new sound was queued while muted";
    // Playing normally leaves the device running. While muted it must stay paused, or the mute
    // would end with the next sound.
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PAUSED)
        << "playing a sound switched the device back on";

    unmute_audio(&audio);
    EXPECT_FALSE(audio_muted(&audio));
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    EXPECT_EQ(queued(audio.device), 3000u);
    SDL_UnlockAudioDevice(audio.device);
}

TEST_F(MuteDevice, MusicMutedKeepsItsPlaceAndGoesOnWhenUnmuted) {
    // Held while muting: on a busy machine the driver could play the short sound out first.
    SDL_LockAudioDevice(audio.device);
    EXPECT_EQ(play_sound(&audio, "sound.wav"), 0);
    mute_audio(&audio, false);
    SDL_UnlockAudioDevice(audio.device);
    // Read after the unlock on purpose: from here on the pause alone has to keep the queue still.
    uint32_t held = queued(audio.device);
    EXPECT_GT(held, 0u);
    SDL_Delay(150); // a paused device plays nothing, so its queue stays
    EXPECT_EQ(queued(audio.device), held);
    unmute_audio(&audio);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device), SDL_AUDIO_PLAYING);
}

class MuteLoopTest : public GameLoopTest {
  protected:
    // The key event waits in SDL's queue until a frame reads it, so the press takes effect within
    // this call.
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
        // Five players are listed by hand and the loop adds the four menu buttons, 5 + 4 = 9. A
        // new sound player has to be added here, or the tests will not see whether it is muted.
        std::vector<SDL_AudioDeviceID> all = {
            r.player.audio.device, r.main_menu.music.device, r.top_list.back_button->audio.device,
            r.death_screen.button->audio.device, r.score_manager.label->audio.device};
        for (Button *button : r.main_menu.buttons)
            all.push_back(button->audio.device);
        return all;
    }
    int paused_devices() {
        int paused = 0;
        for (SDL_AudioDeviceID device : devices())
            paused += SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PAUSED ? 1 : 0;
        return paused;
    }
};

TEST_F(MuteLoopTest, MInTheMenuAndInPlayTurnsEverySoundOffAndOn) {
    // Guards the number 9 used below. If the list changed, the comparison with paused_devices()
    // would lose its meaning.
    ASSERT_EQ(devices().size(), 9u);
    // Queued before muting, so there is music whose place can be kept.
    play_music(&r.main_menu);
    r.game.state = STATE_MAIN_MENU;
    press_m();
    EXPECT_TRUE(r.muted);
    EXPECT_EQ(paused_devices(), 9);
    uint32_t music_left = queued(r.main_menu.music.device);
    EXPECT_GT(music_left, 0u) << "the music keeps its place";

    // A game started and a shot fired while muted make no sound.
    click_at(330, 207);
    // The click lies on the start button and leads through the new-game state into play.
    loop_frames(2);
    ASSERT_EQ(r.game.state, STATE_PLAYING);
    // Clears any wait between shots, so that holding fire in the next frames does shoot.
    r.player.shoot_cooldown = 0;
    {
        // SDL hands out a pointer to its own key table, so writing to it makes a key look held to
        // code that polls the keyboard. It is reset after the frames so that the ship does not go
        // on firing.
        Uint8 *keys = const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
        keys[SDL_SCANCODE_SPACE] = 1;
        loop_frames(3);
        keys[SDL_SCANCODE_SPACE] = 0;
    }
    // Proves that a shot took place. Without it, the silent ship device below would prove nothing.
    ASSERT_NE(r.bullets.bullets, nullptr) << "no shot was fired";
    EXPECT_EQ(queued(r.player.audio.device), 0u);
    EXPECT_EQ(queued(r.main_menu.buttons[0]->audio.device), 0u) << "the click was heard";
    EXPECT_EQ(queued(r.main_menu.music.device), music_left);

    press_m(); // in play
    EXPECT_FALSE(r.muted);
    EXPECT_EQ(paused_devices(), 0);
    // Locked so that the driver cannot play the sound out before its queue is measured.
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
    // On the name entry the key is text: it must end up in the label and leave the mute state
    // alone.
    push_key_press('m');
    drain();
    EXPECT_FALSE(r.muted);
    EXPECT_EQ(paused_devices(), 0);
    EXPECT_STREQ(r.death_screen.name_label->text, "m");
}

// The pixels the mute mark draws, from a drawing of it alone on black.
std::vector<SDL_Point> mark_pixels() {
    // A renderer of its own keeps stars, text and other screens out of the result, so each white
    // pixel found belongs to the mark.
    HeadlessRenderer alone;
    alone.clear();
    draw_mute_mark(alone.context());
    std::vector<SDL_Point> lit;
    const SDL_Rect &area = MUTE_MARK_AREA;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (alone.pixel(x, y) == 0xFFFFFFFFu)
                lit.push_back(SDL_Point{x, y});
    return lit;
}

// With a recording to watch, every screen the player can see.
enum class Shown {
    MENU,
    TOP_LIST,
    PLAY,
    PAUSED_PLAY,
    DEATH_SCREEN,
    WATCHED_REPLAY,
    PAUSED_REPLAY,
    IDLE_MENUS_REPLAY
};

class MuteMarkTest : public MuteLoopTest {
  protected:
    std::string expected_set_up_output() override { return ""; }
    // The replay's name carries the same score, second number and name as the list's row, 500, 0
    // and ace, which ties the two together.
    void prepare_files() override {
        dir->write_file("top_lista.txt", "500,0,ace\n");
        mkdir((dir->path() + "/replays").c_str(), 0777);
        dir->write_file("replays/500_0_ace_0.skr", quiet_game_file(3000));
    }
    // How many of the mark's pixels the last frame drew white.
    int white_mark_pixels(const std::vector<SDL_Point> &mark) {
        int white = 0;
        for (const SDL_Point &at : mark)
            white += headless->pixel(at.x, at.y) == 0xFFFFFFFFu ? 1 : 0;
        return white;
    }
    // Returns void because the ASSERT macros leave the function with a plain return. The caller
    // runs further frames before it looks at the screen.
    void show(Shown screen) {
        switch (screen) {
        case Shown::MENU:
            r.game.state = STATE_MAIN_MENU;
            break;
        case Shown::TOP_LIST:
            // Goes through the loading state, so that the list is read from the file instead of
            // being shown unfilled.
            r.game.state = STATE_LOAD_TOP_LIST;
            break;
        case Shown::PLAY:
        case Shown::PAUSED_PLAY:
            r.game.state = STATE_NEW_GAME;
            // One frame turns the new-game state into play. The spawn timer is set after it, since
            // starting a game could set the timer anew.
            loop_frames(1);
            r.asteroids.spawn_timer = 100; // no rock comes
            if (screen == Shown::PAUSED_PLAY)
                pause_play(&r.pause);
            break;
        case Shown::DEATH_SCREEN:
            die_with_score(3000);
            break;
        case Shown::WATCHED_REPLAY:
        case Shown::PAUSED_REPLAY:
            watch_from_top_list();
            if (screen == Shown::PAUSED_REPLAY)
                pause_play(&r.replay.pause);
            break;
        case Shown::IDLE_MENUS_REPLAY:
            r.game.state = STATE_MAIN_MENU;
            // The first frame lets the menu be seen at the current time, and the next one, just
            // over the idle limit later, finds that nobody has touched it.
            loop_frames(1);
            test_clock.advance(ATTRACT_IDLE_MS + 100);
            loop_frames(1);
            ASSERT_EQ(r.game.state, STATE_REPLAY);
            ASSERT_TRUE(r.replay.attract);
            break;
        }
    }
};

TEST_F(MuteMarkTest, TheMarkShowsOnEveryScreenOnlyWhileMuted) {
    const std::vector<SDL_Point> mark = mark_pixels();
    ASSERT_GT(mark.size(), 80u) << "a mark too small to see";
    const struct {
        const char *what;
        Shown screen;
    } cases[] = {
        {"the menu", Shown::MENU},
        {"the top list", Shown::TOP_LIST},
        {"play", Shown::PLAY},
        {"a paused game", Shown::PAUSED_PLAY},
        {"the death screen", Shown::DEATH_SCREEN},
        {"a watched replay", Shown::WATCHED_REPLAY},
        {"a paused replay", Shown::PAUSED_REPLAY},
        {"the idle menu's replay", Shown::IDLE_MENUS_REPLAY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        show(c.screen);
        loop_frames(2);
        int32_t shown = r.shown_state;
        // Stars or text may be white in the mark's place, so some matches are allowed while sound
        // is on. For a mark of 100 pixels, up to 49 may be white unmuted, but all 100 must be
        // white when muted.
        EXPECT_LT(white_mark_pixels(mark), static_cast<int>(mark.size()) / 2) << "not muted";
        // Called directly instead of through M, because M types a letter on the death screen and
        // does nothing on the top list.
        toggle_mute(&r);
        loop_frames(2);
        EXPECT_EQ(white_mark_pixels(mark), static_cast<int>(mark.size())) << "muted";
        toggle_mute(&r);
        loop_frames(2);
        EXPECT_LT(white_mark_pixels(mark), static_cast<int>(mark.size()) / 2) << "sound back";
        EXPECT_EQ(r.shown_state, shown) << "the screen changed under the test";
        // Ends a pause left by this row, which would otherwise carry over into the next screen.
        r.pause.paused = false;
        r.game.state = STATE_MAIN_MENU;
        loop_frames(1);
    }
}

} // namespace
