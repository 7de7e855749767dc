// A scripted game through the real loop, saved with its recording, watched again from the top
// list: the same game frame for frame. The live game comes out of it untouched, and the next
// real game draws the numbers it would have drawn without it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "loop_test_support.hpp"
#include "support/owned_recording.hpp"
#include "support/toplist.hpp"

namespace {

using namespace loop_test;

Uint8 *key_state() {
    return const_cast<Uint8 *>(SDL_GetKeyboardState(nullptr));
}

void release_keys() {
    int count = 0;
    const Uint8 *keys = SDL_GetKeyboardState(&count);
    memset(const_cast<Uint8 *>(keys), 0, static_cast<size_t>(count));
}

// What a test samples of one stepped frame of a game.
struct Sample {
    std::vector<Vec2> rocks;
};

// Where a game began, beyond what every new game resets.
struct Opening {
    double angle, speed, acceleration, spawn_timer;
    std::vector<Vec2> bullets;
    bool operator==(const Opening &o) const {
        if (bullets.size() != o.bullets.size())
            return false;
        for (size_t i = 0; i < bullets.size(); ++i)
            if (bullets[i].x != o.bullets[i].x || bullets[i].y != o.bullets[i].y)
                return false;
        return angle == o.angle && speed == o.speed && acceleration == o.acceleration &&
               spawn_timer == o.spawn_timer;
    }
};

Opening opening_of(const Player &player, const BulletManager &bullets,
                   const AsteroidManager &asteroids) {
    Opening opening{player.angle, player.speed, player.acceleration, asteroids.spawn_timer, {}};
    for (const Bullet *b = bullets.bullets; b != nullptr; b = b->next)
        opening.bullets.push_back(b->position);
    return opening;
}

struct GameLog {
    Opening opening;
    std::vector<int> deaths; // the stepped frame of each lost life
    std::vector<Sample> samples;
    int steps = 0;
    int32_t score = 0;
};

constexpr int SAMPLE_EVERY = 25;

bool same_sequence(const RandomSequence &a, const RandomSequence &b) {
    return memcmp(&a, &b, sizeof a) == 0;
}
constexpr uint32_t TEN_HOURS_MS = 10u * 60 * 60 * 1000;

void note_step(GameLog *log, bool ship_lost, const AsteroidManager &asteroids) {
    if (ship_lost)
        log->deaths.push_back(log->steps);
    if (log->steps % SAMPLE_EVERY == 0) {
        Sample sample;
        for (const Asteroid *a = asteroids.asteroids; a != nullptr; a = a->next)
            sample.rocks.push_back(a->position);
        log->samples.push_back(sample);
    }
    ++log->steps;
}

void expect_same_game(const GameLog &live, const GameLog &replay) {
    EXPECT_TRUE(replay.opening == live.opening) << "the replay began elsewhere";
    EXPECT_EQ(replay.score, live.score);
    EXPECT_EQ(replay.deaths, live.deaths);
    EXPECT_EQ(replay.steps, live.steps);
    ASSERT_EQ(replay.samples.size(), live.samples.size());
    for (size_t i = 0; i < live.samples.size(); ++i) {
        SCOPED_TRACE(i * SAMPLE_EVERY);
        const std::vector<Vec2> &a = live.samples[i].rocks;
        const std::vector<Vec2> &b = replay.samples[i].rocks;
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_TRUE(a[k].x == b[k].x && a[k].y == b[k].y) << "rock " << k;
    }
}

class ReplayPlayback : public GameLoopTest {
  protected:
    std::mt19937 rng{424242};

    void SetUp() override {
        GameLoopTest::SetUp();
        // The game's sequence from its start, as in a fresh process.
        start_random_sequence(&r.asteroids.random);
    }
    void TearDown() override {
        release_keys();
        GameLoopTest::TearDown();
    }

    // One frame that took a seeded time, some of them longer than the 20 ms budget.
    void timed_frame() {
        test_clock.advance(static_cast<uint32_t>(rng() % 27));
        run_frame(&r);
    }

