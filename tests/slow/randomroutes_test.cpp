// The route finder against a plain search on small stages made at random
// (from a fixed seed, so every run makes the same ones): what the finder
// leaves out (the bounds, states met before, lost falls, the shortcut of the
// composition) never changes an answer a plain search can check.
#include "services/stagefiles.h"
#include "stages/routefinder.h"
#include "stages/routesearch.h"
#include "tests/support.h"

#include <random>
#include <string>
#include <vector>

namespace evneb {
namespace {

using namespace routing;
using RandomRoutes = headlessgame;

// A stage won at the exit with two to four floors, the key and the exit on
// floors, and up to two each of patrollers, chasers, lasers, fading spikes
// and fixed spikes; sometimes without the fall in its chain.
std::string randomstage(std::mt19937& random)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string text =
        "evneb-stage 1\nnumber 1\ntitle random\ncards stg1 lvl1\nbackground warehouse\nmusic none\nlives EV\n"
        "goal exit\n";
    std::vector<std::pair<int, int>> floors;  // x, y
    const int count = pick(2, 4);
    for (int f = 0; f < count; ++f) {
        const int x = pick(0, 10) * 50, y = 400 - pick(0, 3) * pick(60, 100);
        floors.emplace_back(x, y);
        text += "floor F" + std::to_string(f) + " " + std::to_string(pick(1, 4)) + " " + std::to_string(x) + " " +
                std::to_string(y) + " warehousefloor\n";
    }
    auto onfloor = [&](int f, int dy) {
        return std::to_string(floors[f].first + pick(0, 2) * 20) + " " + std::to_string(floors[f].second + dy);
    };
    text += "hero H " + onfloor(0, 0) + " ev\n";
    text += "key K " + onfloor(pick(0, count - 1), 0) + " key\n";
    text += "exit X " + onfloor(pick(0, count - 1), -50) + " exit\n";
    std::vector<std::string> lethal, moves, hazards, draw = {"K", "X", "H"};
    for (int i = 0; i < pick(0, 2); ++i) {
        const std::string n = "P" + std::to_string(i);
        text += "patroller " + n + " " + std::to_string(pick(0, 60) * 10) + " " + std::to_string(pick(0, 45) * 10) +
                " enemy1\n";
        const char* directions[] = {"left", "up", "right", "down"};
        moves.push_back("move " + n + " " + directions[pick(0, 3)] + " " + std::to_string(pick(0, 2) * 5));
        lethal.push_back(n);
    }
    for (int i = 0; i < pick(0, 1); ++i) {
        const std::string n = "C" + std::to_string(i);
        text += "chaser " + n + " " + std::to_string(pick(-60, 120) * 10) + " " + std::to_string(pick(-40, 90) * 10) +
                " enemy3\n";
        moves.push_back("move " + n);
        lethal.push_back(n);
    }
    for (int i = 0; i < pick(0, 2); ++i) {
        const std::string n = "L" + std::to_string(i);
        const int x = pick(5, 60) * 10, y = pick(10, 40) * 10;
        if (pick(0, 1))
            text += "laser " + n + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x) + " " +
                    std::to_string(y + 150) + " vertical " + std::to_string(pick(0, 59)) + "\n";
        else
            text += "laser " + n + " " + std::to_string(x - 100) + " " + std::to_string(y) + " " +
                    std::to_string(x + 50) + " " + std::to_string(y) + " horizontal " + std::to_string(pick(0, 59)) +
                    "\n";
        if (pick(0, 1)) hazards.push_back(n);
        draw.push_back(n + ".beam");
        lethal.push_back(n);
    }
    for (int i = 0; i < pick(0, 2); ++i) {
        const std::string n = "S" + std::to_string(i);
        text += "fadingspike " + n + " " + onfloor(pick(0, count - 1), 0) + " " + std::to_string(pick(0, 59)) +
                " fadespike\n";
        if (pick(0, 1)) hazards.push_back(n);
        draw.push_back(n);
        lethal.push_back(n);
    }
    for (int i = 0; i < pick(0, 1); ++i) {
        const std::string n = "T" + std::to_string(i);
        text += "spike " + n + " " + onfloor(pick(0, count - 1), 0) + " spike\n";
        lethal.push_back(n);
    }
    if (pick(0, 3)) lethal.insert(lethal.begin() + pick(0, static_cast<int>(lethal.size())), "fall");
    std::string holdlist = "holdlist", holdchain = "holdchain";
    for (int f = 0; f < count; ++f) {
        if (pick(0, 4)) holdlist += " F" + std::to_string(f);
        if (pick(0, 5)) holdchain += " F" + std::to_string(f);
    }
    if (holdlist != "holdlist") text += holdlist + "\n";
    if (holdchain != "holdchain") text += holdchain + "\n";
    for (const std::string& m : moves) text += m + "\n";
    auto list = [&](const char* key, const std::vector<std::string>& names) {
        if (names.empty()) return;
        text += key;
        for (const std::string& n : names) text += " " + n;
        text += "\n";
    };
    list("hazards", hazards);
    list("lethal", lethal);
    list("draw", draw);
    return text;
}

// The fewest frames by a search with no bound that drops nothing but what is
// equal in the same frame; 0 when none wins within `last`, -1 when the plain
// search itself runs past the limits (such a stage is not checked).
int plainfewest(const services::stagefile& file, int last)
{
    routelimits limits;
    limits.seconds = 1;
    limits.megabytes = 64;
    budget b(limits, nullptr);
    patrolclock clock(file, b);
    result r;
    try {
        search(
            file, clock, b, [](int, const field*) { return 0; }, {0, 0, last, false}, r);
    } catch (const searchended&) {
        return -1;
    }
    return r.won ? r.frames : 0;
}

TEST_F(RandomRoutes, TheFinderAgreesWithAPlainSearch)
{
    std::mt19937 random(34);
    constexpr int last = 50;
    int wins = 0, checked = 0;
    for (int n = 0; n < 400 && checked < 120; ++n) {
        const std::string text = randomstage(random);
        services::stagefile file;
        try {
            file = services::readstagefile(text, "random.stage");
        } catch (const services::badstagefile&) {
            continue;  // a place the reader refuses; the next stage
        }
        SCOPED_TRACE(text);
        const int fewest = plainfewest(file, last);
        if (fewest < 0) continue;
        ++checked;
        routelimits limits;
        limits.seconds = 5;
        const routeanswer a = findroute(file, limits);
        if (fewest) {
            ++wins;
            EXPECT_EQ(a.verdict, routeverdict::won) << a.proof;
            EXPECT_EQ(a.frames, fewest) << a.proof;
        } else {
            EXPECT_FALSE(a.verdict == routeverdict::won && a.frames <= last) << a.proof;
        }
    }
    EXPECT_GE(checked, 100);
    EXPECT_GE(wins, 10);  // the table is worth something
}

}  // namespace
}  // namespace evneb
