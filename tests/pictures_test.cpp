// The picture files: every one the game names exists, loads through the
// game's loader, has the size the rules measure from, and keeps its
// transparent parts pure magenta. And the stages as the game builds them:
// where falling kills the picture shows a drop, and only floors read as floors.
#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "shell/gamepictures.h"
#include "stages/composition.h"
#include "stages/stages.h"
#include "testkit/scripted.h"
#include "tests/support.h"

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

class PictureFile : public ::testing::TestWithParam<expected> {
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

TEST_P(PictureFile, LoadsThroughTheLoaderAtItsSize)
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
TEST_P(PictureFile, DrawsMaskedAsTheLibraryDoes)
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

TEST_P(PictureFile, TransparentPartsArePureMagenta)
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
class StandingPicture : public PictureFile {};
class FloorTile : public PictureFile {};
class ScreenPicture : public PictureFile {};

TEST_P(StandingPicture, StandsOnTheBottomRowAtColumn55)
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

TEST_P(FloorTile, HasAnUnbrokenWalkingSurface)
{
    const expected& e = GetParam();
    for (int x = 0; x < raw.width; ++x) EXPECT_FALSE(ismagenta(raw.at(x, 0))) << e.path << " column " << x;
    // Floors stand 80 px apart and their tiles 50 px below: a tile deeper
    // than 30 px would reach the figures on the floor beneath.
    EXPECT_LE(raw.height, 30);
}

// White text, blue beams and black emitter discs must all read on a background.
TEST_P(ScreenPicture, IsMidDarkAndNeverBlue)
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
    const int blocks = (raw.width / block) * (raw.height / block);
    double mean = total / blocks;
    if (e.what == kind::backdrop) {
        EXPECT_GT(mean, 35) << e.path;
    }
}

std::string casename(const ::testing::TestParamInfo<expected>& info)
{
    std::string name = filename(info.param.path);
    return name.substr(0, name.size() - 4);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, PictureFile, ::testing::ValuesIn(table), casename);
INSTANTIATE_TEST_SUITE_P(Figures, StandingPicture, ::testing::ValuesIn(only({kind::figure, kind::exitdoor})), casename);
INSTANTIATE_TEST_SUITE_P(Tiles, FloorTile, ::testing::ValuesIn(only({kind::tile})), casename);
INSTANTIATE_TEST_SUITE_P(Screens, ScreenPicture, ::testing::ValuesIn(only({kind::backdrop, kind::title})), casename);

// ---------------------------------------------------------------- stages

// A stage's picture tells the truth about its rules: wherever falling off the
// bottom kills, the picture shows a drop, its floors show as floors, and
// nothing else in it reads as a ledge to stand on. What reads as a drop is the
// art's own colour family: a shaft fading to near black, or molten lava.
enum class drop { shaft, lava };

struct stagelook {
    int number;
    drop bottom;
    int droptop;  // the first row that shows the drop wherever falling kills
};

// clang-format off
const stagelook stagelooks[] = {
//   stage  drop         from row
    {1,     drop::shaft, 456},
    {2,     drop::shaft, 456},
    {3,     drop::lava,  462},
    {4,     drop::shaft, 456},
};
// clang-format on

void PrintTo(const stagelook& l, std::ostream* out) { *out << "stage " << l.number; }

colour colourat(BITMAP* b, int x, int y)
{
    const int depth = bitmap_color_depth(b), c = getpixel(b, x, y);
    return {getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c)};
}

double lightness(colour c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

bool looksdrop(drop d, colour c)
{
    if (d == drop::shaft) return lightness(c) < 24;
    // Molten: glowing, red leading green, and blue at most half of red.
    return c.r >= 90 && c.r >= c.g + 12 && 2 * c.b <= c.r;
}

// Whether a hero dropped with its body centred on column cx, its feet at row
// 429, falls off the bottom of the screen. A fall from anywhere higher in that
// column that gets this far ends the same way, so only the floors below can
// still save it.
bool fallkills(stage& s, int cx)
{
    hero h;
    h.setloc(cx - 55, 380);
    for (int frame = 0; frame < 10; ++frame) {
        fall(h);
        bool held = false;
        for (floor* f : s.holdlist) held = holdh(*f, h) || held;
        for (floor* f : s.holdchain) held = holdh(*f, h) || held;
        if (held) return false;
        if (killhero(h)) return true;
    }
    return false;
}

std::vector<floor*> floorsof(const stage& s)
{
    std::vector<floor*> all = s.holdchain;
    for (floor* f : s.holdlist)
        if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
    return all;
}

// The stage as its first frame paints the floors: the background with every
// floor's tiles, nothing moving.
class StagePictures : public headlessgame, public ::testing::WithParamInterface<stagelook> {
protected:
    void SetUp() override
    {
        headlessgame::SetUp();
        s = makestage(GetParam().number);
        pictures = loadframepictures(s);
        framedrawing floors;
        composition c(s, &floors, nullptr);
        for (floor* f : floorsof(s)) {
            c.tiles(*f);
            for (int y = f->wherey() + 50; y < f->wherey() + 75; ++y)
                for (int x = std::max(0, f->wherex1()); x < std::min(640, f->wherex2()); ++x) tile[at(x, y)] = true;
        }
        paintframe(floors, pictures);  // on the game's screen
        canvas = platform::screenbitmap();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) light[at(x, y)] = lightness(colourat(canvas, x, y));
    }

    void TearDown() override
    {
        freeframepictures(pictures);
        headlessgame::TearDown();
    }

    static std::size_t at(int x, int y) { return static_cast<std::size_t>(y * 640 + x); }
    bool ontile(int x, int y) const { return tile[at(x, y)]; }
    double lightat(int x, int y) const { return light[at(x, y)]; }

    stage s;
    framepictures pictures;
    BITMAP* canvas = nullptr;                                      // the game's screen, as the first frame left it
    std::vector<bool> tile = std::vector<bool>(640 * 480, false);  // covered by a floor's tiles
    std::vector<double> light = std::vector<double>(640 * 480, 0.0);
};

