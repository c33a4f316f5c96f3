// artgen: draws every picture of EV & NEB in code and writes them as 24-bit
// Windows BMP files.
//
//   artgen [datafolder] [--icon iconfile.xpm] [--pngicons folder]
//
// --pngicons writes the icon as folder/NxN/apps/evneb.png at the usual
// desktop sizes, laid out like the hicolor icon theme.
//
// The data folder defaults to "data". Everything is drawn from code with a
// fixed-seed noise, so every run writes the same bytes.
//
// Conventions the game relies on:
// - Pictures drawn masked leave their transparent parts pure magenta
//   (255, 0, 255); nothing is ever blended toward magenta.
// - Figures are 110x50 with their feet on the bottom row and their body
//   centred on column 55; floor tiles are 50x25 and tile horizontally.
// - Backgrounds stay mid-dark and never blue, so white text, blue beams and
//   black laser emitters read on them.
// - A background tells the truth about the rules: where falling off the
//   bottom kills, it goes down into a drop (a shaft near black from row 456
//   on, or lava), and nothing in it but the floor tiles reads as a ledge: no
//   lit horizontal edge a tile wide where the hero's feet can go.
#include "services/version.h"
#include "tools/png.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---------------------------------------------------------------- colours

struct rgb {
    int r, g, b;
};

int clampbyte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

int pack(rgb c) { return makecol24(clampbyte(c.r), clampbyte(c.g), clampbyte(c.b)); }

rgb unpack(int c) { return {getr24(c), getg24(c), getb24(c)}; }

rgb mix(rgb a, rgb b, double t)
{
    return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)), static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
            static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

// k > 1 brightens, k < 1 darkens.
rgb tone(rgb c, double k)
{
    return {clampbyte(static_cast<int>(c.r * k)), clampbyte(static_cast<int>(c.g * k)),
            clampbyte(static_cast<int>(c.b * k))};
}

const rgb magenta{255, 0, 255};
const rgb ink{20, 14, 18};  // the dark outline of every sprite
const rgb white{255, 255, 255};
const rgb black{0, 0, 0};

int mask() { return makecol24(255, 0, 255); }

// ---------------------------------------------------------------- noise

std::uint32_t hash3(int x, int y, int seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// White noise in [0, 1).
double grain(int x, int y, int seed) { return (hash3(x, y, seed) & 0xffffff) / 16777216.0; }

// Smooth value noise in [0, 1); with a period it repeats every `period` cells in x.
double smooth(double x, double y, int seed, int period = 0)
{
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto wrap = [period](int v) { return period > 0 ? ((v % period) + period) % period : v; };
    auto at = [&](int cx, int cy) { return grain(wrap(cx), cy, seed); };
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Two octaves of value noise; `period` (in cells of the coarse octave) makes it tile in x.
double rocky(double x, double y, int seed, int period = 0)
{
    return 0.65 * smooth(x, y, seed, period) + 0.35 * smooth(x * 2, y * 2, seed + 7, period * 2);
}

// A small fixed-seed generator for placing things.
class dice {
public:
    explicit dice(std::uint32_t seed) : state(seed ? seed : 1) {}
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int range(int low, int high) { return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1)); }

private:
    std::uint32_t state;
};

// 4x4 ordered dither threshold in [0, 1).
double bayer(int x, int y)
{
    static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// ---------------------------------------------------------------- primitives

BITMAP* canvas(int w, int h, rgb fill)
{
    BITMAP* b = create_bitmap_ex(24, w, h);
    clear_to_color(b, pack(fill));
    return b;
}

void dot(BITMAP* b, int x, int y, rgb c) { putpixel(b, x, y, pack(c)); }
void box(BITMAP* b, int x1, int y1, int x2, int y2, rgb c) { rectfill(b, x1, y1, x2, y2, pack(c)); }
void hl(BITMAP* b, int x1, int x2, int y, rgb c) { hline(b, x1, y, x2, pack(c)); }
void vl(BITMAP* b, int x, int y1, int y2, rgb c) { vline(b, x, y1, y2, pack(c)); }
void ln(BITMAP* b, int x1, int y1, int x2, int y2, rgb c) { line(b, x1, y1, x2, y2, pack(c)); }
void disc(BITMAP* b, int x, int y, int r, rgb c) { circlefill(b, x, y, r, pack(c)); }
void oval(BITMAP* b, int x, int y, int rx, int ry, rgb c) { ellipsefill(b, x, y, rx, ry, pack(c)); }
void tri(BITMAP* b, int x1, int y1, int x2, int y2, int x3, int y3, rgb c)
{
    triangle(b, x1, y1, x2, y2, x3, y3, pack(c));
}

bool inside(BITMAP* b, int x, int y) { return x >= 0 && y >= 0 && x < b->w && y < b->h; }
bool ismask(BITMAP* b, int x, int y) { return getpixel(b, x, y) == mask(); }
rgb at(BITMAP* b, int x, int y) { return unpack(getpixel(b, x, y)); }

// A rectangle lit from the top left: light top and left edge, dark bottom and right.
void bevel(BITMAP* b, int x1, int y1, int x2, int y2, rgb base, int edge = 1)
{
    box(b, x1, y1, x2, y2, base);
    for (int i = 0; i < edge; ++i) {
        hl(b, x1 + i, x2 - i, y1 + i, tone(base, 1.3));
        vl(b, x1 + i, y1 + i, y2 - i, tone(base, 1.2));
        hl(b, x1 + i, x2 - i, y2 - i, tone(base, 0.6));
        vl(b, x2 - i, y1 + i, y2 - i, tone(base, 0.7));
    }
}

// A ball lit from the top left, in four flat bands like hand-shaded pixel art.
void ball(BITMAP* b, int cx, int cy, int rx, int ry, rgb base, int lowest = 1 << 20)
{
    for (int y = -ry; y <= std::min(ry, lowest - cy); ++y)
        for (int x = -rx; x <= rx; ++x) {
            double nx = x / (rx + 0.5), ny = y / (ry + 0.5);
            double d = nx * nx + ny * ny;
            if (d > 1) continue;
            double nz = std::sqrt(1 - d);
            double light = -0.55 * nx - 0.6 * ny + 0.6 * nz;
            double k = light > 0.75 ? 1.35 : light > 0.45 ? 1.1 : light > 0.1 ? 0.85 : 0.62;
            dot(b, cx + x, cy + y, tone(base, k));
        }
}

// Vertical gradient with an ordered dither between `bands` flat steps.
void gradient(BITMAP* b, int x1, int y1, int x2, int y2, rgb top, rgb bottom, int bands = 8)
{
    for (int y = y1; y <= y2; ++y) {
        double t = y2 > y1 ? double(y - y1) / (y2 - y1) : 0;
        for (int x = x1; x <= x2; ++x) {
            double s = t * (bands - 1);
            int step = static_cast<int>(s);
            if (s - step > bayer(x, y)) ++step;
            dot(b, x, y, mix(top, bottom, double(std::min(step, bands - 1)) / (bands - 1)));
        }
    }
}

// Multiplies a region by a brightness that the function gives per pixel.
void lighten(BITMAP* b, int x1, int y1, int x2, int y2, const std::function<double(int, int)>& k)
{
    for (int y = std::max(0, y1); y <= std::min(b->h - 1, y2); ++y)
        for (int x = std::max(0, x1); x <= std::min(b->w - 1, x2); ++x) dot(b, x, y, tone(at(b, x, y), k(x, y)));
}

// A pool of light (lamp, torch) brightening the picture around (cx, cy), dithered in steps.
void glow(BITMAP* b, int cx, int cy, int radius, double strength, rgb tint)
{
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            if (!inside(b, x, y)) continue;
            double d = std::hypot(x - cx, y - cy) / radius;
            if (d >= 1) continue;
            double f = (1 - d) * (1 - d) * strength;
            int step = static_cast<int>(f * 4 + bayer(x, y));
            if (step <= 0) continue;
            dot(b, x, y, mix(at(b, x, y), tint, std::min(0.85, step * 0.18)));
        }
}

// Surrounds everything that is not magenta with a one-pixel line of `colour`.
void outline(BITMAP* b, rgb colour, bool corners = false)
{
    std::vector<char> solid(static_cast<size_t>(b->w * b->h));
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) solid[static_cast<size_t>(y * b->w + x)] = !ismask(b, x, y);
    auto filled = [&](int x, int y) { return inside(b, x, y) && solid[static_cast<size_t>(y * b->w + x)]; };
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            if (filled(x, y)) continue;
            bool edge = filled(x - 1, y) || filled(x + 1, y) || filled(x, y - 1) || filled(x, y + 1);
            if (corners)
                edge = edge || filled(x - 1, y - 1) || filled(x + 1, y - 1) || filled(x - 1, y + 1) ||
                       filled(x + 1, y + 1);
            if (edge) dot(b, x, y, colour);
        }
}

// Copies a masked picture onto another, optionally enlarged by a whole factor.
void stamp(BITMAP* dst, BITMAP* src, int x, int y, int scale = 1)
{
    if (scale == 1)
        draw_sprite(dst, src, x, y);
    else
        stretch_sprite(dst, src, x, y, src->w * scale, src->h * scale);
}

// Mirrors a masked picture left to right.
BITMAP* mirrored(BITMAP* src)
{
    BITMAP* b = canvas(src->w, src->h, magenta);
    draw_sprite_h_flip(b, src, 0, 0);
    return b;
}

// ---------------------------------------------------------------- lettering

// The built-in 8x8 font, trimmed to each glyph's inked columns so that big
// lettering is set proportionally instead of on the font's fixed grid.
struct glyph {
    int width = 0;
    bool ink[8][8] = {};
};

glyph glyphof(char c)
{
    glyph g;
    BITMAP* b = canvas(8, 8, black);
    char text[2] = {c, 0};
    textout_ex(b, font, text, 0, 0, makecol24(255, 255, 255), -1);
    int first = 8, last = -1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (getpixel(b, x, y) != makecol24(0, 0, 0)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    if (last < 0) {
        g.width = 4;  // a space
    } else {
        g.width = last - first + 1;
        for (int y = 0; y < 8; ++y)
            for (int x = first; x <= last; ++x) g.ink[y][x - first] = getpixel(b, x, y) != makecol24(0, 0, 0);
    }
    destroy_bitmap(b);
    return g;
}

struct lettering {
    int sx = 2, sy = 2;         // pixel size of one font pixel
    int gap = 1;                // font pixels between letters
    rgb top{255, 255, 255};     // fill colour at the top of the letters
    rgb bottom{200, 200, 200};  // and at the bottom
    rgb edge = ink;             // outline colour
    int thickness = 2;          // outline width in pixels
    bool shine = true;          // a light line on the upper edge of every stroke
    rgb shadow = ink;           // drop shadow below right
    int drop = 0;
};

int letterswidth(const std::string& text, const lettering& style)
{
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i)
        w += (glyphof(text[i]).width + (i + 1 < text.size() ? style.gap : 0)) * style.sx;
    return w + 2 * style.thickness + style.drop;
}

int lettersheight(const lettering& style) { return 8 * style.sy + 2 * style.thickness + style.drop; }

