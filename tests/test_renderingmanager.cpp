#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <string>

#include "platform/renderingmanager.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(InitContext, UnknownVideoDriverFailsWithTheMessage) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    Context context{};
    CaptureStdout();
    bool window_ok = ablak_init(&context);
    std::string printed = GetCapturedStdout();
    EXPECT_FALSE(window_ok);
    EXPECT_EQ(context.window, nullptr);
    EXPECT_EQ(printed.rfind("Az SDL nem tudott inicializálódni. Hiba kód: ", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n');

    CaptureStdout();
    int result = init_context(&context);
    printed = GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed.rfind("Az SDL nem tudott inicializálódni. Hiba kód: ", 0), 0u) << printed;
    use_headless_sdl();
}

TEST(InitContext, DummyDriverHasNoAcceleratedRendererAndLeavesNoWindow) {
    // The dummy driver opens a window but offers no accelerated renderer: the renderer step
    // fails, and must close the window and the library behind it.
    use_headless_sdl();
    Context context{};
    CaptureStdout();
    int result = init_context(&context);
    std::string printed = GetCapturedStdout();
    if (result == 0) {
        cleanup_context(&context);
        GTEST_SKIP() << "this SDL offers an accelerated renderer on the dummy driver";
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed.rfind("Az SDL Renderer létrehozása sikertelen volt! SDL_Error: ", 0), 0u)
        << printed;
    EXPECT_EQ(context.window, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(LoadSprite, MissingOrNonBmpFilesGiveNoTextureSilently) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    dir.write_file("not_a_bmp.bmp", "this is plain text, not an image");
    dir.write_file("empty.bmp", "");
    dir.write_file("truncated.bmp", std::string("BM\x10\x00\x00\x00", 6));
    const char *paths[] = {"missing.bmp", "not_a_bmp.bmp", "empty.bmp", "truncated.bmp",
                           "no/such/dir/x.bmp"};
    for (const char *path : paths) {
        CaptureStdout();
        SDL_Texture *texture = load_sprite(headless.context(), path);
        EXPECT_EQ(texture, nullptr) << path;
        EXPECT_EQ(GetCapturedStdout(), "") << path;
    }
}

TEST(LoadSprite, ReadsABmpIntoATextureOfItsSize) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(image, nullptr, 0xFF00FF00);
    ASSERT_EQ(SDL_SaveBMP(image, "green.bmp"), 0);
    SDL_FreeSurface(image);

    SDL_Texture *texture = load_sprite(headless.context(), "green.bmp");
    ASSERT_NE(texture, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    SDL_Rect where{10, 10, 7, 5};
    SDL_RenderCopy(headless.renderer(), texture, nullptr, &where);
    EXPECT_EQ(headless.pixel(12, 12) & 0x00FFFFFF, 0x0000FF00u);
    EXPECT_EQ(headless.pixel(9, 9) & 0x00FFFFFF, 0u);
}

} // namespace
