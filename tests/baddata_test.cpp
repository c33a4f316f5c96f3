// Broken picture files: one picture of each kind, damaged in each way, found
// either by the check at start-up or by its loader while the game runs. The
// program must name the file and the folder in one message, end with status
// 1, free every picture, and show nothing more once the file is bad.
#include "program.h"
#include "services/version.h"
#include "stages/stages.h"
#include "tests/support.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace evneb {
namespace {

namespace fs = std::filesystem;

using BadPicture = headlessgame;

enum class damage { missing, empty, halved, offsetintoheader, bitfields, notbmp, rle };

struct damagekind {
    damage what;
    const char* name;
    const char* reason;  // as the message gives it
};

const damagekind damages[] = {
    {damage::missing, "missing", "missing"},
    {damage::empty, "empty", "empty"},
    {damage::halved, "cut to half its length", "truncated"},
    // The size field cleared and the pixel offset pointing into the header:
    // load_bmp would start at the header's end and read past the file's.
    {damage::offsetintoheader, "cut short, offset into the header", "truncated"},
    // load_bmp reads bit-field rows right after the masks, whatever the header says.
    {damage::bitfields, "a 16-bit bit-field picture cut short", "truncated"},
    {damage::notbmp, "a text file", "not a BMP picture"},
    // load_bmp writes a long RLE run past the row's end.
    {damage::rle, "an RLE picture with a run past its row", "RLE-compressed"},
};

// The headers of a 16x4 picture: the file header, then the 40-byte info header.
std::vector<char> smallheader(std::uint32_t pixeloffset, int bits, std::uint32_t compression)
{
    std::vector<char> bytes(54);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putlittle(bytes, 10, pixeloffset, 4);
    putlittle(bytes, 14, 40, 4);  // info header size
    putlittle(bytes, 18, 16, 4);  // width
    putlittle(bytes, 22, 4, 4);   // height
    putlittle(bytes, 26, 1, 2);   // planes
    putlittle(bytes, 28, static_cast<std::uint32_t>(bits), 2);
    putlittle(bytes, 30, compression, 4);
    return bytes;
}

// An 8-bit RLE picture, complete, whose runs overrun the rows.
std::vector<char> overrunningrle()
{
    std::vector<char> bytes = smallheader(54 + 1024, 8, 1);
    bytes.resize(54 + 1024);  // the palette
    for (int run = 0; run < 8; ++run) bytes.insert(bytes.end(), {char(255), char(7)});
    bytes.insert(bytes.end(), {0, 1});  // end of picture
    putlittle(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    return bytes;
}

// A 16-bit bit-field picture with half its rows, the size field left at 0.
std::vector<char> shortbitfields()
{
    std::vector<char> bytes = smallheader(54 + 12, 16, 3);
    const std::uint32_t masks[] = {0xf800, 0x07e0, 0x001f};
    for (std::uint32_t mask : masks) {
        bytes.resize(bytes.size() + 4);
        putlittle(bytes, bytes.size() - 4, mask, 4);
    }
    bytes.resize(bytes.size() + 16 * 2 * 2);  // two rows of four
    return bytes;
}

void spoil(const fs::path& file, damage what)
{
    std::vector<char> bytes = what == damage::missing || what == damage::empty ? std::vector<char>{} : readall(file);
    switch (what) {
    case damage::missing: fs::remove(file); return;
    case damage::empty: break;
    case damage::halved: bytes.resize(bytes.size() / 2); break;
    case damage::offsetintoheader:
        bytes.resize(bytes.size() - 40);
        putlittle(bytes, 2, 0, 4);
        putlittle(bytes, 10, 0, 4);
        break;
    case damage::bitfields: bytes = shortbitfields(); break;
    case damage::notbmp: {
        const char text[] = "EV & NEB pictures go here\n";
        bytes.assign(text, text + std::strlen(text));
        break;
    }
    case damage::rle: bytes = overrunningrle(); break;
    }
    writeall(file, bytes);
}

// How far the program must go before it loads the picture, and what the
// screen shows just before.
enum class reach { title, help, story, stage };

struct picturekind {
    const char* kind;
    const char* file;
    reach loadedby;
};

const picturekind pictures[] = {
    {"menu", "menu.bmp", reach::title},
    {"shell card", "press.bmp", reach::help},
    {"story picture", "beginning.bmp", reach::story},
    {"stage card", "stg1.bmp", reach::stage},
    {"background", "warehouse.bmp", reach::stage},
    {"sprite", "ev.bmp", reach::stage},
    {"floor tile", "warehousefloor.bmp", reach::stage},
};

// The keys that lead to the picture's loader, and when the file goes bad:
// on the title screen, in the menu, or while the second story screen waits
// (the stage loads its pictures when Enter leaves it).
long long scriptto(reach r)
{
    switch (r) {
    case reach::title: return 1500;
    case reach::help: headless::press(KEY_F1, 4000, 4050); return 3500;
    case reach::story: headless::press(KEY_ENTER, 4000, 4050); return 3500;
    case reach::stage:
        headless::press(KEY_ENTER, 4000, 4050);  // the menu starts a campaign
        headless::press(KEY_ENTER, 5000, 5050);  // leaves the first story screen
        headless::press(KEY_ENTER, 6000, 6050);  // leaves the second: the stage loads
        return 5700;
    }
    return 0;
}

// What the screen shows when the file goes bad.
bool showsbefore(const shot& s, reach r)
{
    switch (r) {
    case reach::title:
        return showstext(s, 20, 20, std::string(" EV & NEB version ") + services::gameversion + " by Dovan Kestrov",
                         true);
    case reach::help:
    case reach::story: return showspicture(s, "data/menu.bmp", 0, 0);
    case reach::stage: return showspicture(s, "data/atwarehouse.bmp", 10, 10);
    }
    return false;
}

bool samescreen(const shot& a, const shot& b)
{
    for (int y = 0; y < 480; ++y)
        if (std::memcmp(a.bitmap->line[y], b.bitmap->line[y], 640 * 2) != 0) return false;
    return true;
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct outcome {
    int status = 0;
    std::string message;
    bool window = false;
    int live = -1;
};

constexpr int stillrunning = -1;

// Runs the program until it ends or the clock passes `deadline`.
outcome runcaptured(long long deadline)
{
    outcome o;
    headless::setdeadline(deadline);
    testing::internal::CaptureStderr();
    try {
        o.status = runprogram();
    } catch (const headless::outofscript&) {
        o.status = stillrunning;
    }
    o.message = testing::internal::GetCapturedStderr();
    o.window = headless::windowopened();
    o.live = services::livepictures();
    services::freeallpictures();
    return o;
}

// One message, naming this file with its reason and the folder, and no other picture.
void expectonemessage(const outcome& o, const picturekind& p, const damagekind& d, const fs::path& folder)
{
    EXPECT_EQ(count(o.message, "EV & NEB:"), 1) << o.message;
    EXPECT_NE(o.message.find(std::string(p.file) + ": " + d.reason), std::string::npos) << o.message;
    EXPECT_NE(o.message.find(folder.string()), std::string::npos) << o.message;
    EXPECT_EQ(count(o.message, ".bmp"), 1) << o.message;
}

TEST_F(BadPicture, AtStartStopsTheProgramBeforeAnyWindow)
{
    scratchdata data;
    for (const picturekind& p : pictures)
        for (const damagekind& d : damages) {
            SCOPED_TRACE(std::string(p.kind) + " " + p.file + ", " + d.name + ", at start-up");
            evneb::resetheadless();
            services::setdatafolder(data.folder.string());
            spoil(data.folder / p.file, d.what);
            const int marker = makecol(255, 0, 255);
            clear_to_color(platform::screenbitmap(), marker);
            outcome o = runcaptured(0);  // no time passes before the check
            EXPECT_EQ(o.status, 1) << (o.status == stillrunning ? "the program went on" : "");
            expectonemessage(o, p, d, data.folder);
            EXPECT_FALSE(o.window);
            EXPECT_EQ(o.live, 0);
            EXPECT_EQ(headless::rests(), std::vector<int>{}) << "the title was shown";
            shot after = takeshot();
            bool untouched = true;
            for (int y = 0; y < 480 && untouched; ++y)
                for (int x = 0; x < 640 && untouched; ++x) untouched = after.pixel(x, y) == marker;
            EXPECT_TRUE(untouched) << "something was drawn";
            data.restore(p.file);
        }
}

TEST_F(BadPicture, WhileRunningStopsItBeforeItsScreenIsDrawn)
{
    scratchdata data;
    for (const picturekind& p : pictures)
        for (const damagekind& d : damages) {
            SCOPED_TRACE(std::string(p.kind) + " " + p.file + ", " + d.name + ", while running");
            evneb::resetheadless();
            services::setdatafolder(data.folder.string());
            shot before;
            long long when = scriptto(p.loadedby);
            headless::at(when, [&] {
                spoil(data.folder / p.file, d.what);
                before = takeshot();
            });
            outcome o = runcaptured(when + 2000);  // each loader runs within 1500 ms of the break
            shot after = takeshot();
            long long ended = headless::now();
            evneb::resetheadless();  // back to the game's own pictures, to compare with
            EXPECT_EQ(o.status, 1) << (o.status == stillrunning ? "the program went on" : "");
            expectonemessage(o, p, d, data.folder);
            EXPECT_TRUE(o.window);
            EXPECT_EQ(o.live, 0);
            ASSERT_TRUE(before) << "the program ended at " << ended << ", before the file was broken";
            EXPECT_TRUE(showsbefore(before, p.loadedby)) << "the script did not reach the screen before the loader";
            EXPECT_TRUE(samescreen(before, after)) << "something was drawn after the file went bad";
            data.restore(p.file);
        }
}

// A stage loads its pictures when it starts: a missing one stops it there,
// and the ones it had loaded before go with it, with no sweep after.
TEST_F(BadPicture, MissingAtAStageStartLeavesNoOtherLoaded)
{
    scratchdata data;
    void (*const stages[])() = {stg1, stg2, stg3, stg4};
    for (int n = 1; n <= 4; ++n) {
        std::string number = std::to_string(n);
        stage s = makestage(n);
        std::set<std::string> files = {
            "aaa.bmp", "com.bmp", "stg" + number + ".bmp", "lvl" + number + ".bmp", "press.bmp", s.background + ".bmp"};
        for (const std::string& picture : s.pictures) files.insert(picture + ".bmp");
        for (const std::string& file : files) {
            SCOPED_TRACE("stage " + number + " without " + file);
            evneb::resetheadless();
            services::setdatafolder(data.folder.string());
            startcampaign(n);
            fs::remove(data.folder / file);
            headless::closeat(1000);  // should the stage get past its start
            try {
                stages[n - 1]();
                ADD_FAILURE() << "the stage was played";
            } catch (const services::badpicture& bad) {
                EXPECT_EQ(bad.file, file);
            } catch (const platform::closed&) {
                ADD_FAILURE() << "the stage started";
            }
            EXPECT_EQ(services::livepictures(), 0);
            services::freeallpictures();  // a leak shows in its own case only
            data.restore(file);
        }
    }
}

}  // namespace
}  // namespace evneb
