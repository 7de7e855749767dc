// Score, extra lives, floating score markers and the HUD line.
#include <gtest/gtest.h>

#include <SDL.h>
#include <climits>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audiomanager.hpp"
#include "ui/fontmanager.hpp"
#include "ui/button.hpp"
#include "play/player.hpp"
#include "play/scoremanager.hpp"
#include "support/fixtures.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr uint32_t POWERUP_FRAMES = 5000;

// Every glyph cell gets its own colour gradient, so a pixel tells cell and offset apart.
SDL_Texture *synthetic_atlas(SDL_Renderer *renderer) {
    const int cells = 39;
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, cells * GLYPH_SIZE, GLYPH_SIZE, 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    auto *pixels = static_cast<uint32_t *>(surface->pixels);
    for (int y = 0; y < GLYPH_SIZE; ++y)
        for (int x = 0; x < cells * GLYPH_SIZE; ++x) {
            uint32_t cell = static_cast<uint32_t>(x / GLYPH_SIZE);
            uint32_t r = 40 + cell * 5;
            uint32_t g = static_cast<uint32_t>(x % GLYPH_SIZE) * 15;
            uint32_t b = static_cast<uint32_t>(y) * 15;
            pixels[y * surface->pitch / 4 + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return texture;
}

std::vector<std::string> marker_texts(const ScoreManager &scores) {
    std::vector<std::string> texts;
    for (ScoreMarker *m = scores.markers; m != nullptr; m = m->next)
        texts.emplace_back(m->label->text);
    return texts;
}

// A score manager made by the game's own set-up, and a ship with a real (dummy) sound device.
class ScoreManagerTest : public testing::Test {
  protected:
    void SetUp() override {
        use_headless_sdl();
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        write_wav("assets/sfx/powerup.wav", POWERUP_FRAMES);
        live_at_start = tracked_live_blocks();
        // The dummy driver opens one device at a time: the ship's comes first, the HUD
        // label's (never played) goes without.
        CaptureStdout();
        init_audio(&player.audio);
        setup_score_manager(&scores);
        GetCapturedStdout();
        player.lives = 3;
        player.new_points = 0;
    }
    void TearDown() override {
        CaptureStdout();
        cleanup_scores(nullptr, &scores);
        cleanup_audio(&player.audio);
        GetCapturedStdout();
        EXPECT_EQ(tracked_live_blocks(), live_at_start);
        SDL_Quit();
    }

    // Bytes the power-up left on the ship's device, read while the driver cannot drain it.
    uint32_t hit_and_count_queued(int points) {
        SDL_LockAudioDevice(player.audio.device);
        SDL_ClearQueuedAudio(player.audio.device);
        player.new_points = points;
        append_score(&scores, &player);
        uint32_t queued = SDL_GetQueuedAudioSize(player.audio.device);
        SDL_UnlockAudioDevice(player.audio.device);
        return queued;
    }

    // Only the markers are drawn then. (The label's device was never opened: say nothing.)
    void drop_hud_label() {
        CaptureStdout();
        cleanup_button(scores.label);
        GetCapturedStdout();
        scores.label = nullptr;
    }

    ScopedWorkDir dir;
    int32_t live_at_start = 0;
    ScoreManager scores{};
    Player player{};
};

TEST_F(ScoreManagerTest, SetUpGivesAnEmptyGameAndTheHudLabel) {
    EXPECT_EQ(scores.score, 0);
    EXPECT_EQ(scores.bonus_count, 0);
    EXPECT_EQ(scores.markers, nullptr);
    ASSERT_NE(scores.text, nullptr);
    EXPECT_STREQ(scores.text, "pontok: ");
    ASSERT_NE(scores.label, nullptr);
    EXPECT_EQ(scores.label->type, BUTTON_LABEL);
    ASSERT_NE(scores.label->label, nullptr);
    EXPECT_EQ(scores.label->label->position.x, 4);
    EXPECT_EQ(scores.label->label->position.y, 4);
}

TEST_F(ScoreManagerTest, ExtraLifeOnlyAboveEachFurtherTenThousand) {
    struct Case {
        int32_t score_before;
        int32_t bonus_before;
        int points;
        bool awarded;
    };
    const std::vector<Case> cases = {
        {9900, 0, 300, true},   // 10200: the first life
        {9700, 0, 300, false},  // exactly 10000 earns nothing yet
        {10000, 0, 100, true},  // the next hit after 10000
        {10200, 1, 300, false}, // the first life is already given
        {19900, 1, 300, true},  // above 20000: the second
        {19700, 1, 300, false}, // exactly 20000
        {0, 0, 30000, true},    // one life per call, however far the jump
        {30000, 1, 300, true},  // and the missed one comes at the next hit
        {0, 0, 0, false},       // a call without points
    };
    ASSERT_NE(player.audio.device, 0u) << "the dummy audio driver should give a device";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.score_before << " + " << c.points << " with "
                                        << c.bonus_before << " lives given");
        scores.score = c.score_before;
        scores.bonus_count = c.bonus_before;
        player.lives = 3;
        CaptureStdout();
        uint32_t queued = hit_and_count_queued(c.points);
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(scores.score, c.score_before + c.points);
        EXPECT_EQ(player.new_points, 0);
        EXPECT_EQ(scores.bonus_count, c.bonus_before + (c.awarded ? 1 : 0));
        EXPECT_EQ(player.lives, c.awarded ? 4 : 3);
        EXPECT_EQ(queued, c.awarded ? POWERUP_FRAMES : 0u);
    }
}

