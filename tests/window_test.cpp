// The window: the game's 640x480 picture shown at an integer scale, nearest
// neighbour, refreshed while the game waits; full screen on F11.
#include "platform/present.h"
#include "program.h"
#include "services/journal.h"
#include "services/settings.h"
#include "tests/support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

// Where the player finds the picture, on desktops where the answers differ:
// the window's default scale, which leaves room for a title bar and a panel
// (at most 90 % of the height), and full screen, where the picture is centred
// at the largest scale that fits the whole desktop.
struct desktoplayout {
    int width, height;    // the desktop
    int windowed;         // the default scale in a window
    int full, left, top;  // full screen: the scale and the picture's top-left corner
};
// clang-format off
const desktoplayout desktoplayouts[] = {
    // width height  windowed  full  left  top
    {   800,   600,     1,       1,    80,   60},
    {  1024,   768,     1,       1,   192,  144},
    {  1280,  1024,     1,       2,     0,   32},
    {  1366,   768,     1,       1,   363,  144},
    {  1920,  1080,     2,       2,   320,   60},
    {  1920,  1200,     2,       2,   320,  120},
    {  2560,  1440,     2,       3,   320,    0},
    {  3440,  1440,     2,       3,   760,    0},
    {  3840,  2160,     4,       4,   640,  120},
    {  1080,  1920,     1,       1,   220,  720},  // portrait
    {  1440,  2560,     2,       2,    80,  800},  // portrait
    {  7680,  4320,     8,       8,  1280,  240},  // the largest scale
    {   640,   400,     1,       1,     0,    0},  // lower than the picture
};
// clang-format on