// Sets text as a masked picture of exactly the size it needs.
BITMAP* letters(const std::string& text, const lettering& style)
{
    int w = letterswidth(text, style), h = lettersheight(style);
    BITMAP* b = canvas(w, h, magenta);
    const int oy = style.thickness;  // room for the outline above and to the left
    int pen = oy;
    for (char c : text) {
        glyph g = glyphof(c);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < g.width; ++x) {
                if (!g.ink[y][x]) continue;
                for (int py = 0; py < style.sy; ++py) {
                    int yy = oy + y * style.sy + py;
                    double t = double(y * style.sy + py) / (8 * style.sy - 1);
                    int band = static_cast<int>(t * 4);
                    rgb c = mix(style.top, style.bottom, band / 3.0);
                    bool upper = style.shine && (y == 0 || !g.ink[y - 1][x]) && py == 0;
                    box(b, pen + x * style.sx, yy, pen + (x + 1) * style.sx - 1, yy, upper ? mix(c, white, 0.6) : c);
                }
            }
        pen += (g.width + style.gap) * style.sx;
    }
    if (style.drop > 0) {
        // The shadow is the letters' shape moved down-right, under the outline.
        BITMAP* shape = canvas(w, h, magenta);
        blit(b, shape, 0, 0, 0, 0, w, h);
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x)
                if (!ismask(shape, x, y) && inside(b, x + style.drop, y + style.drop) &&
                    ismask(b, x + style.drop, y + style.drop))
                    dot(b, x + style.drop, y + style.drop, style.shadow);
        destroy_bitmap(shape);
    }
    for (int i = 0; i < style.thickness; ++i) outline(b, style.edge, i > 0);
    return b;
}

// Writes text centred on x at top y.
void writecentred(BITMAP* dst, const std::string& text, int cx, int y, const lettering& style)
{
    BITMAP* t = letters(text, style);
    stamp(dst, t, cx - t->w / 2, y);
    destroy_bitmap(t);
}

// A masked card of the given size with the text centred on it.
BITMAP* card(int w, int h, const std::string& text, lettering style)
{
    while (letterswidth(text, style) > w && style.gap > 0) --style.gap;
    BITMAP* b = canvas(w, h, magenta);
    BITMAP* t = letters(text, style);
    stamp(b, t, (w - t->w) / 2, (h - t->h) / 2);
    destroy_bitmap(t);
    return b;
}

// ---------------------------------------------------------------- people

// Everything that tells one person from another.
enum class headwear { spiky, cap, parted, helmet };

struct look {
    rgb skin{232, 176, 130};
    rgb hair{60, 40, 30};
    headwear top = headwear::parted;
    rgb hat{0, 0, 0};
    rgb jacket{60, 60, 60};
    rgb shirt{235, 235, 230};
    rgb tie{200, 30, 30};
    bool wearstie = true;
    bool openjacket = true;
    rgb trousers{50, 50, 55};
    rgb shoes{30, 25, 25};
    bool shades = false;
    bool moustache = false;
    bool salute = false;  // right hand raised to the brow
};

// Draws a person 48 px tall, feet on row `feet`, body centred on column cx,
// seen from the front; the caller outlines it.
void person(BITMAP* b, int cx, int feet, const look& p)
{
    int top = feet - 49;  // the person's picture row 0
    auto y = [top](int row) { return top + row; };

    // Shoes and legs.
    bevel(b, cx - 12, y(46), cx - 2, y(49), p.shoes);
    bevel(b, cx + 2, y(46), cx + 12, y(49), p.shoes);
    hl(b, cx - 11, cx - 4, y(46), tone(p.shoes, 1.8));
    hl(b, cx + 3, cx + 10, y(46), tone(p.shoes, 1.8));
    box(b, cx - 10, y(33), cx - 1, y(45), p.trousers);
    box(b, cx + 1, y(33), cx + 10, y(45), p.trousers);
    vl(b, cx - 10, y(33), y(45), tone(p.trousers, 1.3));
    vl(b, cx - 9, y(34), y(45), tone(p.trousers, 1.12));
    vl(b, cx + 10, y(33), y(45), tone(p.trousers, 0.7));
    vl(b, cx + 9, y(34), y(45), tone(p.trousers, 0.82));
    vl(b, cx, y(37), y(45), ink);  // the gap between the legs
    vl(b, cx - 1, y(38), y(45), tone(p.trousers, 0.6));
    vl(b, cx + 1, y(38), y(45), tone(p.trousers, 0.6));

    // Arms, behind the torso's edge; hands at the bottom.
    if (!p.salute) {
        bevel(b, cx - 17, y(19), cx - 13, y(33), tone(p.jacket, 0.95));
        box(b, cx - 17, y(34), cx - 13, y(37), p.skin);
        hl(b, cx - 17, cx - 13, y(33), tone(p.jacket, 0.55));
    }
    bevel(b, cx + 13, y(19), cx + 17, y(33), tone(p.jacket, 0.8));
    box(b, cx + 13, y(34), cx + 17, y(37), tone(p.skin, 0.85));
    hl(b, cx + 13, cx + 17, y(33), tone(p.jacket, 0.45));

    // Torso: shoulders 30 px wide narrowing to the waist.
    for (int row = 17; row <= 34; ++row) {
        int half = row < 19 ? 13 + (row - 17) : row < 27 ? 15 : 15 - (row - 26) / 3;
        for (int x = -half; x <= half; ++x) {
            double k = x < -half + 3 ? 1.25 : x > half - 3 ? 0.72 : 1.0;
            if (row == 17) k *= 1.15;
            dot(b, cx + x, y(row), tone(p.jacket, k));
        }
    }
    vl(b, cx - 13, y(20), y(33), tone(p.jacket, 0.55));  // arm against torso
    vl(b, cx + 13, y(20), y(33), tone(p.jacket, 0.5));
    if (p.openjacket) {
        // Shirt and lapels in a V.
        for (int row = 17; row <= 29; ++row) {
            int half = 5 - (row - 17) * 5 / 12;
            hl(b, cx - half, cx + half, y(row), p.shirt);
            dot(b, cx - half - 1, y(row), tone(p.jacket, 0.55));
            dot(b, cx + half + 1, y(row), tone(p.jacket, 0.55));
        }
        vl(b, cx, y(30), y(33), tone(p.jacket, 0.6));
        dot(b, cx - 2, y(30), tone(p.jacket, 1.5));  // buttons
        dot(b, cx - 2, y(32), tone(p.jacket, 1.5));
    } else {
        // A zipped jacket: collar, zip and pockets.
        hl(b, cx - 5, cx + 5, y(17), tone(p.jacket, 1.35));
        hl(b, cx - 4, cx + 4, y(18), tone(p.jacket, 0.6));
        vl(b, cx, y(18), y(33), tone(p.jacket, 0.55));
        dot(b, cx + 1, y(19), rgb{210, 210, 200});
        hl(b, cx - 10, cx - 5, y(27), tone(p.jacket, 0.65));
        hl(b, cx + 5, cx + 10, y(27), tone(p.jacket, 0.6));
        hl(b, cx - 14, cx + 14, y(33), tone(p.jacket, 0.7));
        hl(b, cx - 14, cx + 14, y(34), tone(p.jacket, 0.55));
    }
    if (p.wearstie) {
        box(b, cx - 1, y(17), cx + 1, y(18), tone(p.tie, 0.8));
        for (int row = 19; row <= 28; ++row)
            hl(b, cx - 1 - (row > 21), cx + 1 + (row > 21), y(row), row == 19 ? tone(p.tie, 1.2) : p.tie);
        dot(b, cx, y(29), p.tie);
        vl(b, cx + 1, y(22), y(28), tone(p.tie, 0.7));
    }
    if (p.openjacket) {
        hl(b, cx - 13, cx + 13, y(33), tone(p.trousers, 0.5));  // belt
        dot(b, cx, y(33), rgb{200, 170, 60});
    }

    // Neck and head.
    box(b, cx - 3, y(14), cx + 3, y(16), tone(p.skin, 0.8));
    ball(b, cx, y(8), 7, 7, p.skin);
    box(b, cx - 8, y(8), cx - 7, y(10), tone(p.skin, 0.9));  // ears
    box(b, cx + 7, y(8), cx + 8, y(10), tone(p.skin, 0.75));
    if (p.shades) {
        hl(b, cx - 6, cx + 6, y(8), ink);
        box(b, cx - 5, y(9), cx - 1, y(10), ink);
        box(b, cx + 1, y(9), cx + 5, y(10), ink);
        dot(b, cx - 4, y(9), rgb{150, 140, 130});
        dot(b, cx + 2, y(9), rgb{150, 140, 130});
    } else {
        box(b, cx - 4, y(8), cx - 3, y(10), white);
        box(b, cx + 2, y(8), cx + 3, y(10), white);
        box(b, cx - 3, y(9), cx - 3, y(10), ink);
        box(b, cx + 2, y(9), cx + 2, y(10), ink);
        hl(b, cx - 5, cx - 3, y(7), tone(p.hair, 0.9));  // brows
        hl(b, cx + 2, cx + 4, y(7), tone(p.hair, 0.9));
    }
    dot(b, cx, y(11), tone(p.skin, 0.7));  // nose
    if (p.moustache) hl(b, cx - 3, cx + 3, y(12), tone(p.hair, 0.9));
    hl(b, cx - 2, cx + 2, y(13), rgb{150, 70, 60});

    if (p.salute) {
        // Upper arm out to the side, forearm up to the brow.
        bevel(b, cx - 22, y(18), cx - 13, y(22), tone(p.jacket, 0.95));
        for (int t = 0; t < 4; ++t)
            ln(b, cx - 22 + t, y(18), cx - 12 + t, y(6), tone(p.jacket, t < 1 ? 1.2 : t > 2 ? 0.7 : 0.95));
        box(b, cx - 12, y(3), cx - 8, y(6), p.skin);
        hl(b, cx - 12, cx - 8, y(7), tone(p.jacket, 0.6));
    }

    // Hair or headwear.
    switch (p.top) {
    case headwear::spiky:
        // Spikes of hair that stick out above and to the sides.
        for (int row = 1; row <= 5; ++row) hl(b, cx - 7, cx + 7, y(row), p.hair);
        box(b, cx - 8, y(3), cx - 7, y(8), p.hair);
        box(b, cx + 7, y(3), cx + 8, y(7), tone(p.hair, 0.8));
        tri(b, cx - 9, y(5), cx - 5, y(1), cx - 11, y(-1) + 1, p.hair);
        tri(b, cx - 5, y(2), cx - 1, y(2), cx - 5, y(-1) + 1, tone(p.hair, 1.1));
        tri(b, cx - 1, y(2), cx + 4, y(2), cx + 1, y(-1) + 1, tone(p.hair, 1.15));
        tri(b, cx + 3, y(2), cx + 8, y(3), cx + 7, y(-1) + 2, p.hair);
        tri(b, cx + 7, y(3), cx + 8, y(7), cx + 11, y(1), tone(p.hair, 0.8));
        hl(b, cx - 6, cx - 1, y(6), p.hair);  // fringe
        dot(b, cx - 3, y(7), p.hair);
        hl(b, cx - 4, cx + 1, y(2), tone(p.hair, 1.4));
        dot(b, cx + 2, y(1), tone(p.hair, 1.4));
        break;
    case headwear::cap:
        // A baseball cap with its peak turned to one side: a lopsided silhouette.
        box(b, cx - 8, y(6), cx - 7, y(10), p.hair);
        box(b, cx + 7, y(6), cx + 8, y(9), tone(p.hair, 0.8));
        ball(b, cx, y(6), 8, 6, p.hat, y(5));
        hl(b, cx - 8, cx + 8, y(6), tone(p.hat, 0.6));
        box(b, cx + 2, y(5), cx + 14, y(6), tone(p.hat, 1.15));  // the peak, turned aside
        hl(b, cx + 3, cx + 14, y(7), tone(p.hat, 0.45));
        dot(b, cx, y(0), tone(p.hat, 1.4));                // button
        box(b, cx - 4, y(2), cx, y(4), rgb{60, 130, 60});  // badge
        dot(b, cx - 2, y(3), rgb{240, 236, 220});
        break;
    case headwear::parted:
        for (int row = 1; row <= 4; ++row) hl(b, cx - 6 - (row > 2), cx + 6 + (row > 2), y(row), p.hair);
        box(b, cx - 8, y(3), cx - 7, y(8), p.hair);
        box(b, cx + 7, y(3), cx + 8, y(8), tone(p.hair, 0.8));
        hl(b, cx - 6, cx + 2, y(5), p.hair);
        hl(b, cx - 3, cx + 4, y(1), tone(p.hair, 1.25));
        dot(b, cx + 3, y(2), tone(p.hair, 0.7));  // the parting
        break;
    case headwear::helmet:
        ball(b, cx, y(5), 9, 6, p.hat);
        box(b, cx - 9, y(5), cx + 9, y(6), tone(p.hat, 0.85));
        hl(b, cx - 10, cx + 10, y(7), tone(p.hat, 0.6));
        box(b, cx - 2, y(2), cx + 2, y(3), rgb{220, 190, 70});  // badge
        box(b, cx - 8, y(8), cx - 8, y(13), tone(p.hat, 0.5));  // chin strap
        box(b, cx + 8, y(8), cx + 8, y(13), tone(p.hat, 0.5));
        break;
    }
}