TEST_F(ScoreManagerTest, ScoreNearTheLimitDoesNotWrap) {
    scores.score = INT32_MAX - 100;
    scores.bonus_count = INT32_MAX / 10000;
    player.new_points = 300;
    append_score(&scores, &player);
    EXPECT_EQ(scores.score, INT32_MAX);
}

TEST_F(ScoreManagerTest, TheExtraLifeShowsInTheHudOfTheSameFrame) {
    HeadlessRenderer screen;
    SDL_Texture *atlas = synthetic_atlas(screen.renderer());
    scores.score = 9900;
    player.lives = 1;
    player.new_points = 300;
    CaptureStdout();
    append_score(&scores, &player);
    draw_score_manager(&scores, screen.context(), &atlas, &player);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_STREQ(scores.label->label->text, "pontok: 10200 e'letek: 2");
}

TEST_F(ScoreManagerTest, ResetStartsTheBonusCountAgainAndDropsMarkers) {
    scores.score = 35000;
    scores.bonus_count = 3;
    append_score_marker(&scores, 300, Vec2{1, 2});
    append_score_marker(&scores, 200, Vec2{3, 4});
    reset_score_manager(&scores);
    EXPECT_EQ(scores.score, 0);
    EXPECT_EQ(scores.bonus_count, 0);
    EXPECT_EQ(scores.markers, nullptr);
    EXPECT_EQ(tracked_live_blocks(), live_at_start + 2); // the label button and its text

    scores.score = 9900;
    player.lives = 3;
    CaptureStdout();
    uint32_t queued = hit_and_count_queued(300);
    GetCapturedStdout();
    EXPECT_EQ(scores.bonus_count, 1);
    EXPECT_EQ(player.lives, 4);
    EXPECT_EQ(queued, POWERUP_FRAMES);

    // An empty list stays empty.
    reset_score_manager(&scores);
    free_markers(&scores);
    EXPECT_EQ(scores.markers, nullptr);
}

TEST_F(ScoreManagerTest, MarkerHoldsThePointsAtTheHitCorner) {
    struct Case {
        int32_t points;
        Vec2 position;
        const char *text;
    };
    const std::vector<Case> cases = {
        {300, {120.75, 44.5}, "300"},
        {200, {0, 0}, "200"},
        {100, {-30, 599}, "100"},
        {INT32_MIN, {5, 5}, "-2147483648"},
    };
    for (const Case &c : cases)
        append_score_marker(&scores, c.points, c.position);
    ScoreMarker *marker = scores.markers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(marker, nullptr);
        EXPECT_STREQ(marker->label->text, c.text);
        EXPECT_EQ(marker->label->position.x, c.position.x);
        EXPECT_EQ(marker->label->position.y, c.position.y);
        EXPECT_EQ(marker->timer, 2.5);
        marker = marker->next;
    }
    EXPECT_EQ(marker, nullptr);
}

TEST_F(ScoreManagerTest, MarkerLivesForExactly125FramesOf20ms) {
    Game game{};
    game.delta_time = 0.02;
    append_score_marker(&scores, 300, Vec2{10, 10});
    for (int frame = 1; frame <= 124; ++frame) {
        update_score_manager(&scores, &game);
        ASSERT_NE(scores.markers, nullptr) << "gone after update " << frame;
    }
    update_score_manager(&scores, &game);
    EXPECT_EQ(scores.markers, nullptr);
    EXPECT_EQ(tracked_live_blocks(), live_at_start + 2);
}

