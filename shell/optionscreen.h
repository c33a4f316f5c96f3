// The Options screen (F8 in the menu): the comfort options a player sets
// once and keeps, each kept in the settings file as soon as it changes
// (services/settings.h): quick retry, the game speed every run starts at,
// the timer, the sound and its two volumes. Up and Down choose a line, Left
// and Right (or Enter) change it, Esc goes back. Read live and never
// recorded, as the high-score table is.
#pragma once

#include <string>
#include <vector>

namespace evneb {

// One line of the screen.
enum class option { quickretry, speed, timer, sound, effects, music };

class optionscreen {
public:
    optionscreen();
    // Changes the option by one step up (+1) or down (-1), in force at once
    // (quick retry and the speed only from the next start while the session
    // is being recorded, which would not hold the change) and kept in the
    // settings file.
    void change(option o, int by);
    // The value as the screen shows it: "ON", "OFF", "4", "SHOWN" ...
    std::string value(option o) const;
    // Draws the screen with line `chosen` under its bar.
    void draw(int chosen) const;

private:
    bool quick;  // quick retry, as in force (or kept, while the session is recorded)
    int speed;   // the game speed every run starts at
    bool later;  // the session is recorded: quick retry and the speed wait for the next start
};

// The screen, until Esc.
void optionsmenu();

}  // namespace evneb
