// Ten minutes of play at 50 frames per second with random held keys through the game's own
// play step, games ending and starting again; afterwards every clean-up. Nothing may stray out of its bounds and no tracked block may be left.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "play/asteroidmanager.hpp"
#include "play/bulletmanager.hpp"
#include "ui/fontmanager.hpp"
#include "core/gamemanager.hpp"
#include "screens/main_menu.hpp"
#include "screens/death_screen.hpp"
#include "play/play_step.hpp"
#include "play/player.hpp"
#include "play/scoremanager.hpp"
#include "support/headless.hpp"
#include "support/keyboard.hpp"
#include "support/workdir.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr int FRAMES = 30000; // 10 minutes of 20 ms frames
// The step length is fixed instead of measured, so the run does not depend on how fast the machine
// is: 30000 * 0.02 = 600 seconds.
constexpr double FRAME_SECONDS = 0.02;
constexpr int DRAW_EVERY = 20; // drawing is not what is checked here; keep the run short

int count_bullets(const BulletManager &m) {
    int n = 0;
    for (const Bullet *b = m.bullets; b != nullptr; b = b->next)
        ++n;
    return n;
}

int count_asteroids(const AsteroidManager &m) {
    int n = 0;
    for (const Asteroid *a = m.asteroids; a != nullptr; a = a->next)
        ++n;
    return n;
}