TEST_F(ScoreManagerTest, MarkersExpireIndependentlyKeepingOrder) {
    struct Case {
        const char *what;
        std::vector<double> timers; // of markers "1", "2", ... in list order
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"head", {0.01, 2.5, 2.5}, {"2", "3"}},
        {"middle", {2.5, 0.02, 2.5}, {"1", "3"}},
        {"tail", {2.5, 2.5, 0.015}, {"1", "2"}},
        {"every other", {0.01, 1, 0.01, 1, 0.01}, {"2", "4"}},
        {"all", {0.02, 0.01, 0.0}, {}},
        {"none", {0.03, 0.5}, {"1", "2"}},
    };
    Game game{};
    game.delta_time = 0.02;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_score_manager(&scores);
        for (size_t i = 0; i < c.timers.size(); ++i)
            append_score_marker(&scores, static_cast<int32_t>(i + 1), Vec2{0, 0});
        ScoreMarker *m = scores.markers;
        for (double timer : c.timers) {
            m->timer = timer;
            m = m->next;
        }
        update_score_manager(&scores, &game);
        EXPECT_EQ(marker_texts(scores), c.left);
        // A new marker still lands at the tail after the unlinking.
        append_score_marker(&scores, 9, Vec2{0, 0});
        std::vector<std::string> expected = c.left;
        expected.push_back("9");
        EXPECT_EQ(marker_texts(scores), expected);
        EXPECT_EQ(tracked_live_blocks(), live_at_start + 2 + 2 * static_cast<int>(expected.size()));
    }
}

TEST_F(ScoreManagerTest, MarkerAllocationFailureLeavesNoMarkerAndNoLeak) {
    struct Case {
        int failing_plain_alloc; // each tracked block takes two plain ones: data, then record
        const char *message;
    };
    const std::vector<Case> cases = {
        {1, "Hiba a score_marker-nek való memória foglalás közben!\n"},
        {3, "Hiba a score_maker fonthelyének való memória foglalás közben!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        append_score_marker(&scores, 100, Vec2{0, 0});
        int32_t before = tracked_live_blocks();
        CaptureStdout();
        debugmalloc_fail_plain_alloc(c.failing_plain_alloc);
        append_score_marker(&scores, 300, Vec2{0, 0});
        debugmalloc_fail_plain_alloc(0);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(marker_texts(scores), std::vector<std::string>{"100"});
        EXPECT_EQ(tracked_live_blocks(), before);
        reset_score_manager(&scores);
    }
}

TEST_F(ScoreManagerTest, HudLineAndMarkersAreDrawnAsTheirTexts) {
    HeadlessRenderer game_screen;
    HeadlessRenderer reference;
    SDL_Texture *game_atlas = synthetic_atlas(game_screen.renderer());
    SDL_Texture *reference_atlas = synthetic_atlas(reference.renderer());

    scores.score = 12300;
    player.lives = 2;
    append_score_marker(&scores, 300, Vec2{200, 300});
    append_score_marker(&scores, 100, Vec2{640.6, 80.2});
    draw_score_manager(&scores, game_screen.context(), &game_atlas, &player);
    EXPECT_STREQ(scores.label->label->text, "pontok: 12300 e'letek: 2");

    for (auto [text, position] : std::vector<std::pair<std::string, Vec2>>{
             {"pontok: 12300 e'letek: 2", {4, 4}}, {"300", {200, 300}}, {"100", {640.6, 80.2}}}) {
        std::vector<char> block(sizeof(FontSurface) + text.size() + 1);
        auto *surface = reinterpret_cast<FontSurface *>(block.data());
        surface->position = position;
        std::copy(text.begin(), text.end(), surface->text);
        surface->text[text.size()] = '\0';
        draw_letters(reference.context(), &reference_atlas, surface);
    }
    EXPECT_GT(game_screen.count_not(SDL_Rect{0, 0, 1000, 600}, 0xFF000000u), 0);
    EXPECT_TRUE(game_screen.same_pixels(reference));
}

TEST_F(ScoreManagerTest, WithoutItsLabelTheHudStillDrawsTheMarkers) {
    HeadlessRenderer screen;
    SDL_Texture *atlas = synthetic_atlas(screen.renderer());
    cleanup_button(scores.label);
    scores.label = nullptr;
    append_score_marker(&scores, 200, Vec2{500, 500});
    draw_score_manager(&scores, screen.context(), &atlas, &player);
    EXPECT_EQ(screen.count_not(SDL_Rect{0, 0, 400, 40}, 0xFF000000u), 0);
    EXPECT_EQ(screen.count_not(SDL_Rect{500, 500, 48, 16}, 0xFF000000u), 48 * 16);
}

TEST_F(ScoreManagerTest, ExtremeHudValuesStayInsideTheLabel) {
    HeadlessRenderer screen;
    SDL_Texture *atlas = synthetic_atlas(screen.renderer());
    scores.score = INT32_MIN;
    player.lives = INT_MIN;
    draw_score_manager(&scores, screen.context(), &atlas, &player);
    const std::string full = "pontok: -2147483648 e'letek: -2147483648";
    const size_t room = sizeof("pontok: ") - 1 + BUTTON_LABEL_SLACK;
    EXPECT_EQ(std::string(scores.label->label->text), full.substr(0, room - 1));
    AllocationRecord *record = debugmalloc_find(scores.label->label);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->user_size, sizeof(FontSurface) + room);
    EXPECT_TRUE(debugmalloc_canary_ok(record));
}

