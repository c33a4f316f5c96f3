/*
 * Lets tests see, feed and isolate the game. Shots copy the screen so that later checks compare
 * pixels the game can no longer change. A liveplayer hooks the headless rest callback and picks
 * its keys from each rest's length, while scratch folders hold files a test may damage. The
 * headlessgame fixture resets the platform and the shared hero and delay state around each test,
 * and the player relies on that state to tell frames, cards and the menu apart.
 */
#include "tests/support.h"

#include "testkit/scripted.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace evneb {

shot takeshot()
{
    BITMAP* screen = platform::screenbitmap();
    BITMAP* copy = create_bitmap_ex(16, screen->w, screen->h);
    blit(screen, copy, 0, 0, 0, 0, screen->w, screen->h);
    // The last copy of the shot to go calls destroy_bitmap, so shots can be passed by value.
    return shot{std::shared_ptr<BITMAP>(copy, destroy_bitmap)};
}

void shootat(long long t, shot& into)
{
    // The callback keeps a reference, so the caller's shot must still exist when the clock reaches
    // t.
    headless::at(t, [&into] { into = takeshot(); });
}

bool showstext(const shot& s, int x, int y, const std::string& text, bool opaque, int colour)
{
    // An empty shot answers false before its null bitmap is used.
    return s && evneb::showstext(s.bitmap.get(), x, y, text, opaque, colour);
}

script routescript(int stage)
{
    auto path = std::filesystem::path(__FILE__).parent_path() / "routes" / ("stage" + std::to_string(stage) + ".rec");
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    return readscript(in);
}

script quitinstage1(const script& frames)
{
    script lines = {"menu ENTER +3000",  "# story 1",       "enter story1 +600", "# story 2",
                    "enter story2 +600", "# stage 1 intro", "enter intro1 +600"};
    lines.insert(lines.end(), frames.begin(), frames.end());
    // The Esc frame counts as played too: the default three frames give "end 1 quit 4".
    const std::string played = std::to_string(frames.size() + 1);
    lines.insert(lines.end(), {"frame E", "# the pause prompt", "pause Y +600", "end 1 quit " + played,
                               "# the pause prompt, held as the stage ends", "over quit in stage 1", "# game over",
                               "menu ESC +4500"});
    return lines;
}

bool showspicture(const shot& s, const char* path, int x, int y)
{
    if (!s) return false;
    BITMAP* picture = services::loadpicture(path);
    const int mask = bitmap_mask_color(picture);
    bool same = true;
    for (int py = 0; py < picture->h && same; ++py)
        for (int px = 0; px < picture->w && same; ++px) {
            int colour = getpixel(picture, px, py);
            // Pixels in the mask colour are skipped, so the shot may hold anything there. The
            // first mismatch ends both loops, and the picture is still freed below.
            if (colour != mask) same = s.pixel(x + px, y + py) == colour;
        }
    services::freepicture(picture);
    return same;
}

