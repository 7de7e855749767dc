// The engine hum on the ship's one device: quiet, queued only where no effect is, and dropped
// by the next effect, so an effect is never late nor cut for it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu_test_support.hpp"
#include "platform/audiomanager.hpp"
#include "support/workdir.hpp"

namespace {

using menu_test::make_wav;
using menu_test::queued;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The two effects differ in length so that the byte count alone tells which is queued: 3000 for
// the shot, 4000 for the boom, 7000 for both.
constexpr uint32_t SHOT_BYTES = 3000;
constexpr uint32_t BOOM_BYTES = 4000;
// 8820 bytes, the length to which a hum call is expected to fill an idle queue. It is longer than
// either effect, so a hum left in front of one would show in the count.
constexpr uint32_t HUM_AHEAD = 44100 / 5;

enum Action { HUM, NO_HUM, SHOT, BOOM, PLAYED_OUT, MUTE };

// The second field is the whole length of the queue after the action, not the change: a boom
// behind a shot is written as 3000 + 4000.
struct Step {
    Action action;
    uint32_t queued_after;
};

struct Case {
    const char *what;
    std::vector<Step> steps;
};

class EngineHum : public testing::Test {
  protected:
    // SDL is shut down first because it reads the driver's name from the environment when audio
    // starts. The sounds go into the work directory, where the bare names given to play_sound are
    // looked up.
    void SetUp() override {
        SDL_Quit();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir.write_file("shot.wav", make_wav(SHOT_BYTES));
        dir.write_file("boom.wav", make_wav(BOOM_BYTES));
    }
    void TearDown() override { SDL_Quit(); }
    ScopedWorkDir dir;
};

TEST_F(EngineHum, NeverDelaysNorDropsAnEffect) {
    const std::vector<Case> cases = {
        {"hum while thrust is held, topped up to its lead", {{HUM, HUM_AHEAD}, {HUM, HUM_AHEAD}}},
        {"an effect drops the hum and starts at once", {{HUM, HUM_AHEAD}, {SHOT, SHOT_BYTES}}},
        {"no hum behind an effect, nor dropping it",
         {{SHOT, SHOT_BYTES}, {HUM, SHOT_BYTES}, {NO_HUM, SHOT_BYTES}}},
        {"the hum goes on once the effect has played",
         {{SHOT, SHOT_BYTES}, {HUM, SHOT_BYTES}, {PLAYED_OUT, 0}, {HUM, HUM_AHEAD}}},
        {"two effects with thrust held between them both play",
         {{SHOT, SHOT_BYTES}, {HUM, SHOT_BYTES}, {BOOM, SHOT_BYTES + BOOM_BYTES}}},
        {"letting go of thrust drops the hum", {{HUM, HUM_AHEAD}, {NO_HUM, 0}, {HUM, HUM_AHEAD}}},
        {"a muted ship hums not", {{MUTE, 0}, {HUM, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so neither a mute nor queued bytes carry over into the
        // next.
        AudioManager audio{};
        ASSERT_EQ(init_audio(&audio), 0);
        // Locked, the device plays nothing: the queue shows exactly what each step left.
        SDL_LockAudioDevice(audio.device);
        // Capturing starts after init_audio, so only what the steps print is held against them.
        CaptureStdout();
        int step = 0;
        for (const Step &s : c.steps) {
            switch (s.action) {
            case HUM:
                feed_engine_hum(&audio, true);
                break;
            case NO_HUM:
                feed_engine_hum(&audio, false);
                break;
            case SHOT:
                EXPECT_EQ(play_sound(&audio, "shot.wav"), 0);
                break;
            case BOOM:
                EXPECT_EQ(play_sound(&audio, "boom.wav"), 0);
                break;
            case PLAYED_OUT:
                // A locked device never drains its queue, so emptying it stands for the effect
                // having been played: 3000 goes to 0, and the next hum fills it to 8820.
                SDL_ClearQueuedAudio(audio.device);
                break;
            case MUTE:
                mute_audio(&audio, true);
                break;
            }
            EXPECT_EQ(queued(audio.device), s.queued_after) << "after step " << step;
            ++step;
        }
        EXPECT_EQ(GetCapturedStdout(), "");
        SDL_UnlockAudioDevice(audio.device);
        cleanup_audio(&audio);
    }
}

TEST_F(EngineHum, AShipWithoutADeviceStaysSilentAndSaysNothing) {
    AudioManager audio{};
    CaptureStdout();
    feed_engine_hum(&audio, true);
    feed_engine_hum(&audio, false);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(EngineHumSound, IsQuietAudibleAndGoesOnWherePiecesJoin) {
    AudioManager in_pieces{};
    // The pieces are uneven on purpose: 882 + 20000 + 24218 = 44100. They match the whole only if
    // the manager carries the wave's position from one call to the next.
    std::vector<uint8_t> pieces(44100);
    make_engine_hum(&in_pieces, pieces.data(), 882);
    make_engine_hum(&in_pieces, pieces.data() + 882, 20000);
    make_engine_hum(&in_pieces, pieces.data() + 20882, 44100 - 20882);
    AudioManager at_once{};
    std::vector<uint8_t> whole(44100);
    make_engine_hum(&at_once, whole.data(), 44100);
    // Fed a frame at a time, it is the same sound as made in one go: no click where they join.
    EXPECT_EQ(pieces, whole);

    auto [low, high] = std::minmax_element(whole.begin(), whole.end());
    // Within 10 steps of silence (128) either way: 22 dB under full scale at the most.
    EXPECT_GE(*low, 118);
    EXPECT_LE(*high, 138);
    EXPECT_GE(*high - *low, 8) << "too faint to hear";
    double mean = 0;
    for (uint8_t sample : whole)
        mean += sample;
    // The range test alone would pass a wave swinging between 128 and 138; its mean of about 133
    // fails here.
    EXPECT_NEAR(mean / static_cast<double>(whole.size()), 128, 1) << "no offset";
}

} // namespace
