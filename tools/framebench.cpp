// framebench [ITERATIONS] [SCALE]
// The cost of one frame's work (the rules, the composition and showing it)
// for each stage, as a median over ITERATIONS frames, against the floor: the
// cost of showing the same frames already composed (copying each finished
// picture to the screen and presenting it, as a frame's last step does); and
// the cost of showing such a picture when every row of it is new (as when a
// stage, a card or a screen comes up).
// Built against the window backend it shows the picture at SCALE (default 1)
// and also measures it against the library's own way of showing the same
// pictures (a blit of a picture of the window's depth to the window, a
// stretch_blit at scales above 1, each sent to the display), and the real
// frame period, rest included, at the fastest and the default game speed.
//
// The stage runs with no keys held, so every run of it draws the same
// pictures: one untimed run keeps them, then the floor, the whole pictures
// and the frame work are timed in turn, twice each, and the medians are taken
// over both turns; the library takes its turns between blocks of frames.
#include "platform/platform.h"
#include "services/picturefiles.h"
#include "stages/paint.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#ifdef EVNEB_WINDOW
#include <xalleg.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// A fresh stage n with its pictures, just past its intro, as the runner sets it up.
class benchstage {
public:
    explicit benchstage(int n) : s(evneb::makestage(n)), pictures(evneb::loadframepictures(s))
    {
        evneb::introframe(s, &drawing);
        evneb::paintframe(drawing, pictures);
        evneb::enterplay(s);
    }
    ~benchstage() { evneb::freeframepictures(pictures); }
    benchstage(const benchstage&) = delete;
    benchstage& operator=(const benchstage&) = delete;

    // One iteration's rules and composition; the picture is on the screen bitmap after it.
    void frame()
    {
        evneb::playframe(s, {}, distance, &drawing);
        evneb::paintframe(drawing, pictures);
        distance = distance > 0 ? distance - 1 : evneb::backupstart;
    }

private:
    evneb::stage s;
    evneb::framepictures pictures;
    evneb::framedrawing drawing;
    int distance = evneb::backupstart;
};

// The pictures of `count` frames of stage n.
std::vector<BITMAP*> composed(int n, int count)
{
    benchstage b(n);
    std::vector<BITMAP*> pictures;
    for (int i = 0; i < count; ++i) {
        b.frame();
        platform::rest(0);
        BITMAP* copy = create_bitmap(640, 480);
        blit(platform::screenbitmap(), copy, 0, 0, 0, 0, 640, 480);
        pictures.push_back(copy);
    }
    return pictures;
}

// Each frame's work: the rules, the composition and showing it (presenting
// is the rest, which shows what changed). `after` runs, untimed, after each
// block of ten frames, with the first and one past the last frame of the
// block: what it times then meets the same load on the machine, and only the
// first frame of a block finds the caches as `after` left them.
void timeframes(int n, int count, std::vector<double>& times,
                const std::function<void(int from, int to)>& after = nullptr)
{
    constexpr int block = 10;
    benchstage b(n);
    for (int i = 0; i < count; ++i) {
        clock_type::time_point start = clock_type::now();
        b.frame();
        platform::rest(0);
        times.push_back(milliseconds(clock_type::now() - start));
        if (after && ((i + 1) % block == 0 || i + 1 == count)) after(i / block * block, i + 1);
    }
}

// The floor: showing each finished picture as a frame's last step does.
// With `whole`, a black picture is shown, untimed, before each, so that every
// row changes, as when a stage, a card or a screen comes up.
void timeshowing(const std::vector<BITMAP*>& pictures, std::vector<double>& times, bool whole = false)
{
    for (BITMAP* picture : pictures) {
        if (whole) {
            clear_to_color(platform::screenbitmap(), 0);
            platform::rest(0);
        }
        clock_type::time_point start = clock_type::now();
        blit(picture, platform::screenbitmap(), 0, 0, 0, 0, 640, 480);
        platform::rest(0);
        times.push_back(milliseconds(clock_type::now() - start));
    }
}

#ifdef EVNEB_WINDOW
// The library's own way to show a picture of the window's depth: blitted
// (stretched at scales above 1) to the window, and sent.
void showbylibrary(BITMAP* ready, int scale)
{
    if (scale == 1)
        blit(ready, screen, 0, 0, 0, 0, 640, 480);
    else
        stretch_blit(ready, screen, 0, 0, 640, 480, 0, 0, 640 * scale, 480 * scale);
    XLOCK();
    XFlush(_xwin.display);
    XUNLOCK();
}

// The whole period of `count` frames of stage n, each first resting `delay`
// ms as the game's loop does.
std::vector<double> periods(int n, int count)
{
    benchstage b(n);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        clock_type::time_point start = clock_type::now();
        platform::rest(evneb::delay);  // shows the frame before, as the game's loop does
        b.frame();
        times.push_back(milliseconds(clock_type::now() - start));
    }
    return times;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    int iterations = argc > 1 ? std::atoi(argv[1]) : 300;
    if (iterations < 1) iterations = 1;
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
    for (int n = 1; n <= 4; ++n) {
        std::vector<BITMAP*> pictures = composed(n, iterations);
        std::vector<double> work, floor, whole, library;
        std::vector<BITMAP*> ready;  // the pictures at the window's depth, for the library
        std::function<void(int, int)> bylibrary;
#ifdef EVNEB_WINDOW
        for (BITMAP* picture : pictures) {
            ready.push_back(create_bitmap_ex(bitmap_color_depth(screen), 640, 480));
            blit(picture, ready.back(), 0, 0, 0, 0, 640, 480);
        }
        bylibrary = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                clock_type::time_point start = clock_type::now();
                showbylibrary(ready[i], window.scale);
                library.push_back(milliseconds(clock_type::now() - start));
            }
        };
#endif
        for (int turn = 0; turn < 2; ++turn) {
            timeshowing(pictures, floor);
            timeshowing(pictures, whole, true);
            timeframes(n, iterations, work, bylibrary);
        }
        for (BITMAP* picture : ready) destroy_bitmap(picture);
        for (BITMAP* picture : pictures) destroy_bitmap(picture);
        double w = median(work), f = median(floor);
        std::printf(
            "%s  stage %d  frame work median %.3f ms, showing a composed picture %.3f ms: %.2f times, "
            "a whole new picture %.3f ms",
            where, n, w, f, w / f, median(whole));
        if (!library.empty()) {
            double l = median(library);
            std::printf("; the library's %s %.3f ms: %.2f times", window.scale == 1 ? "blit" : "stretch_blit", l,
                        w / l);
        }
        std::printf(", over %d frames\n", iterations);
    }
#ifdef EVNEB_WINDOW
    for (int setting : {10, 60}) {
        evneb::delay = setting;
        double med = median(periods(2, std::max(50, iterations / 3)));
        std::printf("%s  delay %2d  frame period median %.2f ms (%+.1f %% of the setting)\n", where, setting, med,
                    100.0 * (med - setting) / setting);
    }
#endif
    platform::stop();
    return 0;
}
END_OF_MAIN()