TEST_P(StagePictures, DropsShowWhereFallingKills)
{
    const stagelook& look = GetParam();
    int deadly = 0;
    std::string wrong;
    for (int cx = 0; cx < 640; ++cx) {
        if (!fallkills(s, cx)) continue;
        ++deadly;
        for (int y = look.droptop; y < 480; ++y)
            if (!ontile(cx, y) && !looksdrop(look.bottom, colourat(canvas, cx, y))) {
                wrong += " " + std::to_string(cx) + "," + std::to_string(y);
                break;
            }
    }
    EXPECT_GT(deadly, 0) << "every stage has somewhere to fall";
    EXPECT_EQ(wrong, "") << "columns where falling kills but the picture shows no drop (column, first row):";
}

TEST_P(StagePictures, FloorsShowWhereTheRulesHold)
{
    const stagelook& look = GetParam();
    for (floor* f : floorsof(s))
        for (int i = 0; i < f->rblocknum(); ++i) {
            const int left = f->wherex1() + 50 * i, top = f->wherey() + 50;
            SCOPED_TRACE("the tile at (" + std::to_string(left) + ", " + std::to_string(top) + ")");
            hero h;
            h.setloc(left + 25 - 55, f->wherey() - 20);
            fall(h);
            EXPECT_TRUE(holdh(*f, h)) << "the rules hold a hero centred on the tile";
            // Its walking surface is never the drop's colour, and it is lit
            // against the space above it, where the hero's feet are.
            double surface = 0, above = 0;
            int columns = 0, dropcoloured = 0;
            for (int x = std::max(0, left); x < std::min(640, left + 50); ++x, ++columns) {
                dropcoloured += looksdrop(look.bottom, colourat(canvas, x, top));
                surface += lightat(x, top);
                for (int y = top - 4; y < top; ++y) above += lightat(x, y) / 4;
            }
            EXPECT_EQ(dropcoloured, 0);
            EXPECT_GT(surface / columns, above / columns + 20)
                << "surface " << surface / columns << ", above it " << above / columns;
        }
}

// A ledge, to the eye, is a lit edge: a row markedly lighter than the row
// above it, at least a tile wide. Only the floors' tiles may show one where
// the hero's feet can go, from the top of a jump to the drop.
TEST_P(StagePictures, NothingButFloorsReadsAsALedge)
{
    const stagelook& look = GetParam();
    int highest = 480;
    for (floor* f : floorsof(s)) highest = std::min(highest, f->wherey());
    const int reach = std::max(1, highest - 100 + 49);  // the feet at the top of a jump
    std::string ledges;
    for (int y = reach; y < look.droptop; ++y) {
        int run = 0;
        for (int x = 0; x < 640; ++x) {
            bool edge = !ontile(x, y) && !ontile(x, y - 1) && lightat(x, y) >= lightat(x, y - 1) + 24;
            run = edge ? run + 1 : 0;
            if (run == 50) ledges += " (" + std::to_string(x - 49) + ", " + std::to_string(y) + ")";
        }
    }
    EXPECT_EQ(ledges, "") << "lit edges a tile wide that are no floor (left end):";
}

std::string stagename(const ::testing::TestParamInfo<stagelook>& info)
{
    return "stage" + std::to_string(info.param.number);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, StagePictures, ::testing::ValuesIn(stagelooks), stagename);

TEST(PictureList, CoversEveryPictureTheGameNames)
{
    std::set<std::string> named(gamepictures.begin(), gamepictures.end());
    std::set<std::string> checked;
    for (const expected& e : table) checked.insert(e.path);
    EXPECT_EQ(named, checked);
}

}  // namespace
}  // namespace evneb