look evlook()
{
    look p;
    p.hair = {236, 110, 30};
    p.top = headwear::spiky;
    p.jacket = {44, 42, 50};
    p.trousers = {36, 34, 40};
    p.tie = {215, 30, 35};
    p.shades = true;
    return p;
}

look neblook()
{
    look p;
    p.skin = {214, 160, 112};
    p.hair = {90, 55, 30};
    p.top = headwear::cap;
    p.hat = {235, 190, 40};
    p.jacket = {62, 150, 60};
    p.wearstie = false;
    p.openjacket = false;
    p.trousers = {112, 84, 56};
    p.shoes = {70, 45, 30};
    return p;
}

look presidentlook()
{
    look p;
    p.hair = {205, 205, 200};
    p.jacket = {40, 48, 80};
    p.trousers = {36, 42, 70};
    p.tie = {40, 90, 200};
    p.moustache = true;
    return p;
}

look soldierlook()
{
    look p;
    p.salute = true;
    p.skin = {200, 150, 105};
    p.top = headwear::helmet;
    p.hat = {92, 104, 60};
    p.jacket = {104, 116, 70};
    p.wearstie = false;
    p.openjacket = false;
    p.trousers = {90, 100, 60};
    p.shoes = {40, 32, 26};
    return p;
}

// A person alone on magenta, outlined, as a 110x50 sprite.
BITMAP* figure(const look& p)
{
    BITMAP* b = canvas(110, 50, magenta);
    person(b, 55, 49, p);
    outline(b, ink);
    return b;
}

BITMAP* drawev() { return figure(evlook()); }
BITMAP* drawneb() { return figure(neblook()); }

// ---------------------------------------------------------------- enemies

// A hovering robot drone: rotor on top, red eye, thruster flame to the floor.
BITMAP* drawenemy1()
{
    BITMAP* b = canvas(110, 50, magenta);
    const rgb steel{150, 150, 140}, dark{70, 72, 70}, hazard{230, 180, 30};
    // Rotor blur and mast.
    hl(b, 37, 73, 2, rgb{120, 120, 115});
    hl(b, 40, 70, 3, rgb{170, 170, 160});
    for (int x = 39; x <= 71; x += 4) dot(b, x, 2, rgb{210, 210, 200});
    box(b, 53, 4, 57, 8, dark);
    box(b, 52, 1, 58, 4, rgb{90, 90, 88});
    // Side pods with little claws.
    bevel(b, 37, 20, 43, 31, dark);
    bevel(b, 67, 20, 73, 31, dark);
    ln(b, 38, 32, 36, 37, dark);
    ln(b, 42, 32, 44, 37, dark);
    ln(b, 68, 32, 66, 37, dark);
    ln(b, 72, 32, 74, 37, dark);
    // Body shell.
    ball(b, 55, 21, 14, 13, steel);
    // Hazard band.
    for (int x = 42; x <= 68; ++x)
        for (int y = 27; y <= 29; ++y)
            if (!ismask(b, x, y)) dot(b, x, y, ((x + y) / 3) % 2 ? hazard : rgb{40, 36, 30});
    // Visor with the red eye.
    box(b, 46, 14, 64, 21, rgb{30, 26, 30});
    hl(b, 47, 63, 14, rgb{70, 66, 70});
    box(b, 52, 16, 58, 19, rgb{200, 20, 20});
    box(b, 54, 16, 57, 18, rgb{255, 90, 50});
    dot(b, 55, 16, rgb{255, 230, 200});
    hl(b, 48, 50, 18, rgb{120, 20, 20});
    hl(b, 60, 62, 18, rgb{120, 20, 20});
    // Thruster and flame reaching the floor row.
    bevel(b, 50, 33, 60, 37, dark);
    for (int y = 38; y <= 49; ++y) {
        int half = 5 - (y - 38) / 3;
        for (int x = -half; x <= half; ++x) {
            int a = std::abs(x);
            rgb c = a <= half - 3 ? rgb{255, 250, 200} : a <= half - 1 ? rgb{255, 200, 60} : rgb{240, 110, 30};
            if (y > 45 && (x + y) % 2) continue;  // the flame breaks up toward its tip
            dot(b, 55 + x, y, c);
        }
    }
    outline(b, ink);
    return b;
}

// A bat-like creature, wings raised, claws dangling to the bottom row.
BITMAP* drawenemy2()
{
    BITMAP* b = canvas(110, 50, magenta);
    const rgb fur{96, 62, 80}, wing{128, 70, 88}, bone{70, 40, 52};
    // Wings: a membrane from the body out to three finger tips each side.
    for (int side = -1; side <= 1; side += 2) {
        int tipx[3] = {55 + side * 19, 55 + side * 17, 55 + side * 11};
        int tipy[3] = {8, 26, 33};
        tri(b, 55 + side * 4, 16, 55 + side * 20, 4, tipx[1], tipy[1], wing);
        tri(b, 55 + side * 4, 16, tipx[1], tipy[1], tipx[2], tipy[2], tone(wing, 0.85));
        tri(b, 55 + side * 4, 16, tipx[2], tipy[2], 55 + side * 4, 30, tone(wing, 0.85));
        // Scallops cut into the trailing edge.
        disc(b, (tipx[1] + tipx[2]) / 2 + side, 31, 3, magenta);
        disc(b, (tipx[0] + tipx[1]) / 2 + side * 2, 19, 2, magenta);
        ln(b, 55 + side * 4, 16, 55 + side * 20, 4, bone);
        ln(b, 55 + side * 20, 4, tipx[1], tipy[1], bone);
        ln(b, 55 + side * 14, 9, tipx[2], tipy[2], bone);
        ln(b, 55 + side * 14, 9, 55 + side * 20, 4, tone(wing, 1.3));
    }
    // Furry body and head with ears.
    ball(b, 55, 27, 7, 9, fur);
    ball(b, 55, 15, 6, 5, fur);
    tri(b, 49, 13, 51, 5, 53, 11, fur);
    tri(b, 57, 11, 59, 5, 61, 13, tone(fur, 0.8));
    dot(b, 51, 8, rgb{170, 110, 120});
    dot(b, 59, 8, rgb{150, 90, 100});
    for (int i = 0; i < 10; ++i) dot(b, 51 + (i * 7) % 9, 22 + (i * 5) % 12, tone(fur, 1.3));  // fur tufts
    // Glowing eyes and fangs.
    box(b, 52, 14, 53, 15, rgb{255, 220, 40});
    box(b, 57, 14, 58, 15, rgb{255, 220, 40});
    dot(b, 52, 14, white);
    dot(b, 57, 14, white);
    hl(b, 53, 57, 18, rgb{60, 20, 30});
    dot(b, 53, 19, white);
    dot(b, 57, 19, white);
    // Legs and hooked claws down to the bottom row.
    vl(b, 52, 36, 46, bone);
    vl(b, 58, 36, 46, bone);
    hl(b, 50, 52, 47, rgb{210, 200, 180});
    hl(b, 58, 60, 47, rgb{210, 200, 180});
    dot(b, 50, 48, rgb{210, 200, 180});
    dot(b, 60, 48, rgb{210, 200, 180});
    dot(b, 50, 49, rgb{180, 170, 150});
    dot(b, 60, 49, rgb{180, 170, 150});
    outline(b, ink);
    return b;
}

// A ghost that drifts through walls: pale body, hollow eyes, ragged tail.
BITMAP* drawenemy3()
{
    BITMAP* b = canvas(110, 50, magenta);
    const rgb body{214, 240, 222};
    for (int y = 3; y <= 49; ++y)
        for (int x = 38; x <= 72; ++x) {
            double dx = (x - 55) / 17.5, dy = (y - 19) / 16.0;
            bool in = y < 19 ? dx * dx + dy * dy <= 1 : std::abs(x - 55) <= 17 - (y - 19) / 10;
            if (!in) continue;
            // Three wavy tails at the bottom, the points reaching row 48.
            if (y > 40) {
                int phase = (x - 38) % 12;
                if (y - 43 > (phase < 6 ? phase : 11 - phase)) continue;
            }
            double light = 1.1 - 0.45 * ((x - 42) / 30.0) - 0.15 * (y / 49.0);
            rgb c = tone(body, light > 1.0 ? 1.06 : light > 0.8 ? 0.92 : 0.78);
            // The tail fades into a cooler, see-through looking tint.
            if (y > 34 && bayer(x, y) < (y - 34) / 16.0) c = mix(c, rgb{150, 200, 190}, 0.5);
            dot(b, x, y, c);
        }
    // Arms reaching forward.
    oval(b, 37, 27, 4, 3, tone(body, 0.95));
    oval(b, 73, 25, 4, 3, tone(body, 0.8));
    // Face: hollow eyes with a green glint, open mouth.
    oval(b, 49, 17, 3, 4, rgb{30, 40, 40});
    oval(b, 61, 17, 3, 4, rgb{30, 40, 40});
    dot(b, 49, 16, rgb{140, 255, 160});
    dot(b, 61, 16, rgb{140, 255, 160});
    oval(b, 55, 27, 3, 4, rgb{40, 50, 50});
    hl(b, 54, 56, 25, rgb{80, 100, 100});
    dot(b, 46, 10, white);
    dot(b, 47, 9, white);
    outline(b, rgb{30, 60, 50});
    return b;
}

// ---------------------------------------------------------------- items and hazards

BITMAP* drawkey()
{
    BITMAP* b = canvas(110, 50, magenta);
    const rgb gold{236, 184, 40};
    // Bow: a ring on the left.
    ball(b, 43, 36, 8, 8, gold);
    disc(b, 43, 36, 3, magenta);
    dot(b, 40, 32, rgb{255, 250, 200});
    // Shaft and bit.
    bevel(b, 50, 34, 71, 38, gold);
    hl(b, 51, 70, 35, rgb{255, 236, 150});
    bevel(b, 60, 39, 63, 44, tone(gold, 0.9));
    bevel(b, 66, 39, 70, 46, tone(gold, 0.9));
    hl(b, 61, 62, 39, tone(gold, 0.6));
    // Sparkles.
    for (auto [x, y] : {std::pair{66, 26}, std::pair{38, 22}}) {
        vl(b, x, y - 3, y + 3, rgb{255, 255, 210});
        hl(b, x - 3, x + 3, y, rgb{255, 255, 210});
        dot(b, x, y, white);
    }
    outline(b, rgb{70, 40, 10});
    return b;
}

// Steel spikes bolted to a plate on the floor.
BITMAP* drawspike()
{
    BITMAP* b = canvas(110, 50, magenta);
    const rgb steel{176, 176, 180};
    for (int i = 0; i < 5; ++i) {
        int left = 35 + i * 8;
        int tipy = i % 2 ? 26 : 30;
        tri(b, left, 45, left + 8, 45, left + 4, tipy, steel);
        ln(b, left + 4, tipy, left + 8, 45, tone(steel, 0.55));
        ln(b, left + 5, tipy + 3, left + 7, 44, tone(steel, 0.7));
        ln(b, left + 3, tipy + 2, left + 1, 44, rgb{235, 235, 240});
        dot(b, left + 4, tipy, rgb{200, 40, 40});
        dot(b, left + 4, tipy + 1, rgb{170, 40, 40});
    }
    bevel(b, 33, 45, 77, 49, rgb{90, 86, 80});
    for (int x = 37; x <= 73; x += 9) dot(b, x, 47, rgb{200, 196, 170});
    outline(b, ink);
    return b;
}

