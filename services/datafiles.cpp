#include "services/datafiles.h"

#include <filesystem>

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

}  // namespace services
