/*
 * Finds the data folder, hashes contents, and reads, writes and removes files. Writing centres on
 * writewhole, which fills a temporary file beside the target, syncs it and renames it over the
 * target, so a stop midway leaves the old file or the new one. lefttemporary knows those
 * temporaries by the name writewhole gives them, and removeleftovers clears the ones whose process
 * is gone. The create, write, sync, rename and remove steps first ask filestepgoes, so a hook can
 * make any of them fail as a disk would.
 */
#include "services/datafiles.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

namespace {

// Empty means no override, so setdatafolder("") brings back the folder beside the program.
std::string folderoverride;

std::string programfolder()
{
    // The link leads to the running program itself, so the data is found whatever the working
    // directory; if it cannot be read, the working directory serves.
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return ".";
    return exe.parent_path().string();
}

}  // namespace

std::string datafolder()
{
    if (!folderoverride.empty()) return folderoverride;
    return programfolder() + "/data";
}

void setdatafolder(const std::string& folder) { folderoverride = folder; }

// "data/x.txt" and "x.txt" both lead to x.txt in the data folder; an absolute path is returned as
// it is.
std::string datapath(const std::string& name)
{
    if (!name.empty() && name[0] == '/') return name;
    const std::string prefix = "data/";
    std::string file = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    return datafolder() + "/" + file;
}

// Returns "" for a usable file. `size` is not set when the path is missing or not a file.
std::string fileproblem(const std::string& path, std::uintmax_t& size)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return "missing";
    if (!std::filesystem::is_regular_file(path, error)) return "not a file";
    size = std::filesystem::file_size(path, error);
    if (error) return "unreadable";
    if (size == 0) return "empty";
    return "";
}

