// framebench [ITERATIONS] [SCALE]
// The cost of one frame's work (the rules, the composition and showing it)
// for each stage, as a median over ITERATIONS frames; built against the
// window backend it shows the picture at SCALE (default 1) and also measures
// the real frame period, rest included, at the fastest and the default game
// speed.
#include "platform/platform.h"
#include "world/gamestate.h"
#include "stages/stages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double milliseconds(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `iterations` frames of a fresh stage n; with `resting`, each frame
// first rests `delay` ms as the game's loop does, and the whole period is timed.
std::vector<double> frames(int n, int iterations, bool resting)
{
    evneb::stage s = evneb::makestage(n);
    evneb::loadpictures(s);
    BITMAP* background = platform::loadpicture(s.background);
    evneb::introframe(s, background);
    evneb::enterplay(s);
    std::vector<double> times;
    int distance = evneb::backupstart;
    for (int i = 0; i < iterations; ++i) {
        clock_type::time_point start = clock_type::now();
        if (resting) platform::rest(evneb::delay);
        evneb::playframe(s, {}, distance, background);
        platform::rest(0);  // shows the frame, as the next frame's rest would, and waits no more
        times.push_back(milliseconds(clock_type::now() - start));
        distance = distance > 0 ? distance - 1 : evneb::backupstart;
    }
    platform::freepicture(background);
    evneb::freepictures(s);
    return times;
}

}  // namespace

int main(int argc, char** argv)
{
    int iterations = argc > 1 ? std::atoi(argv[1]) : 300;
    platform::windowchoice window;
    window.scale = argc > 2 ? std::atoi(argv[2]) : 1;
    std::string problem;
    if (!platform::startlibrary(problem) || !platform::openwindow(window, problem)) {
        std::fprintf(stderr, "framebench: %s\n", problem.c_str());
        return 1;
    }
#ifdef EVNEB_WINDOW
    std::string shown = "window x" + std::to_string(window.scale);
    const char* where = shown.c_str();
#else
    const char* where = "memory";
#endif
    for (int n = 1; n <= 4; ++n)
        std::printf("%s  stage %d  frame work median %.3f ms over %d frames\n", where, n, median(frames(n, iterations, false)),
                    iterations);
#ifdef EVNEB_WINDOW
    for (int setting : {10, 60}) {
        evneb::delay = setting;
        std::vector<double> periods = frames(2, std::max(50, iterations / 3), true);
        double med = median(periods);
        std::printf("%s  delay %2d  frame period median %.2f ms (%+.1f %% of the setting)\n", where, setting, med,
                    100.0 * (med - setting) / setting);
    }
#endif
    platform::stop();
    return 0;
}
END_OF_MAIN()
