// The game loop, the frame benchmark and the long simulation all play through step_play: the
// same inputs fed to it on records of its own must give the very game the loop played.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <random>
#include <vector>

#include "loop_test_support.hpp"
#include "play/play_step.hpp"
#include "support/keyboard.hpp"

namespace {

using namespace loop_test;

constexpr unsigned SEED = 777;
constexpr int FRAMES = 1500; // half a minute of play at the hardest difficulty

// Everything of the world that the rules move, for comparing two games frame by frame.
struct WorldState {
    double ship_x, ship_y, angle, speed, acceleration, cooldown, invincibility;
    int32_t score;
    int lives;
    bool dead;
    std::vector<double> rocks; // x, y, angle of each
    std::vector<double> bullets;
    bool operator==(const WorldState &o) const {
        return ship_x == o.ship_x && ship_y == o.ship_y && angle == o.angle && speed == o.speed &&
               acceleration == o.acceleration && cooldown == o.cooldown &&
               invincibility == o.invincibility && score == o.score && lives == o.lives &&
               dead == o.dead && rocks == o.rocks && bullets == o.bullets;
    }
};

WorldState state_of(const PlayRecords &play) {
    const Player &p = *play.player;
    WorldState s{p.position.x, p.position.y, p.angle, p.speed, p.acceleration, p.shoot_cooldown,
                 p.invincibility, play.scores->score, p.lives, p.dead, {}, {}};
    for (const Asteroid *a = play.asteroids->asteroids; a != nullptr; a = a->next)
        s.rocks.insert(s.rocks.end(), {a->position.x, a->position.y, a->angle});
    for (const Bullet *b = play.bullets->bullets; b != nullptr; b = b->next)
        s.bullets.insert(s.bullets.end(), {b->position.x, b->position.y});
    return s;
}

// A second world, set up as the game sets up its own, played by feeding it frames.
class OwnWorld {
  public:
    explicit OwnWorld(Context *context) {
        setup_score_manager(&scores_);
        setup_game(&game_);
        setup_bullet_manager(&bullets_, context);
        setup_asteroid_spawner(&asteroids_, context, DIFFICULTY_IMPOSSIBLE);
        init_player(&player_, context);
        game_.difficulty = DIFFICULTY_IMPOSSIBLE;
        reset_score_manager(&scores_);
        setup_player(&player_);
        game_.state = STATE_PLAYING;
    }
    ~OwnWorld() {
        cleanup_bullets(&bullets_);
        cleanup_scores(nullptr, &scores_);
        cleanup_asteroid_manager(&asteroids_);
        cleanup_player(&player_);
    }
    PlayRecords play() { return PlayRecords{&game_, &player_, &bullets_, &asteroids_, &scores_}; }

  private:
    ScoreManager scores_{};
    Game game_{};
    BulletManager bullets_{};
    AsteroidManager asteroids_{};
    Player player_{};
};

class PlayStepTest : public GameLoopTest {};

TEST_F(PlayStepTest, TheLoopsGameIsTheStepsGameForTheSameInputs) {
    // The loop's game, from the menu at the hardest difficulty.
    r.game.difficulty = DIFFICULTY_IMPOSSIBLE;
    change_diff(&r.asteroids, r.game.difficulty);
    r.game.state = STATE_NEW_GAME;
    frames(1);
    ASSERT_EQ(r.game.state, STATE_PLAYING);

    std::mt19937 rng(SEED);
    std::vector<FrameInput> inputs;
    std::vector<double> steps;
    std::vector<WorldState> seen;
    seed_random_sequence(&r.asteroids.random, SEED);
    for (int frame = 0; frame < FRAMES && r.game.state == STATE_PLAYING; ++frame) {
        if (frame % 7 == 0)
            hold_random_keys(rng);
        frames(1);
        inputs.push_back(r.input);
        steps.push_back(r.game.delta_time);
        seen.push_back(state_of(play_records_of(&r)));
    }
    release_keys();
    ASSERT_GT(seen.size(), 200u);
    ASSERT_GT(seen.back().score + (seen.back().lives < 3 ? 1 : 0), 0)
        << "the game must have seen hits or deaths to be worth comparing";

    // The same frames through the step alone.
    OwnWorld world(&r.context);
    PlayRecords play = world.play();
    seed_random_sequence(&play.asteroids->random, SEED);
    for (size_t frame = 0; frame < inputs.size(); ++frame) {
        SCOPED_TRACE(frame);
        apply_frame_input(play.player, play.game, inputs[frame]);
        step_play(play, steps[frame]);
        ASSERT_EQ(state_of(play), seen[frame]);
    }
}

} // namespace
