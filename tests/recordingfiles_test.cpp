// Recordings kept because they once went wrong, played through the whole game
// as --verify plays them: each ends with its status and message, and the
// game's reads are live again afterwards. The fuzzers' seeds include them.
#include "program.h"
#include "services/journal.h"
#include "tests/support.h"

#include <filesystem>
#include <string>

namespace evneb {
namespace {

using RecordingFiles = headlessgame;

struct kept {
    const char* file;
    int status;
    const char* said;  // on stderr
};

const kept keptfiles[] = {
    // Found by the fuzzer: refused at the menu, with a line left over, the
    // check for what is left after the end threw and left the reads replaying.
    {"moreafterend.rec", 1, "line 2: 'over score -12' where the main menu is up"},
};

TEST_F(RecordingFiles, EachEndsWithItsStatusAndTheReadsLiveAgain)
{
    for (const kept& k : keptfiles) {
        SCOPED_TRACE(k.file);
        std::string path = (std::filesystem::path(__FILE__).parent_path() / "recordingfiles" / k.file).string();
        testing::internal::CaptureStderr();
        int status = runprogram({"--verify", path});
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, k.status);
        EXPECT_NE(said.find(k.said), std::string::npos) << said;
        EXPECT_FALSE(services::replaying());
        services::resetjournal();
    }
}

}  // namespace
}  // namespace evneb
