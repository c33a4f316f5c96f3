// What the board's tests share: files and folders, signed requests, the
// repository's own stages and recordings, and the real programs started and
// ended by their process ids.
#pragma once

#include "board/signing.h"

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace boardtest {

// A file of the repository ("data/demo.rec").
std::string source(const std::string& relative);
std::string readtext(const std::string& path);
void writetext(const std::string& path, const std::string& text);

// A temporary folder, removed with its contents at the end.
class tempfolder {
public:
    tempfolder();
    ~tempfolder();
    tempfolder(const tempfolder&) = delete;
    tempfolder& operator=(const tempfolder&) = delete;
    const std::string& path() const { return where; }
    std::string operator/(const std::string& name) const { return where + "/" + name; }

private:
    std::string where;
};

// The headers that sign a request with the key pair.
std::vector<std::pair<std::string, std::string>> signedheaders(const board::keypair& keys, const std::string& method,
                                                               const std::string& target, const std::string& body);

// A JSON string of the text ("\"...\"").
std::string jsonstring(const std::string& text);

// A text with `from` replaced by `to` once; fails the test when it is not there.
std::string replaced(const std::string& text, const std::string& from, const std::string& to);

// A program started with its output in a file, ended (SIGKILL unless it has
// ended already) by its id when it goes.
class process {
public:
    process(const std::vector<std::string>& argv, const std::string& log);
    ~process();
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    pid_t id() const { return pid; }
    // Sends the signal and waits for the end; its exit status, or 128 + the signal.
    int end(int signal);
    bool running();

private:
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
};

}  // namespace boardtest
