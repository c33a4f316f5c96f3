/*
 * Writes a bitmap as PNG through libpng, one converted row at a time, and succeeds only if both
 * the encoding and the closing of the file did.
 */
#include "tools/png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace evneb {

bool savepng(BITMAP* bitmap, const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const int depth = bitmap_color_depth(bitmap);
    // Built before setjmp, so an error jump out of the write loop does not skip its destructor.
    std::vector<png_byte> row(static_cast<std::size_t>(bitmap->w) * 3);
    bool written = false;
    // On an error libpng jumps back here with a nonzero value, which skips the block and leaves
    // written false.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, bitmap->w, bitmap->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < bitmap->h; ++y) {
            for (int x = 0; x < bitmap->w; ++x) {
                int c = getpixel(bitmap, x, y);
                row[3 * x] = static_cast<png_byte>(getr_depth(depth, c));
                row[3 * x + 1] = static_cast<png_byte>(getg_depth(depth, c));
                row[3 * x + 2] = static_cast<png_byte>(getb_depth(depth, c));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
    // write.
    return std::fclose(file) == 0 && written;
}

}  // namespace evneb
