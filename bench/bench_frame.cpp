// One gameplay frame's work at growing scene sizes: the game's play step and, separately, its
// drawing on a software renderer, from turned pictures as the game draws and with every sprite
// turned by the renderer as it is drawn (as the game drew before), how far the two pictures
// differ, and what the turned pictures cost to make and hold. "frame_%" is the share of the
// 20 ms frame in percent (the library prints it with SI prefixes and an "s": 3.66m is
// 0.00366 %).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <chrono>
#include <cstdint>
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
#include "platform/turned_sprites.hpp"
#include "screens/main_menu.hpp"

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
    Context context = {nullptr, renderer, nullptr, nullptr};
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

// How a scene's turned sprites are drawn.
enum Turning { FROM_TURNED_PICTURES, TURNED_EACH_FRAME };

class Scene {
  public:
    Scene(int asteroids, int bullets, Turning turning = FROM_TURNED_PICTURES)
        : asteroid_count_(asteroids), bullet_count_(bullets) {
        // No display and no sound card needed; the buttons' sound players open dummy devices.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        target_ = SDL_CreateRGBSurfaceWithFormat(0, 1000, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        context_.window = nullptr;
        context_.renderer = SDL_CreateSoftwareRenderer(target_);
        SDL_Renderer *r = context_.renderer;
        if (turning == FROM_TURNED_PICTURES)
            context_.turned_sprites = new_turned_sprites(r);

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
        free_turned_sprites(context_.turned_sprites);
        SDL_DestroyRenderer(context_.renderer);
        SDL_FreeSurface(target_);
    }

    // Asteroids in a band across the top half, bullets flying sideways in the lower half, the
    // ship below them: every pair is tested, none meets.
    void lay_out() {
        clear_asteroids(&field_);
        cleanup_bullets(&bullets_);
        free_markers(&scores_);
        seed_random_sequence(&field_.random, 42);
        for (int i = 0; i < asteroid_count_; ++i) {
            Asteroid *a = static_cast<Asteroid *>(malloc(sizeof(Asteroid)));
            const RockKind &kind = ROCK_KINDS[i % std::size(ROCK_KINDS)];
            a->size = kind.size;
            a->radius = kind.radius;
            a->texture = field_.*kind.texture;
            a->position = {100.0 + draw_random(&field_) % 800, 100.0 + draw_random(&field_) % 100};
            a->velocity = get_random_asteroid_vel(&field_, a->position);
            a->hit = false;
            a->angle = draw_random(&field_) % 360;
            a->next = nullptr;
            try_append_asteroid(&field_, a);
        }
        Bullet **tail = &bullets_.bullets;
        for (int i = 0; i < bullet_count_; ++i) {
            Bullet *b = static_cast<Bullet *>(malloc(sizeof(Bullet)));
            b->position = {350.0 + draw_random(&field_) % 300, 420.0 + draw_random(&field_) % 40};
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

    // Every turned picture made so far is dropped: the next frame makes its own anew.
    void forget_turned_pictures() {
        free_turned_sprites(context_.turned_sprites);
        context_.turned_sprites = new_turned_sprites(context_.renderer);
    }

    const TurnedSprites *turned() const { return context_.turned_sprites; }
    const SDL_Surface *picture() const { return target_; }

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
    b->ArgsProduct({{10, 50, 200, 400, 1000}, {5, 50}});
}

// The drawing's scenes: the play's update is the same for both ways of turning.
void drawn_scene_args(benchmark::internal::Benchmark *b) {
    b->ArgNames({"asteroids", "bullets"});
    b->ArgsProduct({{50, 200, 400, 1000}, {5}});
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

// As the game draws: every sprite from its turned pictures, made before the timed frames.
void BM_FrameDraw(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    scene.draw_frame();
    for (auto _ : state)
        scene.draw_frame();
    state.counters["frame_%"] = frame_share();
    state.counters["turned_MB"] = turned_bytes(scene.turned()) / 1048576.0;
}
BENCHMARK(BM_FrameDraw)->Apply(drawn_scene_args)->Unit(benchmark::kMicrosecond);

// As the game drew before: the renderer turns and filters every turned sprite as it is drawn.
void BM_FrameDrawTurnedEachFrame(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                TURNED_EACH_FRAME);
    for (auto _ : state)
        scene.draw_frame();
    state.counters["frame_%"] = frame_share();
}
BENCHMARK(BM_FrameDrawTurnedEachFrame)->Apply(drawn_scene_args)->Unit(benchmark::kMicrosecond);

// The worst frame the turned pictures can give: every sprite of the scene at an angle never
// drawn before, so each picture is made in this frame (the scene's rocks all turn differently;
// in play they come in a few at a time and share their angles).
void BM_FrameDrawFirstUse(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        scene.forget_turned_pictures();
        state.ResumeTiming();
        scene.draw_frame();
    }
    state.counters["frame_%"] = frame_share();
}
BENCHMARK(BM_FrameDrawFirstUse)->Apply(drawn_scene_args)->Unit(benchmark::kMicrosecond);

// Frames of play from no turned pictures: the rocks turn on as they do in play, so most frames
// make a few pictures. The slowest frame after the first, and the first.
void BM_FramesFromNoTurnedPictures(benchmark::State &state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double slowest_ms = 0;
    double first_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.lay_out();
        scene.forget_turned_pictures();
        state.ResumeTiming();
        for (int frame = 0; frame < FRAMES_PER_SCENE; ++frame) {
            auto start = std::chrono::steady_clock::now();
            scene.update_frame();
            scene.draw_frame();
            std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            if (frame == 0)
                first_ms = took.count() > first_ms ? took.count() : first_ms;
            else
                slowest_ms = took.count() > slowest_ms ? took.count() : slowest_ms;
        }
    }
    state.counters["first_ms"] = first_ms;
    state.counters["slowest_later_ms"] = slowest_ms;
}
BENCHMARK(BM_FramesFromNoTurnedPictures)
    ->Apply(drawn_scene_args)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

