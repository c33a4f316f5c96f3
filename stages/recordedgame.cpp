/*
 * Plays a recording through the game's own rules and checks each line against what the game does.
 * A reader walks the lines once, through menu, campaigns and attempts, and stores for each attempt
 * its starting state, keys and pause answers. After that the text is no longer needed: seek
 * rebuilds an attempt from what was stored and steps it forward. The hero's life, level and time
 * bonus are shared static state, so playing or seeking overwrites them.
 */
#include "stages/recordedgame.h"

#include "services/words.h"
#include "stages/stages.h"
#include "world/gamestate.h"

#include <set>
#include <utility>

namespace evneb {

namespace {

// The recording has said all it had to where it stops (after a campaign's
// result at the menu, or after an attempt's end in a recording of one stage).
struct ranout {};

// The arrows of a frame's letters as the game read them from the keyboard:
// Up only when the hero can start a jump (as the runner reads it).
heroinput recordedarrows(const std::string& letters, const hero& h)
{
    heroinput in = arrowsheld(letters);
    in.up = in.up && h.canstartjump();
    return in;
}

}  // namespace

// Reads the recording's lines in the order the game reads them: the menu,
// the campaign's table, each attempt's frames and answers.
struct recordingreader {
    recordedgame& game;
    const std::function<std::string(int)>& stagefile;
    std::string name;
    std::vector<services::recordline> lines;
    std::size_t next = 0;
    // The last line taken, which names the place when the recording turns out to be cut short.
    const services::recordline* last = nullptr;
    int speed = 4;
    bool quick = false;
    bool named = false;  // the recording names its stage file
    // True only while a menu line is awaited, the one point where a recording of campaigns may
    // stop.
    bool atmenu = false;

    [[noreturn]] void bad(int line, const std::string& what) const { throw services::badrecording{name, line, what}; }

    const services::recordline* peek()
    {
        while (next < lines.size() && lines[next].note()) ++next;
        return next < lines.size() ? &lines[next] : nullptr;
    }
    // Running out of lines is not an error yet: ranout goes up to play(), which decides whether
    // the recording could end there.
    const services::recordline& take(const char* kind, const std::string& state)
    {
        const services::recordline* l = peek();
        if (!l) throw ranout{};
        if (l->words[0] != kind)
            bad(l->number,
                "'" + services::shown(l->text) + "' where " + state + "; the recording does not fit the game");
        last = l;
        ++next;
        return *l;
    }
    void enter(const std::string& screen)
    {
        const services::recordline& l = take("enter", "the game waits for Enter at " + screen);
        if (l.text != services::enterline(screen))
            bad(l.number, "'" + services::shown(l.text) + "' where the game waits for Enter at " + screen +
                              "; the recording does not fit the game");
    }

    const services::stagefile& file(int number)
    {
        // A named stage file stands in for every stage number and is kept in slot 0. Each slot is
        // read on first use; one without objects counts as not read.
        const int which = named ? 0 : number;
        if (game.files[which].objects.empty()) {
            const std::string source = which ? "stage" + std::to_string(which) + ".stage" : "the recording's stage";
            game.files[which] = services::readstagefile(stagefile(which), source);
        }
        return game.files[which];
    }