// A cluster of green energy shards around a white-hot core; floats or stands.
BITMAP* drawfadespike()
{
    BITMAP* b = canvas(110, 50, magenta);
    const int cx = 55, cy = 30;
    // Shards pointing outward in eight directions, long and short alternately.
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4 + M_PI / 8;
        double len = i % 2 ? 20 : 15;
        if (std::sin(a) > 0.5) len = std::min(len, 19.0);  // keep the lower shards inside the picture
        int tx = cx + static_cast<int>(std::lround(std::cos(a) * len));
        int ty = cy + static_cast<int>(std::lround(std::sin(a) * len));
        int px = static_cast<int>(std::lround(-std::sin(a) * 4)), py = static_cast<int>(std::lround(std::cos(a) * 4));
        tri(b, cx + px, cy + py, cx - px, cy - py, tx, ty, rgb{60, 200, 60});
        ln(b, cx, cy, tx, ty, rgb{190, 255, 140});
        ln(b, cx + px / 2, cy + py / 2, tx, ty, rgb{30, 130, 40});
    }
    ball(b, cx, cy, 6, 6, rgb{150, 250, 120});
    disc(b, cx - 1, cy - 1, 2, rgb{250, 255, 230});
    // Stray sparks.
    outline(b, rgb{10, 50, 20});
    // Halo and sparks: single pixels of glow colour around the cluster, never blended toward magenta.
    for (int y = 8; y <= 49; ++y)
        for (int x = 33; x <= 77; ++x) {
            double d = std::hypot(x - cx, (y - cy) * 1.1) / 22.0;
            if (d < 1 && ismask(b, x, y) && grain(x, y, 11) < (1 - d) * 0.35) dot(b, x, y, rgb{120, 230, 90});
        }
    for (auto [x, y] : {std::pair{36, 14}, std::pair{75, 20}, std::pair{38, 44}, std::pair{73, 42}})
        dot(b, x, y, rgb{230, 255, 190});
    return b;
}

// A steel door held open on a warm light, under a lit EXIT sign.
BITMAP* drawexit()
{
    BITMAP* b = canvas(110, 100, magenta);
    const rgb frame{110, 104, 96};
    // Frame and doorway.
    bevel(b, 29, 30, 81, 99, frame, 2);
    gradient(b, 34, 35, 76, 96, rgb{255, 240, 170}, rgb{230, 150, 60}, 6);
    // The opened door leaf, seen edge-on, hinged on the left.
    for (int x = 34; x <= 46; ++x) {
        int topy = 35 + (x - 34) / 3, boty = 96 - (x - 34) / 3;
        vl(b, x, topy, boty, x < 36 ? rgb{150, 150, 140} : x > 44 ? rgb{60, 60, 58} : rgb{112, 112, 104});
    }
    box(b, 43, 62, 44, 66, rgb{230, 200, 80});  // handle
    box(b, 38, 45, 42, 56, rgb{80, 80, 76});    // window in the leaf
    box(b, 39, 46, 41, 55, rgb{250, 230, 160});
    // Light spilling onto the sill, and the sill itself.
    bevel(b, 26, 96, 84, 99, rgb{96, 92, 86});
    hl(b, 40, 76, 96, rgb{255, 230, 140});
    // The sign.
    bevel(b, 35, 10, 75, 26, rgb{30, 120, 50}, 1);
    box(b, 37, 12, 73, 24, rgb{40, 170, 70});
    textout_ex(b, font, "EXIT", 40, 14, pack(rgb{20, 60, 25}), -1);
    textout_ex(b, font, "EXIT", 39, 13, pack(rgb{235, 255, 230}), -1);
    vl(b, 44, 4, 9, rgb{70, 70, 70});
    vl(b, 66, 4, 9, rgb{70, 70, 70});
    outline(b, ink);
    return b;
}

// ---------------------------------------------------------------- floor tiles

// A steel catwalk: tread plate, hazard edge, open truss below.
BITMAP* drawwarehousefloor()
{
    BITMAP* b = canvas(50, 25, magenta);
    const rgb plate{150, 140, 124}, beam{150, 70, 40};
    box(b, 0, 0, 49, 4, plate);
    hl(b, 0, 49, 0, rgb{214, 204, 186});
    for (int x = 0; x < 50; ++x)
        for (int y = 1; y <= 3; ++y)
            if ((x + 2 * y) % 5 == 0) dot(b, x, y, tone(plate, 0.75));
    for (int x = 0; x < 50; ++x)
        for (int y = 5; y <= 7; ++y) dot(b, x, y, ((x - y + 50) / 5) % 2 ? rgb{230, 180, 30} : rgb{34, 30, 26});
    hl(b, 0, 49, 8, rgb{60, 40, 30});
    // Truss: top and bottom chords with diagonals in a 25 px rhythm.
    box(b, 0, 19, 49, 21, beam);
    hl(b, 0, 49, 19, tone(beam, 1.3));
    hl(b, 0, 49, 21, tone(beam, 0.6));
    for (int i = 0; i < 2; ++i) {
        int x = i * 25;
        for (int t = 0; t < 3; ++t) {
            rgb c = tone(beam, t == 0 ? 1.2 : t == 2 ? 0.7 : 1.0);
            ln(b, x + t, 9, x + 11 + t, 18, c);
            ln(b, x + 11 + t, 18, x + 22 + t, 9, c);
        }
        dot(b, x + 13, 20, rgb{230, 210, 170});
    }
    // Plate joint and rivets at the tile seam.
    vl(b, 49, 0, 4, tone(plate, 0.55));
    dot(b, 3, 2, rgb{230, 220, 200});
    dot(b, 46, 2, rgb{230, 220, 200});
    // The outline keeps the open truss readable on any wall.
    outline(b, ink);
    return b;
}

// A rock ledge whose underside hangs in a ragged edge; `palette` picks the stage.
struct rockstyle {
    rgb top, body, deep, fleck;
    int seed;
    bool lava;
};

BITMAP* rockledge(const rockstyle& s)
{
    BITMAP* b = canvas(50, 25, magenta);
    for (int x = 0; x < 50; ++x) {
        // The underside: 13 to 23 rows deep, tiling every 50 px.
        double n = rocky(x / 10.0, 0.5, s.seed, 5);
        int depth = 13 + static_cast<int>(n * 10);
        for (int y = 0; y <= depth && y < 25; ++y) {
            // Sample the texture on a circle so that it wraps every 50 px.
            double ang = x * 2 * M_PI / 50;
            double tex = rocky(3 + std::cos(ang) * 2.5, 3 + std::sin(ang) * 2.5 + y / 4.0, s.seed + 1);
            double t = double(y) / (depth + 1);
            rgb c = mix(s.body, s.deep, t);
            c = tone(c, tex > 0.62 ? 1.18 : tex < 0.35 ? 0.82 : 1.0);
            if (y >= depth - 1) c = tone(s.deep, 0.75);
            dot(b, x, y, c);
        }
    }
    // Cracks, flecks and (for the lower cave) glowing veins.
    for (int x = 0; x < 50; ++x)
        for (int y = 4; y < 22; ++y) {
            if (ismask(b, x, y)) continue;
            double g = grain(x, y, s.seed + 5);
            if (g < 0.05)
                dot(b, x, y, s.fleck);
            else if (g > 0.97)
                dot(b, x, y, tone(at(b, x, y), 0.6));
        }
    if (s.lava) {
        for (int x = 0; x < 50; ++x) {
            const int path = 9 + static_cast<int>(std::lround(std::sin(x * 2 * M_PI / 25) * 3));
            if (!ismask(b, x, path)) dot(b, x, path, rgb{255, 140, 40});
            if (!ismask(b, x, path + 1) && x % 3) dot(b, x, path + 1, rgb{200, 70, 30});
        }
    }
    // The walking surface on top.
    hl(b, 0, 49, 0, tone(s.top, 1.25));
    for (int x = 0; x < 50; ++x) {
        int h = 2 + static_cast<int>(grain(x, 0, s.seed + 9) * 2);
        for (int y = 1; y <= h; ++y) dot(b, x, y, tone(s.top, y == h ? 0.7 : 1.0));
    }
    outline(b, ink);
    return b;
}

BITMAP* drawcavefloor()
{
    return rockledge({{110, 150, 60}, {140, 104, 72}, {80, 58, 42}, {190, 160, 110}, 21, false});
}

BITMAP* drawlcavefloor() { return rockledge({{120, 76, 80}, {96, 62, 66}, {46, 30, 36}, {150, 110, 110}, 37, true}); }

// A polished steel shelf with a brass edge, riveted every half tile.
BITMAP* drawsafefloor()
{
    BITMAP* b = canvas(50, 25, magenta);
    gradient(b, 0, 3, 49, 17, rgb{190, 190, 186}, rgb{100, 100, 98}, 5);
    box(b, 0, 0, 49, 2, rgb{220, 176, 60});
    hl(b, 0, 49, 0, rgb{255, 236, 150});
    hl(b, 0, 49, 2, rgb{150, 110, 30});
    hl(b, 0, 49, 18, rgb{60, 60, 58});
    for (int x = 2; x < 50; x += 25) {
        dot(b, x + 2, 6, white);
        dot(b, x + 2, 14, rgb{230, 230, 226});
        dot(b, x + 3, 7, rgb{70, 70, 70});
        dot(b, x + 3, 15, rgb{70, 70, 70});
    }
    vl(b, 49, 3, 17, rgb{70, 70, 68});
    vl(b, 0, 3, 17, rgb{210, 210, 206});
    // Diagonal polish glints.
    for (int i = 0; i < 6; ++i) dot(b, 30 + i, 12 - i, rgb{230, 230, 226});
    // A slim bracket below each tile.
    box(b, 22, 19, 27, 23, rgb{120, 96, 40});
    hl(b, 22, 27, 19, rgb{200, 160, 60});
    outline(b, ink);
    return b;
}

// ---------------------------------------------------------------- scenery pieces

void crate(BITMAP* b, int x, int y, int w, int h, rgb wood)
{
    bevel(b, x, y, x + w - 1, y + h - 1, wood, 2);
    rect(b, x + 3, y + 3, x + w - 4, y + h - 4, pack(tone(wood, 0.65)));
    ln(b, x + 3, y + 3, x + w - 4, y + h - 4, tone(wood, 1.15));
    ln(b, x + 4, y + 3, x + w - 3, y + h - 4, tone(wood, 0.75));
    for (int yy = y + 8; yy < y + h - 4; yy += 7) hl(b, x + 4, x + w - 5, yy, tone(wood, 0.85));
    rect(b, x, y, x + w - 1, y + h - 1, pack(tone(wood, 0.4)));
}

void pinetree(BITMAP* b, int x, int base, int h, rgb leaf)
{
    box(b, x - 1, base - h / 6, x + 1, base, rgb{70, 45, 30});
    for (int i = 0; i < 4; ++i) {
        int top = base - h + i * h / 5, bottom = base - h / 6 - (3 - i) * h / 8;
        int half = h / 7 + i * h / 12;
        tri(b, x, top, x - half, bottom, x + half, bottom, tone(leaf, 0.9 + i * 0.05));
        ln(b, x, top, x + half, bottom, tone(leaf, 0.7));
        ln(b, x, top + 1, x - half + 1, bottom, tone(leaf, 1.2));
    }
}

