// The command line: one table of options, parsed in one place.
#pragma once

#include <string>
#include <vector>

namespace evneb {

struct options {
    bool help = false;
    bool version = false;
    bool keys = false;    // --keys: print the controls in force and exit
    bool scores = false;  // --scores: print the high-score table and exit
    int scale = 0;        // 0: not given
    int fullscreen = -1;  // -1: not given; 0: --windowed; 1: --fullscreen
    bool mute = false;
    int speed = 0;            // --speed N: the game speed to start at; 0: not given
    bool quickretry = false;  // --quick-retry
    std::string record;       // --record FILE
    bool force = false;
    std::string replay;  // --replay FILE
    std::string verify;  // --verify FILE
    bool json = false;   // --json: --verify prints one JSON object
    std::string trace;   // --trace FILE: --verify writes each frame's state there
    bool demo = false;
    std::string stage;     // --stage FILE; with a recording, the stage file it plays
    bool par = false;      // --par: find the stage's par first
    std::string practice;  // --practice N|FILE
    std::string edit;      // --edit FILE: the stage editor
    std::string share;     // --share FILE: a stage file sent to the board
    std::string submit;    // --submit RUN: a recording sent to the board
};

// Parses argv[1..]; on a bad command line returns false with one line saying what was wrong.
bool parseoptions(const std::vector<std::string>& args, options& into, std::string& problem);

// The usage text, ending with a newline.
std::string usage();

// "EV & NEB 1.1"
std::string versionline();

}  // namespace evneb
