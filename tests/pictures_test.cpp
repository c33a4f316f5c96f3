// The picture files: every one the game names exists, loads through the
// game's loader, has the size the rules measure from, and keeps its
// transparent parts pure magenta.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "shell/gamepictures.h"
#include "testkit/scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace evneb {
namespace {

enum class kind {
    figure,    // hero, enemy, key, spike: feet on the bottom row, centred on column 55
    exitdoor,  // the exit door: sill on the bottom row
    tile,      // floor tile, drawn side by side
    backdrop,  // stage background, drawn opaque over the whole screen
    title,     // the menu, drawn opaque over the whole screen
    story,     // story picture, drawn opaque at (10, 10)
    card,      // lettering drawn masked over a frame or a black screen
};

struct expected {
    const char* path;
    kind what;
    int width, height;  // exact size, or the largest allowed for cards
};

// clang-format off
const expected table[] = {
    {"data/menu.bmp", kind::title, 640, 480},
    {"data/warehouse.bmp", kind::backdrop, 640, 480},
    {"data/cave.bmp", kind::backdrop, 640, 480},
    {"data/lowercave.bmp", kind::backdrop, 640, 480},
    {"data/safe.bmp", kind::backdrop, 640, 480},
    {"data/beginning.bmp", kind::story, 620, 280},
    {"data/atwarehouse.bmp", kind::story, 620, 280},
    {"data/incave.bmp", kind::story, 620, 280},
    {"data/ending.bmp", kind::story, 620, 280},
    {"data/ev.bmp", kind::figure, 110, 50},
    {"data/neb.bmp", kind::figure, 110, 50},
    {"data/enemy1.bmp", kind::figure, 110, 50},
    {"data/enemy2.bmp", kind::figure, 110, 50},
    {"data/enemy3.bmp", kind::figure, 110, 50},
    {"data/key.bmp", kind::figure, 110, 50},
    {"data/spike.bmp", kind::figure, 110, 50},
    {"data/fadespike.bmp", kind::figure, 110, 50},
    {"data/exit.bmp", kind::exitdoor, 110, 100},
    {"data/warehousefloor.bmp", kind::tile, 50, 25},
    {"data/cavefloor.bmp", kind::tile, 50, 25},
    {"data/lcavefloor.bmp", kind::tile, 50, 25},
    {"data/safefloor.bmp", kind::tile, 50, 25},
    {"data/lvl1.bmp", kind::card, 200, 30},
    {"data/lvl2.bmp", kind::card, 200, 30},
    {"data/lvl3.bmp", kind::card, 200, 30},
    {"data/lvl4.bmp", kind::card, 200, 30},
    {"data/stg1.bmp", kind::card, 200, 30},
    {"data/stg2.bmp", kind::card, 200, 30},
    {"data/stg3.bmp", kind::card, 200, 30},
    {"data/stg4.bmp", kind::card, 200, 30},
    {"data/com.bmp", kind::card, 200, 30},
    {"data/press.bmp", kind::card, 200, 30},
    {"data/aaa.bmp", kind::card, 280, 80},
    {"data/go.bmp", kind::card, 240, 60},
};
// clang-format on

// Names the case by its file in test output.
void PrintTo(const expected& e, std::ostream* out) { *out << e.path; }

std::vector<expected> only(std::initializer_list<kind> kinds)
{
    std::vector<expected> chosen;
    for (const expected& e : table)
        if (std::find(kinds.begin(), kinds.end(), e.what) != kinds.end()) chosen.push_back(e);
    return chosen;
}

bool exactsize(kind what) { return what != kind::card; }
bool masked(kind what) { return what != kind::backdrop && what != kind::title && what != kind::story; }

struct colour {
    int r, g, b;
};

bool ismagenta(colour c) { return c.r == 255 && c.g == 0 && c.b == 255; }

// Close enough to magenta to turn into the mask colour, or to show as a pink
// fringe, once the game converts the picture to 16-bit colour.
bool nearmagenta(colour c) { return !ismagenta(c) && std::abs(255 - c.r) + c.g + std::abs(255 - c.b) <= 48; }

// A 24-bit BMP read straight from its bytes, independent of the library.
struct rawpicture {
    int width = 0, height = 0, bits = 0;
    std::vector<colour> pixels;  // top row first
    colour at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

std::uint32_t little(const std::vector<unsigned char>& bytes, size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

bool readraw(const std::string& file, rawpicture& picture)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    std::uint32_t offset = little(bytes, 10, 4);
    picture.width = static_cast<int>(little(bytes, 18, 4));
    auto height = static_cast<std::int32_t>(little(bytes, 22, 4));
    picture.bits = static_cast<int>(little(bytes, 28, 2));
    if (picture.bits != 24 || height <= 0 || picture.width <= 0) return false;
    picture.height = height;
    size_t row = (static_cast<size_t>(picture.width) * 3 + 3) / 4 * 4;
    if (offset + row * static_cast<size_t>(height) > bytes.size()) return false;
    picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        size_t start = offset + row * static_cast<size_t>(height - 1 - y);  // stored bottom row first
        for (int x = 0; x < picture.width; ++x) {
            size_t p = start + static_cast<size_t>(x) * 3;
            picture.pixels[static_cast<size_t>(y * picture.width + x)] = {bytes[p + 2], bytes[p + 1], bytes[p]};
        }
    }
    return true;
}

// The data folder beside the test program, or the source tree's when the
// test was built without copying the pictures.
std::string picturefolder()
{
    std::string beside = services::datafolder();
    if (std::filesystem::exists(beside + "/menu.bmp")) return beside;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

std::string filename(const char* path) { return std::string(path).substr(std::string("data/").size()); }

class picturefile : public ::testing::TestWithParam<expected> {
protected:
    static void SetUpTestSuite()
    {
        std::string problem;
        ASSERT_TRUE(platform::startlibrary(problem)) << problem;
        ASSERT_TRUE(platform::openwindow(problem)) << problem;
    }

    void SetUp() override
    {
        evneb::resetheadless();
        folder = picturefolder();
        services::setdatafolder(folder);
        ASSERT_TRUE(readraw(folder + "/" + filename(GetParam().path), raw))
            << GetParam().path << " is missing or not a 24-bit BMP";
    }

    void TearDown() override { services::setdatafolder(""); }

    std::string folder;
    rawpicture raw;
};

TEST_P(picturefile, loadsthroughthegamesloaderatitssize)
{
    const expected& e = GetParam();
    EXPECT_EQ(services::pictureproblem(e.path), "");
    int livebefore = services::livepictures();
    BITMAP* picture = services::loadpicture(e.path);
    ASSERT_NE(picture, nullptr);
    if (exactsize(e.what)) {
        EXPECT_EQ(picture->w, e.width) << e.path;
        EXPECT_EQ(picture->h, e.height) << e.path;
    } else {
        EXPECT_LE(picture->w, e.width) << e.path;
        EXPECT_LE(picture->h, e.height) << e.path;
    }
    // After the game's conversion to its own colour depth the corners of a
    // masked picture are still the library's mask colour.
    if (masked(e.what) && e.what != kind::tile) {
        int maskcolour = bitmap_mask_color(picture);
        EXPECT_EQ(getpixel(picture, 0, 0), maskcolour) << e.path;
        EXPECT_EQ(getpixel(picture, picture->w - 1, picture->h - 1), maskcolour) << e.path;
    }
    services::freepicture(picture);
    EXPECT_EQ(services::livepictures(), livebefore);
}

// The game draws a loaded picture from its run-length form; it must leave
// the very pixels the library's masked blit leaves, clipped at every edge.
TEST_P(picturefile, drawnmaskedlikethelibrarysmaskedbliteveninpartoffthescreen)
{
    const expected& e = GetParam();
    BITMAP* picture = services::loadpicture(e.path);
    ASSERT_NE(picture, nullptr);
    BITMAP* ours = create_bitmap_ex(16, 640, 480);
    BITMAP* library = create_bitmap_ex(16, 640, 480);
    const int w = picture->w, h = picture->h;
    const std::pair<int, int> places[] = {
        {100, 80}, {-w / 2, 10}, {640 - w / 2, 200}, {30, -h / 2}, {300, 480 - h / 2}};
    for (auto [x, y] : places) {
        // A background of every colour, so a skipped or extra pixel shows.
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px) putpixel(ours, px, py, (px * 7 + py * 13) & 0xffff);
        blit(ours, library, 0, 0, 0, 0, 640, 480);
        services::drawmasked(ours, picture, x, y);
        masked_blit(picture, library, 0, 0, x, y, w, h);
        int differing = 0;
        for (int py = 0; py < 480; ++py)
            for (int px = 0; px < 640; ++px) differing += getpixel(ours, px, py) != getpixel(library, px, py);
        EXPECT_EQ(differing, 0) << e.path << " at (" << x << ", " << y << ")";
    }
    destroy_bitmap(library);
    destroy_bitmap(ours);
    services::freepicture(picture);
}

TEST_P(picturefile, transparentpartsarepuremagenta)
{
    const expected& e = GetParam();
    int magentas = 0;
    for (int y = 0; y < raw.height; ++y)
        for (int x = 0; x < raw.width; ++x) {
            colour c = raw.at(x, y);
            EXPECT_FALSE(nearmagenta(c)) << e.path << " has a near-magenta pixel at (" << x << ", " << y << "): " << c.r
                                         << ", " << c.g << ", " << c.b;
            if (nearmagenta(c)) return;
            magentas += ismagenta(c);
        }
    if (masked(e.what) && e.what != kind::tile) {
        EXPECT_TRUE(ismagenta(raw.at(0, 0))) << e.path;
        EXPECT_TRUE(ismagenta(raw.at(raw.width - 1, 0))) << e.path;
        EXPECT_TRUE(ismagenta(raw.at(0, raw.height - 1))) << e.path;
        EXPECT_TRUE(ismagenta(raw.at(raw.width - 1, raw.height - 1))) << e.path;
    }
    if (!masked(e.what)) {
        EXPECT_EQ(magentas, 0) << e.path << " is drawn opaque: magenta would show as pink";
    }
}

// Where the figure's opaque pixels are: the rules place a figure by its
// picture's corner and expect the body around column 55 with the feet on the
// bottom row.
// The same checks, each on the files it concerns.
class standingpicture : public picturefile {};
class floortile : public picturefile {};
class screenpicture : public picturefile {};

TEST_P(standingpicture, onthebottomrowcentredoncolumn55)
{
    const expected& e = GetParam();
    int left = raw.width, right = -1, bottom = -1;
    for (int y = 0; y < raw.height; ++y)
        for (int x = 0; x < raw.width; ++x)
            if (!ismagenta(raw.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << e.path << " is empty";
    EXPECT_NEAR((left + right) / 2.0, 55, 2.5) << e.path;
    int width = right - left + 1;
    if (e.what == kind::figure) {
        EXPECT_GE(width, 28) << e.path;
        EXPECT_LE(width, 48) << e.path;
    }
    bool keyfloats = std::string(e.path) == "data/key.bmp";
    if (!keyfloats) {
        EXPECT_EQ(bottom, raw.height - 1) << e.path << " does not reach the floor";
    }
}

TEST_P(floortile, haveanunbrokenwalkingsurface)
{
    const expected& e = GetParam();
    for (int x = 0; x < raw.width; ++x) EXPECT_FALSE(ismagenta(raw.at(x, 0))) << e.path << " column " << x;
    // Floors stand 80 px apart and their tiles 50 px below: a tile deeper
    // than 30 px would reach the figures on the floor beneath.
    EXPECT_LE(raw.height, 30);
}

// White text, blue beams and black emitter discs must all read on a background.
TEST_P(screenpicture, aremiddarkandneverblue)
{
    const expected& e = GetParam();
    const int block = 32;
    double total = 0;
    for (int by = 0; by + block <= raw.height; by += block)
        for (int bx = 0; bx + block <= raw.width; bx += block) {
            long r = 0, g = 0, b = 0;
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x) {
                    colour c = raw.at(x, y);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            long n = block * block;
            r /= n;
            g /= n;
            b /= n;
            EXPECT_FALSE(b > r + 12 && b > g + 12) << e.path << " block at (" << bx << ", " << by << ") is blue";
            double light = 0.3 * r + 0.59 * g + 0.11 * b;
            total += light;
            if (e.what == kind::backdrop) {
                EXPECT_LT(light, 150) << e.path << " block at (" << bx << ", " << by
                                      << ") is too bright for white text";
            }
        }
    // Not so dark that the black emitter discs vanish.
    double mean = total / ((raw.width / block) * (raw.height / block));
    if (e.what == kind::backdrop) {
        EXPECT_GT(mean, 35) << e.path;
    }
}

std::string casename(const ::testing::TestParamInfo<expected>& info)
{
    std::string name = filename(info.param.path);
    return name.substr(0, name.size() - 4);
}

INSTANTIATE_TEST_SUITE_P(everyfile, picturefile, ::testing::ValuesIn(table), casename);
INSTANTIATE_TEST_SUITE_P(figures, standingpicture, ::testing::ValuesIn(only({kind::figure, kind::exitdoor})), casename);
INSTANTIATE_TEST_SUITE_P(tiles, floortile, ::testing::ValuesIn(only({kind::tile})), casename);
INSTANTIATE_TEST_SUITE_P(screens, screenpicture, ::testing::ValuesIn(only({kind::backdrop, kind::title})), casename);

TEST(picturelist, tablecoverseverypicturethegamenames)
{
    std::set<std::string> named(gamepictures.begin(), gamepictures.end());
    std::set<std::string> checked;
    for (const expected& e : table) checked.insert(e.path);
    EXPECT_EQ(named, checked);
}

}  // namespace
}  // namespace evneb
