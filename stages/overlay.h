// The timer overlay: frames counted as the game counts them (one a stage
// frame), against the stage's par, the player's best and, in a campaign,
// the personal-best campaign. It is drawn over a frame already composed, in
// a corner of the screen, and draws nothing else: the frame under it, the
// rules and the sound never know it is there.
#pragma once

#include <allegro.h>

#include <vector>

namespace evneb {

// What the timer shows; a 0 is a figure not known (no par, no best).
struct timerview {
    int frame = 0;  // frames of the attempt being played
    int par = 0;    // the proven fewest frames that win the stage
    int best = 0;   // the player's best attempt at it in practice
    // A campaign: the frames each stage took, its deaths included, up to and
    // with the stage being played (the last); empty outside a campaign.
    std::vector<int> splits;
    std::vector<int> pbsplits;  // the personal-best campaign's, four, or empty
    int sumofbest = 0;          // the best segments of the four stages together
};

// The overlay's box on the 640x480 screen.
constexpr int timerx = 464, timery = 4, timerwidth = 172;
int timerheight(const timerview& v);

// Frames against a mark: "+3" (behind: more frames), "-12" or "+0" (ahead
// or even), and whether that is ahead (drawn green) or behind (red).
struct timerdiff {
    char text[16];
    bool ahead;
};
timerdiff difference(int frames, int mark);

// Draws the view in its box on `screen`.
void drawtimer(BITMAP* screen, const timerview& v);

}  // namespace evneb