    void playattempt(int number)
    {
        recordedattempt a;
        a.stage = number;
        // The state is noted before the stage is built, so that startattempt can put back the same
        // values and get the same attempt.
        a.life = hero::life;
        a.level = hero::level;
        a.timebonus = hero::timebonus;
        a.speed = speed;
        enter("intro" + std::to_string(number));
        stage s = buildstage(file(number));
        attempt play(s);
        play.enter();
        while (!play.over()) {
            const services::recordline& l = take("frame", "a stage frame begins");
            const std::string letters = services::frameletters(l.text);
            a.keys.push_back(letters);
            // Every frame gets an entry, empty without a prompt, so that keys and pauses share one
            // index.
            a.pauses.emplace_back();
            play.frame(recordedarrows(letters, *s.player), letters.find('E') != std::string::npos);
            // The answer's line follows directly on the frame that brought the prompt up, and must
            // be taken before the next frame line.
            if (play.paused()) {
                const services::recordline& p = take("pause", "the pause prompt is up");
                a.pauses.back() = p.words[1];
                play.answer(services::holdsletter(p, 'Y'));
            }
        }
        a.end = play.watch.end;
        game.played.push_back(a);
        // The line is rebuilt from the replay and compared whole, so a different ending or frame
        // count is refused, as is another stage number.
        const std::string said = services::endline(number, endingname(a.end), play.watch.frame);
        const std::string happened = "stage " + std::to_string(number) + " ended in " + endingname(a.end) + " after " +
                                     std::to_string(play.watch.frame) + " frames";
        const services::recordline* l = peek();
        if (!l) throw ranout{};
        if (l->words[0] != "end")
            bad(l->number,
                "'" + services::shown(l->text) + "' after " + happened + "; the recording does not fit the game");
        if (l->text != said) bad(l->number, "the recording says '" + services::shown(l->text) + "', but " + happened);
        last = l;
        ++next;
    }

    // The campaign loop over the game's table (or a one-stage game's) from
    // level `from`, won after the row of level `won`.
    void campaign(int from, int won)
    {
        startcampaign(from);
        // Keeps the row last played, since hero::level may have moved on or become 0 by the time
        // the result is worked out.
        int level = from;
        std::set<std::pair<int, int>> shown;
        // Each row: its story screens (shown once a campaign under quick retry), then its stage or the score.
        struct row {
            std::vector<std::string> stories;
            int stage;  // 0: the score screen
        };
        auto rowof = [&](int l) -> row {
            // A game of one stage has two rows: for stage 3, campaign(3, 4) plays level 3, and
            // level 4 is the score screen.
            if (game.first) return l == game.first ? row{{}, l} : row{{}, 0};
            switch (l) {
            case 1: return {{"story1", "story2"}, 1};
            case 2: return {{}, 2};
            case 3: return {{"story3"}, 3};
            case 4: return {{}, 4};
            default: return {{"story4"}, 0};
            }
        };
        while (hero::life > 0 && hero::level != 0) {
            level = hero::level;
            const row r = rowof(level);
            for (std::size_t i = 0; i < r.stories.size(); ++i) {
                // insert reports false in `second` for a story already shown in this campaign.
                // Only quick retry skips it then; otherwise its Enter line is expected again.
                const bool seen = !shown.insert({level, static_cast<int>(i)}).second;
                if (!(seen && quick)) enter(r.stories[i]);
            }
            if (r.stage)
                playattempt(r.stage);
            else
                enter("score");
            // Level 0 ends the loop once the winning row is done.
            if (level == won) hero::level = 0;
        }
        std::string result;
        // The win is tested first, because hero::level is 0 after a win as well as after quitting.
        if (level == won)
            result = "score " + std::to_string(hero::timebonus);
        else if (hero::level == 0)
            result = "quit in stage " + std::to_string(level);
        else
            result = "lost in stage " + std::to_string(level);
        const services::recordline* l = peek();
        if (!l) throw ranout{};
        if (l->text != services::overline(result))
            bad(l->number, "the recording says '" + services::shown(l->text) + "', but the campaign ended: " + result);
        last = l;
        ++next;
        // The count of attempts so far lets outcome() see whether any attempt came after this
        // result.
        game.results.emplace_back(result, game.played.size());
    }

    void menu()
    {
        for (;;) {
            atmenu = true;
            const services::recordline& l = take("menu", "the main menu is up");
            atmenu = false;
            if (l.words[1] == "ESC") return;
            if (l.words[1] == "ENTER") campaign(1, 5);
            if (l.words[1] == "F1") enter("help");
            // The speed is the digit's value ('6' gives 6) and holds for the attempts that follow,
            // until it is changed again.
            if (l.words[1] == "F2") speed = take("speed", "the settings screen waits for a digit").words[1][0] - '0';
            if (l.words[1] == "F3") enter("credits");
        }
    }