struct PixelDifference {
    int largest = 0;         // of any channel of any pixel
    double mean = 0;         // over every channel of every pixel
    double share = 0;        // of the pixels that differ at all
    double share_over_8 = 0; // of the pixels with a channel more than 8 off
};

PixelDifference difference(const SDL_Surface *a, const SDL_Surface *b) {
    PixelDifference found;
    long differing = 0;
    long over_8 = 0;
    double total = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto *p =
            reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(a->pixels) + y * a->pitch);
        const auto *q =
            reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) {
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                int d = std::abs(static_cast<int>((p[x] >> shift) & 0xFF) -
                                 static_cast<int>((q[x] >> shift) & 0xFF));
                total += d;
                worst = d > worst ? d : worst;
            }
            found.largest = worst > found.largest ? worst : found.largest;
            differing += worst > 0;
            over_8 += worst > 8;
        }
    }
    double pixels = static_cast<double>(a->w) * a->h;
    found.mean = total / (pixels * 3);
    found.share = differing / pixels;
    found.share_over_8 = over_8 / pixels;
    return found;
}

// How far the frame drawn from turned pictures is from the one the renderer turns each sprite
// of: the same scene both ways, compared pixel by pixel (share in percent).
void BM_FrameDrawDifference(benchmark::State &state) {
    Scene turned(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Scene direct(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 TURNED_EACH_FRAME);
    PixelDifference found;
    for (auto _ : state) {
        turned.draw_frame();
        direct.draw_frame();
        found = difference(turned.picture(), direct.picture());
    }
    state.counters["largest"] = found.largest;
    state.counters["mean"] = found.mean;
    state.counters["differing_%"] = found.share * 100;
    state.counters["over_8_%"] = found.share_over_8 * 100;
}
BENCHMARK(BM_FrameDrawDifference)
    ->Apply(drawn_scene_args)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A full turn of each turned sprite at the size the game draws it, every step's picture made
// once. What they would hold together when a long game has drawn every angle (counted once,
// without a budget), and what one takes to make within the game's budget, where the least
// recently drawn ones go and their memory comes back as it does in play.
void BM_TurnedPicturesOfAFullTurn(benchmark::State &state) {
    struct Drawn {
        AssetId sprite;
        int width, height;
    };
    std::vector<Drawn> drawn;
    for (const RockKind &kind : ROCK_KINDS)
        drawn.push_back({kind.sprite, kind.width, kind.height});
    drawn.push_back({ASSET_SHIP, SHIP_WIDTH, SHIP_HEIGHT});
    drawn.push_back({ASSET_BULLET, 16, 8});
    drawn.push_back({ASSET_MENU_ICON, MENU_ICON_RECT.w, MENU_ICON_RECT.h});
    const Drawn &which = drawn[static_cast<size_t>(state.range(0))];
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Surface *target =
        SDL_CreateRGBSurfaceWithFormat(0, 1000, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    Context context = {nullptr, SDL_CreateSoftwareRenderer(target), nullptr, nullptr};
    SDL_Texture *texture = sprite(context.renderer, which.sprite);
    const SDL_Rect at = {300, 200, which.width, which.height};
    auto full_turn = [&](size_t budget) {
        free_turned_sprites(context.turned_sprites);
        context.turned_sprites = new_turned_sprites(context.renderer, budget);
        int steps = turn_steps_of(&context, texture, nullptr, at);
        for (int step = 0; step < steps; ++step)
            draw_sprite(&context, texture, nullptr, at, 360.0 * step / steps);
        SDL_RenderFlush(context.renderer);
        return steps;
    };
    int steps = full_turn(SIZE_MAX);
    size_t bytes = turned_bytes(context.turned_sprites);
    for (auto _ : state)
        full_turn(TURNED_SPRITES_BUDGET);
    state.SetLabel(asset_path(which.sprite));
    state.counters["steps"] = steps;
    state.counters["MB"] = bytes / 1048576.0;
    state.counters["per_picture"] = benchmark::Counter(
        static_cast<double>(steps),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    free_turned_sprites(context.turned_sprites);
    SDL_DestroyRenderer(context.renderer);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_TurnedPicturesOfAFullTurn)
    ->DenseRange(0, 5)
    ->ArgName("sprite")
    ->Unit(benchmark::kMillisecond);

// What recording adds to a frame of play: its step stored, the store growing as a long game's
// does (a game of an hour is 180 000 steps).
void BM_RecordStep(benchmark::State &state) {
    constexpr uint32_t GAME_STEPS = 180000;
    Player player{};
    BulletManager bullets{};
    AsteroidManager field{};
    Recording recording{};
    begin_recording(&recording, DIFFICULTY_BASIC, &player, &bullets, &field);
    const ReplayStep step{
        FRAME_SECONDS,
        FrameInput{INPUT_NONE, 0, 0, HeldControls{false, true, false, true, false, true}}, true};
    for (auto _ : state) {
        if (recording.step_count == GAME_STEPS) {
            state.PauseTiming();
            begin_recording(&recording, DIFFICULTY_BASIC, &player, &bullets, &field);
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
