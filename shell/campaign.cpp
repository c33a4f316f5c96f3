#include "shell/campaign.h"

#include "services/datafiles.h"
#include "services/journal.h"
#include "services/recordingformat.h"
#include "services/scores.h"
#include "shell/highscores.h"
#include "shell/online.h"
#include "shell/practice.h"
#include "shell/screens.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#include <set>
#include <string>
#include <utility>

namespace evneb {

namespace {

// A death leaves the level alone, so the same row runs again, stories included.
}  // namespace

void play()
{
    // Each stage through the timer, which follows the campaign's frames.
    // A campaign played back from a recording keeps no best.
    campaigntimer timer(!services::replaying());
    auto stg = [&timer](int number) { return [&timer, number] { timer.play(number); }; };
    // clang-format off
    const campaigntable campaign = {
    //    calls                          stories
        {{nullptr, nullptr, nullptr},    0},  // level 0: no campaign running
        {{story1,  story2,  stg(1)},     2},
        {{stg(2),  nullptr, nullptr},    0},
        {{story3,  stg(3),  nullptr},    1},
        {{stg(4),  nullptr, nullptr},    0},
        {{story4,  score,   nullptr},    1},
    };
    // clang-format on
    playrecorded(campaign);
}

void playrecorded(const campaigntable& table, int first, int won)
{
    const int speed = speedofdelay(delay);
    const std::string run = recordrun();
    runcampaign(table, first, won, [&] {
        offertable(run, hero::timebonus, speed);
        // A won campaign of the player's own may go to the board, its run whole by now.
        std::string text, problem;
        if (!run.empty() && services::readbytes(run, services::largestsharedrun, text, problem)) offerrun(text);
    });
    // Only a campaign of the player's own adds a run; a replay leaves the folder alone.
    if (!run.empty()) services::pruneruns();
}

void playstage(const services::stagefile& file, const std::string& folder, const std::string& parline)
{
    const int number = file.number;
    campaigntable table;
    table[number].calls[0] = [&] { playstagefile(file, folder, parline); };
    table[number + 1].calls[0] = score;
    runcampaign(table, number, number + 1);
}

void runcampaign(const campaigntable& table, int first, int won, const std::function<void()>& afterwin)
{
    startcampaign(first);
    int level = first;
    std::set<std::pair<int, int>> shown;  // the story screens of this campaign, as (level, call)
    while (hero::life > 0 && hero::level != 0) {
        level = hero::level;
        for (int i = 0; i < 3; ++i) {
            const std::function<void()>& call = table[level].calls[i];
            if (!call) continue;
            const bool seen = i < table[level].stories && !shown.insert({level, i}).second;
            if (!(seen && quickretry)) call();
        }
        if (level == won) hero::level = 0;
    }
    // Won, quit (no lives and no level) or lost (no lives).
    if (level == won) {
        services::campaignended("score " + std::to_string(hero::timebonus));
        if (afterwin) afterwin();
    } else if (hero::level == 0)
        services::campaignended("quit in stage " + std::to_string(level));
    else
        services::campaignended("lost in stage " + std::to_string(level));
    gameover();
}

}  // namespace evneb
