#include "services/datafiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sodium.h>
#include <unistd.h>

namespace services {

namespace {

std::string folderoverride;

std::string programfolder()
{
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

std::string datapath(const std::string& name)
{
    if (!name.empty() && name[0] == '/') return name;
    const std::string prefix = "data/";
    std::string file = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    return datafolder() + "/" + file;
}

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

std::string filehash(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf())) return "";
    return contenthash(bytes.str());
}

std::string formerhash(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

namespace {

bool lowerhex(const std::string& word, std::size_t length)
{
    return word.size() == length && std::all_of(word.begin(), word.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

bool contenthashword(const std::string& word) { return lowerhex(word, 2 * crypto_hash_sha256_BYTES); }

bool formerhashword(const std::string& word) { return lowerhex(word, 16); }

bool hashof(const std::string& hash, const std::string& bytes)
{
    if (formerhashword(hash)) return hash == formerhash(bytes);
    return contenthashword(hash) && hash == contenthash(bytes);
}

bool readbytes(const std::string& path, std::uintmax_t largest, std::string& bytes, std::string& problem)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        problem = "missing";
        return false;
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        problem = "not a file";
        return false;
    }
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > largest) {
        problem = "too large";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty file fails the stream copy without being unreadable.
    if (error || !in || (size > 0 && !(text << in.rdbuf())) || in.bad()) {
        problem = "unreadable";
        return false;
    }
    bytes = text.str();
    if (bytes.size() > largest) {
        problem = "too large";
        return false;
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
    std::string temporary = path + ".new-" + std::to_string(getpid());
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        problem = std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    written = std::fflush(out) == 0 && written;
    written = fsync(fileno(out)) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        problem = std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace services
