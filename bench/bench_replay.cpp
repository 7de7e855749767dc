// The cost of the replays at their longest: opening the top list beside ten recordings of six
// hours, starting one (read whole, checked, the random sequence put where its game began), and
// a save beside them.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "play/asteroidmanager.hpp"
#include "play/bulletmanager.hpp"
#include "play/play_step.hpp"
#include "play/replay_keeping.hpp"
#include "play/scoremanager.hpp"
#include "screens/death_screen.hpp"
#include "screens/replay_screen.hpp"
#include "screens/top_list_screen.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr int KEPT = TOP_SCORES_SIZE;

// The game's own lines ("Top lista elmentve") kept out of the benchmark's table while alive.
class Quiet {
  public:
    Quiet() {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Quiet() {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

  private:
    int saved_;
};

// A game of the longest kept length.
void longest_game(Recording *recording, int32_t score) {
    Player player{};
    BulletManager bullets{};
    AsteroidManager field{};
    start_random_sequence(&field.random);
    field.spawn_timer = 0.5;
    begin_recording(recording, DIFFICULTY_IMPOSSIBLE, &player, &bullets, &field);
    for (uint32_t i = 0; i < REPLAY_MAX_STEPS; ++i) {
        FrameInput input{};
        input.held.fire = i % 3 == 0;
        input.held.turn_left = i % 7 < 3;
        record_step(recording, ReplayStep{0.02, input, true}, false);
    }
    end_recording(recording, score);
}

// A folder with a top list of ten entries, each with its recording of six hours, made once and
// removed when the program ends.
class LongestRecordings {
  public:
    LongestRecordings() {
        Quiet quiet;
        char pattern[] = "/tmp/skarnel-bench-replay-XXXXXX";
        folder_ = mkdtemp(pattern);
        std::string list = folder_ + "/top_lista.txt";
        snprintf(scores_.file_path, sizeof scores_.file_path, "%s", list.c_str());
        fclose(fopen(list.c_str(), "w"));
        load_highscores(&scores_);
        for (int i = 0; i < KEPT; ++i) {
            Recording game{};
            longest_game(&game, 100000 - i);
            Game record{};
            record.difficulty = DIFFICULTY_IMPOSSIBLE;
            ScoreManager final_score{};
            final_score.score = game.final_score;
            WhileSaved keep = keeping_replay_of(&game);
            save_score(&scores_, "long", &final_score, &record, &keep);
            free_recording(&game);
        }
    }
    ~LongestRecordings() {
        cleanup_highscores(&scores_);
        std::filesystem::remove_all(folder_);
    }
    HighScores *scores() { return &scores_; }

  private:
    std::string folder_;
    HighScores scores_{};
};

LongestRecordings &longest_recordings() {
    static LongestRecordings made;
    return made;
}

// The back button's sound player on SDL's dummy device.
void use_dummy_sound() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_AUDIO);
}

// What the top list's opening costs: its rows and, for every entry, whether it can be watched.
void BM_OpenTopListBesideTenLongestRecordings(benchmark::State &state) {
    use_dummy_sound();
    HighScores *scores = longest_recordings().scores();
    TopListScreen screen{};
    init_top_list_screen(&screen, nullptr);
    int offered = 0;
    for (auto _ : state) {
        load_top_list_screen(&screen, scores);
        offered = screen.pad_count - 1;
    }
    state.counters["offered"] = offered;
    cleanup_top_list_screen(&screen);
}
BENCHMARK(BM_OpenTopListBesideTenLongestRecordings)->Unit(benchmark::kMillisecond);

// A click on a row: the recording read whole and checked, and the replay set up with the
// random sequence put where the game began.
void BM_StartTheLongestReplay(benchmark::State &state) {
    HighScores *scores = longest_recordings().scores();
    Game game{};
    Player player{};
    BulletManager bullets{};
    AsteroidManager asteroids{};
    ScoreManager score_manager{};
    PlayRecords live{&game, &player, &bullets, &asteroids, &score_manager};
    ReplayScreen screen{};
    bool started = false;
    for (auto _ : state) {
        Recording recording{};
        started = read_entry_replay(scores, scores->head, &recording) == REPLAY_OK &&
                  start_replay(&screen, &recording, live, STATE_TOP_LIST, false);
        free_recording(&recording);
        state.PauseTiming();
        stop_replay(&screen);
        state.ResumeTiming();
    }
    state.counters["started"] = started;
    cleanup_replay_screen(&screen);
}
BENCHMARK(BM_StartTheLongestReplay)->Unit(benchmark::kMillisecond);

// A saved score beside them that does not make the ten: the list rewritten, the folder tidied.
void BM_SaveBesideTenLongestRecordings(benchmark::State &state) {
    HighScores *scores = longest_recordings().scores();
    Quiet quiet;
    for (auto _ : state) {
        ScoreManager low{};
        low.score = 1;
        Game game{};
        Recording none{};
        WhileSaved keep = keeping_replay_of(&none);
        save_score(scores, "low", &low, &game, &keep);
    }
}
BENCHMARK(BM_SaveBesideTenLongestRecordings)->Unit(benchmark::kMillisecond);

} // namespace