void goldbar(BITMAP* b, int x, int y)
{
    // A trapezoid ingot 14x6 seen from the front.
    const rgb gold{228, 176, 40};
    tri(b, x, y + 5, x + 2, y, x + 2, y + 5, tone(gold, 0.8));
    tri(b, x + 13, y + 5, x + 11, y, x + 11, y + 5, tone(gold, 0.7));
    box(b, x + 2, y, x + 11, y + 5, gold);
    hl(b, x + 2, x + 11, y, rgb{255, 240, 160});
    hl(b, x, x + 13, y + 5, tone(gold, 0.55));
    dot(b, x + 4, y + 2, rgb{255, 250, 210});
}

void goldpile(BITMAP* b, int x, int y, int rows)
{
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < rows - r; ++i) goldbar(b, x + i * 14 + r * 7, y - r * 6);
}

void stalactite(BITMAP* b, int x, int top, int w, int len, rgb c)
{
    tri(b, x - w / 2, top, x + w / 2, top, x, top + len, c);
    ln(b, x - w / 2, top, x, top + len, tone(c, 1.25));
    ln(b, x + w / 2, top, x, top + len, tone(c, 0.7));
}

void stalagmite(BITMAP* b, int x, int base, int w, int len, rgb c)
{
    tri(b, x - w / 2, base, x + w / 2, base, x, base - len, c);
    ln(b, x - w / 2, base, x, base - len, tone(c, 1.25));
    ln(b, x + w / 2, base, x, base - len, tone(c, 0.7));
}

// Cave rock texture filling a region.
void rockwall(BITMAP* b, int x1, int y1, int x2, int y2, rgb light, rgb dark, int seed, double strata)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            double n = rocky(x / 40.0, y / 22.0 + std::sin(x / 90.0) * strata, seed);
            double f = rocky(x / 9.0, y / 6.0, seed + 3);
            double t = n * 0.75 + f * 0.25;
            int step = static_cast<int>(t * 6 + bayer(x, y) - 0.5);
            step = std::max(0, std::min(5, step));
            dot(b, x, y, mix(dark, light, step / 5.0));
        }
}

// Rock broken into stones: a jittered grid of cells, each lit on its upper
// left rim and shaded on its lower right, with dark cracks between them.
void stones(BITMAP* b, int x1, int y1, int x2, int y2, int cell, rgb light, rgb dark, int seed)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            int gx = x / cell, gy = y / cell;
            double d1 = 1e9, d2 = 1e9;
            int bestx = 0, besty = 0, bestid = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    int cx = (gx + i) * cell + static_cast<int>(grain(gx + i, gy + j, seed) * cell);
                    int cy = (gy + j) * cell + static_cast<int>(grain(gx + i, gy + j, seed + 1) * cell);
                    double d = std::hypot(x - cx, (y - cy) * 1.4);
                    if (d < d1) {
                        d2 = d1;
                        d1 = d;
                        bestx = cx;
                        besty = cy;
                        bestid = static_cast<int>(hash3(gx + i, gy + j, seed + 2) & 0xffff);
                    } else if (d < d2) {
                        d2 = d;
                    }
                }
            double edge = d2 - d1;
            double shade = (bestid % 5) / 4.0;
            rgb c = mix(dark, light, 0.35 + 0.35 * shade);
            if (grain(x, y, seed + 3) < 0.12) c = tone(c, 0.9);
            if (edge < 1.6) {
                c = tone(dark, 0.7);
            } else if (edge < 4.0) {
                bool upperleft = (x - bestx) + (y - besty) < 0;
                c = upperleft ? mix(c, light, 0.3) : tone(c, 0.84);
            }
            dot(b, x, y, c);
        }
}

// Darkens blobs of the wall into recesses, with a shaded rim.
void recesses(BITMAP* b, double scale, double threshold, int seed)
{
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            double n = rocky(x / scale, y / scale, seed);
            if (n > threshold + 0.04)
                dot(b, x, y, tone(at(b, x, y), 0.45));
            else if (n > threshold)
                dot(b, x, y, tone(at(b, x, y), 0.7));
        }
}

// ---------------------------------------------------------------- drops

// The row from which a shaft is near black down to the bottom edge.
constexpr int shaftblack = 456;

double lightness(rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

// Where falling kills, the picture goes down into a shaft: from row top(x)
// each column darkens smoothly, and from shaftblack on nothing is lighter
// than a faint glimmer of what was drawn there, so the eye sees depth and
// never ground.
void shaft(BITMAP* b, const std::function<int(int)>& top)
{
    for (int x = 0; x < b->w; ++x) {
        const int from = std::min(top(x), shaftblack - 1);
        for (int y = from; y < b->h; ++y) {
            rgb c = at(b, x, y);
            double t = y >= shaftblack ? 1.0 : double(y - from) / (shaftblack - from);
            t = t * t * (3 - 2 * t);
            double deepest = std::min(0.3, 14.0 / std::max(1.0, lightness(c)));
            dot(b, x, y, tone(c, 1 + (deepest - 1) * t));
        }
    }
}

// A gold bar turning as it falls: a parallelogram at `angle` (radians).
void fallingbar(BITMAP* b, int cx, int cy, double angle)
{
    const rgb gold{228, 176, 40};
    double c = std::cos(angle), s = std::sin(angle);
    auto px = [&](double x, double y) { return cx + static_cast<int>(std::lround(x * c - y * s)); };
    auto py = [&](double x, double y) { return cy + static_cast<int>(std::lround(x * s + y * c)); };
    int points[8] = {px(-7, -3), py(-7, -3), px(7, -3), py(7, -3), px(7, 3), py(7, 3), px(-7, 3), py(-7, 3)};
    polygon(b, 4, points, pack(gold));
    ln(b, points[0], points[1], points[2], points[3], rgb{255, 240, 160});
    ln(b, points[4], points[5], points[6], points[7], tone(gold, 0.55));
}

// ---------------------------------------------------------------- backgrounds

BITMAP* drawwarehouse()
{
    BITMAP* b = canvas(640, 480, black);
    // Corrugated back wall.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            int rib = x % 12;
            double k = rib < 2 ? 1.18 : rib > 9 ? 0.8 : 1.0;
            double dirt = 0.85 + 0.25 * rocky(x / 50.0, y / 30.0, 4);
            double fall = 1.0 - 0.25 * (y / 480.0);
            dot(b, x, y, tone(rgb{84, 76, 66}, k * dirt * fall));
        }
    // A band of grimy high windows letting in the evening.
    for (int i = 0; i < 6; ++i) {
        int x = 22 + i * 104;
        box(b, x, 52, x + 80, 100, rgb{40, 34, 30});
        gradient(b, x + 3, 55, x + 77, 97, rgb{210, 130, 70}, rgb{120, 70, 50}, 5);
        for (int k = 1; k < 4; ++k) vl(b, x + k * 20, 55, 97, rgb{40, 34, 30});
        hl(b, x + 3, x + 77, 76, rgb{40, 34, 30});
        for (int k = 0; k < 40; ++k) dot(b, x + 4 + (k * 37) % 72, 56 + (k * 23) % 40, rgb{90, 60, 45});
    }
    // Roof trusses.
    const rgb girder{96, 52, 36};
    box(b, 0, 0, 639, 10, tone(girder, 0.7));
    box(b, 0, 36, 639, 42, girder);
    hl(b, 0, 639, 36, tone(girder, 1.35));
    hl(b, 0, 639, 42, tone(girder, 0.5));
    for (int x = 0; x < 640; x += 40) {
        ln(b, x, 11, x + 20, 35, girder);
        ln(b, x + 1, 11, x + 21, 35, tone(girder, 0.7));
        ln(b, x + 40, 11, x + 20, 35, girder);
        ln(b, x + 39, 11, x + 19, 35, tone(girder, 1.2));
        disc(b, x + 20, 39, 1, rgb{170, 130, 100});
    }
    // Columns.
    for (int x : {0, 316, 628}) {
        bevel(b, x, 43, x + 11, 479, girder);
        for (int y = 50; y < 480; y += 24) dot(b, x + 5, y, rgb{170, 130, 100});
    }
    // Cross bracing between the columns: diagonals only, so nothing on the
    // wall is a shelf to stand on.
    const rgb brace{104, 62, 44};
    for (auto [x1, x2] : {std::pair{12, 316}, std::pair{328, 628}})
        for (int t = 0; t < 3; ++t) {
            rgb c = tone(brace, t == 0 ? 1.25 : t == 2 ? 0.7 : 1.0);
            ln(b, x1, 150 + t, x2, 470 + t, c);
            ln(b, x2, 150 + t, x1, 470 + t, c);
        }
    // Pipes running from the roof down into the pit, with a flange every so often.
    for (int x : {112, 528}) {
        box(b, x, 43, x + 7, 479, rgb{70, 74, 64});
        vl(b, x + 1, 43, 479, rgb{120, 124, 108});
        vl(b, x + 6, 43, 479, rgb{40, 42, 38});
        for (int y = 90; y < 480; y += 96) bevel(b, x - 2, y, x + 9, y + 3, rgb{84, 88, 76});
    }
    // Crates hanging from the crane hooks, high above the catwalks.
    for (auto [x, len] : {std::pair{218, 64}, std::pair{426, 44}}) {
        vl(b, x, 43, 43 + len, rgb{30, 26, 24});
        vl(b, x + 1, 43, 43 + len, rgb{90, 84, 76});
        ln(b, x, 43 + len, x - 16, 58 + len, rgb{36, 32, 28});
        ln(b, x, 43 + len, x + 16, 58 + len, rgb{36, 32, 28});
        crate(b, x - 20, 58 + len, 40, 34, rgb{104, 76, 48});
    }
    // Faded bay numbers painted on the wall.
    lettering paint;
    paint.sx = paint.sy = 5;
    paint.top = paint.bottom = rgb{120, 104, 60};
    paint.thickness = 0;
    paint.shine = false;
    for (auto [x, text] : {std::pair{80, "A1"}, std::pair{250, "A2"}, std::pair{560, "A3"}}) {
        BITMAP* t = letters(text, paint);
        for (int y = 0; y < t->h; ++y)
            for (int xx = 0; xx < t->w; ++xx)
                if (!ismask(t, xx, y) && grain(xx, y, 12) > 0.25) dot(b, x - t->w / 2 + xx, 236 + y, at(t, xx, y));
        destroy_bitmap(t);
    }
    // Hanging lamps with pools of light.
    for (int x : {100, 320, 540}) {
        vl(b, x, 43, 118, rgb{30, 26, 24});
        tri(b, x - 12, 130, x + 12, 130, x, 118, rgb{60, 70, 56});
        hl(b, x - 12, x + 12, 130, rgb{40, 44, 36});
        box(b, x - 3, 131, x + 3, 133, rgb{255, 240, 190});
        glow(b, x, 180, 120, 0.55, rgb{255, 210, 140});
    }
    // Hazard paint on the columns where the floor has gone.
    for (int x : {0, 316, 628})
        for (int y = 380; y < 440; ++y)
            for (int xx = x + 2; xx < x + 10; ++xx)
                if (((xx + y) / 6) % 2) dot(b, xx, y, rgb{200, 160, 30});
    // Dim the whole hall so that the game's pieces stand out.
    lighten(b, 0, 0, 639, 479, [](int x, int y) {
        double dx = (x - 320) / 420.0, dy = (y - 240) / 380.0;
        return 0.82 - 0.3 * (dx * dx + dy * dy);
    });
    // No floor at the bottom: the hall goes down into the dark of the loading pit.
    shaft(b, [](int) { return 400; });
    return b;
}