    // Held keys that change now and then, a pointer moved or a key pressed at times, and a
    // pause in the middle.
    void script_input(int frame) {
        static const SDL_Scancode keys[] = {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A,
                                            SDL_SCANCODE_D, SDL_SCANCODE_SPACE};
        for (SDL_Scancode key : keys)
            if (rng() % 9 == 0)
                key_state()[key] = static_cast<Uint8>(rng() % 2);
        if (rng() % 17 == 0) {
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            SDL_PushEvent(&motion);
        }
        if (rng() % 23 == 0)
            push_key(SDL_KEYDOWN, SDLK_x, SDL_SCANCODE_X);
        if (frame == 300 || frame == 340)
            push_key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P);
    }

    // A whole game at the hardest difficulty, its log and the frames it paused for. With
    // sleep_at, the game lets go of every key for a while before that frame, and the frame
    // takes ten hours, as one does when a laptop sleeps in the middle of play.
    GameLog play_scripted_game(int *paused_frames, int sleep_at = -1) {
        GameLog log;
        r.game.difficulty = DIFFICULTY_IMPOSSIBLE;
        change_diff(&r.asteroids, r.game.difficulty);
        r.game.state = STATE_NEW_GAME;
        timed_frame();
        log.opening = opening_of(r.player, r.bullets, r.asteroids);
        *paused_frames = 0;
        for (int frame = 0; frame < 30000 && r.game.state == STATE_PLAYING; ++frame) {
            bool still = sleep_at >= 0 && frame >= sleep_at - 150 && frame <= sleep_at;
            if (still)
                release_keys();
            else
                script_input(frame);
            if (frame == sleep_at)
                test_clock.advance(TEN_HOURS_MS);
            uint32_t recorded = r.recording.step_count;
            timed_frame();
            bool stepped = r.recording.step_count > recorded &&
                           recorded_step(&r.recording, r.recording.step_count - 1).stepped;
            if (stepped)
                note_step(&log, r.play_screen.ship_lost, r.asteroids);
            else
                ++*paused_frames;
        }
        release_keys();
        log.score = r.score_manager.score;
        return log;
    }

    void type_name_and_save() {
        push_key_press('r');
        push_key_down(SDLK_RETURN);
        CaptureStdout();
        drain();
        GetCapturedStdout();
    }

    GameLog watch_first_entry() {
        GameLog log;
        r.game.state = STATE_LOAD_TOP_LIST;
        frames(2);
        Button *row = r.top_list.replay_rows[0];
        EXPECT_NE(row, nullptr) << "the saved game's row can be watched";
        if (row == nullptr)
            return log;
        click_at(row->position.x + 20, row->position.y + 4);
        frames(1);
        EXPECT_EQ(r.game.state, STATE_REPLAY);
        log.opening = opening_of(r.replay.player, r.replay.bullets, r.replay.asteroids);
        while (r.game.state == STATE_REPLAY) {
            uint32_t played = r.replay.next_step;
            timed_frame();
            if (!r.replay.running || r.replay.next_step == played)
                continue;
            note_step(&log, r.replay.ship_lost, r.replay.asteroids);
            log.score = r.replay.scores.score;
        }
        return log;
    }
};

// Where the live records stand, to see a replay leave them so.
struct LiveState {
    double angle, speed, acceleration;
    std::vector<Vec2> bullets;
    int32_t score;
    int lives;
    std::vector<Row> top_list;
    bool operator==(const LiveState &o) const {
        auto same_points = [](const std::vector<Vec2> &a, const std::vector<Vec2> &b) {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].x != b[i].x || a[i].y != b[i].y)
                    return false;
            return true;
        };
        return angle == o.angle && speed == o.speed && acceleration == o.acceleration &&
               same_points(bullets, o.bullets) && score == o.score && lives == o.lives &&
               top_list == o.top_list;
    }
};

LiveState live_state(const GameRecords &r) {
    LiveState state{r.player.angle,        r.player.speed, r.player.acceleration, {},
                    r.score_manager.score, r.player.lives, rows_of(r.high_scores)};
    for (const Bullet *b = r.bullets.bullets; b != nullptr; b = b->next)
        state.bullets.push_back(b->position);
    return state;
}