    void play()
    {
        if (const services::recordline* l = peek(); l && l->words[0] == "stage") {
            named = true;
            last = l;
            ++next;
        }
        // Only looked at, not taken: playattempt expects this line itself. "intro3" sets `first`
        // to 3.
        if (const services::recordline* l = peek(); l && l->words[0] == "enter" && l->words[1].rfind("intro", 0) == 0)
            game.first = l->words[1].back() - '0';
        try {
            if (game.first) {
                campaign(game.first, game.first + 1);
                menu();
            } else {
                menu();
            }
        } catch (const ranout&) {
            // Two places to stop are complete: at the menu after at least one campaign's result,
            // or, for a recording of one stage, straight after an attempt's end line. Anywhere
            // else the recording is cut short.
            const bool complete = (atmenu && !game.results.empty()) || (game.first && last && last->words[0] == "end");
            if (!complete) {
                if (!last) bad(1, "it holds nothing after its first line");
                bad(last->number, "it ends before the game's end: it is cut short");
            }
            return;
        }
        // Reached only when ESC left the menu; notes may still follow, but no other line.
        if (const services::recordline* more = peek())
            bad(more->number, "'" + services::shown(more->text) + "' is more after the end of the game");
    }
};

recordedgame::recordedgame(const std::string& text, const std::string& name,
                           const std::function<std::string(int)>& stagefile)
    : files(5)
{
    // The reader refers to this object and to the arguments, and is gone when the constructor
    // returns; what seek needs is in `files` and `played` by then.
    const services::recording r = services::readrecording(text, name);
    recordingreader reader{*this, stagefile, name, r.lines};
    reader.speed = r.start.speed;
    reader.quick = r.start.quickretry;
    reader.play();
}

std::string recordedgame::outcome() const
{
    long long frames = 0;
    // Frames of all attempts are added up: two of 30 and 19 frames, the last one completed, give
    // "completion 49" when no campaign result follows.
    for (const recordedattempt& a : played) frames += static_cast<long long>(a.keys.size());
    // The last word is a campaign's result when no attempt came after it.
    if (!results.empty() && results.back().second == played.size()) {
        const std::string& result = results.back().first;
        if (result.rfind("score ", 0) == 0) return result;
        return (result.rfind("lost ", 0) == 0 ? "lost " : "quit ") + std::to_string(frames);
    }
    if (first && !played.empty()) return std::string(endingname(played.back().end)) + " " + std::to_string(frames);
    return "";
}

void recordedgame::startattempt(std::size_t a)
{
    const recordedattempt& r = played.at(a);
    // The old attempt goes first, before the stage it was made on is replaced.
    current.reset();
    hero::life = r.life;
    hero::level = r.level;
    hero::timebonus = r.timebonus;
    // Slot 0 holds objects only when the recording named its own stage file; that file then serves
    // every attempt.
    built = buildstage(files[files[0].objects.empty() ? static_cast<std::size_t>(r.stage) : 0]);
    attemptnumber = a;
    current = std::make_unique<attempt>(built);
    current->enter();
}

void recordedgame::step()
{
    const recordedattempt& r = played[attemptnumber];
    // The count of frames played is also the index of the next one's keys: at frame 0, keys[0] is
    // played.
    const std::size_t i = static_cast<std::size_t>(current->watch.frame);
    const std::string& letters = r.keys.at(i);
    current->frame(recordedarrows(letters, *built.player), letters.find('E') != std::string::npos);
    if (current->paused()) current->answer(r.pauses[i].find('Y') != std::string::npos);
}

void recordedgame::seek(std::size_t a, int frame)
{
    // The game cannot run backwards, so an earlier frame or another attempt starts afresh: going
    // from frame 40 to 41 is one step, going to 39 replays 39. A frame past the attempt's end
    // stops at its end.
    if (!current || a != attemptnumber || frame < current->watch.frame) startattempt(a);
    while (current->watch.frame < frame && !current->over()) step();
}

}  // namespace evneb