::testing::AssertionResult bullets_in_bounds(const BulletManager &m, int frame) {
    // The condition is written as the negation of being inside, so a position that is not a number
    // fails too: each comparison with it is false. The bounds are the 1000 by 600 field with 80 px
    // on every side.
    for (const Bullet *b = m.bullets; b != nullptr; b = b->next)
        if (!(b->position.x >= -80 && b->position.x <= 1080 && b->position.y >= -80 &&
              b->position.y <= 680))
            return ::testing::AssertionFailure()
                   << "frame " << frame << ": bullet at " << b->position.x << ", " << b->position.y;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult asteroids_in_bounds(const AsteroidManager &m, int frame) {
    for (const Asteroid *a = m.asteroids; a != nullptr; a = a->next) {
        if (!(a->position.x >= -80 && a->position.x <= 1080 && a->position.y >= -80 &&
              a->position.y <= 680))
            return ::testing::AssertionFailure() << "frame " << frame << ": asteroid at "
                                                 << a->position.x << ", " << a->position.y;
        // A flagged rock must be gone by the end of the step in which it was hit, so this check
        // runs after step_play and not in the middle of it.
        if (a->hit)
            return ::testing::AssertionFailure() << "frame " << frame << ": a shattered asteroid"
                                                 << " survived the update";
    }
    return ::testing::AssertionSuccess();
}

// Collected along the way so the end of the test can show that the run had shots, hits and deaths
// in it. A quiet run would stay in bounds without proving much.
struct Tally {
    int games = 0;
    int shots = 0;
    int respawns = 0;
    int saved_scores = 0;
    int most_asteroids = 0;
    int most_bullets = 0;
    int64_t points = 0;
};

TEST(LongSimulation, TenMinutesOfPlayStayInBoundsAndLeaveNoBlockBehind) {
    use_headless_sdl();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Tally tally;
    // These outlive the block below, so the checks run after the renderer and the working
    // directory have been given up.
    std::string printed;
    int32_t baseline = 0;
    int32_t after_clean_up = 0;
    {
        // Must come before anything is loaded, as the asset paths are relative to the working
        // directory.
        ScopedWorkDir dir(true); // the game's own assets
        HeadlessRenderer headless;
        Context *context = headless.context();
        // Taken once the renderer exists and before any game record is set up. The second count is
        // taken while the renderer is still alive, so its own blocks cancel out.
        baseline = tracked_live_blocks();

        SDL_Texture *atlas = nullptr;
        ScoreManager scores{};
        HighScores high_scores{};
        DeathScreen death{};
        Game game{};
        BulletManager bullets{};
        AsteroidManager field{};
        Player player{};

        // Starts before the first load, so a message about failed memory during start-up is caught
        // as well.
        CaptureStdout();
        // The start-up order of the game, minus the window, the menus and the music.
        load_font_manager(&atlas, context, "assets/font_atlas.bmp");
        setup_score_manager(&scores);
        load_highscores(&high_scores);
        init_death_screen(&death, context);
        setup_game(&game);
        setup_bullet_manager(&bullets, context);
        setup_asteroid_spawner(&field, context, game.difficulty);
        init_player(&player, context);
        // A new game.
        reset_score_manager(&scores);
        setup_player(&player);
        game.state = STATE_PLAYING;

        // Both seeds are fixed, so a failure at some frame comes back at the same frame on the
        // next run.
        std::mt19937 keys_rng(20240611);
        seed_random_sequence(&field.random, 1234);
        // Holds pointers to the records above, so the resets between games reach it without
        // building it again.
        const PlayRecords play{&game, &player, &bullets, &field, &scores};
        for (int frame = 0; frame < FRAMES; ++frame) {
            // A new set of keys every 15 frames, which is 0.3 seconds of play.
            if (frame % 15 == 0)
                hold_random_keys(keys_rng);
            process_input(&player, &game);
            ASSERT_EQ(game.state, STATE_PLAYING) << "frame " << frame;
            // Read before the step, while the request made by this frame's input still stands.
            if (player.shoot)
                ++tally.shots;
            PlayOutcome outcome = step_play(play, FRAME_SECONDS);
            ASSERT_TRUE(bullets_in_bounds(bullets, frame));
            ASSERT_TRUE(asteroids_in_bounds(field, frame));
            if (outcome.ship_lost)
                ++tally.respawns;
            if (outcome.last_life_lost) {
                // The end of a game must empty the field, explosions included. The results are
                // then prepared at once, because the branch further down reads from them whether
                // the score qualifies.
                ASSERT_EQ(field.asteroids, nullptr);
                ASSERT_EQ(field.explosion_manager->explosions, nullptr);
                setup_stats(&death, &scores, &high_scores);
            }
            if (frame % DRAW_EVERY == 0) {
                SDL_SetRenderDrawColor(context->renderer, 0, 0, 0, 255);
                SDL_RenderClear(context->renderer);
                render_background(&field, context);
                draw_play(play, context, &atlas);
            }
            tally.most_asteroids = std::max(tally.most_asteroids, count_asteroids(field));
            tally.most_bullets = std::max(tally.most_bullets, count_bullets(bullets));

            if (game.state == STATE_DEATH_SCREEN) {
                // The death screen and the menu take no game time: save, leave, start again,
                // each game one difficulty further.
                ++tally.games;
                // The points have to be added and the score saved before reset_score_manager
                // clears them. A game still running at the last frame is not counted.
                tally.points += scores.score;
                if (death.qualifies) {
                    // Stands in for typing: the name goes straight into the label and the entry is
                    // marked as closed before the score is saved.
                    std::strcpy(death.name_label->text, "pilota");
                    death.entry_closed = true;
                    save_score(&high_scores, death.name_label->text, &scores, &game);
                    ++tally.saved_scores;
                }
                cleanup_stats(&death);
                switch_difficulty(&game);
                // Comes after switch_difficulty, since it hands the new difficulty on to the
                // field.
                change_diff(&field, game.difficulty);
                reset_score_manager(&scores);
                setup_player(&player);
                game.state = STATE_PLAYING;
            }
        }
        // The key array is SDL's and outlasts this loop, so held keys are let go here.
        release_keys();

        // The clean-up order of the game.
        cleanup_death_screen(&death);
        cleanup_bullets(&bullets);
        cleanup_scores(&high_scores, &scores);
        cleanup_asteroid_manager(&field);
        cleanup_player(&player);
        // Read only after the last clean-up, so that messages printed during clean-up are searched
        // too.
        printed = GetCapturedStdout();
        after_clean_up = tracked_live_blocks();
    }
    // Waits until the block has closed and the renderer in it has been destroyed.
    SDL_Quit();

    EXPECT_EQ(after_clean_up, baseline) << "tracked blocks left after every clean-up";
    EXPECT_EQ(printed.find("memóri"), std::string::npos) << printed.substr(0, 2000);
    // The run went through what it is meant to: shots, hits, deaths, several games.
    EXPECT_GT(tally.shots, 800);
    EXPECT_GT(tally.points, 10000);
    EXPECT_GE(tally.games, 2);
    // More ships lost than games ended, so some losses left a life to go on with.
    EXPECT_GT(tally.respawns, tally.games);
    EXPECT_GE(tally.saved_scores, 1);
    EXPECT_GE(tally.most_asteroids, 10);
    RecordProperty("games", tally.games);
    RecordProperty("shots", tally.shots);
    RecordProperty("most_asteroids", tally.most_asteroids);
    RecordProperty("most_bullets", tally.most_bullets);
    // The capture has ended by now, so this summary reaches the real output.
    std::printf(
        "games %d, shots %d, respawns %d, points %lld, most asteroids %d, most bullets %d\n",
        tally.games, tally.shots, tally.respawns, static_cast<long long>(tally.points),
        tally.most_asteroids, tally.most_bullets);
}

} // namespace