// The box around every pixel of the window that is not black.
struct box {
    int left = 0, top = 0, width = 0, height = 0;
};
box litbox(BITMAP* window)
{
    int left = window->w, top = window->h, right = -1, bottom = -1;
    for (int y = 0; y < window->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(window->line[y]);
        for (int x = 0; x < window->w; ++x)
            if (row[x] != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? box{} : box{left, top, right - left + 1, bottom - top + 1};
}

// The game's whole picture lit, shown in a window opened on the desktop.
box shownon(const desktoplayout& d, bool fullscreen)
{
    openon(d.width, d.height, {0, fullscreen});
    clear_to_color(platform::screenbitmap(), makecol(200, 120, 40));
    platform::rest(10);
    return litbox(headless::window());
}

using Layout = headlessgame;

TEST_F(Layout, TheDefaultWindowLeavesRoomForATitleBarAndAPanel)
{
    for (const desktoplayout& d : desktoplayouts) {
        box shown = shownon(d, false);
        std::string desktop = std::to_string(d.width) + "x" + std::to_string(d.height);
        EXPECT_EQ(headless::window()->w, 640 * d.windowed) << desktop;
        EXPECT_EQ(headless::window()->h, 480 * d.windowed) << desktop;
        EXPECT_EQ(shown.left, 0) << desktop;
        EXPECT_EQ(shown.top, 0) << desktop;
        EXPECT_EQ(shown.width, 640 * d.windowed) << desktop;
        EXPECT_EQ(shown.height, 480 * d.windowed) << desktop;
        EXPECT_TRUE(headless::warnings().empty()) << desktop;
    }
}

TEST_F(Layout, FullScreenCentresThePictureAtTheLargestScaleThatFits)
{
    for (const desktoplayout& d : desktoplayouts) {
        box shown = shownon(d, true);
        std::string desktop = std::to_string(d.width) + "x" + std::to_string(d.height);
        // The whole desktop, and never less than the picture.
        const int width = std::max(d.width, 640), height = std::max(d.height, 480);
        EXPECT_EQ(headless::window()->w, width) << desktop;
        EXPECT_EQ(headless::window()->h, height) << desktop;
        EXPECT_EQ(shown.left, d.left) << desktop;
        EXPECT_EQ(shown.top, d.top) << desktop;
        EXPECT_EQ(shown.width, 640 * d.full) << desktop;
        EXPECT_EQ(shown.height, 480 * d.full) << desktop;
        // As much black on either side.
        EXPECT_EQ(width - shown.left - shown.width, shown.left) << desktop;
        EXPECT_EQ(height - shown.top - shown.height, shown.top) << desktop;
    }
}

// The picture as the presenter puts it on a 32-bit window (the usual
// desktop's depth, which the headless window does not have).
using Presenter = headlessgame;

// A picture that holds every 16-bit colour, row after row.
BITMAP* everycolour()
{
    BITMAP* picture = create_bitmap_ex(16, 640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) reinterpret_cast<std::uint16_t*>(picture->line[y])[x] = (y * 640 + x) & 0xffff;
    return picture;
}

TEST_F(Presenter, ShowsEveryColourAsTheLibraryConvertsItInBlocks)
{
    BITMAP* picture = everycolour();
    for (int scale : {1, 3}) {
        BITMAP* target = create_bitmap_ex(32, 640 * scale + 10, 480 * scale + 6);
        clear_to_color(target, makecol32(255, 255, 255));
        platform::presenter presenter;
        platform::region shown = presenter.show(picture, target, {scale, 4, 2});
        EXPECT_EQ(shown.left, 0);
        EXPECT_EQ(shown.top, 0);
        EXPECT_EQ(shown.right, 640);
        EXPECT_EQ(shown.bottom, 480);
        // Scale 1 in full; scale 3 over the first rows, which hold every colour.
        const int rows = scale == 1 ? 480 : 110;
        for (int y = 0; y < rows * scale; ++y)
            for (int x = 0; x < 640 * scale; ++x) {
                int c = getpixel(picture, x / scale, y / scale);
                ASSERT_EQ(getpixel(target, 4 + x, 2 + y), makecol32(getr16(c), getg16(c), getb16(c)))
                    << "scale " << scale << " at " << x << "," << y;
            }
        EXPECT_TRUE(blackoutside(target, 4, 2, 640 * scale, 480 * scale)) << scale;
        destroy_bitmap(target);
    }
    destroy_bitmap(picture);
}

TEST_F(Presenter, CopiesOnlyWhatChangedSinceTheLastShow)
{
    BITMAP* picture = everycolour();
    BITMAP* target = create_bitmap_ex(32, 1280, 960);
    platform::presenter presenter;
    presenter.show(picture, target, {2, 0, 0});
    EXPECT_TRUE(presenter.show(picture, target, {2, 0, 0}).empty());

    // Two pixels change; a mark on the target in a row that did not change stays.
    putpixel(picture, 100, 50, makecol16(255, 0, 0));
    putpixel(picture, 300, 200, makecol16(0, 255, 0));
    putpixel(target, 10, 800, makecol32(1, 2, 3));
    platform::region shown = presenter.show(picture, target, {2, 0, 0});
    EXPECT_EQ(shown.top, 50);
    EXPECT_EQ(shown.bottom, 201);
    EXPECT_LE(shown.left, 100);
    EXPECT_GE(shown.right, 301);
    for (auto [x, y] : {std::pair{200, 100}, {201, 101}, {600, 400}, {601, 401}}) {
        int c = getpixel(picture, x / 2, y / 2);
        EXPECT_EQ(getpixel(target, x, y), makecol32(getr16(c), getg16(c), getb16(c))) << x << "," << y;
    }
    EXPECT_EQ(getpixel(target, 10, 800), makecol32(1, 2, 3));

    // After invalidate() the next show copies everything again.
    presenter.invalidate();
    shown = presenter.show(picture, target, {2, 0, 0});
    EXPECT_EQ(shown.bottom - shown.top, 480);
    EXPECT_NE(getpixel(target, 10, 800), makecol32(1, 2, 3));
    destroy_bitmap(target);
    destroy_bitmap(picture);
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