namespace {

// Gives the folder's owner back the right to write there, which a test may have taken away.
void letwrite(const std::filesystem::path& folder)
{
    std::error_code ignored;  // nothing to give when there is no folder yet
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
}

// A name of its own for each scratch folder of the process.
std::filesystem::path freshfolder()
{
    static int made = 0;
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // within one apart: process 4321 gets evneb-test-4321-1, then evneb-test-4321-2.
    return std::filesystem::temp_directory_path() /
           ("evneb-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
}

}  // namespace

// Clearing first also removes what an earlier process with the same id may have left.
scratchfolder::scratchfolder() : folder(freshfolder()) { clear(); }

scratchfolder::~scratchfolder()
{
    letwrite(folder);
    // The error is dropped because an exception leaving a destructor would end the program;
    // clear() lets it throw instead.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void scratchfolder::clear()
{
    letwrite(folder);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

// The scratch member is declared first, so its folder exists before its path is copied here. The
// game's data folder setting is left alone.
scratchdata::scratchdata() : pristine(services::datafolder()), folder(scratch.path())
{
    std::filesystem::copy(pristine, folder, std::filesystem::copy_options::recursive);
}

void scratchdata::restore(const std::string& file) const
{
    std::filesystem::copy_file(pristine / file, folder / file, std::filesystem::copy_options::overwrite_existing);
}

void liveplayer::attach()
{
    // The callback holds this object's address, so the player must neither move nor go away while
    // it is the watcher.
    headless::onrest([this](int ms) { rest(ms); });
}

void liveplayer::rest(int ms)
{
    long long now = headless::now();
    // Noted before the return below, so a player that only watches, or is leaving, still records
    // each rest.
    seen.push_back("rest " + std::to_string(ms) + " " + hexhash(picturehash(platform::screenbitmap())));
    if (leaving || !plays) return;
    headless::releaseall();
    // A quick retry's death card rests as long as a screen that waits; it follows a frame that cost a life.
    const bool shortcard = quickretry && ms == quickcard && frame > 0 && hero::life < attemptlife;
    if (ms == delay) {
        if (frame == 0) {  // a new attempt: its keys, or none
            keys = attempts.empty() ? std::vector<std::vector<int>>{} : framekeys(attempts.front());
            if (!attempts.empty()) attempts.pop_front();
            attemptlife = hero::life;
        }
        if (frame < static_cast<int>(keys.size()))
            for (int key : keys[frame]) headless::hold(key, true);
        // Counts the frames begun, even past the end of the keys, where nothing is held. After
        // three rests of this length a card records 3.
        ++frame;
    } else if (ms == 3000) {
        // Presses are set ahead on the virtual clock, and the releaseall above has already let go
        // of the last frame's keys.
        headless::press(KEY_ENTER, now + 3100, now + 3150);
    } else if (ms == 500 && !shortcard && !answers.empty()) {
        headless::press(answers.front(), now + 700, now + 750);
        answers.pop_front();
    } else if (ms == 2000 || shortcard) {
        if (frame > 0 && hero::level != 0) ended.push_back(frame);  // the death or completion card
        frame = 0;
        // Once leaving is set, later rests return before releaseall, so this player never lets go
        // of Esc.
        if (answers.empty() && hero::level == 0) {
            leaving = true;  // the campaign is over: Esc in the menu
            headless::hold(KEY_ESC, true);
        }
    }
}

void headlessgame::SetUp()
{
    evneb::resetheadless();
    std::string problem;
    ASSERT_TRUE(platform::startlibrary(problem)) << problem;
    ASSERT_TRUE(platform::openwindow(problem)) << problem;
    evneb::resetheadless();  // opening the screen is not part of what a test looks at
    clear_to_color(platform::screenbitmap(), black());
    hero::life = 5;
    hero::timebonus = 0;
    hero::level = 0;
    // The liveplayer takes a rest of exactly this length for a stage frame, so it must differ from
    // the 500, 2000 and 3000 ms rests it also acts on.
    delay = 60;
    quickretry = false;
    headless::setdeadline(10 * 60 * 1000);  // a wait that never ends fails instead of hanging
}

void headlessgame::TearDown()
{
    // An expectation, not an assertion, so the clean-up below still runs after a leak.
    EXPECT_EQ(services::livepictures(), 0) << "a picture was not freed";
    quickretry = false;  // a comfort option a test turned on goes with it
    platform::stop();
    evneb::resetheadless();
}

std::string readtext(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writetext(const std::filesystem::path& file, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text can be read back at
    // once.
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<char> readall(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeall(const std::filesystem::path& file, const std::vector<char>& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void putlittle(std::vector<char>& bytes, std::size_t at, std::uint32_t value, int count)
{
    // Lowest byte first: 0x1234 with a count of 2 stores 0x34, then 0x12. The bytes must already
    // exist, as nothing is resized, and count may be at most 4, the width of value.
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

}  // namespace evneb
