// Picture files kept because they once went wrong: each one is read, or
// refused with its reason, the same way by the start-up check and by the
// loader the game draws from. The fuzzers' seeds include them.
#include "tests/support.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace evneb {
namespace {

using BmpFiles = headlessgame;

std::string fixtures() { return (std::filesystem::path(__FILE__).parent_path() / "bmpfiles").string(); }

// What the loader refuses it with, or "" when it loads.
std::string loaderproblem(const char* path)
{
    try {
        services::freepicture(services::loadpicture(path));
        return "";
    } catch (const services::badpicture& bad) {
        return bad.reason;
    }
}

// A 1-bit picture as ImageMagick writes it, 35 by 4 (its rows span two 32-pixel
// words): white, with black columns 0 and 33 and a black bottom row. The
// check once read it with a palette it never filled in.
TEST_F(BmpFiles, OneBitPictureLoadsAndKeepsThePalette)
{
    services::setdatafolder(fixtures());
    PALETTE before;
    std::copy(default_palette, default_palette + PAL_SIZE, before);
    EXPECT_EQ(services::pictureproblem("data/monochrome.bmp"), "");
    for (int i = 0; i < PAL_SIZE; ++i) {
        const RGB& now = default_palette[i];
        ASSERT_TRUE(now.r == before[i].r && now.g == before[i].g && now.b == before[i].b) << "colour " << i;
    }
    BITMAP* picture = services::loadpicture("data/monochrome.bmp");
    ASSERT_EQ(picture->w, 35);
    ASSERT_EQ(picture->h, 4);
    EXPECT_EQ(bitmap_color_depth(picture), 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 35; ++x) {
            bool dark = x == 0 || x == 33 || y == 3;
            EXPECT_EQ(getpixel(picture, x, y), dark ? black() : white()) << "at " << x << "," << y;
        }
    services::freepicture(picture);
}

struct refused {
    const char* file;
    const char* reason;
};

const refused refusedfiles[] = {
    // The library asks for a bitmap of negative height (and an absurd amount of memory).
    {"data/topdown.bmp", "stored top-down, which the game does not read"},
    // A 16-bit header over 8-8-8 masks: the library reads 4-byte pixels past the file's end.
    {"data/masks32depth16.bmp", "bit masks that do not fit its depth"},
};

TEST_F(BmpFiles, MisreadOnesAreRefusedWithTheirReason)
{
    services::setdatafolder(fixtures());
    for (const refused& r : refusedfiles) {
        SCOPED_TRACE(r.file);
        EXPECT_EQ(services::pictureproblem(r.file), r.reason);
        EXPECT_EQ(loaderproblem(r.file), r.reason);
        EXPECT_EQ(services::livepictures(), 0);
    }
}

}  // namespace
}  // namespace evneb
