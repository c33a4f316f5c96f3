/*
 * Encodes a bitmap as PNG in memory first and only then puts it on disk. The encoder lends libpng
 * a string to append to and one row buffer, which is refilled for each line of the picture. An
 * empty string is the one sign of failure, and the file writer relies on it.
 */
#include "tools/png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace evneb {

namespace {

void append(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// With a null here libpng would use its default flush, which takes the string for a FILE.
void flushnothing(png_structp) {}

// Writes the picture's header and rows; false when libpng gave up (it jumps back here).
bool writepicture(png_structp png, png_infop info, BITMAP* bitmap, bool masked, std::vector<png_byte>& row)
{
    const int depth = bitmap_color_depth(bitmap), mask = bitmap_mask_color(bitmap);
    const std::size_t channels = masked ? 4 : 3;
    // Must come before the writing calls, whose errors land here; the row belongs to the caller,
    // so the jump skips no destructor.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_IHDR(png, info, bitmap->w, bitmap->h, 8, masked ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < bitmap->h; ++y) {
        for (int x = 0; x < bitmap->w; ++x) {
            int c = getpixel(bitmap, x, y);
            // With a mask, pixel 3 starts at byte 12; without, at byte 9.
            png_byte* at = &row[channels * x];
            const bool clear = masked && c == mask;
            at[0] = clear ? 0 : static_cast<png_byte>(getr_depth(depth, c));
            at[1] = clear ? 0 : static_cast<png_byte>(getg_depth(depth, c));
            at[2] = clear ? 0 : static_cast<png_byte>(getb_depth(depth, c));
            if (masked) at[3] = clear ? 0 : 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string pngbytes(BITMAP* bitmap, bool masked)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(bitmap->w) * (masked ? 4 : 3));
    bool written = false;
    if (info) {
        png_set_write_fn(png, &bytes, append, flushnothing);
        written = writepicture(png, info, bitmap, masked, row);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // A late error leaves part of a PNG behind.
    if (!written) bytes.clear();
    return bytes;
}

bool savepng(BITMAP* bitmap, const std::string& path, bool masked)
{
    const std::string bytes = pngbytes(bitmap, masked);
    // Leaving before fopen keeps an existing file from being truncated.
    if (bytes.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closes even after a short write, and counts errors that show only when buffered bytes go
    // out.
    return std::fclose(file) == 0 && written;
}

}  // namespace evneb
