#include "platform/present.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {

int fittingscale(int desktopwidth, int desktopheight)
{
    int scale = 1;
    while (scale < largestscale && gamewidth * (scale + 1) <= desktopwidth &&
           gameheight * (scale + 1) * 10 <= desktopheight * 9)
        ++scale;
    return scale;
}

int fullscreenscale(int screenwidth, int screenheight)
{
    int scale = 1;
    while (scale < largestscale && gamewidth * (scale + 1) <= screenwidth && gameheight * (scale + 1) <= screenheight)
        ++scale;
    return scale;
}

screenlayout layoutfor(int windowedscale, bool fullscreen, int desktopwidth, int desktopheight)
{
    screenlayout layout;
    if (!fullscreen) {
        layout.where.scale = windowedscale;
        layout.width = gamewidth * windowedscale;
        layout.height = gameheight * windowedscale;
        return layout;
    }
    layout.width = std::max(desktopwidth, gamewidth);
    layout.height = std::max(desktopheight, gameheight);
    layout.where.scale = fullscreenscale(layout.width, layout.height);
    layout.where.left = (layout.width - gamewidth * layout.where.scale) / 2;
    layout.where.top = (layout.height - gameheight * layout.where.scale) / 2;
    return layout;
}

int windowedscale(int asked, int desktopwidth, int desktopheight)
{
    int fits = fittingscale(desktopwidth, desktopheight);
    if (asked == 0) return fits;
    if (asked > fits) {
        warn("scale " + std::to_string(asked) + " does not fit the " + std::to_string(desktopwidth) + "x" +
             std::to_string(desktopheight) + " desktop; using scale " + std::to_string(fits));
        return fits;
    }
    return asked;
}

namespace {

// A 16-bit colour as the library turns it into 32 bits (makecol32 of
// getr16, getg16 and getb16: each part scaled to 8 bits by repeating its top
// bits), worked out rather than looked up in a table, so that the compiler
// converts several pixels at once.
struct widen {
    int r16 = _rgb_r_shift_16, g16 = _rgb_g_shift_16, b16 = _rgb_b_shift_16;
    int r32 = _rgb_r_shift_32, g32 = _rgb_g_shift_32, b32 = _rgb_b_shift_32;
    std::uint32_t operator()(std::uint16_t c) const
    {
        std::uint32_t r = (c >> r16) & 31, g = (c >> g16) & 63, b = (c >> b16) & 31;
        return ((r << 3 | r >> 2) << r32) | ((g << 2 | g >> 4) << g32) | ((b << 3 | b >> 2) << b32);
    }
};

struct same {
    std::uint16_t operator()(std::uint16_t c) const { return c; }
};

// Pixels from `first` up to `last` of one row of the picture, each n times over.
template <int n, typename Pixel, typename Convert>
void widenrow(const std::uint16_t* source, Pixel* out, int first, int last, Convert convert)
{
    for (int x = first; x < last; ++x) {
        const Pixel colour = convert(source[x]);
        for (int k = 0; k < n; ++k) out[x * n + k] = colour;
    }
}

// Pixels from `first` up to `last` of row y of the picture as their blocks on the target.
template <typename Pixel, typename Convert>
void scalerow(const std::uint16_t* source, BITMAP* target, placement where, int y, int first, int last, Convert convert)
{
    const int n = where.scale;
    Pixel* row = reinterpret_cast<Pixel*>(target->line[where.top + y * n]) + where.left;
    switch (n) {
    case 1: widenrow<1>(source, row, first, last, convert); break;
    case 2: widenrow<2>(source, row, first, last, convert); break;
    case 3: widenrow<3>(source, row, first, last, convert); break;
    case 4: widenrow<4>(source, row, first, last, convert); break;
    case 5: widenrow<5>(source, row, first, last, convert); break;
    case 6: widenrow<6>(source, row, first, last, convert); break;
    case 7: widenrow<7>(source, row, first, last, convert); break;
    default: widenrow<8>(source, row, first, last, convert); break;
    }
    for (int k = 1; k < n; ++k)
        std::memcpy(reinterpret_cast<Pixel*>(target->line[where.top + y * n + k]) + where.left + first * n,
                    row + first * n, sizeof(Pixel) * (last - first) * n);
}

// A changed row is narrowed to the chunks of sixteen pixels from its first
// change to its last: a size the compiler compares in place.
constexpr int chunk = 16;
static_assert(gamewidth % chunk == 0);

bool samechunk(const std::uint16_t* a, const std::uint16_t* b)
{
    return std::memcmp(a, b, chunk * sizeof(std::uint16_t)) == 0;
}

}  // namespace

region presenter::show(BITMAP* picture, BITMAP* target, placement where)
{
    const std::size_t size = static_cast<std::size_t>(gamewidth) * gameheight;
    const int depth = bitmap_color_depth(target);
    bool everything = shown.size() != size;
    if (everything) {
        shown.assign(size, 0);
        clear_to_color(target, makecol_depth(depth, 0, 0, 0));
    }
    // Only the pixels that changed since the last show, row by row while the
    // row is at hand: a stage's frame changes little of its picture.
    const widen wide;
    region changed{gamewidth, gameheight, 0, 0};
    for (int y = 0; y < gameheight; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(picture->line[y]);
        std::uint16_t* before = &shown[static_cast<std::size_t>(y) * gamewidth];
        int first = 0, last = gamewidth;
        if (!everything) {
            if (std::memcmp(row, before, gamewidth * sizeof(std::uint16_t)) == 0) continue;
            while (samechunk(row + first, before + first)) first += chunk;
            while (samechunk(row + last - chunk, before + last - chunk)) last -= chunk;
        }
        std::memcpy(before + first, row + first, (last - first) * sizeof(std::uint16_t));
        if (depth == 32)
            scalerow<std::uint32_t>(row, target, where, y, first, last, wide);
        else
            scalerow<std::uint16_t>(row, target, where, y, first, last, same{});
        changed.left = std::min(changed.left, first);
        changed.right = std::max(changed.right, last);
        changed.top = std::min(changed.top, y);
        changed.bottom = y + 1;
    }
    return changed.empty() ? region{} : changed;
}

}  // namespace platform
