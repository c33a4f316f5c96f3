// Shared test fixture: the headless platform with the game state reset, and
// ways to look at what a player would see.
#pragma once

#include "platform/headless.h"
#include "platform/platform.h"
#include "services/datafiles.h"
#include "services/picturefiles.h"
#include "testkit/scripted.h"
#include "world/gamestate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace evneb {

// A copy of the screen, kept after the game has drawn over it.
struct shot {
    std::shared_ptr<BITMAP> bitmap;
    explicit operator bool() const { return bool(bitmap); }
    int pixel(int x, int y) const { return getpixel(bitmap.get(), x, y); }
};

shot takeshot();
// Takes a shot when the virtual clock reaches t; the shot fills in then.
void shootat(long long t, shot& into);

using platform::black;
using platform::blue;
using platform::white;

// True when every pixel that the font sets for `text` at (x, y) is white
// (or `colour`, when it is given); with `opaque`, also every other pixel of
// the text's box is black.
bool showstext(const shot& s, int x, int y, const std::string& text, bool opaque = false, int colour = -1);
// The winning script of a stage kept in tests/routes.
script routescript(int stage);

// A campaign quit in stage 1, as a player records it: Enter in the menu as
// the title goes, Enter on both stories and on the intro, the `frames`, then
// Esc at the next frame's pause check and Y at the prompt; Esc in the menu
// after the game-over picture. Notes name the rests where its screens are seen.
script quitinstage1(const script& frames = script(3, "frame -"));

// True when the picture file appears in the shot, masked, at (x, y).
bool showspicture(const shot& s, const char* path, int x, int y);

// A file's bytes; writing replaces the file; a little-endian number of
// `count` bytes put at `at`, for damaging data files in place.
std::vector<char> readall(const std::filesystem::path& file);
// A file's bytes as text ("" when there is none); writing replaces the file.
std::string readtext(const std::filesystem::path& file);
void writetext(const std::filesystem::path& file, const std::string& text);
void writeall(const std::filesystem::path& file, const std::vector<char>& bytes);
void putlittle(std::vector<char>& bytes, std::size_t at, std::uint32_t value, int count);

// A folder of the test's own under the system's temporary folder: empty when
// made, and removed with all it holds when it goes, even once the test has
// taken away its own right to write there.
class scratchfolder {
public:
    scratchfolder();
    ~scratchfolder();
    scratchfolder(const scratchfolder&) = delete;
    scratchfolder& operator=(const scratchfolder&) = delete;

    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return folder / name; }
    // Empty again.
    void clear();

private:
    std::filesystem::path folder;
};

// A copy of the game's data folder in a scratch folder, for a test to break.
struct scratchdata {
    scratchdata();
    // Puts the file back as the game has it.
    void restore(const std::string& file) const;

    scratchfolder scratch;
    std::filesystem::path pristine;  // the game's own data folder
    std::filesystem::path folder;    // the copy
};

// A player at the keyboard, acting at the game's rests: Enter in the menu
// after the title; for each screen that waits after its 500 ms rest, the
// next of `answers` (Enter, or Y or N at the pause prompt); in each stage
// attempt, the next of `attempts`, one line of keys per frame. Once the
// answers are used up, the next campaign's end is followed by Esc in the
// menu. It notes every rest with the screen as it stood, and how many
// frames each attempt that ended in a death or a completion had (a quick
// retry's death card included).
struct liveplayer {
    std::deque<int> answers;
    std::deque<script> attempts;  // the frame lines of each attempt
    bool plays = true;            // false: only watches

    std::vector<std::string> seen;  // "rest MS HASH" for every rest
    std::vector<int> ended;         // frames of each attempt that ended with a card

    // Acts from now on, until headless::onrest() is given another watcher.
    void attach();

private:
    std::vector<std::vector<int>> keys;  // of the attempt being played, frame by frame
    int frame = 0;
    int attemptlife = 0;  // hero::life as the attempt began
    bool leaving = false;

    void rest(int ms);
};

class headlessgame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace evneb
