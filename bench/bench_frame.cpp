// One gameplay frame's work at growing scene sizes: the game's play step and, separately, its
// drawing on a software renderer. "frame_%" is the share of the 20 ms frame in percent (the
// library prints it with SI prefixes and an "s": 3.66m is 0.00366 %).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "core/assets.hpp"
#include "play/asteroidmanager.hpp"
#include "play/bulletmanager.hpp"
#include "ui/fontmanager.hpp"
#include "core/gamemanager.hpp"
#include "play/play_step.hpp"
#include "play/player.hpp"
#include "play/recording.hpp"
#include "play/scoremanager.hpp"

#include "checker/debugmalloc.hpp"

namespace {

constexpr double FRAME_SECONDS = 0.02;
// Frames played from one starting scene before it is laid out again: short enough that
// nothing reaches the edges and no bullet meets an asteroid, so every frame does the same work.
constexpr int FRAMES_PER_SCENE = 64;
constexpr int EXPLOSIONS = 5;
constexpr int MARKERS = 5;

// iterations x 0.0002 inverted: 5000 x seconds per frame, the percentage of 20 ms.
benchmark::Counter frame_share() {
    return benchmark::Counter(0.0002, benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}

SDL_Texture *sprite(SDL_Renderer *renderer, AssetId id) {
    // The real image when the assets are there, a plain block of the right size otherwise.
    const AssetFile &file = asset_file(id);
    std::string path = std::string(SKARNEL_ASSET_ROOT) + "/" + file.path;
    Context context = {nullptr, renderer, nullptr};
    SDL_Texture *texture = load_sprite(&context, path.c_str());
    if (texture != nullptr)
        return texture;
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, file.width, file.height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surface, nullptr, 0xFF808080);
    texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return texture;
}

class Scene {
  public:
    Scene(int asteroids, int bullets) : asteroid_count_(asteroids), bullet_count_(bullets) {
        // No display and no sound card needed; the buttons' sound players open dummy devices.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        target_ = SDL_CreateRGBSurfaceWithFormat(0, 1000, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        context_.window = nullptr;
        context_.renderer = SDL_CreateSoftwareRenderer(target_);
        SDL_Renderer *r = context_.renderer;

        field_ = AsteroidManager{};
        setup_asteroid_spawner(&field_, &context_, DIFFICULTY_BASIC);
        for (const RockKind &kind : ROCK_KINDS)
            field_.*kind.texture = sprite(r, kind.sprite);
        field_.background = sprite(r, ASSET_BACKGROUND);
        if (field_.explosion_manager != nullptr)
            field_.explosion_manager->texture = sprite(r, ASSET_EXPLOSION);
        bullets_ = BulletManager{nullptr, nullptr};
        bullets_.texture = sprite(r, ASSET_BULLET);
        atlas_ = sprite(r, ASSET_FONT_ATLAS);
        scores_ = ScoreManager{};
        setup_score_manager(&scores_);
        player_ = Player{};
        setup_player(&player_);
        player_.texture = sprite(r, ASSET_SHIP);
        game_ = Game{};
        game_.state = STATE_PLAYING;
        game_.delta_time = FRAME_SECONDS;
        lay_out();
    }

    ~Scene() {
        cleanup_bullets(&bullets_);
        cleanup_scores(nullptr, &scores_);
        cleanup_asteroid_manager(&field_);
        SDL_DestroyRenderer(context_.renderer);
        SDL_FreeSurface(target_);
    }

