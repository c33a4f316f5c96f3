/*
 * Draws the timer's box: the frame count, par and best, then in a campaign a row for each stage,
 * the running total and the sum of best. drawtimer() lays the rows out through row(), and
 * difference() gives each gap its text and its colour. timerheight() counts the lines separately,
 * so a row added to drawtimer() must be counted there too.
 */
#include "stages/overlay.h"

#include <cstdio>
#include <numeric>

namespace evneb {

namespace {

constexpr int lineheight = 10;
constexpr int margin = 4;

int green() { return makecol(40, 220, 40); }
int red() { return makecol(240, 50, 50); }
int grey() { return makecol(150, 150, 150); }
int white() { return makecol(255, 255, 255); }

// One line of the box: a label, a number of frames and a difference, in columns.
void row(BITMAP* screen, int line, const char* label, int frames, int mark, bool showdiff = true)
{
    const int y = timery + margin + line * lineheight;
    textout_ex(screen, font, label, timerx + margin, y, white(), -1);
    // Zero stands for a figure not known: it shows a dash and gets no difference.
    if (frames <= 0) {
        textout_right_ex(screen, font, "-", timerx + 128, y, grey(), -1);
        return;
    }
    textprintf_right_ex(screen, font, timerx + 128, y, white(), -1, "%d", frames);
    if (!showdiff || mark <= 0) return;
    timerdiff d = difference(frames, mark);
    textout_right_ex(screen, font, d.text, timerx + timerwidth - margin, y, d.ahead ? green() : red(), -1);
}

int sum(const std::vector<int>& frames, std::size_t count)
{
    // The count is cut to what the list holds, so an empty personal best sums to 0 and row() then
    // leaves the difference out.
    return std::accumulate(frames.begin(), frames.begin() + static_cast<long>(std::min(count, frames.size())), 0);
}

}  // namespace

int timerheight(const timerview& v)
{
    int lines = 3;
    // A blank line, the stages and two closing rows: with a personal best 3 + 1 + 4 + 2 = 10
    // lines, 106 pixels high.
    if (!v.splits.empty()) lines += 1 + static_cast<int>(v.pbsplits.empty() ? v.splits.size() : 4) + 2;
    return lines * lineheight + 2 * margin - 2;
}

timerdiff difference(int frames, int mark)
{
    timerdiff d{};
    const int by = frames - mark;
    // The sign is written even for zero, so 97 against 100 reads "-3" and a tie "+0"; the longest
    // int fits the 16 bytes.
    std::snprintf(d.text, sizeof d.text, "%+d", by);
    d.ahead = by <= 0;
    return d;
}

void drawtimer(BITMAP* screen, const timerview& v)
{
    // Corners are inclusive, hence the -1: 172 pixels from x 464 end at 635.
    rectfill(screen, timerx, timery, timerx + timerwidth - 1, timery + timerheight(v) - 1, makecol(0, 0, 0));
    rect(screen, timerx, timery, timerx + timerwidth - 1, timery + timerheight(v) - 1, grey());
    row(screen, 0, "FRAMES", v.frame, 0, false);
    row(screen, 1, "PAR", v.par, 0, false);
    // Drawn here and not by row(), which would compare the par itself with a mark; this compares
    // the current frame count with the par.
    if (v.par > 0) {
        timerdiff d = difference(v.frame, v.par);
        textout_right_ex(screen, font, d.text, timerx + timerwidth - margin, timery + margin + lineheight,
                         d.ahead ? green() : red(), -1);
    }
    row(screen, 2, "BEST", v.best, 0, false);
    if (v.best > 0) {
        timerdiff d = difference(v.frame, v.best);
        textout_right_ex(screen, font, d.text, timerx + timerwidth - margin, timery + margin + 2 * lineheight,
                         d.ahead ? green() : red(), -1);
    }
    if (v.splits.empty()) return;

    // The campaign: each stage's split against the personal best's.
    const int stages = v.pbsplits.empty() ? static_cast<int>(v.splits.size()) : 4;
    int line = 4;
    for (int n = 0; n < stages; ++n, ++line) {
        char label[24];
        std::snprintf(label, sizeof label, "STAGE %d", n + 1);
        const std::size_t at = static_cast<std::size_t>(n);
        // With a personal best all four stages are listed, so those not yet reached get 0 and show
        // a dash.
        const int frames = at < v.splits.size() ? v.splits[at] : 0;
        const int mark = at < v.pbsplits.size() ? v.pbsplits[at] : 0;
        row(screen, line, label, frames, mark);
    }
    // The running total against the personal best's at the same stage.
    row(screen, line++, "TOTAL", sum(v.splits, v.splits.size()), sum(v.pbsplits, v.splits.size()));
    row(screen, line, "SUM OF BEST", v.sumofbest, 0, false);
}

}  // namespace evneb