std::uint32_t little(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    // Goes from the last byte down, as the last is the most significant: 0x34 0x12 gives 0x1234.
    // `count` must be at most 4, or the high bytes are shifted out.
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

std::string contenthash(const std::string& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

// A file that cannot be read gives "", so callers must not take the result for a hash without
// checking.
std::string filehash(const std::string& path, std::uintmax_t largest)
{
    std::string bytes, problem;
    if (!readbytes(path, largest, bytes, problem)) return "";
    return contenthash(bytes);
}

std::string formerhash(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    // FNV-1a: xor first, then multiply, wrapping at 64 bits. `c` must be unsigned, or bytes from
    // 0x80 up would be sign-extended and change the hash.
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

static_assert(2 * crypto_hash_sha256_BYTES == contenthashdigits);

// The form of `hash` decides which function checks it; a word of neither form matches nothing.
bool hashof(const std::string& hash, const std::string& bytes)
{
    if (formerhashword(hash)) return hash == formerhash(bytes);
    return contenthashword(hash) && hash == contenthash(bytes);
}

namespace {

// Read at each file step without a lock, so it is to be set while no other thread writes files.
filehook hook;

// Closes the file on every way out.
struct openfile {
    int fd = -1;
    ~openfile()
    {
        if (fd >= 0) close(fd);
    }
};

const char* const temporarymark = ".new-";

}  // namespace

bool readbytes(const std::string& path, std::uintmax_t largest, std::string& bytes, std::string& problem)
{
    return platform::readfile(path, true, largest, bytes, problem);
}

std::string nameproblem(const std::string& name)
{
    if (name.empty()) return "no file is named";
    if (name.find('/') != std::string::npos)
        return "'" + shown(name) + "' is not a file's own name (it names a folder)";
    if (name == "." || name == "..") return "'" + name + "' names a folder";
    // A zero byte would end the name early at c_str(), and the file opened would not be the one
    // checked.
    if (name.find('\0') != std::string::npos) return "the name holds a byte that is not text";
    return "";
}

bool readnamed(const std::string& folder, const std::string& name, std::uintmax_t largest, std::string& bytes,
               std::string& problem)
{
    problem = nameproblem(name);
    if (!problem.empty()) return false;
    return platform::readfile((folder.empty() ? "." : folder) + "/" + name, false, largest, bytes, problem);
}

bool namedthere(const std::string& folder, const std::string& name)
{
    if (!nameproblem(name).empty()) return false;
    struct stat there;
    // lstat looks at a link itself, so even a link leading nowhere counts as a taken name.
    return lstat(((folder.empty() ? "." : folder) + "/" + name).c_str(), &there) == 0;
}

void setfilehook(filehook h) { hook = std::move(h); }

bool filestepgoes(filestep step, const std::string& path) { return !hook || hook(step, path); }

bool writeall(int fd, const std::string& bytes, const std::string& path)
{
    if (!filestepgoes(filestep::write, path)) {
        // Callers build their message from errno, so each refused step sets one.
        errno = ENOSPC;
        return false;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t done = write(fd, data, left);
        // A signal may interrupt a write before any byte is out, which is no failure; a short
        // write goes round again with the rest.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    return true;
}

bool writewhole(const std::string& path, const std::string& text, std::string& problem)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) {
        problem = "its folder cannot be made: " + error.message();
        return false;
    }
    // A name of its own, made new: whatever stands at a name (a link, a
    // stranger's file) is never opened for writing.
    // Each thread its own (the editor proves a stage on a thread of its own).
    thread_local std::mt19937_64 names(std::random_device{}());
    openfile out;
    std::string temporary;
    for (int attempt = 0; out.fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08llx", static_cast<unsigned long long>(names() & 0xffffffffu));
        // Beside the target, because a rename cannot cross file systems. For bests.txt it looks
        // like bests.txt.new-4021-0a1b2c3d; lefttemporary reads this form, so the two must change
        // together.
        temporary = path + temporarymark + std::to_string(getpid()) + "-" + suffix;
        if (!filestepgoes(filestep::create, temporary)) {
            problem = std::strerror(ENOSPC);
            return false;
        }
        out.fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try, up to 101 in all; any other error ends
        // the write at once.
        if (out.fd < 0 && (errno != EEXIST || attempt == 100)) {
            problem = std::strerror(errno);
            return false;
        }
    }
    bool written = writeall(out.fd, text, temporary);
    if (written && !filestepgoes(filestep::sync, temporary)) {
        errno = EIO;
        written = false;
    }
    // The contents reach the disk before the rename; otherwise a power cut could leave the
    // target's name on an empty or partial file.
    written = written && fsync(out.fd) == 0;
    // Closed by hand because close can report a failed write, which the destructor would drop.
    // Setting fd to -1 then keeps the destructor from closing it twice.
    const int closed = close(out.fd);
    out.fd = -1;
    written = written && closed == 0;
    if (written && !filestepgoes(filestep::rename, path)) {
        errno = ENOSPC;
        written = false;
    }
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Taken before unlink, which may change errno. The target has not been touched at this
        // point.
        problem = std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself made safe on disk.
    openfile there;
    there.fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is ignored: the new file already stands under its name.
    if (there.fd >= 0) fsync(there.fd);
    return true;
}

bool removefile(const std::string& path, std::string& problem)
{
    if (!filestepgoes(filestep::remove, path)) {
        problem = std::strerror(EIO);
        return false;
    }
    // A file that is already gone counts as removed.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

// Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does, under
// another user. Zero and negative numbers would address groups of processes, so they are turned
// away first.
bool running(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

bool lefttemporary(const std::string& name)
{
    // NAME.new-PID-SUFFIX, or NAME.new-PID as earlier games named them.
    const std::size_t mark = name.rfind(temporarymark);
    if (mark == std::string::npos || mark == 0) return false;
    std::string rest = name.substr(mark + std::strlen(temporarymark));
    const std::size_t dash = rest.find('-');
    const std::string pid = rest.substr(0, dash);
    // Nine digits at most keep the number within the range of std::stol and pid_t.
    if (pid.empty() || pid.size() > 9 ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (dash != std::string::npos) {
        const std::string suffix = rest.substr(dash + 1);
        if (suffix.size() != 8 || !std::all_of(suffix.begin(), suffix.end(),
                                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            return false;
    }
    // A number since reused by another process makes the file look in use, so it is kept: the
    // doubt falls on the side of not deleting.
    return !running(std::stol(pid));
}

void removeleftovers(const std::string& folder)
{
    if (folder.empty()) return;
    std::error_code error;
    // An unreadable folder ends the walk quietly, and a file that cannot be removed is passed
    // over.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::string problem;
        if (lefttemporary(name) && !it->is_directory(error)) removefile(it->path().string(), problem);
    }
}

}  // namespace services