TEST_F(ReplayPlayback, TheWatchedGameIsThePlayedOneAndTheLiveGameGoesOnAsItWould) {
    // The recorded game begins mid-sequence, with bullets of an earlier game in flight.
    for (int i = 0; i < 7; ++i)
        spawn_asteroid(&r.asteroids);
    clear_asteroids(&r.asteroids);
    r.player.position = Vec2{500, 300};
    for (int i = 0; i < 4; ++i) {
        r.player.angle = 90.0 * i + 10;
        shoot_bullet(&r.bullets, &r.player);
    }
    r.player.angle = 33;
    r.player.shoot_cooldown = 0;
    int paused = 0;
    GameLog live = play_scripted_game(&paused);
    ASSERT_EQ(r.game.state, STATE_DEATH_SCREEN);
    ASSERT_EQ(live.deaths.size(), 3u + static_cast<size_t>(r.score_manager.bonus_count));
    EXPECT_GT(paused, 0) << "the script's pause was not taken";
    EXPECT_GT(live.score, 0);
    type_name_and_save();
    ASSERT_EQ(r.game.state, STATE_MAIN_MENU);
    ASSERT_TRUE(dir->exists("replays/" + std::to_string(live.score) + "_2_r_0.skr"));

    // Rocks spawned since, as by a game after it: the live sequence stands past the recording's.
    for (int i = 0; i < 5; ++i)
        spawn_asteroid(&r.asteroids);
    clear_asteroids(&r.asteroids);
    // The rocks the next game would spawn without the replay: from where the sequence stands.
    const RandomSequence sequence_before = r.asteroids.random;
    AsteroidManager expected{};
    expected.random = sequence_before;
    for (int i = 0; i < 3; ++i)
        spawn_asteroid(&expected);
    LiveState before = live_state(r);
    std::string list_file = dir->read_file("top_lista.txt");

    CaptureStdout();
    GameLog replay = watch_first_entry();
    GetCapturedStdout();
    expect_same_game(live, replay);
    EXPECT_EQ(r.game.state, STATE_TOP_LIST);
    EXPECT_TRUE(live_state(r) == before) << "the replay changed the live records";
    EXPECT_EQ(dir->read_file("top_lista.txt"), list_file);
    EXPECT_TRUE(same_sequence(r.asteroids.random, sequence_before));

    // The next real game, without input and with the bullets cleared from its way.
    cleanup_bullets(&r.bullets);
    r.game.state = STATE_NEW_GAME;
    frames(1);
    EXPECT_TRUE(same_sequence(r.recording.opening.random, sequence_before));
    std::vector<const Asteroid *> seen;
    for (int frame = 0; frame < 400 && seen.size() < 3; ++frame) {
        timed_frame();
        for (const Asteroid *a = r.asteroids.asteroids; a != nullptr; a = a->next) {
            bool known = false;
            for (const Asteroid *s : seen)
                known = known || s == a;
            if (known || seen.size() == 3)
                continue;
            // It spawned this frame and made one move of 2.5 x velocity x dt.
            const Asteroid *e = expected.asteroids;
            for (size_t i = 0; i < seen.size(); ++i)
                e = e->next;
            SCOPED_TRACE(seen.size());
            EXPECT_TRUE(a->velocity.x == e->velocity.x && a->velocity.y == e->velocity.y);
            double moved = 2.5 * r.game.delta_time;
            EXPECT_NEAR(a->position.x, e->position.x + e->velocity.x * moved, 1e-9);
            EXPECT_NEAR(a->position.y, e->position.y + e->velocity.y * moved, 1e-9);
            seen.push_back(a);
        }
    }
    EXPECT_EQ(seen.size(), 3u);
    clear_asteroids(&expected);
}

// A game with one frame of ten hours in the middle is kept, read back and played as it was.
TEST_F(ReplayPlayback, AGameWithAStepOfTenHoursIsKeptAndPlaysBackAsItWasPlayed) {
    int paused = 0;
    GameLog live = play_scripted_game(&paused, 250);
    ASSERT_EQ(r.game.state, STATE_DEATH_SCREEN) << "the game did not end";
    bool long_step = false;
    for (uint32_t i = 0; i < r.recording.step_count; ++i)
        long_step = long_step || recorded_step(&r.recording, i).dt >= TEN_HOURS_MS / 1000.0;
    EXPECT_TRUE(long_step) << "no step of ten hours was recorded in " << live.steps;
    type_name_and_save();
    ASSERT_TRUE(dir->exists("replays/" + std::to_string(live.score) + "_2_r_0.skr"));
    CaptureStdout();
    GameLog replay = watch_first_entry();
    EXPECT_EQ(GetCapturedStdout(), "") << "the game's own recording was refused";
    expect_same_game(live, replay);
}

