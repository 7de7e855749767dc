/*
 * Checks what the start of SDL prints and returns when it fails, and how load_sprite turns a BMP
 * file into a texture or refuses it. The sprite tests write their images into a ScopedWorkDir and
 * pass the context of a HeadlessRenderer to the loader. A refusal is judged by the null texture
 * together with the text captured from stdout, of which only the fixed beginning is compared.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/renderingmanager.hpp"
#include "support/fixtures.hpp"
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
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the message; the error code after it is left open.
    EXPECT_EQ(printed.rfind("Az SDL nem tudott inicializálódni. Hiba kód: ", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n');

    CaptureStdout();
    int result = init_context(&context);
    printed = GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed.rfind("Az SDL nem tudott inicializálódni. Hiba kód: ", 0), 0u) << printed;
    // The environment belongs to the whole process, so the unknown driver's name must not stay set
    // for the tests that run after this one.
    use_headless_sdl();
}

TEST(LoadSprite, MissingOrNonBmpFilesGiveNoTextureAndAreNamed) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    dir.write_file("not_a_bmp.bmp", "this is plain text, not an image");
    dir.write_file("empty.bmp", "");
    // The length is given because the zero bytes would otherwise end the string after three
    // characters.
    dir.write_file("truncated.bmp", std::string("BM\x10\x00\x00\x00", 6));
    const char *paths[] = {"missing.bmp", "not_a_bmp.bmp", "empty.bmp", "truncated.bmp",
                           "no/such/dir/x.bmp"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        CaptureStdout();
        SDL_Texture *texture = load_sprite(headless.context(), path);
        std::string printed = GetCapturedStdout();
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(printed.rfind(std::string("A kép nem tölthető be: ") + path + " (", 0), 0u)
            << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(printed.back(), '\n');
    }
}

// A little-endian field of a BMP header, patched into a real file.
struct Patch {
    int offset;
    int bytes;
    // Wide enough for 65535 and INT32_MIN alike; only the lowest `bytes` bytes reach the file.
    int64_t value;
};
// The header's size, then the sides as the later headers (32-bit) and the oldest (16-bit) keep
// them.
Patch info_size(int64_t v) {
    return {14, 4, v};
}
Patch width(int64_t v) {
    return {18, 4, v};
}
Patch height(int64_t v) {
    return {22, 4, v};
}
Patch old_width(int64_t v) {
    return {18, 2, v};
}
Patch old_height(int64_t v) {
    return {20, 2, v};
}

struct DamagedHeader {
    const char *name;
    std::vector<Patch> patches;
    bool loads;
};

// Without the header check, SDL's loader asks for the claimed pixels: 14 GB for 60000 x 60000
// (the out-of-memory killer, or AddressSanitizer's abort inside the loader).
TEST(LoadSprite, AHeaderClaimingAHugeImageIsRefusedBeforeDecoding) {
    // A negative height means rows stored from the top down, so -5 describes the same 7 x 5
    // picture and must load, while -60000 is as huge as 60000. INT32_MIN has no positive
    // counterpart in 32 bits. A header size of 12 selects the 16-bit sides, where 65535 is the
    // highest value.
    const DamagedHeader cases[] = {
        {"wide", {width(60000)}, false},
        {"tall", {height(60000)}, false},
        {"both", {width(60000), height(60000)}, false},
        {"tall top-down", {height(-60000)}, false},
        {"height of the lowest int", {height(INT32_MIN)}, false},
        {"negative width", {width(-7)}, false},
        {"width of the highest int", {width(INT32_MAX)}, false},
        {"one past the largest side", {width(LARGEST_IMAGE_SIDE + 1)}, false},
        {"old header, huge", {info_size(12), old_width(65535), old_height(65535)}, false},
        {"top-down, as it stands", {height(-5)}, true},
    };
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    ASSERT_TRUE(write_bmp("good.bmp", 7, 5, 0xFF00FF00));
    const std::string good = dir.read_file("good.bmp");
    for (const DamagedHeader &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the undamaged bytes, so patches don't add up between cases.
        std::string bytes = good;
        // Lowest byte first: 60000 is 0xEA60, so width(60000) writes 60 EA 00 00 at offsets 18 to
        // 21.
        for (const Patch &p : c.patches)
            for (int i = 0; i < p.bytes; ++i)
                bytes[p.offset + i] = static_cast<char>(static_cast<uint64_t>(p.value) >> (8 * i));
        dir.write_file("damaged.bmp", bytes);
        CaptureStdout();
        SDL_Texture *texture = load_sprite(headless.context(), "damaged.bmp");
        std::string printed = GetCapturedStdout();
        EXPECT_EQ(texture != nullptr, c.loads) << printed;
        if (!c.loads) {
            // The words about the header tell this refusal from a failure later in the decoding.
            EXPECT_EQ(printed.rfind("A kép nem tölthető be: damaged.bmp (a fejléce szerint ", 0),
                      0u)
                << printed;
        }
        SDL_DestroyTexture(texture);
    }
}

// The limit is inclusive: one pixel more is refused in the header cases above. A height of 1 keeps
// the file small.
TEST(LoadSprite, TheLargestSideStillLoads) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    ASSERT_TRUE(write_bmp("long.bmp", LARGEST_IMAGE_SIDE, 1, 0xFF0000FF));
    SDL_Texture *texture = load_sprite(headless.context(), "long.bmp");
    ASSERT_NE(texture, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, LARGEST_IMAGE_SIDE);
}

TEST(LoadSprite, ReadsABmpIntoATextureOfItsSize) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    // Unequal sides, so that a swapped width and height would show.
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
    // Covers x 10 to 16 and y 10 to 14: (12, 12) lies inside and (9, 9) just off the corner. The
    // mask below drops the alpha byte.
    SDL_Rect where{10, 10, 7, 5};
    SDL_RenderCopy(headless.renderer(), texture, nullptr, &where);
    EXPECT_EQ(headless.pixel(12, 12) & 0x00FFFFFF, 0x0000FF00u);
    EXPECT_EQ(headless.pixel(9, 9) & 0x00FFFFFF, 0u);
}

} // namespace
