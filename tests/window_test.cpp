// The window: the game's 640x480 picture shown at an integer scale, nearest
// neighbour, refreshed while the game waits; full screen on F11.
#include "program.h"
#include "services/journal.h"
#include "services/settings.h"
#include "tests/support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace evneb {
namespace {

namespace fs = std::filesystem;

using Window = headlessgame;

// True when the window shows the picture, each pixel as a scale x scale
// block, with its top-left corner at (left, top).
bool showsscaled(BITMAP* window, BITMAP* picture, int scale, int left, int top)
{
    for (int y = 0; y < picture->h * scale; ++y)
        for (int x = 0; x < picture->w * scale; ++x)
            if (getpixel(window, left + x, top + y) != getpixel(picture, x / scale, y / scale)) return false;
    return true;
}

bool blackoutside(BITMAP* window, int left, int top, int width, int height)
{
    for (int y = 0; y < window->h; ++y)
        for (int x = 0; x < window->w; ++x)
            if ((x < left || x >= left + width || y < top || y >= top + height) && getpixel(window, x, y) != 0)
                return false;
    return true;
}

void openon(int width, int height, platform::windowchoice choice)
{
    evneb::resetheadless();
    headless::setdesktop(width, height);
    std::string problem;
    ASSERT_TRUE(platform::openwindow(choice, problem));
}

TEST_F(Window, DefaultScaleIsTheLargestThatFits)
{
    struct desktop {
        int width, height, scale;
    };
    for (desktop d : {desktop{800, 600, 1},
                      {1024, 768, 1},
                      {1366, 768, 1},
                      {1920, 1080, 2},
                      {2560, 1440, 2},
                      {3840, 2160, 4},
                      {7680, 4320, 8},
                      {640, 400, 1}}) {
        openon(d.width, d.height, {});
        EXPECT_EQ(headless::window()->w, 640 * d.scale) << d.width << "x" << d.height;
        EXPECT_EQ(headless::window()->h, 480 * d.scale) << d.width << "x" << d.height;
        EXPECT_TRUE(headless::warnings().empty());
    }
}

TEST_F(Window, AskedScaleIsUsedOrBroughtDownWithAWarning)
{
    struct ask {
        int asked, shown;
        bool warned;
    };
    for (ask a : {ask{1, 1, false}, {2, 2, false}, {3, 2, true}, {8, 2, true}}) {
        openon(1920, 1080, {a.asked, false});
        EXPECT_EQ(headless::window()->w, 640 * a.shown) << a.asked;
        ASSERT_EQ(headless::warnings().size(), a.warned ? 1u : 0u) << a.asked;
        if (a.warned) {
            EXPECT_NE(headless::warnings()[0].find("using scale 2"), std::string::npos);
        }
    }
}

// Every rest shows the picture; a busy wait shows it again within 16 ms.
TEST_F(Window, ShowsThePictureAsSoonAsTheGameWaits)
{
    for (int scale : {1, 2, 3}) {
        openon(3840, 2160, {scale, false});
        BITMAP* picture = services::loadpicture("data/menu.bmp");
        blit(picture, platform::screenbitmap(), 0, 0, 0, 0, 640, 480);
        platform::rest(10);
        EXPECT_TRUE(showsscaled(headless::window(), platform::screenbitmap(), scale, 0, 0)) << scale;
        // Drawn during a busy wait: not yet shown, then shown within 16 ms.
        rectfill(platform::screenbitmap(), 100, 100, 139, 119, makecol(0, 0, 255));
        platform::keydown(KEY_ENTER);
        EXPECT_FALSE(showsscaled(headless::window(), platform::screenbitmap(), scale, 0, 0)) << scale;
        long long drawn = headless::now();
        while (!showsscaled(headless::window(), platform::screenbitmap(), scale, 0, 0) && headless::now() < drawn + 100)
            platform::keydown(KEY_ENTER);
        EXPECT_LE(headless::now() - drawn, 16) << scale;
        services::freepicture(picture);
    }
}

TEST_F(Window, F11SwitchesFullScreenAndIsRemembered)
{
    scratchfolder folder;
    fs::path file = folder / "settings.cfg";
    openon(1920, 1080, {});
    services::setsettingspath(file.string());
    services::notechoices();
    BITMAP* picture = services::loadpicture("data/menu.bmp");
    blit(picture, platform::screenbitmap(), 0, 0, 0, 0, 640, 480);
    services::freepicture(picture);
    auto saved = [&file] {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    };

    headless::press(KEY_F11, 0, 50);
    platform::rest(100);
    services::keepchoices();  // as the game's next read of a key does
    // The whole desktop, the picture doubled and centred, black around it.
    ASSERT_TRUE(headless::fullscreen());
    EXPECT_EQ(headless::window()->w, 1920);
    EXPECT_EQ(headless::window()->h, 1080);
    EXPECT_TRUE(showsscaled(headless::window(), platform::screenbitmap(), 2, 320, 60));
    EXPECT_TRUE(blackoutside(headless::window(), 320, 60, 1280, 960));
    EXPECT_EQ(saved(), "[window]\nfullscreen = yes\n");

    // Held, it switches once; pressed again, it switches back.
    headless::press(KEY_F11, 200, 300);
    while (headless::now() < 400) services::menukey(KEY_ENTER);
    EXPECT_FALSE(headless::fullscreen());
    EXPECT_EQ(headless::window()->w, 1280);
    EXPECT_TRUE(showsscaled(headless::window(), platform::screenbitmap(), 2, 0, 0));
    EXPECT_EQ(saved(), "[window]\nfullscreen = no\n");
}

// F11 changes nothing the game sees: no key, no rest, no pixel of its picture.
TEST_F(Window, F11InAStageLeavesTheGameAsItWas)
{
    auto play = [](bool f11) {
        evneb::resetheadless();
        if (f11) headless::press(KEY_F11, 4700, 4800);
        headless::press(KEY_ENTER, 3000, 3050);  // play
        headless::press(KEY_ENTER, 3600, 3650);  // story 1
        headless::press(KEY_ENTER, 4200, 4250);  // story 2
        headless::press(KEY_ENTER, 4800, 4850);  // stage 1's intro
        headless::press(KEY_RIGHT, 5000, 5400);
        headless::press(KEY_ESC, 5500, 5600);
        headless::press(KEY_Y, 6100, 6200);
        headless::press(KEY_ESC, 12000, 12100);
        shot at;
        shootat(5400, at);
        EXPECT_EQ(runprogram(), 0);
        return std::make_pair(headless::rests(), at);
    };
    auto [plain, plainshot] = play(false);
    auto [switched, switchedshot] = play(true);
    EXPECT_EQ(plain, switched);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(plainshot.pixel(x, y), switchedshot.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace evneb
