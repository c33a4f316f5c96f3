// Sound files kept because they once went wrong: the start-up check refuses
// each one the library would hand to the mixer as something it cannot play,
// with its reason, and the loading refuses it the same way; the rates at the
// edges load and play. The fuzzers' seeds include them.
#include "platform/headlesssound.h"
#include "platform/platform.h"
#include "services/soundfiles.h"
#include "tests/support.h"

#include <filesystem>
#include <string>

namespace evneb {
namespace {

namespace fs = std::filesystem;

using WavFiles = headlessgame;

fs::path fixtures() { return fs::path(__FILE__).parent_path() / "wavfiles"; }

struct kept {
    const char* file;
    const char* reason;  // "" when it loads
};

const kept keptfiles[] = {
    // Found by the fuzzer: 669,780,258 Hz. The library keeps the rate times
    // 4096 in an int, which overflows; the mixer then steps backwards through
    // a loop and reads before the sound.
    {"rate669mhz.wav", "its sample rate is not one the game plays"},
    // A rate of 0 never moves: an effect would hold its voice for good.
    {"rate0.wav", "its sample rate is not one the game plays"},
    {"rate999.wav", "its sample rate is not one the game plays"},
    {"rate192001.wav", "its sample rate is not one the game plays"},
    {"rate1000.wav", ""},
    {"rate192000.wav", ""},
    // One byte of 16-bit sound: the library makes a sample of no frames, and
    // the mixer reads one frame of it anyway.
    {"mono16halfframe.wav", "its sound does not end on a whole frame"},
    // The library reads 4 of the 6 bytes and takes the next chunk from inside this one.
    {"stereo16partframe.wav", "its sound does not end on a whole frame"},
    // The last frame would be half left as the allocator gave it.
    {"stereo8partframe.wav", "its sound does not end on a whole frame"},
};

TEST_F(WavFiles, EachIsRefusedWithItsReasonOrPlays)
{
    // A copy of the game's sounds with the kept file as the jump.
    scratchfolder folder;
    for (const char* sound : services::gamesounds) {
        fs::path name = fs::path(sound).filename();
        fs::copy_file(fs::path(services::datafolder()) / name, folder / name);
    }
    services::setdatafolder(folder.path().string());
    for (const kept& k : keptfiles) {
        SCOPED_TRACE(k.file);
        fs::copy_file(fixtures() / k.file, folder / "jump.wav", fs::copy_options::overwrite_existing);
        EXPECT_EQ(services::soundproblem("data/jump.wav"), k.reason);
        std::string reason, nodevice;
        try {
            ASSERT_TRUE(services::startsound(nodevice)) << nodevice;
            platform::play(platform::effect::jump);
            EXPECT_EQ(headless::soundcalls().back().what, "effect jump");
        } catch (const services::badsound& bad) {
            reason = bad.reason;
            EXPECT_EQ(bad.file, "jump.wav");
            EXPECT_FALSE(platform::soundstarted());
        }
        EXPECT_EQ(reason, k.reason);
        platform::stopsound();
    }
}

}  // namespace
}  // namespace evneb