    // Asteroids in a band across the top half, bullets flying sideways in the lower half, the
    // ship below them: every pair is tested, none meets.
    void lay_out() {
        clear_asteroids(&field_);
        cleanup_bullets(&bullets_);
        free_markers(&scores_);
        srand(42);
        for (int i = 0; i < asteroid_count_; ++i) {
            Asteroid *a = static_cast<Asteroid *>(malloc(sizeof(Asteroid)));
            const RockKind &kind = ROCK_KINDS[i % std::size(ROCK_KINDS)];
            a->size = kind.size;
            a->radius = kind.radius;
            a->texture = field_.*kind.texture;
            a->position = {100.0 + rand() % 800, 100.0 + rand() % 100};
            a->velocity = get_random_asteroid_vel(a->position);
            a->hit = false;
            a->angle = rand() % 360;
            a->next = nullptr;
            try_append_asteroid(&field_, a);
        }
        Bullet **tail = &bullets_.bullets;
        for (int i = 0; i < bullet_count_; ++i) {
            Bullet *b = static_cast<Bullet *>(malloc(sizeof(Bullet)));
            b->position = {350.0 + rand() % 300, 420.0 + rand() % 40};
            b->angle = i % 2 == 0 ? 0 : 180;
            b->velocity = {i % 2 == 0 ? 300.0 : -300.0, 0};
            b->hit = false;
            b->next = nullptr;
            *tail = b;
            tail = &b->next;
        }
        for (int i = 0; i < EXPLOSIONS; ++i)
            spawn_explosion(&field_, {100.0 + 150 * i, 250});
        for (int i = 0; i < MARKERS; ++i)
            append_score_marker(&scores_, 100 * (1 + i % 3), {120.0 + 150 * i, 260});
        player_.position = {500, 560};
        player_.dead = false;
        player_.invincibility = 0;
        // One spawn falls within every run of frames.
        field_.spawn_timer = 0.5;
        frames_left_ = FRAMES_PER_SCENE;
    }

    bool scene_used_up() { return --frames_left_ < 0; }

    // The game's own play step.
    void update_frame() { step_play(play(), FRAME_SECONDS); }

    void draw_frame() {
        SDL_SetRenderDrawColor(context_.renderer, 0, 0, 0, 255);
        SDL_RenderClear(context_.renderer);
        render_background(&field_, &context_);
        draw_play(play(), &context_, &atlas_);
        // Carry the queued copies out, as presenting would, but show nothing.
        SDL_RenderFlush(context_.renderer);
    }

    bool intact() const {
        int n = 0;
        for (Asteroid *a = field_.asteroids; a != nullptr; a = a->next)
            ++n;
        return n >= asteroid_count_ && !player_.dead;
    }

  private:
    PlayRecords play() { return PlayRecords{&game_, &player_, &bullets_, &field_, &scores_}; }

    int asteroid_count_;
    int bullet_count_;
    int frames_left_ = 0;
    SDL_Surface *target_ = nullptr;
    Context context_{};
    AsteroidManager field_{};
    BulletManager bullets_{};
    ScoreManager scores_{};
    Player player_{};
    Game game_{};
    SDL_Texture *atlas_ = nullptr;
};

void scene_args(benchmark::internal::Benchmark *b) {
    b->ArgNames({"asteroids", "bullets"});
    b->ArgsProduct({{10, 50, 200, 1000}, {5, 50}});
}

void BM_FrameUpdate(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        if (scene.scene_used_up()) {
            state.PauseTiming();
            scene.lay_out();
            state.ResumeTiming();
        }
        scene.update_frame();
    }
    if (!scene.intact())
        state.SkipWithError("the scene changed under the benchmark");
    state.counters["frame_%"] = frame_share();
    state.counters["pairs"] = static_cast<double>(state.range(0) * state.range(1));
}
BENCHMARK(BM_FrameUpdate)->Apply(scene_args);

void BM_FrameDraw(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        scene.draw_frame();
    state.counters["frame_%"] = frame_share();
}
BENCHMARK(BM_FrameDraw)->Apply(scene_args)->Unit(benchmark::kMicrosecond);

// What recording adds to a frame of play: its step stored, the store growing as a long game's
// does (a game of an hour is 180 000 steps).
void BM_RecordStep(benchmark::State &state) {
    constexpr uint32_t GAME_STEPS = 180000;
    Player player{};
    BulletManager bullets{};
    Recording recording{};
    begin_recording(&recording, DIFFICULTY_BASIC, 0, &player, &bullets, 0);
    const ReplayStep step{
        FRAME_SECONDS,
        FrameInput{INPUT_NONE, 0, 0, HeldControls{false, true, false, true, false, true}}, true};
    for (auto _ : state) {
        if (recording.step_count == GAME_STEPS) {
            state.PauseTiming();
            begin_recording(&recording, DIFFICULTY_BASIC, 0, &player, &bullets, 0);
            state.ResumeTiming();
        }
        record_step(&recording, step);
        benchmark::DoNotOptimize(recording.chunks);
    }
    if (recording.failed)
        state.SkipWithError("a step could not be stored");
    free_recording(&recording);
    state.counters["frame_%"] = frame_share();
}
BENCHMARK(BM_RecordStep);

} // namespace
