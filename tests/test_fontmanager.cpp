/*
 * Checks how text becomes copies of 16 x 16 cells from a one-row atlas, and how that atlas is
 * loaded. The test atlas gives each cell a colour of its own, so pixels read back from the
 * headless renderer tell which cell was drawn where. The text cases run through one parameterised
 * test that builds the expected picture and compares it whole. Separate tests cover a single
 * letter, drawing with no atlas, and loading an image that is there and one that is not.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

#include "ui/fontmanager.hpp"
#include "menu_test_support.hpp"
#include "support/headless.hpp"
#include "support/workdir.hpp"

#include "checker/debugmalloc.hpp"

namespace {

using menu_test::cell_colour;
using menu_test::cell_of;

constexpr uint32_t BLACK = 0xFF000000u;

// A FontSurface block as the game's owners make them: position, then the text.
struct Surface {
    explicit Surface(Vec2 position, const std::string &text) {
        // The text lies in the same block, right behind the position, so the size counts its
        // characters and the closing zero: "abc" needs 4 bytes more than the struct.
        block = static_cast<FontSurface *>(malloc(sizeof(FontSurface) + text.size() + 1));
        block->position = position;
        std::memcpy(block->text, text.c_str(), text.size() + 1);
    }
    ~Surface() { free(block); }
    // The destructor frees the block, so a copy would free it a second time.
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;
    FontSurface *block;
};

struct Cell {
    int x;
    int y;
    // Index in the atlas row, as the cases below use it: 0 to 25 for a to z, 26 to 35 for the
    // digits, 36 for the colon, 37 for the exclamation mark and 38 for the accent.
    int glyph;
};

struct TextCase {
    const char *name;
    Vec2 position;
    const char *text;
    std::vector<Cell> cells; // in drawing order: a later cell covers an earlier one
};

class DrawLetters : public testing::TestWithParam<TextCase> {
  protected:
    void SetUp() override { atlas = menu_test::make_cell_atlas(headless.renderer()); }
    HeadlessRenderer headless;
    SDL_Texture *atlas = nullptr;
};

// The whole area the texts can reach is compared with the cells expected there, so a cell in the
// wrong place, a wrong cell, or any extra copy shows up.
TEST_P(DrawLetters, CopiesExactlyTheExpectedCells) {
    const TextCase &c = GetParam();
    Surface surface(c.position, c.text);
    draw_letters(headless.context(), &atlas, surface.block);

    // Large enough for every case: the longest line ends at column 276 and the lowest cell at row
    // 146.
    const SDL_Rect area = {0, 0, 320, 200};
    std::vector<uint32_t> expected(static_cast<size_t>(area.w * area.h), BLACK);
    for (const Cell &cell : c.cells)
        for (int y = cell.y; y < cell.y + 16; ++y)
            for (int x = cell.x; x < cell.x + 16; ++x)
                if (x >= 0 && y >= 0 && x < area.w && y < area.h)
                    expected[static_cast<size_t>(y * area.w + x)] = cell_colour(cell.glyph);

    int wrong = 0;
    for (int y = 0; y < area.h; ++y)
        for (int x = 0; x < area.w; ++x) {
            uint32_t got = headless.pixel(x, y);
            uint32_t want = expected[static_cast<size_t>(y * area.w + x)];
            // Every wrong pixel is counted but only the first five are reported, as one misplaced
            // cell alone would give hundreds of lines.
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): cell " << cell_of(got)
                              << ", expected cell " << cell_of(want);
        }
    EXPECT_EQ(wrong, 0);
}

const std::vector<TextCase> TEXT_CASES = {
    {"OneLetter", {100, 100}, "c", {{100, 100, 2}}},
    {"EveryKindOfGlyph",
     {100, 100},
     "az09:!",
     {{100, 100, 0},
      {116, 100, 25},
      {132, 100, 26},
      {148, 100, 35},
      {164, 100, 36},
      {180, 100, 37}}},
    {"AccentOverThePreviousCellTakesNoRoom",
     {100, 100},
     "e'z",
     {{100, 100, 4}, {100, 86, 38}, {116, 100, 25}}},
    {"AccentFirstGoesOneCellLeftOfTheStart", {100, 100}, "'a", {{84, 86, 38}, {100, 100, 0}}},
    {"LineFeedGoesDownAndOneCellRight",
     {100, 100},
     "ab\ncd",
     {{100, 100, 0}, {116, 100, 1}, {116, 130, 2}, {132, 130, 3}}},
    {"TwoLineFeedsAccentOnTheThirdLine",
     {40, 40},
     "a\n\ne'",
     {{40, 40, 0}, {56, 100, 4}, {56, 86, 38}}},
    {"SpacesAndPunctuationLeaveBlankCells",
     {100, 100},
     "a ,c.?d",
     {{100, 100, 0}, {148, 100, 2}, {196, 100, 3}}},
    {"CapitalsDrawTheirLowerCaseCells",
     {100, 100},
     "A toplista:",
     {{100, 100, 0},
      {132, 100, 19},
      {148, 100, 14},
      {164, 100, 15},
      {180, 100, 11},
      {196, 100, 8},
      {212, 100, 18},
      {228, 100, 19},
      {244, 100, 0},
      {260, 100, 36}}},
    {"ACapitalTakesItsAccentAndTheLastCapitalIsDrawn",
     {100, 100},
     "E'Z",
     {{100, 100, 4}, {100, 86, 38}, {116, 100, 25}}},
    {"FractionalPositionIsTruncated", {10.7, 20.9}, "a\nb", {{10, 20, 0}, {26, 50, 1}}},
    {"EmptyTextDrawsNothing", {100, 100}, "", {}},
};

INSTANTIATE_TEST_SUITE_P(Texts, DrawLetters, testing::ValuesIn(TEXT_CASES),
                         [](const testing::TestParamInfo<TextCase> &info) {
                             // The name becomes part of the test's name, where GoogleTest takes
                             // only letters, digits and underscores, so the cases are named
                             // without spaces.
                             return std::string(info.param.name);
                         });

TEST(DrawLetter, CopiesOneCellAtXAndTheTruncatedSumOfYAndOffset) {
    HeadlessRenderer headless;
    SDL_Texture *atlas = menu_test::make_cell_atlas(headless.renderer());
    Surface surface({999.0, 10.5}, "");
    // 10.5 + 7 = 17.5 lands on row 17; position.x plays no part.
    draw_letter(headless.context(), surface.block, atlas, 5, 200, 7);
    // The cell covers columns 200 to 215 and rows 17 to 32. Two opposite corners are checked, then
    // the pixels just outside, and the count of 256 = 16 x 16 rules out a second copy.
    EXPECT_EQ(headless.pixel(200, 17), cell_colour(5));
    EXPECT_EQ(headless.pixel(215, 32), cell_colour(5));
    EXPECT_EQ(headless.pixel(200, 16), BLACK);
    EXPECT_EQ(headless.pixel(216, 17), BLACK);
    EXPECT_EQ(headless.pixel(215, 33), BLACK);
    EXPECT_EQ(headless.count_not({0, 0, 400, 100}, BLACK), 256);
}

TEST(DrawLettersWithoutAtlas, DrawsNothingAndDoesNotCrash) {
    HeadlessRenderer headless;
    // A background that is not black, so that even a black cell drawn without an atlas would be
    // noticed.
    headless.clear(1, 2, 3);
    SDL_Texture *no_atlas = nullptr;
    Surface surface({10, 10}, "abc\nde'f");
    draw_letters(headless.context(), &no_atlas, surface.block);
    EXPECT_EQ(headless.count_not({0, 0, 1000, 600}, 0xFF010203u), 0);
}

TEST(LoadFontManager, StoresTheImageOrNothing) {
    HeadlessRenderer headless;
    ScopedWorkDir dir;
    // 39 cells side by side, 624 x 16 pixels; the size read back below shows that this image was
    // loaded.
    menu_test::write_bmp("atlas.bmp", 16 * 39, 16, 0xFF336699u);

    SDL_Texture *atlas = nullptr;
    load_font_manager(&atlas, headless.context(), "atlas.bmp");
    ASSERT_NE(atlas, nullptr);
    int width = 0, height = 0;
    SDL_QueryTexture(atlas, nullptr, nullptr, &width, &height);
    EXPECT_EQ(width, 16 * 39);
    EXPECT_EQ(height, 16);

    // A missing image leaves the slot empty, not holding the old texture.
    load_font_manager(&atlas, headless.context(), "missing.bmp");
    EXPECT_EQ(atlas, nullptr);
}

} // namespace
