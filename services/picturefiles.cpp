#include "services/picturefiles.h"

#include "services/datafiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace services {

badpicture::badpicture(const std::string& file, const std::string& folder, const std::string& reason)
    : std::runtime_error("picture " + file + " in " + folder + ": " + reason),
      file(file),
      folder(folder),
      reason(reason)
{}

namespace {

// Every picture handed out and not yet freed, with its run-length form once
// it has been drawn masked (pictures are never drawn on, so the form stays true).
struct loadedpicture {
    BITMAP* picture;
    RLE_SPRITE* masked;
};
std::vector<loadedpicture> loaded;
bool unread = false;

void destroy(const loadedpicture& p)
{
    if (p.masked) destroy_rle_sprite(p.masked);
    destroy_bitmap(p.picture);
}

// The picture files a stage may bring are no larger than the game's own
// screen; a file of such a picture is well under this size.
constexpr std::uintmax_t largestfile = 4 * 1024 * 1024;

// Where the picture the game names as `path` is read from.
struct picturefile {
    std::string full;    // the whole path
    std::string folder;  // its folder, for messages
    std::string name;    // its own name
    bool ours;           // one of the game's own, in the data folder
};

picturefile placeof(const std::string& path)
{
    picturefile f;
    f.full = datapath(path);
    f.ours = path.empty() || path[0] != '/';
    std::filesystem::path whole(f.full);
    f.folder = f.ours ? datafolder() : whole.parent_path().string();
    f.name = whole.filename().string();
    return f;
}

// The picture's bytes, read once: the game's own from the data folder, a
// stage's own (a whole path, beside its stage file) never through a link.
std::string readpicture(const picturefile& f, std::string& bytes)
{
    std::string problem;
    bool read = f.ours ? readbytes(f.full, largestfile, bytes, problem)
                       : readnamed(f.folder, f.name, largestfile, bytes, problem);
    if (!read) {
        if (problem == "too large")
            return "too large (a file of more than " + std::to_string(largestfile / (1024 * 1024)) +
                   " MiB; a picture is at most " + std::to_string(largestwidth) + "x" + std::to_string(largestheight) +
                   ")";
        return problem;
    }
    return bytes.empty() ? "empty" : "";
}

// Checks what load_bmp would trust: the header and that the pixel rows it
// announces are really in the file (load_bmp reads past the end otherwise).
std::string headerproblem(const std::string& bytes)
{
    const std::uintmax_t size = bytes.size();
    unsigned char head[66] = {};  // the headers, and the bit masks that may follow
    const std::size_t got = std::min(bytes.size(), sizeof head);
    std::copy_n(reinterpret_cast<const unsigned char*>(bytes.data()), got, head);
    if (got < 2 || head[0] != 'B' || head[1] != 'M') return "not a BMP picture";
    if (got < 26) return "truncated";
    std::uint32_t declaredsize = little(head + 2, 4);
    std::uint32_t pixeloffset = little(head + 10, 4);
    std::uint32_t infosize = little(head + 14, 4);
    long long width = 0, height = 0, bits = 0, compression = 0;
    if (infosize == 12) {
        width = little(head + 18, 2);
        height = little(head + 20, 2);
        bits = little(head + 24, 2);
    } else if (infosize >= 40) {
        if (got < 54) return "truncated";
        width = static_cast<std::int32_t>(little(head + 18, 4));
        height = static_cast<std::int32_t>(little(head + 22, 4));
        bits = little(head + 28, 2);
        compression = little(head + 30, 4);
    } else {
        return "not a BMP picture";
    }
    // A negative height means rows stored top-down: load_bmp then asks for a
    // bitmap of negative height, and with it for an absurd amount of memory.
    if (height < 0) return "stored top-down, which the game does not read";
    if (width <= 0 || height <= 0) return "not a BMP picture";
    // The game shows 640x480: a larger picture is never drawn whole, and
    // would take memory and time out of proportion.
    if (width > largestwidth || height > largestheight)
        return "too large (" + std::to_string(width) + "x" + std::to_string(height) + " pixels; a picture is at most " +
               std::to_string(largestwidth) + "x" + std::to_string(largestheight) + ")";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return "not a BMP picture";
    if (declaredsize > size) return "truncated";
    if (pixeloffset > size) return "truncated";
    // load_bmp writes RLE runs without checking the row ends: a damaged one
    // corrupts memory, so compressed pictures are refused.
    if (compression == 1 || compression == 2) return "RLE-compressed, which the game does not read";
    if (compression == 3 && infosize == 40 && got >= 66) {
        // load_bmp sizes bit-field pixels by the red and blue masks, not by
        // the header: 16 bits for 5-5-5 and 5-6-5, 32 for 8-8-8 (others it
        // refuses). Where the two disagree it reads rows the file lacks.
        std::uint32_t red = little(head + 54, 4), blue = little(head + 62, 4);
        long long maskbits = blue == 0x1f && (red == 0x7c00 || red == 0xf800) ? 16
                             : blue == 0xff && red == 0xff0000                ? 32
                                                                              : bits;
        if (maskbits != bits) return "bit masks that do not fit its depth";
    }
    if (compression == 0 || compression == 3) {
        // load_bmp reads the rows right after the header (and the palette,
        // or the three bit masks), wherever the offset field points.
        unsigned long long header = 14ULL + infosize;
        unsigned long long start = compression == 3 ? header + 12 : std::max<unsigned long long>(pixeloffset, header);
        unsigned long long row = (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
        if (start + row * height > size) return "truncated";
    }
    return "";
}

// The bytes read, as a file of the library's: load_bmp reads them where they
// were checked, and the file is never opened again.
struct memoryfile {
    const std::string* bytes;
    std::size_t at = 0;
    std::size_t left() const { return bytes->size() - at; }
};
int memoryclose(void*) { return 0; }
int memorygetc(void* m)
{
    memoryfile& f = *static_cast<memoryfile*>(m);
    return f.left() ? static_cast<unsigned char>((*f.bytes)[f.at++]) : EOF;
}
int memoryungetc(int c, void* m)
{
    memoryfile& f = *static_cast<memoryfile*>(m);
    if (f.at == 0) return EOF;
    --f.at;
    return c;
}
long memoryread(void* to, long n, void* m)
{
    memoryfile& f = *static_cast<memoryfile*>(m);
    const std::size_t count = std::min<std::size_t>(f.left(), n > 0 ? static_cast<std::size_t>(n) : 0);
    std::memcpy(to, f.bytes->data() + f.at, count);
    f.at += count;
    return static_cast<long>(count);
}
int memoryputc(int, void*) { return EOF; }
long memorywrite(const void*, long, void*) { return 0; }
int memoryseek(void* m, int offset)
{
    memoryfile& f = *static_cast<memoryfile*>(m);
    if (offset < 0 || static_cast<std::size_t>(offset) > f.left()) {
        f.at = f.bytes->size();
        return -1;
    }
    f.at += static_cast<std::size_t>(offset);
    return 0;
}
int memoryeof(void* m) { return static_cast<memoryfile*>(m)->left() == 0; }
int memoryerror(void*) { return 0; }
const PACKFILE_VTABLE memoryvtable = {memoryclose, memorygetc, memoryungetc, memoryread, memoryputc,
                                      memorywrite, memoryseek, memoryeof,    memoryerror};

BITMAP* loadbmp(const std::string& bytes, RGB* palette)
{
    memoryfile f{&bytes};
    PACKFILE* file = pack_fopen_vtable(&memoryvtable, &f);
    if (!file) return nullptr;
    BITMAP* picture = load_bmp_pf(file, palette);
    pack_fclose(file);
    return picture;
}

// The picture's bytes when it can be loaded; else why not.
std::string checkedbytes(const picturefile& f, std::string& bytes)
{
    std::string problem = readpicture(f, bytes);
    return problem.empty() ? headerproblem(bytes) : problem;
}

}  // namespace

std::string pictureproblem(const std::string& path)
{
    const picturefile f = placeof(path);
    std::string bytes;
    std::string problem = checkedbytes(f, bytes);
    if (!problem.empty()) return problem;
    // load_bmp fills in only the colours the file lists, and converts with
    // the whole palette: start from the one the game loads with, left unchanged.
    PALETTE palette;
    std::copy(default_palette, default_palette + PAL_SIZE, palette);
    BITMAP* picture = loadbmp(bytes, palette);
    if (!picture) return "unreadable";
    destroy_bitmap(picture);
    return "";
}

void setpicturesunread(bool on) { unread = on; }

BITMAP* loadpicture(const std::string& path)
{
    if (unread) {
        BITMAP* blank = create_bitmap(1, 1);
        if (!blank) throw badpicture{placeof(path).name, placeof(path).folder, "out of memory"};
        clear_to_color(blank, bitmap_mask_color(blank));
        loaded.push_back({blank, nullptr});
        return blank;
    }
    const picturefile f = placeof(path);
    std::string bytes;
    std::string problem = checkedbytes(f, bytes);
    BITMAP* picture = nullptr;
    if (problem.empty()) {
        picture = loadbmp(bytes, default_palette);
        if (!picture) problem = "unreadable";
    }
    if (!picture) throw badpicture{f.name, f.folder, problem};
    loaded.push_back({picture, nullptr});
    return picture;
}

void freepicture(BITMAP* picture)
{
    auto found =
        std::find_if(loaded.begin(), loaded.end(), [picture](const loadedpicture& p) { return p.picture == picture; });
    if (found == loaded.end()) return;  // not ours, or freed already
    destroy(*found);
    loaded.erase(found);
}

void freeallpictures()
{
    for (const loadedpicture& p : loaded) destroy(p);
    loaded.clear();
}

void drawmasked(BITMAP* onto, BITMAP* picture, int x, int y)
{
    for (loadedpicture& p : loaded)
        if (p.picture == picture) {
            // Made at the first masked draw: only the pictures drawn so pay
            // for it, and never at start-up.
            if (!p.masked) p.masked = get_rle_sprite(picture);
            if (p.masked) {
                draw_rle_sprite(onto, p.masked, x, y);
                return;
            }
        }
    masked_blit(picture, onto, 0, 0, x, y, picture->w, picture->h);
}

void copywhole(BITMAP* picture, BITMAP* onto)
{
    const int depth = bitmap_color_depth(picture);
    if (picture == onto || !is_memory_bitmap(picture) || !is_memory_bitmap(onto) || picture->w != onto->w ||
        picture->h != onto->h || depth != bitmap_color_depth(onto)) {
        blit(picture, onto, 0, 0, 0, 0, onto->w, onto->h);
        return;
    }
    const std::size_t row = static_cast<std::size_t>(picture->w) * static_cast<std::size_t>((depth + 7) / 8);
    for (int y = 0; y < picture->h; ++y) std::memcpy(onto->line[y], picture->line[y], row);
}

int livepictures() { return static_cast<int>(loaded.size()); }

}  // namespace services
