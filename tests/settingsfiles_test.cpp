// Settings files kept because they once went wrong: the game reads a name
// only where Allegro's configuration routines read the same one, so a value
// it saves is the value read at the next start, and a file the two would
// read differently is refused and left as it is. The fuzzers' seeds include them.
#include "services/settings.h"
#include "tests/support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace evneb {
namespace {

namespace fs = std::filesystem;

std::string readfile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct kept {
    const char* file;
    const char* warned;  // the file is refused with this; "" when it is read
    bool mute;           // settingbool("sound", "mute", false) when it is read
    const char* saved;   // the file after savesetting("sound", "mute", "no"), when read
};

const kept keptfiles[] = {
    // Found by the fuzzer: the library decodes a key with a byte that is not
    // UTF-8 as another key, so a saved value was never read again.
    {"nonutf8key.cfg", "it is not UTF-8 text", false, nullptr},
    {"latin1comment.cfg", "it is not UTF-8 text", false, nullptr},
    {"utf8comment.cfg", "", true, "# r\xc3\xa9glages, \xe2\x99\xaa\n[sound]\nmute = no\neffects = 7\n"},
    // The library finds names without regard to case: so does the game, and
    // a save rewrites the player's own line rather than add one it never reads.
    {"mixedcase.cfg", "", true, "[Sound]\nmute = no\nEFFECTS = 3\n"},
    // A name given twice counts where it comes first, as in the library.
    {"repeated.cfg", "", true, "[sound]\nmute = no\n\n[window]\nscale = 2\n\n[SOUND]\nMUTE = no\n"},
    // The library ends a line at a carriage return of its own.
    {"lonecr.cfg", "it is not a text file", false, nullptr},
    // The library ends a name at a space or '#'.
    {"spacedsection.cfg", "line 3 is not a setting", false, nullptr},
    {"spacedkey.cfg", "line 2 is not a setting", false, nullptr},
    {"hashkey.cfg", "line 2 is not a setting", false, nullptr},
    // Found by the fuzzer (AddressSanitizer saw its own records overwritten;
    // valgrind shows where): the library reads a line into 256 bytes and
    // writes a character of several bytes that starts at their end past it.
    {"longutf8line.cfg", "line 2 is too long", false, nullptr},
    {"utf8line250.cfg", "", true, "[sound]\nmute = no\n"},
};

using SettingsFiles = headlessgame;

TEST_F(SettingsFiles, EachIsReadOrRefusedAndASaveIsReadAgain)
{
    scratchfolder folder;
    fs::path file = folder / "settings.cfg";
    for (const kept& k : keptfiles) {
        SCOPED_TRACE(k.file);
        folder.clear();
        fs::path fixture = fs::path(__FILE__).parent_path() / "settingsfiles" / k.file;
        fs::copy_file(fixture, file);
        const std::string before = readfile(file);
        evneb::resetheadless();
        services::setsettingspath(file.string());
        services::loadsettings();
        EXPECT_EQ(services::settingbool("sound", "mute", false), k.mute);
        services::savesetting("sound", "mute", "no");
        if (*k.warned) {
            ASSERT_EQ(headless::warnings().size(), 2u);  // not read, then not written
            EXPECT_NE(headless::warnings()[0].find(k.warned), std::string::npos) << headless::warnings()[0];
            EXPECT_EQ(readfile(file), before);
            continue;
        }
        EXPECT_EQ(headless::warnings(), std::vector<std::string>{});
        EXPECT_EQ(readfile(file), k.saved);
        // The next start reads what was saved.
        services::loadsettings();
        EXPECT_FALSE(services::settingbool("sound", "mute", true));
    }
}

}  // namespace
}  // namespace evneb
