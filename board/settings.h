// The board's settings: its settings file (an INI file, docs/board.md lists
// every key) and its command line, which wins over the file. Nothing secret
// is built in: a PostgreSQL password goes in the connection string of the
// file or the command line, and the moderators are the keys the file lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// The largest file the board reads whole (services::readbytes): its settings
// file, a file of its web folder, a par file of the campaign, a key.
constexpr std::uintmax_t largestfile = 16 << 20;

// Limits on the sandboxed child (the verifier or the prover).
struct sandboxlimits {
    int cpuseconds = 20;                // processor time
    int wallseconds = 30;               // time on the clock, whatever it does
    int memorymegabytes = 2048;         // address space; 0 for no limit (a sanitized build needs none)
    int filemegabytes = 16;             // the largest file it may write
    int processes = 32;                 // processes and threads of the user it runs as
    std::string user = "nobody";        // the user (a name or a number) it runs as when the worker is root
    std::vector<std::string> readonly;  // more folders it may read
};

struct settings {
    // [board]
    std::string listen = "127.0.0.1";
    int port = 8080;
    std::string db;                // "" : sqlite:FOLDER/board.db
    std::string folder;            // "" : $XDG_DATA_HOME/evneb-board (~/.local/share/evneb-board)
    int workers = 1;               // workers inside the serving process
    bool trustproxy = false;       // the client's address is the last X-Forwarded-For's
    int threads = 16;              // requests served at once
    int cachemilliseconds = 1000;  // a read's answer served again while the database is unchanged, this long at most
    std::string web;               // "" : web/ beside evneb-board, served at /web/ (pictures, scripts, documents)
    // [programs]
    std::string verifier, prover;  // "" : evneb and routefinder beside evneb-board
    std::string picture;           // "" : stagepicture beside evneb-board
    // [sandbox]
    sandboxlimits sandbox;
    double proveseconds = 10;    // the prover's search
    int leaseseconds = 120;      // a job is its worker's this long, then goes back to the queue
    int tries = 3;               // a job tried this often without a verdict is the verifier's fault
    int pollmilliseconds = 250;  // an idle worker looks for work this often
    // [limits], per minute
    int uploadsperkey = 20;
    int uploadsperaddress = 60;
    int requestsperaddress = 1200;
    // [moderators]
    std::vector<std::string> moderators;  // their public keys, hex
    // The command line only.
    bool worker = false;  // --worker: a worker only, no server
    std::string settingsfile;
};

// Reads a settings file's text into `into`; false with a reason naming the
// line when a line is not a setting the board knows or its value is bad.
bool readsettings(const std::string& text, settings& into, std::string& problem);

// Parses the command line (argv[1..]) into `into`, reading the settings file
// it names (or FOLDER/board.cfg when there is one) first. False with a reason
// on a bad one.
bool parsecommandline(const std::vector<std::string>& args, settings& into, std::string& problem);

// The usage text.
std::string boardusage();

// The database URL in force, the verifier, the prover, the stage's picture
// drawer and the web folder: the settings', or the defaults beside `self`
// (the board's own program).
std::string databaseurl(const settings& s);
std::string verifierprogram(const settings& s, const std::string& self);
std::string proverprogram(const settings& s, const std::string& self);
std::string pictureprogram(const settings& s, const std::string& self);
std::string webfolder(const settings& s, const std::string& self);

}  // namespace board