TEST(ScoreCleanup, EitherHalfMayBeAbsent) {
    ScopedWorkDir dir;
    use_headless_sdl();
    int32_t start = tracked_live_blocks();
    ScoreManager scores{};
    CaptureStdout();
    setup_score_manager(&scores);
    GetCapturedStdout();
    append_score_marker(&scores, 300, Vec2{0, 0});
    HighScores high_scores{};
    for (int32_t score : {500, 400}) {
        auto *entry = static_cast<ScoreEntry *>(malloc(sizeof(ScoreEntry)));
        *entry = ScoreEntry{score, 0, "a", nullptr};
        add_to_highscores(&high_scores, entry);
    }
    cleanup_scores(&high_scores, nullptr);
    EXPECT_EQ(high_scores.head, nullptr);
    EXPECT_EQ(tracked_live_blocks(), start + 4);
    cleanup_scores(nullptr, &scores);
    EXPECT_EQ(scores.label, nullptr);
    EXPECT_EQ(scores.markers, nullptr);
    EXPECT_EQ(scores.text, nullptr);
    EXPECT_EQ(tracked_live_blocks(), start);
    SDL_Quit();
}

} // namespace

namespace {

// The synthetic atlas's red for a digit's cell: what tells one digit's pixels from another's.
int digit_red(char digit) {
    return 40 + (26 + (digit - '0')) * 5;
}

int red_of(uint32_t argb) {
    return static_cast<int>((argb >> 16) & 0xFF);
}

// The first drawn row in column x, or -1.
int top_drawn_row(HeadlessRenderer &screen, int x) {
    for (int y = 0; y < screen.height(); ++y)
        if (screen.pixel(x, y) != 0xFF000000u)
            return y;
    return -1;
}

TEST_F(ScoreManagerTest, AMarkerRisesAndFadesOverItsLife) {
    struct Case {
        double age; // seconds of frame time since the hit
        int top;    // the row its cells start at
        int alpha;
    };
    // 24 pixels up and from opaque to clear over the 2.5 s, in proportion.
    const Case cases[] = {{0, 300, 255}, {1.25, 288, 128}, {2.4, 276, 10}};
    HeadlessRenderer screen;
    SDL_Texture *atlas = synthetic_atlas(screen.renderer());
    drop_hud_label();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.age << " s");
        screen.clear();
        free_markers(&scores);
        append_score_marker(&scores, 300, Vec2{200.6, 300});
        Game game{};
        game.delta_time = c.age;
        update_score_manager(&scores, &game);
        ASSERT_NE(scores.markers, nullptr);
        // The record stays where the rock was hit; only the drawing moves.
        EXPECT_EQ(scores.markers->label->position.y, 300);
        draw_score_manager(&scores, screen.context(), &atlas, &player);
        // Column 200 is the first column of the '3' (its green and blue are 0 on row 0).
        EXPECT_EQ(top_drawn_row(screen, 200), c.top);
        EXPECT_EQ(screen.pixel(199, c.top + 1), 0xFF000000u) << "drawn right of its corner";
        EXPECT_NEAR(red_of(screen.pixel(200, c.top)), digit_red('3') * c.alpha / 255.0, 1.0);
        // The last of its three cells ends where it always did.
        EXPECT_NE(screen.pixel(247, c.top + 15), 0xFF000000u);
        EXPECT_EQ(screen.pixel(248, c.top + 15), 0xFF000000u);
    }
    // The atlas is shared: a text drawn after a faded marker is drawn opaque.
    screen.clear();
    std::vector<char> block(sizeof(FontSurface) + 2);
    auto *surface = reinterpret_cast<FontSurface *>(block.data());
    surface->position = Vec2{600, 100};
    std::strcpy(surface->text, "3");
    draw_letters(screen.context(), &atlas, surface);
    EXPECT_EQ(red_of(screen.pixel(600, 100)), digit_red('3'));
}

