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

template <typename Pixel, typename Convert>
void scalerows(BITMAP* picture, BITMAP* target, placement where, int from, int to, Convert convert)
{
    const int n = where.scale;
    for (int y = from; y < to; ++y) {
        const auto* source = reinterpret_cast<const std::uint16_t*>(picture->line[y]);
        Pixel* row = reinterpret_cast<Pixel*>(target->line[where.top + y * n]) + where.left;
        Pixel* out = row;
        for (int x = 0; x < gamewidth; ++x) {
            Pixel colour = convert(source[x]);
            for (int k = 0; k < n; ++k) *out++ = colour;
        }
        for (int k = 1; k < n; ++k)
            std::memcpy(reinterpret_cast<Pixel*>(target->line[where.top + y * n + k]) + where.left, row,
                        sizeof(Pixel) * gamewidth * n);
    }
}

}  // namespace

std::pair<int, int> presenter::show(BITMAP* picture, BITMAP* target, placement where)
{
    const std::size_t size = static_cast<std::size_t>(gamewidth) * gameheight;
    const int depth = bitmap_color_depth(target);
    bool everything = shown.size() != size;
    if (everything) {
        shown.assign(size, 0);
        clear_to_color(target, makecol_depth(depth, 0, 0, 0));
    }
    // The rows that changed since the last show.
    int from = gameheight, to = 0;
    for (int y = 0; y < gameheight; ++y) {
        const void* row = picture->line[y];
        std::uint16_t* before = &shown[static_cast<std::size_t>(y) * gamewidth];
        if (everything || std::memcmp(row, before, gamewidth * sizeof(std::uint16_t)) != 0) {
            std::memcpy(before, row, gamewidth * sizeof(std::uint16_t));
            from = std::min(from, y);
            to = y + 1;
        }
    }
    if (from >= to) return {0, 0};
    if (depth == 32) {
        if (widedepth != 32) {
            wide.resize(65536);
            for (int c = 0; c < 65536; ++c) wide[c] = makecol32(getr16(c), getg16(c), getb16(c));
            widedepth = 32;
        }
        scalerows<std::uint32_t>(picture, target, where, from, to, [this](std::uint16_t c) { return wide[c]; });
    } else {
        scalerows<std::uint16_t>(picture, target, where, from, to, [](std::uint16_t c) { return c; });
    }
    return {from, to};
}

}  // namespace platform