// Recordings with a fitting checksum and every value the reader has a bound for at that bound
// and just past it: past it the file is refused, at it the file is played through to its end,
// every step at the longest time step there is, drawn frame by frame. The sanitizer build
// stops at any undefined behaviour on the way.
class ReplayAtTheBounds : public GameLoopTest {
  protected:
    std::string expected_set_up_output() override { return ""; }
    void prepare_files() override { dir->write_file("top_lista.txt", ""); }

    // Plays the recording (taken over) through the loop until the replay ends.
    void play_through(Recording *recording, uint32_t steps) {
        ASSERT_TRUE(start_replay(&r.replay, recording, play_records_of(&r), STATE_TOP_LIST, false));
        r.game.state = STATE_REPLAY;
        for (uint32_t frame = 0; frame < steps + 10 && r.game.state == STATE_REPLAY; ++frame)
            run_frame(&r);
        EXPECT_EQ(r.game.state, STATE_TOP_LIST) << "the replay never ended";
    }
};

// A recording of `steps` steps with its fields spoiled by `set`, every step of `dt` with held
// keys and pointers that change.
void bounded_game(Recording *recording, uint32_t steps, double dt, int bullets,
                  const std::function<void(Recording *)> &set) {
    Player player{};
    BulletManager flying{};
    std::vector<Bullet> in_flight(static_cast<size_t>(bullets));
    for (size_t i = 0; i < in_flight.size(); ++i)
        in_flight[i] = Bullet{{500.0 + i, 300},
                              {300, -40},
                              false,
                              15.0 * i,
                              i + 1 < in_flight.size() ? &in_flight[i + 1] : nullptr};
    flying.bullets = in_flight.empty() ? nullptr : &in_flight[0];
    AsteroidManager field{};
    seed_random_sequence(&field.random, 5);
    field.spawn_timer = 0.1;
    begin_recording(recording, DIFFICULTY_IMPOSSIBLE, &player, &flying, &field);
    for (uint32_t i = 0; i < steps; ++i) {
        FrameInput input{
            static_cast<uint8_t>(i % (INPUT_OTHER + 1)), i % 2 == 0 ? INT32_MIN : INT32_MAX,
            i % 3 == 0 ? INT32_MAX : INT32_MIN,
            HeldControls{false, i % 4 < 2, i % 5 == 0, i % 7 < 3, i % 11 < 4, i % 3 == 0}};
        if (input.event == INPUT_QUIT)
            input.event = INPUT_OTHER; // the replay would quit the game
        record_step(recording, ReplayStep{dt, input, true}, false);
    }
    end_recording(recording, 0);
    set(recording);
}