BITMAP* drawcave()
{
    BITMAP* b = canvas(640, 480, black);
    stones(b, 0, 0, 639, 479, 30, rgb{130, 100, 72}, rgb{66, 50, 38}, 5);
    recesses(b, 90.0, 0.68, 14);
    // A ragged roof with stalactites hanging from it.
    dice roll(9);
    for (int x = 0; x < 640; ++x) vl(b, x, 0, 3 + static_cast<int>(rocky(x / 12.0, 0.5, 6) * 8), rgb{50, 38, 30});
    for (int x = 6; x < 640; x += roll.range(18, 36))
        stalactite(b, x, 4, roll.range(10, 22), roll.range(18, 64), rgb{104, 80, 58});
    // Patches of moss on the stones.
    for (int i = 0; i < 40; ++i) {
        int x = roll.range(10, 630), y = roll.range(60, 430);
        for (int k = 0; k < 14; ++k)
            dot(b, x + roll.range(-7, 7), y + roll.range(-1, 2), k % 3 ? rgb{96, 130, 56} : rgb{140, 180, 80});
    }
    // Glowing mushrooms, growing at the back of the ledges (whose tiles' top
    // rows are 410 and 250 in this cave).
    for (auto [x, y] : {std::pair{90, 409}, std::pair{300, 409}, std::pair{250, 249}}) {
        glow(b, x, y - 4, 34, 0.7, rgb{190, 230, 110});
        for (int k = 0; k < 3; ++k) {
            int mx = x + k * 8 - 8, top = y - 6 - (k % 2) * 3;
            vl(b, mx, top, y, rgb{200, 190, 160});
            oval(b, mx, top - 1, 4, 2, rgb{180, 220, 90});
            hl(b, mx - 2, mx, top - 2, rgb{250, 255, 200});
        }
    }
    // A hanging lantern left by the thieves.
    vl(b, 600, 0, 150, rgb{40, 30, 24});
    glow(b, 600, 160, 120, 0.75, rgb{255, 200, 120});
    bevel(b, 594, 150, 606, 166, rgb{70, 60, 50});
    box(b, 597, 153, 603, 163, rgb{255, 220, 130});
    lighten(b, 0, 0, 639, 479, [](int x, int y) {
        double dx = (x - 320) / 400.0, dy = (y - 220) / 360.0;
        return 0.78 - 0.3 * (dx * dx + dy * dy);
    });
    // No ground below the lowest ledge: the cave opens into a chasm.
    shaft(b, [](int x) { return 436 + static_cast<int>(rocky(x / 9.0, 3.5, 8) * 14); });
    return b;
}

BITMAP* drawlowercave()
{
    BITMAP* b = canvas(640, 480, black);
    stones(b, 0, 0, 639, 479, 40, rgb{116, 78, 76}, rgb{48, 32, 34}, 17);
    recesses(b, 110.0, 0.66, 23);
    // The lava river's glow climbs the walls.
    lighten(b, 0, 250, 639, 455, [](int, int y) { return 1.0 + (y - 250) / 205.0 * 0.45; });
    for (int y = 330; y < 456; ++y)
        for (int x = 0; x < 640; ++x)
            if (bayer(x, y) < (y - 330) / 160.0 * 0.5) dot(b, x, y, mix(at(b, x, y), rgb{230, 90, 30}, 0.35));
    for (int x = 0; x < 640; ++x) {
        int surface = 456 + static_cast<int>(std::sin(x / 23.0) * 3 + std::sin(x / 7.0));
        for (int y = surface; y < 480; ++y) {
            double n = rocky(x / 14.0, y / 5.0, 41);
            dot(b, x, y, n > 0.62 ? rgb{255, 214, 100} : n > 0.42 ? rgb{240, 124, 30} : rgb{170, 52, 20});
        }
        dot(b, x, surface, rgb{255, 240, 170});
        dot(b, x, surface - 1, rgb{60, 24, 20});
    }
    // Huge stalactites hanging from the dark roof, two rows deep.
    dice roll(31);
    box(b, 0, 0, 639, 10, rgb{34, 22, 26});
    for (int x = 0; x < 640; x += roll.range(24, 44))
        stalactite(b, x, 8, roll.range(20, 36), roll.range(60, 130), rgb{50, 32, 36});
    for (int x = 10; x < 640; x += roll.range(14, 30))
        stalactite(b, x, 8, roll.range(10, 22), roll.range(24, 70), rgb{70, 46, 50});
    // Clusters of amber crystals in the walls.
    for (int i = 0; i < 11; ++i) {
        int x = roll.range(20, 620), y = roll.range(140, 420);
        glow(b, x, y, 30, 0.6, rgb{255, 150, 60});
        for (int k = 0; k < 3; ++k) {
            int ox = x + (k - 1) * 6, h = 10 + (k == 1) * 6;
            tri(b, ox - 3, y + 4, ox + 3, y + 4, ox + (k - 1), y - h, k == 1 ? rgb{255, 180, 70} : rgb{220, 110, 40});
            ln(b, ox - 1, y + 2, ox + (k - 1), y - h + 2, rgb{255, 240, 180});
        }
    }
    lighten(b, 0, 0, 639, 479, [](int x, int y) {
        double dx = (x - 320) / 380.0, dy = (y - 300) / 330.0;
        return 0.9 - 0.3 * (dx * dx + dy * dy);
    });
    return b;
}

BITMAP* drawsafe()
{
    BITMAP* b = canvas(640, 480, black);
    // Tall riveted steel plates, faintly warm so the room never reads as
    // blue, lit from the left: their seams run up and down, never across.
    const rgb panel{92, 90, 84};
    for (int px = 0; px < 640; px += 80) {
        for (int x = px; x < px + 80; ++x) {
            double t = (x - px) / 79.0;
            for (int y = 0; y < 480; ++y) {
                int step = static_cast<int>(t * 3 + bayer(x, y));
                dot(b, x, y, tone(panel, 1.12 - 0.26 * std::min(step, 3) / 3.0));
            }
        }
        vl(b, px, 0, 479, tone(panel, 1.3));
        vl(b, px + 79, 0, 479, tone(panel, 0.6));
        for (int y = 5; y < 480; y += 40)
            for (int rx : {5, 74}) {
                dot(b, px + rx, y, rgb{190, 186, 176});
                dot(b, px + rx + 1, y + 1, rgb{50, 50, 48});
            }
    }
    // The great vault door, round, with bolts and a spoked wheel.
    const int cx = 320, cy = 225;
    disc(b, cx, cy, 182, rgb{52, 50, 46});
    ball(b, cx, cy, 172, 172, rgb{128, 124, 112});
    disc(b, cx, cy, 150, rgb{104, 100, 92});
    circle(b, cx, cy, 150, pack(rgb{150, 146, 134}));
    circle(b, cx, cy, 120, pack(rgb{80, 78, 72}));
    for (int i = 0; i < 16; ++i) {
        double a = i * M_PI / 8;
        int bx = cx + static_cast<int>(std::lround(std::cos(a) * 161)),
            by = cy + static_cast<int>(std::lround(std::sin(a) * 161));
        ball(b, bx, by, 5, 5, rgb{170, 166, 150});
    }
    for (int i = 0; i < 3; ++i) {
        double a = i * M_PI / 3 + 0.3;
        int dx = static_cast<int>(std::lround(std::cos(a) * 70)), dy = static_cast<int>(std::lround(std::sin(a) * 70));
        for (int t = -2; t <= 2; ++t)
            ln(b, cx - dx + t, cy - dy, cx + dx + t, cy + dy, t < 0 ? rgb{140, 136, 124} : rgb{90, 88, 80});
        ball(b, cx + dx, cy + dy, 7, 7, rgb{120, 116, 106});
        ball(b, cx - dx, cy - dy, 7, 7, rgb{120, 116, 106});
    }
    ball(b, cx, cy, 26, 26, rgb{118, 114, 104});
    circle(b, cx, cy, 26, pack(rgb{50, 48, 44}));
    // The combination dial.
    disc(b, cx, cy, 15, rgb{60, 58, 54});
    for (int i = 0; i < 24; ++i) {
        double a = i * M_PI / 12;
        dot(b, cx + static_cast<int>(std::lround(std::cos(a) * 13)),
            cy + static_cast<int>(std::lround(std::sin(a) * 13)), rgb{170, 166, 150});
    }
    vl(b, cx, cy - 12, cy - 6, rgb{200, 60, 40});
    // Hinges on the right.
    for (int y : {120, 320}) bevel(b, cx + 168, y - 16, cx + 196, y + 16, rgb{80, 78, 72}, 2);
    // Warning stripes along the top.
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 10; ++y) dot(b, x, y, ((x + y) / 10) % 2 ? rgb{200, 160, 30} : rgb{34, 30, 26});
    lighten(b, 0, 0, 639, 479, [](int x, int y) {
        double dx = (x - 320) / 400.0, dy = (y - 230) / 360.0;
        return 0.85 - 0.35 * (dx * dx + dy * dy);
    });
    // The vault's floor has given way: below the shelves a shaft, with the
    // gold tumbling into its dark.
    for (auto [x, y, angle] : {std::tuple{34, 424, 0.5}, std::tuple{58, 440, -0.9}, std::tuple{20, 446, 1.4},
                               std::tuple{596, 428, -0.4}, std::tuple{620, 444, 1.1}})
        fallingbar(b, x, y, angle);
    shaft(b, [](int) { return 412; });
    return b;
}

// ---------------------------------------------------------------- story pictures

// Stories are drawn at half size and doubled, so that they share the chunky
// pixels of the sprites.
constexpr int storyw = 310, storyh = 140;

BITMAP* doubled(BITMAP* small)
{
    BITMAP* b = canvas(small->w * 2, small->h * 2, black);
    stretch_blit(small, b, 0, 0, small->w, small->h, 0, 0, b->w, b->h);
    destroy_bitmap(small);
    return b;
}

// A person with its outline, feet on (cx, feet) of a scene.
void actor(BITMAP* scene, int cx, int feet, const look& p, bool flip = false)
{
    BITMAP* s = figure(p);
    if (flip) {
        BITMAP* m = mirrored(s);
        destroy_bitmap(s);
        s = m;
    }
    stamp(scene, s, cx - 55, feet - 49);
    destroy_bitmap(s);
}

