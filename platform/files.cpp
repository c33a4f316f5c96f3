#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex notelock;
bool noting = false;
std::vector<std::string> noted;

void note(const std::string& path)
{
    std::lock_guard<std::mutex> hold(notelock);
    if (noting) noted.push_back(path);
}

// Closes the file on every way out.
struct openfile {
    int fd = -1;
    ~openfile()
    {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

bool readfile(const std::string& path, bool follow, std::uintmax_t largest, std::string& bytes, std::string& problem)
{
    note(path);
    // What is there is looked at before it is opened: a device is never
    // opened at all. What may have taken its place since is opened so that
    // it never waits (a FIFO with no writer opens at once) and looked at again.
    struct stat first;
    if ((follow ? stat(path.c_str(), &first) : lstat(path.c_str(), &first)) == 0 && !S_ISREG(first.st_mode)) {
        problem = S_ISLNK(first.st_mode) ? "a link, which the game does not follow" : "not a file";
        return false;
    }
    openfile in;
    in.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (in.fd < 0) {
        struct stat there;
        if (errno == ENOENT || errno == ENOTDIR)
            problem = "missing";
        else if (!follow && errno == ELOOP && lstat(path.c_str(), &there) == 0 && S_ISLNK(there.st_mode))
            problem = "a link, which the game does not follow";
        else if (errno == EISDIR)
            problem = "not a file";
        else
            problem = "unreadable";
        return false;
    }
    struct stat what;
    if (fstat(in.fd, &what) != 0) {
        problem = "unreadable";
        return false;
    }
    if (!S_ISREG(what.st_mode)) {
        problem = "not a file";
        return false;
    }
    if (static_cast<std::uintmax_t>(what.st_size) > largest) {
        problem = "too large";
        return false;
    }
    // The size may have changed since: no more than one byte past the limit is read.
    std::string read(static_cast<std::size_t>(what.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == read.size()) {
            if (got > largest) {
                problem = "too large";
                return false;
            }
            read.resize(std::min<std::uintmax_t>(largest + 1, read.size() * 2 + 4096));
        }
        ssize_t done = ::read(in.fd, &read[got], read.size() - got);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            problem = "unreadable";
            return false;
        }
        if (done == 0) break;
        got += static_cast<std::size_t>(done);
    }
    if (got > largest) {
        problem = "too large";
        return false;
    }
    read.resize(got);
    bytes = std::move(read);
    return true;
}

void notereads(bool on)
{
    std::lock_guard<std::mutex> hold(notelock);
    noting = on;
    noted.clear();
}

std::vector<std::string> readsnoted()
{
    std::lock_guard<std::mutex> hold(notelock);
    return noted;
}

}  // namespace platform