// Markers of one frame at their hit corners, the points of each.
struct Birth {
    int32_t points;
    Vec2 position;
};

TEST_F(ScoreManagerTest, MarkersBornNearOneAnotherAreDrawnWithoutOverlapping) {
    struct Case {
        const char *what;
        std::vector<Birth> births;
        double later; // seconds between the first marker and the others
        bool rise_stays_in_view;
    };
    std::vector<Birth> cascade = {{300, {400, 300}}};
    // A large rock, its three pieces and their nine: every piece within 10 pixels of its rock.
    const int offsets[][2] = {{-10, -10}, {9, -3}, {0, 9}};
    for (const auto &m : offsets) {
        Vec2 middle = {400.0 + m[0], 300.0 + m[1]};
        cascade.push_back({200, middle});
        for (const auto &s : offsets)
            cascade.push_back({100, {middle.x + s[0], middle.y + s[1]}});
    }
    const Case cases[] = {
        {"two at one corner", {{300, {200, 200}}, {300, {200, 200}}}, 0, true},
        {"two a few pixels apart", {{300, {200, 200}}, {200, {205, 207}}}, 0, true},
        {"a whole shatter cascade", cascade, 0, true},
        // Spread downward only; rising takes the first out of the window, as it always did.
        {"at the window's top edge", {{300, {500, 2}}, {200, {503, 0}}, {100, {498, 4}}}, 0, false},
        {"the second a frame later", {{300, {200, 200}}, {100, {201, 199}}}, 0.02, true},
    };
    HeadlessRenderer screen;
    SDL_Texture *atlas = synthetic_atlas(screen.renderer());
    drop_hud_label();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        free_markers(&scores);
        int cells = 0;
        for (size_t i = 0; i < c.births.size(); ++i) {
            if (i == 1 && c.later > 0) {
                Game game{};
                game.delta_time = c.later;
                update_score_manager(&scores, &game);
            }
            append_score_marker(&scores, c.births[i].points, c.births[i].position);
            cells += 3;
        }
        // As they age together they keep apart: the atlas is opaque, so any cell drawn over
        // another would leave fewer pixels drawn than all the cells have.
        for (double age : {0.0, 1.25}) {
            if (age > 0 && !c.rise_stays_in_view)
                break;
            SCOPED_TRACE(testing::Message() << "aged " << age << " s more");
            Game game{};
            game.delta_time = age;
            update_score_manager(&scores, &game);
            screen.clear();
            draw_score_manager(&scores, screen.context(), &atlas, &player);
            EXPECT_EQ(screen.count_not(SDL_Rect{0, 0, 1000, 600}, 0xFF000000u),
                      cells * GLYPH_SIZE * GLYPH_SIZE);
        }
        // The records keep the hit corners, in the order of the hits.
        std::vector<ScoreMarker *> markers = nodes_of(scores.markers);
        ASSERT_EQ(markers.size(), c.births.size());
        for (size_t i = 0; i < markers.size(); ++i) {
            EXPECT_EQ(markers[i]->label->position.x, c.births[i].position.x);
            EXPECT_EQ(markers[i]->label->position.y, c.births[i].position.y);
        }
    }
}

TEST_F(ScoreManagerTest, MarkersFarApartAreDrawnAtTheirCorners) {
    HeadlessRenderer screen;
    SDL_Texture *atlas = synthetic_atlas(screen.renderer());
    append_score_marker(&scores, 300, Vec2{200, 300});
    append_score_marker(&scores, 200, Vec2{200, 316}); // just below the first: no overlap
    append_score_marker(&scores, 100, Vec2{248, 300}); // just right of it
    draw_score_manager(&scores, screen.context(), &atlas, &player);
    EXPECT_EQ(red_of(screen.pixel(200, 300)), digit_red('3'));
    EXPECT_EQ(red_of(screen.pixel(200, 316)), digit_red('2'));
    EXPECT_EQ(red_of(screen.pixel(248, 300)), digit_red('1'));
}

} // namespace