BITMAP* drawbeginning()
{
    BITMAP* b = canvas(storyw, storyh, black);
    // Wood-panelled office wall and carpet.
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < storyw; ++x) {
            double grainline = rocky(x / 3.0, y / 30.0, 51);
            rgb c = tone(rgb{120, 72, 44}, 0.8 + 0.35 * grainline);
            if (x % 40 == 0) c = rgb{70, 40, 24};
            if (x % 40 == 1) c = rgb{160, 104, 66};
            dot(b, x, y, c);
        }
    hl(b, 0, storyw - 1, 60, rgb{170, 120, 70});
    hl(b, 0, storyw - 1, 61, rgb{80, 46, 28});
    gradient(b, 0, 112, storyw - 1, storyh - 1, rgb{130, 30, 34}, rgb{80, 16, 22}, 4);
    hl(b, 0, storyw - 1, 112, rgb{60, 30, 20});
    // Window onto the city.
    bevel(b, 116, 8, 196, 70, rgb{200, 190, 170}, 2);
    gradient(b, 120, 12, 192, 66, rgb{140, 190, 230}, rgb{230, 220, 190}, 5);
    dice roll(3);
    for (int x = 120; x < 193;) {
        int w = roll.range(7, 14), h = roll.range(12, 36);
        box(b, x, 66 - h, std::min(192, x + w), 66, rgb{110, 116, 126});
        for (int wy = 66 - h + 3; wy < 64; wy += 4)
            for (int wx = x + 2; wx < std::min(191, x + w - 1); wx += 3) dot(b, wx, wy, rgb{230, 220, 160});
        x += w + 1;
    }
    vl(b, 156, 12, 66, rgb{200, 190, 170});
    hl(b, 120, 192, 38, rgb{200, 190, 170});
    // Curtains.
    for (int x = 104; x <= 118; ++x) vl(b, x, 4, 84, (x % 4 < 2) ? rgb{150, 30, 36} : rgb{110, 20, 26});
    for (int x = 194; x <= 208; ++x) vl(b, x, 4, 84, (x % 4 < 2) ? rgb{150, 30, 36} : rgb{110, 20, 26});
    // The flag on its pole: stripes and a gold star.
    vl(b, 232, 10, 112, rgb{200, 170, 80});
    disc(b, 232, 9, 2, rgb{240, 210, 100});
    // The cloth ripples: each column is shifted a little and shaded by its slope.
    for (int x = 234; x < 272; ++x) {
        double phase = (x - 234) / 6.0;
        int shift = static_cast<int>(std::lround(std::sin(phase) * 1.5 * (x - 234) / 38.0));
        double light = std::cos(phase) > 0.3 ? 1.08 : std::cos(phase) < -0.3 ? 0.82 : 0.95;
        for (int y = 14; y < 50; ++y) {
            int band = (y - 14) / 6;
            rgb c = band % 2 ? rgb{240, 240, 230} : rgb{190, 30, 40};
            if (x < 252 && y < 32) c = rgb{40, 60, 130};
            dot(b, x, y + shift, tone(c, light));
        }
    }
    dot(b, 242, 22, rgb{250, 220, 80});
    hl(b, 240, 244, 23, rgb{250, 220, 80});
    dot(b, 242, 24, rgb{250, 220, 80});
    // Portrait and bookcase.
    bevel(b, 20, 16, 60, 52, rgb{190, 150, 60}, 2);
    gradient(b, 24, 20, 56, 48, rgb{90, 70, 50}, rgb{50, 40, 30}, 4);
    oval(b, 40, 32, 7, 8, rgb{200, 160, 120});
    box(b, 30, 40, 50, 48, rgb{40, 40, 50});
    bevel(b, 262, 54, 306, 112, rgb{90, 56, 34}, 2);
    for (int shelf = 0; shelf < 3; ++shelf) {
        int y = 58 + shelf * 18;
        for (int x = 266; x < 302; x += 4)
            box(b, x, y + 4 + (x % 3), x + 2, y + 15,
                (x / 4) % 3 == 0   ? rgb{150, 40, 40}
                : (x / 4) % 3 == 1 ? rgb{60, 100, 60}
                                   : rgb{180, 160, 100});
        hl(b, 264, 304, y + 16, rgb{60, 36, 22});
    }
    // The president behind his desk, the two agents in front of it.
    actor(b, 156, 116, presidentlook());
    bevel(b, 96, 96, 216, 126, rgb{110, 64, 36}, 2);
    hl(b, 94, 218, 96, rgb{170, 116, 70});
    box(b, 94, 94, 218, 95, rgb{150, 96, 56});
    rect(b, 140, 104, 172, 120, pack(rgb{80, 46, 26}));
    box(b, 110, 90, 122, 93, rgb{240, 236, 220});  // papers
    box(b, 190, 88, 196, 93, rgb{60, 60, 60});     // phone
    box(b, 188, 92, 200, 94, rgb{40, 40, 40});
    actor(b, 60, 136, evlook());
    actor(b, 252, 136, neblook(), true);
    return doubled(b);
}

BITMAP* drawatwarehouse()
{
    BITMAP* b = canvas(storyw, storyh, black);
    gradient(b, 0, 0, storyw - 1, 96, rgb{70, 50, 90}, rgb{250, 160, 80}, 8);
    disc(b, 220, 70, 14, rgb{255, 220, 120});
    // Distant forest line and the big forest on the right.
    for (int x = 0; x < storyw; x += 6) pinetree(b, x, 100, 22 + (x * 7) % 11, rgb{50, 60, 50});
    for (int x = 190; x < storyw + 10; x += 18) pinetree(b, x + (x % 5), 118, 56 + (x * 13) % 19, rgb{40, 86, 46});
    // Ground and path.
    gradient(b, 0, 100, storyw - 1, storyh - 1, rgb{100, 90, 60}, rgb{70, 60, 40}, 4);
    for (int y = 100; y < storyh; ++y) hl(b, 120 - (y - 100), 180 + (y - 100) / 2, y, rgb{150, 130, 96});
    // The warehouse: corrugated walls, a roof, a rolling door and a sign.
    for (int x = 6; x < 150; ++x) vl(b, x, 40, 112, x % 6 < 2 ? rgb{150, 120, 96} : rgb{124, 98, 80});
    tri(b, 0, 42, 78, 18, 156, 42, rgb{90, 60, 50});
    ln(b, 0, 42, 78, 18, rgb{130, 90, 70});
    hl(b, 0, 156, 42, rgb{60, 40, 34});
    box(b, 50, 62, 106, 112, rgb{70, 64, 60});
    for (int y = 64; y < 112; y += 4) hl(b, 50, 106, y, rgb{96, 90, 84});
    rect(b, 50, 62, 106, 112, pack(rgb{40, 36, 34}));
    bevel(b, 40, 47, 116, 57, rgb{220, 210, 180});
    textout_ex(b, font, "WAREHOUSE", 42, 48, pack(rgb{120, 40, 30}), -1);
    for (auto x : {16, 120}) {
        bevel(b, x, 60, x + 18, 76, rgb{60, 56, 54});
        box(b, x + 2, 62, x + 16, 74, rgb{250, 200, 100});
        vl(b, x + 9, 62, 74, rgb{60, 56, 54});
    }
    // The agents on the path, NEB pointing to the forest.
    actor(b, 150, 136, evlook());
    actor(b, 196, 134, neblook());
    return doubled(b);
}

BITMAP* drawincave()
{
    BITMAP* b = canvas(storyw, storyh, black);
    rockwall(b, 0, 0, storyw - 1, storyh - 1, rgb{120, 90, 66}, rgb{40, 30, 26}, 63, 0.5);
    dice roll(12);
    for (int x = 0; x < storyw; x += roll.range(10, 22))
        stalactite(b, x, 0, roll.range(6, 12), roll.range(10, 34), rgb{80, 60, 46});
    // A cave mouth glowing on the left, the dark tunnel down on the right.
    for (int y = 30; y < 124; ++y)
        for (int x = 0; x < 60; ++x) {
            double d = std::hypot((x - 10) / 50.0, (y - 80) / 46.0);
            if (d < 1) dot(b, x, y, mix(rgb{250, 200, 120}, at(b, x, y), d * d));
        }
    for (int y = 40; y < 124; ++y)
        for (int x = 240; x < storyw; ++x) {
            double d = std::hypot((x - 290) / 50.0, (y - 96) / 60.0);
            if (d < 1) dot(b, x, y, tone(at(b, x, y), 0.3 + d * 0.5));
        }
    gradient(b, 0, 120, storyw - 1, storyh - 1, rgb{96, 76, 56}, rgb{60, 46, 36}, 4);
    for (int x = 30; x < storyw; x += roll.range(40, 60))
        stalagmite(b, x, 124, roll.range(8, 14), roll.range(10, 22), rgb{90, 70, 52});
    // A torch on the wall.
    glow(b, 155, 50, 70, 0.8, rgb{255, 190, 100});
    box(b, 154, 50, 156, 62, rgb{90, 60, 30});
    rect(b, 153, 49, 157, 63, pack(rgb{40, 26, 16}));
    tri(b, 151, 50, 159, 50, 155, 40, rgb{255, 170, 40});
    tri(b, 153, 50, 157, 50, 155, 44, rgb{255, 240, 150});
    // EV and NEB meet, facing each other.
    actor(b, 120, 134, evlook());
    actor(b, 190, 134, neblook(), true);
    return doubled(b);
}

BITMAP* drawending()
{
    BITMAP* b = canvas(storyw, storyh, black);
    // Outside the bank at sunset: a stone facade with columns.
    gradient(b, 0, 0, storyw - 1, 70, rgb{250, 190, 120}, rgb{250, 230, 170}, 5);
    box(b, 0, 20, storyw - 1, 110, rgb{200, 190, 170});
    tri(b, 40, 20, 270, 20, 155, 2, rgb{210, 200, 180});
    ln(b, 40, 20, 155, 2, rgb{240, 230, 210});
    hl(b, 30, 280, 20, rgb{150, 140, 124});
    hl(b, 30, 280, 22, rgb{240, 230, 210});
    bevel(b, 110, 26, 200, 36, rgb{220, 210, 190});
    textout_ex(b, font, "BANK", 140, 27, pack(rgb{120, 90, 40}), -1);
    for (int x = 20; x < storyw; x += 40) {
        bevel(b, x, 38, x + 12, 108, rgb{220, 212, 194});
        for (int k = 3; k < 12; k += 3) vl(b, x + k, 40, 106, rgb{180, 170, 152});
        box(b, x - 2, 36, x + 14, 38, rgb{236, 228, 210});
    }
    box(b, 0, 108, storyw - 1, 114, rgb{170, 160, 140});
    hl(b, 0, storyw - 1, 108, rgb{236, 228, 210});
    gradient(b, 0, 115, storyw - 1, storyh - 1, rgb{130, 120, 104}, rgb{90, 84, 74}, 4);
    // An army truck parked by the steps.
    bevel(b, 224, 84, 300, 124, rgb{92, 104, 60}, 2);
    bevel(b, 204, 96, 226, 124, rgb{84, 96, 56}, 2);
    box(b, 208, 100, 220, 108, rgb{170, 200, 210});
    disc(b, 214, 126, 7, rgb{30, 28, 26});
    disc(b, 282, 126, 7, rgb{30, 28, 26});
    disc(b, 214, 126, 3, rgb{120, 116, 110});
    disc(b, 282, 126, 3, rgb{120, 116, 110});
    // The recovered gold on a pallet.
    bevel(b, 118, 124, 186, 130, rgb{150, 110, 60});
    goldpile(b, 120, 118, 4);
    glow(b, 152, 108, 44, 0.5, rgb{255, 230, 130});
    // The soldier thanks the agents.
    actor(b, 70, 136, soldierlook());
    actor(b, 212, 136, evlook(), true);
    actor(b, 258, 136, neblook(), true);
    return doubled(b);
}

// ---------------------------------------------------------------- menu

