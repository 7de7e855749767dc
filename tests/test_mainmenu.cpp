/*
 * Drives the main menu against a headless renderer and audio written to disk, then reads back
 * pixels, queued samples and tracked heap blocks. The fixture writes the sound, music and picture
 * files that main_menu_init loads, so a test that wants a picture missing has to remove it before
 * that call. From there a test runs init, then check_main_menu_inputs, then a draw call, and ends
 * in cleanup_menus. Input passes through the shared Game, whose mouse fields the test sets by
 * hand. The block count taken at set-up is the zero point for the leak checks.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gamemanager.hpp"
#include "menu_test_support.hpp"
#include "screens/main_menu.hpp"
#include "screens/death_screen.hpp"
#include "play/scoremanager.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using menu_test::cell_colour;
using menu_test::queued;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Pixels are compared as whole 32-bit values, so the opaque top byte has to be part of each
// constant.
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t TITLE = 0xFF2040C0u;
constexpr uint32_t ICON = 0xFFC08020u;
// Serves both as the length written into the music file and as the amount expected in the queue
// after play_music.
constexpr uint32_t MUSIC_SAMPLES = 6000;

class Menu : public testing::Test {
  protected:
    void SetUp() override {
        menu_test::use_disk_audio(dir.path());
        menu_test::write_click_sound();
        menu_test::write_wav("assets/music/stellar_miner.wav", MUSIC_SAMPLES);
        menu_test::write_bmp("assets/title.bmp", 64, 16, TITLE);
        menu_test::write_bmp("assets/asteroid_icon.bmp", 50, 50, ICON);
        atlas = menu_test::make_cell_atlas(headless.renderer());
        setup_game(&game);
        // Taken after the atlas and the game are set up, so that blocks they may hold are not
        // counted against the menu.
        baseline = tracked_live_blocks();
    }
    // The menu's own blocks: the title rectangle and each button with its label.
    static constexpr int MENU_BLOCKS = 1 + 4 * 2;

    HeadlessRenderer headless;
    ScopedWorkDir dir;
    SDL_Texture *atlas = nullptr;
    Game game{};
    MainMenu menu{};
    int32_t baseline = 0;
};

// One expected button. The position is checked twice, for the button and for its label, since both
// start at the same corner.
struct ButtonRow {
    Vec2 position;
    Vec2 size;
    int32_t type;
    const char *text;
};

TEST_F(Menu, InitBuildsTitleIconButtonsAndMusic) {
    CaptureStdout();
    main_menu_init(&menu, headless.context());
    EXPECT_EQ(GetCapturedStdout(), "");

    ASSERT_NE(menu.title_rect, nullptr);
    // The picture on disk is 64 by 16 but the rectangle is 256 by 37, so the title's size on
    // screen does not follow from its file. Comparing four numbers as one vector prints them
    // together on a mismatch.
    EXPECT_EQ((std::vector<int>{menu.title_rect->x, menu.title_rect->y, menu.title_rect->w,
                                menu.title_rect->h}),
              (std::vector<int>{200, 100, 256, 37}));
    // The tracker keeps the source text of the size expression, so this pins how the allocation is
    // written as well as that it exists.
    AllocationRecord *record = debugmalloc_find(menu.title_rect);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->size_text, "sizeof(SDL_Rect)");
    EXPECT_NE(menu.title_texture, nullptr);
    EXPECT_NE(menu.icon_texture, nullptr);
    EXPECT_EQ(menu.icon_angle, 0.0);
    // SDL gives out device ids from 1 up and returns 0 when opening fails, so non-zero means the
    // music has an open device.
    EXPECT_NE(menu.music.device, 0u);

    // Row order is slot order: the loop below compares row i with menu.buttons[i]. The difficulty
    // button is wider, 320 against 192, for its longer text.
    const std::vector<ButtonRow> rows = {
        {{300, 200}, {192, 16}, BUTTON_START, "start"},
        {{300, 300}, {192, 16}, BUTTON_QUIT, "quit"},
        {{300, 400}, {192, 16}, BUTTON_TOP_LIST, "top 10"},
        {{300, 500}, {320, 16}, BUTTON_DIFFICULTY, "nehe'zseg: alap"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Button *button = menu.buttons[i];
        ASSERT_NE(button, nullptr) << "slot " << i;
        EXPECT_EQ(button->position.x, rows[i].position.x) << "slot " << i;
        EXPECT_EQ(button->position.y, rows[i].position.y) << "slot " << i;
        EXPECT_EQ(button->size.x, rows[i].size.x) << "slot " << i;
        EXPECT_EQ(button->size.y, rows[i].size.y) << "slot " << i;
        EXPECT_EQ(button->type, rows[i].type) << "slot " << i;
        ASSERT_NE(button->label, nullptr) << "slot " << i;
        EXPECT_EQ(button->label->position.x, rows[i].position.x) << "slot " << i;
        EXPECT_EQ(button->label->position.y, rows[i].position.y) << "slot " << i;
        EXPECT_STREQ(button->label->text, rows[i].text) << "slot " << i;
        EXPECT_NE(button->audio.device, 0u) << "slot " << i;
    }
    // One rectangle and four buttons with a label each make 1 + 4 * 2 = 9 blocks. Equality also
    // catches a tenth block that cleanup would not know about.
    EXPECT_EQ(tracked_live_blocks(), baseline + MENU_BLOCKS);
    cleanup_menus(&menu, nullptr);
}

TEST_F(Menu, IconTurnsByAFixedStepPerDrawnFrame) {
    main_menu_init(&menu, headless.context());
    for (int frame = 0; frame < 100; ++frame)
        draw_main_menu(&menu, headless.context(), &atlas);
    // A frame turns the icon by -0.05, so 100 frames give -5.0. The tolerance is there because
    // 0.05 has no exact binary form and the error adds up over the additions.
    EXPECT_NEAR(menu.icon_angle, -5.0, 1e-9);
    cleanup_menus(&menu, nullptr);
}

TEST_F(Menu, DrawsTitleButtonsThenTheIconOverThem) {
    main_menu_init(&menu, headless.context());
    game.mouse_x = 310;
    game.mouse_y = 205; // over start
    // The check marks the button under the pointer and the draw then shows it, so the highlight
    // appears only with the calls in this order.
    check_main_menu_inputs(&menu, &game);
    draw_main_menu(&menu, headless.context(), &atlas);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // The points sit on both sides of an edge. The title covers x from 200 to 200 + 256 - 1 = 455
    // and y from 100 to 100 + 37 - 1 = 136, so 456 and 137 must be black. The five cells of
    // "start" end at 300 + 5 * 16 = 380, so (440, 210) shows the bare highlight, and (470, 210)
    // lies in the same button but under the icon.
    const std::vector<Probe> probes = {
        {200, 100, TITLE},
        {455, 136, TITLE},
        {456, 120, BLACK},
        {200, 137, BLACK},
        {300, 200, cell_colour('s' - 'a')},
        {300, 300, cell_colour('q' - 'a')},
        {300, 400, cell_colour('t' - 'a')},
        {300, 500, cell_colour('n' - 'a')},
        {440, 210, WHITE},
        {470, 210, ICON}, // the icon covers the highlight
        {550, 300, ICON},
        {649, 399, ICON},
        {650, 300, BLACK},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(headless.pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    cleanup_menus(&menu, nullptr);
}

TEST_F(Menu, QuitClickSetsTheStateDuringTheCheckAndTheMenuIsStillDrawn) {
    main_menu_init(&menu, headless.context());
    game.mouse_x = 320;
    game.mouse_y = 305;
    game.mouse_clicked = true;
    check_main_menu_inputs(&menu, &game);
    // Asserted before the draw call, which shows that the check alone changes the state. The frame
    // after it must still come out whole.
    EXPECT_EQ(game.state, STATE_QUIT);
    draw_main_menu(&menu, headless.context(), &atlas);
    // Four pixels up and left of the button's corner at (300, 300): the highlight reaches beyond
    // the button, while the label's first cell stays on top of it.
    EXPECT_EQ(headless.pixel(296, 296), WHITE);
    EXPECT_EQ(headless.pixel(300, 300), cell_colour('q' - 'a'));
    cleanup_menus(&menu, nullptr);
}

TEST_F(Menu, OneClickGoesToTheFirstButtonInSlotOrder) {
    main_menu_init(&menu, headless.context());
    // Put quit (slot 1) and the difficulty button (slot 3) onto start's place.
    menu.buttons[1]->position = menu.buttons[0]->position;
    // Three buttons now lie under the pointer, so slot order alone decides which one takes the
    // click.
    menu.buttons[3]->position = menu.buttons[0]->position;
    game.mouse_x = 310;
    game.mouse_y = 205;
    game.mouse_clicked = true;

    // A locked device cannot take samples from its queue, so the counts read below are exact
    // however slowly the test runs. The locks are released once all four are read.
    for (Button *button : menu.buttons)
        SDL_LockAudioDevice(button->audio.device);
    check_main_menu_inputs(&menu, &game);
    std::vector<uint32_t> queues;
    for (Button *button : menu.buttons)
        queues.push_back(queued(button->audio.device));
    for (Button *button : menu.buttons)
        SDL_UnlockAudioDevice(button->audio.device);

    EXPECT_EQ(game.state, STATE_NEW_GAME);
    // Unchanged difficulty shows that the button in slot 3 did not act, although it was under the
    // pointer too.
    EXPECT_EQ(game.difficulty, DIFFICULTY_BASIC);
    // Just the first slot holds a click. Quit and difficulty stay silent because the click was
    // used up, and "top 10" because it was not under the pointer.
    EXPECT_EQ(queues, (std::vector<uint32_t>{menu_test::CLICK_SAMPLES, 0, 0, 0}));
    EXPECT_TRUE(menu.buttons[0]->pressed);
    EXPECT_FALSE(menu.buttons[1]->pressed);
    EXPECT_FALSE(menu.buttons[3]->pressed);
    cleanup_menus(&menu, nullptr);
}

TEST_F(Menu, MusicIsQueuedOnTheMenusOwnDevice) {
    main_menu_init(&menu, headless.context());
    SDL_LockAudioDevice(menu.music.device);
    CaptureStdout();
    play_music(&menu);
    EXPECT_EQ(GetCapturedStdout(), "");
    // The full 6000 samples are still there because the device is locked from before play_music
    // until after this read.
    EXPECT_EQ(queued(menu.music.device), MUSIC_SAMPLES);
    SDL_UnlockAudioDevice(menu.music.device);
    cleanup_menus(&menu, nullptr);
}

TEST_F(Menu, CleanupReleasesTheMenuAndClosesEveryDevice) {
    main_menu_init(&menu, headless.context());
    // The ids are copied out first, because the buttons that hold them are gone after cleanup.
    std::vector<SDL_AudioDeviceID> devices = {menu.music.device};
    for (Button *button : menu.buttons)
        devices.push_back(button->audio.device);
    CaptureStdout();
    cleanup_menus(&menu, nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(tracked_live_blocks(), baseline);
    EXPECT_EQ(menu.title_rect, nullptr);
    // SDL reports a closed or unknown id as stopped, so this status stands for a closed device.
    for (SDL_AudioDeviceID device : devices)
        EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_STOPPED) << "device " << device;
}

TEST_F(Menu, CleanupAlsoReleasesTheTopListScreen) {
    main_menu_init(&menu, headless.context());
    TopListScreen top_list{};
    init_top_list_screen(&top_list, headless.context());
    // A list with no entries still yields a top_string, which gives cleanup something to release.
    HighScores empty{0, nullptr, {}};
    load_top_list_screen(&top_list, &empty);
    ASSERT_NE(top_list.top_string, nullptr);
    cleanup_menus(&menu, &top_list);
    EXPECT_EQ(tracked_live_blocks(), baseline);
    EXPECT_EQ(top_list.title, nullptr);
    EXPECT_EQ(top_list.top_string, nullptr);
}

// The title rectangle is the menu's first tracked block.
TEST_F(Menu, SetUpStoppedAtTheTitleRectangleLeavesAMenuThatIsSkippedSafely) {
    // Fills the menu with junk so that the null checks below pass only if init itself writes those
    // fields, even on its failure path.
    std::memset(static_cast<void *>(&menu), 0x4B, sizeof menu);
    // Makes the next plain allocation fail. It has to stand directly before init, or another
    // allocation would use up the failure.
    debugmalloc_fail_plain_alloc(1);
    CaptureStdout();
    main_menu_init(&menu, headless.context());
    EXPECT_EQ(GetCapturedStdout(), "A címnek nem sikerült memóriát foglalni\n");
    EXPECT_EQ(menu.title_rect, nullptr);
    EXPECT_EQ(menu.icon_texture, nullptr);
    EXPECT_EQ(menu.music.device, 0u);
    for (Button *button : menu.buttons)
        EXPECT_EQ(button, nullptr);

    game.mouse_x = 310;
    game.mouse_y = 205;
    game.mouse_clicked = true;
    check_main_menu_inputs(&menu, &game);
    EXPECT_EQ(game.state, STATE_MAIN_MENU);
    // The pointer is where start would be. With no button there, the click must stay unused for
    // whoever reads it next.
    EXPECT_TRUE(game.mouse_clicked);

    draw_main_menu(&menu, headless.context(), &atlas);
    EXPECT_EQ(headless.count_not({0, 0, 1000, 600}, BLACK), 0);

    // The music player was never opened: nothing to close and nothing to report.
    CaptureStdout();
    cleanup_menus(&menu, nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(tracked_live_blocks(), baseline);
}

TEST_F(Menu, MissingImagesDrawNothingInTheirPlace) {
    std::filesystem::remove("assets/title.bmp");
    std::filesystem::remove("assets/asteroid_icon.bmp");
    main_menu_init(&menu, headless.context());
    EXPECT_EQ(menu.title_texture, nullptr);
    EXPECT_EQ(menu.icon_texture, nullptr);
    draw_main_menu(&menu, headless.context(), &atlas);
    EXPECT_EQ(headless.count_not({200, 100, 256, 37}, BLACK), 0);
    // This is the middle part of the icon's place, enough to show that nothing is drawn there.
    EXPECT_EQ(headless.count_not({500, 250, 100, 100}, BLACK), 0);
    // The angle moves on by one step even without a picture to turn. After a single addition the
    // tolerance can be much tighter than over 100 frames.
    EXPECT_NEAR(menu.icon_angle, -0.05, 1e-12);
    cleanup_menus(&menu, nullptr);
}

// The menu copied from its still picture, its icon over it, is, to the bit, the menu drawn part
// by part over the background, whatever changed since the picture was drawn; the picture is
// drawn again only when what it shows changed, never for the icon's turn.
TEST_F(Menu, FromItsStillPictureItIsTheMenuDrawnPartByPart) {
    // As large as the game's own icon: it keeps one turned picture at a time.
    menu_test::write_bmp("assets/asteroid_icon.bmp", 200, 200, ICON);
    headless.draw_from_turned_pictures();
    main_menu_init(&menu, headless.context());
    SDL_Surface *sky = SDL_CreateRGBSurfaceWithFormat(0, 1000, 600, 32, SDL_PIXELFORMAT_RGB888);
    // A gradient in three channels makes neighbouring pixels differ, so a shifted or wrongly
    // blended copy shows up. At (500, 300) the value is 127, 127 and 800 % 256 = 32, or 0x7F7F20.
    // The pitch is in bytes, hence the division by 4 to index 32-bit pixels.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1000; ++x)
            static_cast<Uint32 *>(sky->pixels)[y * sky->pitch / 4 + x] =
                static_cast<Uint32>(x * 255 / 1000) << 16 |
                static_cast<Uint32>(y * 255 / 600) << 8 | static_cast<Uint32>((x + y) % 256);
    struct Backdrop {
        SDL_Renderer *renderer;
        SDL_Texture *texture;
    } backdrop = {headless.renderer(), SDL_CreateTextureFromSurface(headless.renderer(), sky)};
    SDL_FreeSurface(sky);
    // Without blending the backdrop replaces what was in the frame, so nothing of the previous row
    // or of the magenta fill can shine through.
    SDL_SetTextureBlendMode(backdrop.texture, SDL_BLENDMODE_NONE);
    auto draw_backdrop = [](void *user) {
        const Backdrop &b = *static_cast<Backdrop *>(user);
        SDL_Rect whole = {0, 0, 1000, 600};
        SDL_RenderCopy(b.renderer, b.texture, &whole, &whole);
    };
    auto shown = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1000; ++x)
                pixels.push_back(headless.pixel(x, y));
        return pixels;
    };
    // make is a plain function pointer, so the lambdas in the table capture nothing and get the
    // menu and the game as arguments.
    struct Change {
        const char *what;
        void (*make)(MainMenu *menu, Game *game);
        bool drawn_again;
    };
    // The rows build on each other: one menu runs through them all and keeps its changes. Moving
    // the pointer off the buttons counts as a change because an earlier row put it on start.
    const Change changes[] = {
        {"the first frame", [](MainMenu *, Game *) {}, true},
        {"nothing changed", [](MainMenu *, Game *) {}, false},
        {"the icon turned within its step", [](MainMenu *m, Game *) { m->icon_angle = 0.05; },
         false},
        {"the icon on its next step", [](MainMenu *m, Game *) { m->icon_angle = -0.2; }, false},
        {"far round", [](MainMenu *m, Game *) { m->icon_angle = -137.35; }, false},
        {"the pointer on start",
         [](MainMenu *m, Game *g) {
             g->mouse_x = 310;
             g->mouse_y = 205;
             check_main_menu_inputs(m, g);
         },
         true},
        {"another difficulty",
         [](MainMenu *m, Game *) {
             // Written straight into the label, past the button's own code, so the picture has to
             // notice the text itself. The 17 characters and the terminator fit into the limit of
             // 24.
             snprintf(m->buttons[3]->label->text, 24, "%s", "nehe'zseg: nehe'z");
         },
         true},
        {"the pointer off the buttons",
         [](MainMenu *m, Game *g) {
             g->mouse_x = 900;
             g->mouse_y = 20;
             check_main_menu_inputs(m, g);
         },
         true},
    };
    // If the menu could not be drawn from a still picture here, the comparison below would not
    // test one.
    ASSERT_TRUE(menu_drawn_still(&menu, headless.context()));
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.make(&menu, &game);
        draw_backdrop(&backdrop);
        render_main_menu(&menu, headless.context(), &atlas);
        std::vector<uint32_t> part_by_part = shown();
        // Magenta does not belong to the menu, so a spot the second drawing fails to cover differs
        // from the reference.
        headless.clear(255, 0, 255);
        // Read after the reference is drawn, so that only draw_menu_from_still can account for the
        // difference.
        uint64_t drawings = menu.still.drawings;
        draw_menu_from_still(&menu, headless.context(), &atlas, draw_backdrop, &backdrop);
        EXPECT_EQ(menu.still.drawings, drawings + (change.drawn_again ? 1 : 0));
        // Wrapped in EXPECT_TRUE so that a failure does not try to print two vectors of 600,000
        // pixels.
        EXPECT_TRUE(shown() == part_by_part);
    }
    cleanup_menus(&menu, nullptr);
}

} // namespace
