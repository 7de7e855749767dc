// A scripted game through the real loop, saved with its recording, watched again from the top
// list: the same game frame for frame. The live game comes out of it untouched, and the next
// real game draws the numbers it would have drawn without it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "loop_test_support.hpp"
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
        // The game's count starts with the default sequence, as in a fresh process.
        restart_random_sequence(&r.asteroids, 0);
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

    // A whole game at the hardest difficulty, its log and the frames it paused for.
    GameLog play_scripted_game(int *paused_frames) {
        GameLog log;
        r.game.difficulty = DIFFICULTY_IMPOSSIBLE;
        change_diff(&r.asteroids, r.game.difficulty);
        r.game.state = STATE_NEW_GAME;
        timed_frame();
        log.opening = opening_of(r.player, r.bullets, r.asteroids);
        *paused_frames = 0;
        for (int frame = 0; frame < 30000 && r.game.state == STATE_PLAYING; ++frame) {
            script_input(frame);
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
    uint64_t draws_before = r.asteroids.draws;
    AsteroidManager expected{};
    restart_random_sequence(&expected, draws_before);
    for (int i = 0; i < 3; ++i)
        spawn_asteroid(&expected);
    restart_random_sequence(&r.asteroids, draws_before);
    LiveState before = live_state(r);
    std::string list_file = dir->read_file("top_lista.txt");

    CaptureStdout();
    GameLog replay = watch_first_entry();
    GetCapturedStdout();
    expect_same_game(live, replay);
    EXPECT_EQ(r.game.state, STATE_TOP_LIST);
    EXPECT_TRUE(live_state(r) == before) << "the replay changed the live records";
    EXPECT_EQ(dir->read_file("top_lista.txt"), list_file);
    EXPECT_EQ(r.asteroids.draws, draws_before);

    // The next real game, without input and with the bullets cleared from its way.
    cleanup_bullets(&r.bullets);
    r.game.state = STATE_NEW_GAME;
    frames(1);
    EXPECT_EQ(r.recording.draws, draws_before);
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

} // namespace