BITMAP* drawmenu()
{
    BITMAP* b = canvas(640, 480, black);
    // Dusk sky over the city, warm so that nothing reads as blue.
    gradient(b, 0, 0, 639, 300, rgb{40, 18, 30}, rgb{170, 70, 40}, 10);
    disc(b, 500, 250, 60, rgb{240, 150, 70});
    disc(b, 500, 250, 52, rgb{250, 180, 90});
    dice roll(5);
    for (int i = 0; i < 80; ++i) dot(b, roll.range(0, 639), roll.range(0, 160), rgb{240, 220, 200});
    // Skyline silhouettes in two depths, lit windows on the front one.
    for (int layer = 0; layer < 2; ++layer) {
        rgb c = layer == 0 ? rgb{70, 36, 40} : rgb{36, 20, 24};
        int ground = 330;
        for (int x = -10; x < 640;) {
            int w = roll.range(30, 70), h = roll.range(60, 170) - layer * 40;
            box(b, x, ground - h, x + w, 479, c);
            if (layer == 1)
                for (int wy = ground - h + 8; wy < ground - 4; wy += 10)
                    for (int wx = x + 5; wx < x + w - 5; wx += 9)
                        if (roll.range(0, 3) == 0) box(b, wx, wy, wx + 3, wy + 4, rgb{250, 200, 110});
            x += w + roll.range(0, 6);
        }
    }
    gradient(b, 0, 330, 639, 479, rgb{34, 20, 22}, rgb{20, 12, 14}, 4);
    // Searchlights.
    for (int side = 0; side < 2; ++side) {
        int bx = side ? 560 : 80;
        for (int y = 0; y < 330; ++y) {
            int half = 4 + (330 - y) / 10;
            int c = bx + (side ? -1 : 1) * (330 - y) / 2;
            for (int x = c - half; x <= c + half; ++x)
                if (inside(b, x, y) && bayer(x, y) < 0.4) dot(b, x, y, mix(at(b, x, y), rgb{255, 230, 180}, 0.35));
        }
    }
    // Title.
    lettering title;
    title.sx = 9;
    title.sy = 9;
    title.top = {255, 240, 140};
    title.bottom = {220, 120, 20};
    title.thickness = 4;
    title.edge = {40, 14, 10};
    title.drop = 6;
    title.shadow = {20, 8, 8};
    writecentred(b, "EV & NEB", 320, 24, title);
    lettering sub;
    sub.sx = 2;
    sub.sy = 2;
    sub.top = {255, 255, 255};
    sub.bottom = {230, 210, 190};
    writecentred(b, "THE CASE OF THE STOLEN GOLD", 320, 118, sub);
    // The agents flank a heap of gold.
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 5 - r; ++i) {
            BITMAP* bar = canvas(16, 8, magenta);
            goldbar(bar, 1, 1);
            outline(bar, ink);
            stamp(b, bar, 230 + i * 36 + r * 18, 440 - r * 14, 2);
            destroy_bitmap(bar);
        }
    BITMAP* ev = drawev();
    BITMAP* neb = drawneb();
    BITMAP* nebm = mirrored(neb);
    stamp(b, ev, 40 - 55 * 3 + 120, 475 - 150 + 3, 3);
    stamp(b, nebm, 600 - 55 * 3 - 120, 475 - 150 + 3, 3);
    destroy_bitmap(ev);
    destroy_bitmap(neb);
    destroy_bitmap(nebm);
    // The choices on a dark panel, one row each: the panel ends above the
    // gold and grows upward with the rows (closer together past nine, so it
    // stays under the subtitle).
    const char* const choices[] = {
        "ENTER - PLAY",  "F1 - HELP",      "F2 - SETTINGS", "F3 - CREDITS", "F4 - SCORES",
        "F5 - PRACTICE", "F6 - MY STAGES", "F7 - ONLINE",   "F8 - OPTIONS", "ESC - QUIT",
    };
    const int rows = static_cast<int>(std::size(choices));
    const int bottom = 370, spacing = std::min(23, (bottom - 146 - 16) / rows), top = bottom - 16 - spacing * rows;
    rectfill(b, 198, top, 442, bottom, pack(rgb{24, 14, 16}));
    rect(b, 198, top, 442, bottom, pack(rgb{220, 160, 60}));
    rect(b, 201, top + 3, 439, bottom - 3, pack(rgb{120, 70, 30}));
    lettering choice;
    choice.sx = 2;
    choice.sy = 2;
    choice.top = {255, 255, 255};
    choice.bottom = {220, 214, 200};
    for (int i = 0; i < rows; ++i) {
        BITMAP* t = letters(choices[i], choice);
        stamp(b, t, 224, top + 13 + i * spacing);
        destroy_bitmap(t);
    }
    lettering credit;
    credit.sx = 1;
    credit.sy = 1;
    credit.thickness = 1;
    credit.shine = false;
    writecentred(b, std::string("VERSION ") + services::gameversion, 320, 458, credit);
    return b;
}

// ---------------------------------------------------------------- cards

lettering cardstyle(rgb top, rgb bottom)
{
    lettering s;
    s.sx = 2;
    s.sy = 3;
    s.top = top;
    s.bottom = bottom;
    s.thickness = 2;
    return s;
}

const rgb goldtop{255, 240, 150}, goldbottom{230, 140, 30};
const rgb whitetop{255, 255, 255}, whitebottom{200, 200, 196};

BITMAP* drawlvl(const char* name) { return card(200, 30, name, cardstyle(goldtop, goldbottom)); }
BITMAP* drawstg(int n) { return card(200, 30, "STAGE " + std::to_string(n), cardstyle(whitetop, whitebottom)); }
BITMAP* drawcom() { return card(200, 30, "STAGE COMPLETE", cardstyle({200, 255, 160}, {60, 190, 60})); }
BITMAP* drawpress() { return card(200, 30, "PRESS ENTER", cardstyle(whitetop, {255, 200, 120})); }

BITMAP* drawaaa()
{
    lettering s;
    s.sx = 4;
    s.sy = 6;
    s.top = {255, 120, 90};
    s.bottom = {160, 10, 10};
    s.thickness = 3;
    s.drop = 3;
    return card(280, 80, "YOU DIED", s);
}

BITMAP* drawgo()
{
    lettering s;
    s.sx = 3;
    s.sy = 5;
    s.top = {255, 250, 200};
    s.bottom = {220, 40, 30};
    s.thickness = 3;
    s.drop = 2;
    return card(240, 60, "GAME OVER", s);
}

// ---------------------------------------------------------------- icon

BITMAP* drawicon()
{
    BITMAP* b = canvas(64, 64, black);
    gradient(b, 0, 0, 63, 63, rgb{200, 90, 40}, rgb{50, 20, 34}, 6);
    disc(b, 46, 20, 12, rgb{250, 190, 90});
    // The two agents side by side on a row of gold bars.
    BITMAP* neb = drawneb();
    BITMAP* ev = drawev();
    stamp(b, neb, 44 - 55, 58 - 49);
    stamp(b, ev, 20 - 55, 58 - 49);
    destroy_bitmap(ev);
    destroy_bitmap(neb);
    box(b, 0, 59, 63, 63, rgb{40, 24, 20});
    for (int x = -4; x < 64; x += 14) {
        BITMAP* bar = canvas(16, 8, magenta);
        goldbar(bar, 1, 1);
        outline(bar, ink);
        stamp(b, bar, x, 56);
        destroy_bitmap(bar);
    }
    rect(b, 0, 0, 63, 63, pack(rgb{24, 12, 14}));
    return b;
}

// ---------------------------------------------------------------- output

// Reads back a written file's header: the game's loader expects 24-bit BMPs.
bool istwentyfourbit(const std::string& path, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[54] = {};
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got != sizeof head || head[0] != 'B' || head[1] != 'M') return false;
    auto word = [&](int at) { return head[at] | head[at + 1] << 8 | head[at + 2] << 16 | head[at + 3] << 24; };
    return word(18) == w && word(22) == h && (head[28] | head[29] << 8) == 24;
}

bool save(const std::string& path, BITMAP* b)
{
    bool ok = save_bmp(path.c_str(), b, nullptr) == 0 && istwentyfourbit(path, b->w, b->h);
    if (!ok) std::fprintf(stderr, "artgen: could not write %s as a 24-bit BMP\n", path.c_str());
    destroy_bitmap(b);
    return ok;
}

// The icon is written as XPM, a text format every desktop reads icons from.
bool savexpm(const std::string& path, BITMAP* b)
{
    const std::string symbols = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";
    std::vector<int> colours;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            int c = getpixel(b, x, y);
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
    auto code = [&](int c) {
        int i = static_cast<int>(std::find(colours.begin(), colours.end(), c) - colours.begin());
        return std::string{symbols[i / 64], symbols[i % 64]};
    };
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out || colours.size() > symbols.size() * symbols.size()) {
        if (out) std::fclose(out);
        destroy_bitmap(b);
        return false;
    }
    std::fprintf(out, "/* XPM */\nstatic char *evneb[] = {\n\"%d %d %zu 2\",\n", b->w, b->h, colours.size());
    for (int c : colours) {
        if (c == makecol(255, 0, 255))
            std::fprintf(out, "\"%s c None\",\n", code(c).c_str());
        else
            std::fprintf(out, "\"%s c #%02X%02X%02X\",\n", code(c).c_str(), getr(c), getg(c), getb(c));
    }
    for (int y = 0; y < b->h; ++y) {
        std::string row;
        for (int x = 0; x < b->w; ++x) row += code(getpixel(b, x, y));
        std::fprintf(out, "\"%s\"%s\n", row.c_str(), y + 1 < b->h ? "," : "};");
    }
    std::fclose(out);
    destroy_bitmap(b);
    return true;
}

// The picture at size x size, each new pixel the average of the area it
// covers: whole multiples keep the pixel art sharp, smaller sizes stay smooth.
BITMAP* resized(BITMAP* b, int size)
{
    BITMAP* out = canvas(size, size, black);
    const double step = double(b->w) / size;
    // How much of source cell `cell` the span [from, from + step) covers.
    auto overlap = [step](int cell, double from) {
        return std::max(0.0, std::min(cell + 1.0, from + step) - std::max(double(cell), from));
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, bl = 0;
            for (int sy = static_cast<int>(y * step); sy < b->h && sy < (y + 1) * step; ++sy)
                for (int sx = static_cast<int>(x * step); sx < b->w && sx < (x + 1) * step; ++sx) {
                    double w = overlap(sx, x * step) * overlap(sy, y * step);
                    rgb c = at(b, sx, sy);
                    r += w * c.r;
                    g += w * c.g;
                    bl += w * c.b;
                }
            const double area = step * step;
            dot(out, x, y,
                {static_cast<int>(std::lround(r / area)), static_cast<int>(std::lround(g / area)),
                 static_cast<int>(std::lround(bl / area))});
        }
    return out;
}

// Desktops pick the icon of the size they show from the hicolor theme.
bool savepngicons(const std::string& folder)
{
    BITMAP* icon = drawicon();
    bool ok = true;
    for (int size : {48, 64, 128, 256}) {
        const std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        BITMAP* b = resized(icon, size);
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        bool written = !error && evneb::savepng(b, dir + "/evneb.png");
        if (!written) std::fprintf(stderr, "artgen: could not write %s/evneb.png\n", dir.c_str());
        ok = written && ok;
        destroy_bitmap(b);
    }
    destroy_bitmap(icon);
    return ok;
}

struct picture {
    const char* name;
    std::function<BITMAP*()> draw;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = "data";
    std::string iconpath, pngfolder;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--icon" && i + 1 < argc)
            iconpath = argv[++i];
        else if (arg == "--pngicons" && i + 1 < argc)
            pngfolder = argv[++i];
        else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: artgen [datafolder] [--icon iconfile.xpm] [--pngicons folder]\n");
            return 2;
        } else
            folder = arg;
    }
    if (install_allegro(SYSTEM_NONE, &errno, nullptr) != 0) {
        std::fprintf(stderr, "artgen: Allegro could not start\n");
        return 1;
    }
    set_color_depth(24);

    const std::vector<picture> pictures = {
        {"menu", drawmenu},
        {"go", drawgo},
        {"press", drawpress},
        {"beginning", drawbeginning},
        {"atwarehouse", drawatwarehouse},
        {"incave", drawincave},
        {"ending", drawending},
        {"aaa", drawaaa},
        {"com", drawcom},
        {"stg1", [] { return drawstg(1); }},
        {"stg2", [] { return drawstg(2); }},
        {"stg3", [] { return drawstg(3); }},
        {"stg4", [] { return drawstg(4); }},
        {"lvl1", [] { return drawlvl("WAREHOUSE"); }},
        {"lvl2", [] { return drawlvl("CAVE"); }},
        {"lvl3", [] { return drawlvl("LOWER CAVE"); }},
        {"lvl4", [] { return drawlvl("SAFE"); }},
        {"warehouse", drawwarehouse},
        {"cave", drawcave},
        {"lowercave", drawlowercave},
        {"safe", drawsafe},
        {"warehousefloor", drawwarehousefloor},
        {"cavefloor", drawcavefloor},
        {"lcavefloor", drawlcavefloor},
        {"safefloor", drawsafefloor},
        {"ev", drawev},
        {"neb", drawneb},
        {"enemy1", drawenemy1},
        {"enemy2", drawenemy2},
        {"enemy3", drawenemy3},
        {"spike", drawspike},
        {"fadespike", drawfadespike},
        {"key", drawkey},
        {"exit", drawexit},
    };
    bool ok = true;
    for (const picture& p : pictures) ok = save(folder + "/" + p.name + ".bmp", p.draw()) && ok;
    if (!iconpath.empty()) ok = savexpm(iconpath, drawicon()) && ok;
    if (!pngfolder.empty()) ok = savepngicons(pngfolder) && ok;
    allegro_exit();
    return ok ? 0 : 1;
}