TEST_F(ReplayAtTheBounds, AFileAtEveryBoundPlaysAndOnePastItIsRefused) {
    struct Case {
        const char *what;
        std::function<void(Recording *, double)> set; // the value given
        double at;                                    // the bound
        double past;                                  // just past it
    };
    const double inf = std::numeric_limits<double>::infinity();
    auto above = [](double bound) { return std::nextafter(bound, HUGE_VAL); };
    auto below = [](double bound) { return std::nextafter(bound, -HUGE_VAL); };
    auto every_step = [](Recording *r, double dt) {
        for (uint32_t i = 0; i < r->step_count; ++i)
            const_cast<ReplayStep &>(recorded_step(r, i)).dt = dt;
    };
    const std::vector<Case> cases = {
        {"the longest time step", every_step, LONGEST_FRAME_SECONDS, above(LONGEST_FRAME_SECONDS)},
        {"no time at all", every_step, 0, below(0.0)},
        {"an endless time step", every_step, LONGEST_FRAME_SECONDS, inf},
        {"the heading turned right", [](Recording *r, double v) { r->opening.angle = v; }, 1e10,
         above(1e10)},
        {"the heading turned left", [](Recording *r, double v) { r->opening.angle = v; }, -1e10,
         below(-1e10)},
        {"the fastest", [](Recording *r, double v) { r->opening.speed = v; }, 302, above(302)},
        {"the fastest back", [](Recording *r, double v) { r->opening.speed = v; }, -205,
         below(-205)},
        {"thrust", [](Recording *r, double v) { r->opening.acceleration = v; }, 1e3, above(1e3)},
        {"brake", [](Recording *r, double v) { r->opening.acceleration = v; }, -1e3, below(-1e3)},
        {"the spawner's timer", [](Recording *r, double v) { r->opening.spawn_timer = v; }, 1e6,
         above(1e6)},
        {"the spawner's timer overdue", [](Recording *r, double v) { r->opening.spawn_timer = v; },
         -1e6, below(-1e6)},
        {"a bullet far off",
         [](Recording *r, double v) {
             r->opening.bullets[0].position = Vec2{v, -v};
         },
         1e7, above(1e7)},
        {"a bullet flying fast",
         [](Recording *r, double v) {
             r->opening.bullets[1].velocity = Vec2{-v, v};
         },
         1e7, above(1e7)},
        {"a bullet turned", [](Recording *r, double v) { r->opening.bullets[2].angle = v; }, 1e10,
         above(1e10)},
    };
    // As many bullets in flight as a file may hold, at the edge of where they may be.
    {
        SCOPED_TRACE("every bullet a file may hold");
        OwnedRecording made;
        bounded_game(&made.value, 300, LONGEST_FRAME_SECONDS, REPLAY_MAX_BULLETS,
                     [](Recording *r) { r->opening.bullets[0].position = Vec2{1e7, -1e7}; });
        std::string bytes = recording_bytes(made.value);
        OwnedRecording read;
        ASSERT_EQ(decode_recording(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                   &read.value),
                  REPLAY_OK);
        play_through(&read.value, 300);
    }
    for (const Case &c : cases) {
        for (bool past : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (past ? ", past the bound" : ", at the bound"));
            OwnedRecording made;
            double value = past ? c.past : c.at;
            bounded_game(&made.value, 300, LONGEST_FRAME_SECONDS, 3,
                         [&](Recording *r) { c.set(r, value); });
            std::string bytes = recording_bytes(made.value);
            OwnedRecording read;
            ReplayFault fault = decode_recording(reinterpret_cast<const uint8_t *>(bytes.data()),
                                                 bytes.size(), &read.value);
            if (past) {
                EXPECT_EQ(fault, REPLAY_CORRUPTED);
                continue;
            }
            ASSERT_EQ(fault, REPLAY_OK);
            play_through(&read.value, 300);
        }
    }
}

// Random files within the bounds, their values drawn from the bounds themselves, from near them
// and from anywhere between, with every step's time drawn the same way: each plays through.
TEST_F(ReplayAtTheBounds, RandomFilesWithinTheBoundsPlayThrough) {
    std::mt19937_64 rng(2612);
    auto pick = [&](double low, double high) {
        switch (rng() % 4) {
        case 0:
            return low;
        case 1:
            return high;
        default:
            return low + (high - low) * std::uniform_real_distribution<double>(0, 1)(rng);
        }
    };
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        OwnedRecording made;
        uint32_t steps = 50 + static_cast<uint32_t>(rng() % 250);
        bounded_game(&made.value, steps, 0.02, static_cast<int>(rng() % 8), [&](Recording *r) {
            r->difficulty = static_cast<int32_t>(rng() % 3);
            // Any state of the sequence plays, one no game reached too.
            for (uint32_t &word : r->opening.random.table)
                word = static_cast<uint32_t>(rng());
            r->opening.random.slot = static_cast<uint32_t>(rng() % RANDOM_TABLE_SIZE);
            r->opening.angle = pick(-1e10, 1e10);
            r->opening.speed = pick(-205, 302);
            r->opening.acceleration = pick(-1e3, 1e3);
            r->opening.spawn_timer = pick(-1e6, 1e6);
            for (uint32_t i = 0; i < r->opening.bullet_count; ++i)
                r->opening.bullets[i] = ReplayBullet{{pick(-1e7, 1e7), pick(-1e7, 1e7)},
                                                     {pick(-1e7, 1e7), pick(-1e7, 1e7)},
                                                     pick(-1e10, 1e10)};
            for (uint32_t i = 0; i < r->step_count; ++i) {
                ReplayStep &step = const_cast<ReplayStep &>(recorded_step(r, i));
                step.dt = pick(0, LONGEST_FRAME_SECONDS);
                step.stepped = rng() % 9 != 0;
            }
        });
        std::string bytes = recording_bytes(made.value);
        OwnedRecording read;
        ASSERT_EQ(decode_recording(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                   &read.value),
                  REPLAY_OK);
        play_through(&read.value, steps);
    }
}

} // namespace
