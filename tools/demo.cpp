// demo RECORDING [ROUTES]
// Records the fastest possible run of the whole campaign: the whole program,
// headless, from the title through the menu, the stories and the four stages
// played on their winning routes (ROUTES/stageN.rec, by default the tests'
// routes), to the score and back to the menu, with the game's own recorder.
// Each screen that waits for Enter is given time to be read. `evneb --demo`
// shows the recording; it verifies to the best possible score.
#include "platform/headless.h"
#include "platform/platform.h"
#include "program.h"
#include "services/journal.h"
#include "testkit/scripted.h"
#include "world/gamestate.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// How long each screen that waits for Enter stays up, in the order a
// campaign with no deaths shows them.
struct wait {
    const char* screen;
    int ms;
};
const wait waits[] = {
    {"story1", 6000}, {"story2", 4000}, {"intro1", 1500}, {"intro2", 1500}, {"story3", 4000},
    {"intro3", 1500}, {"intro4", 2000}, {"story4", 5000}, {"score", 4000},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: demo RECORDING [ROUTES]\n");
        return 2;
    }
    std::filesystem::path routes =
        argc == 3 ? argv[2] : std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "routes";
    std::vector<std::vector<std::vector<int>>> scripts;  // each stage's keys, frame by frame
    for (int stage = 1; stage <= 4; ++stage) {
        std::ifstream in(routes / ("stage" + std::to_string(stage) + ".rec"));
        if (!in) {
            std::fprintf(stderr, "demo: no route for stage %d in %s\n", stage, routes.c_str());
            return 1;
        }
        scripts.push_back(evneb::framekeys(evneb::readscript(in)));
    }
    std::string problem;
    if (!services::startrecording(argv[1], true, problem)) {
        std::fprintf(stderr, "demo: %s\n", problem.c_str());
        return 1;
    }

    // A player at the keyboard, acting at the game's rests.
    evneb::resetheadless();
    std::size_t waited = 0;
    int stage = 0, frame = 0;
    headless::onrest([&](int ms) {
        long long now = headless::now();
        if (ms == 3000) {
            headless::press(KEY_ENTER, now + 3000 + 1000, now + 3000 + 1050);  // a second of the menu
        } else if (ms == 500 && waited < std::size(waits)) {
            const wait& w = waits[waited++];
            headless::press(KEY_ENTER, now + w.ms, now + w.ms + 50);
            if (std::string(w.screen).rfind("intro", 0) == 0) {
                stage = w.screen[5] - '0';
                frame = 0;
            }
        } else if (ms == evneb::delay && stage > 0) {
            headless::releaseall();
            const std::vector<std::vector<int>>& script = scripts[stage - 1];
            if (frame < static_cast<int>(script.size()))
                for (int key : script[frame]) headless::hold(key, true);
            ++frame;
        } else if (ms == 2000 && waited == std::size(waits)) {
            headless::press(KEY_ESC, now + 2500, now + 2550);  // after the game-over picture, Esc at the menu
        }
    });
    headless::setdeadline(10 * 60 * 1000);
    return evneb::runprogram({});
}
END_OF_MAIN()
