// webassets OUTFOLDER
// The game's pictures and its font for the board's web pages and the game in
// the browser, drawn from the data folder with the game's own loader:
// OUTFOLDER/pictures/NAME.png for every data/NAME.bmp the game reads (the
// mask colour transparent, every other pixel as the game's 16-bit screen
// shows it), and OUTFOLDER/font.png, the game's 8x8 font as a 128x128
// picture of its glyphs: character code c in the cell at column c % 16, row
// c / 16, white glyph pixels on transparent (codes the font has no glyph for
// stay empty).
#include "platform/platform.h"
#include "services/picturefiles.h"
#include "shell/gamepictures.h"
#include "testkit/scripted.h"
#include "tools/png.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool writepictures(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = !error;
    for (const char* file : gamepictures) {
        const std::string name = std::filesystem::path(file).stem().string();
        services::ownedpicture picture(file);
        if (!evneb::savepng(picture.get(), folder + "/" + name + ".png", true)) {
            std::fprintf(stderr, "webassets: cannot write %s/%s.png\n", folder.c_str(), name.c_str());
            ok = false;
        }
    }
    return ok;
}

bool hasglyph(int code)
{
    for (int range = 0; range < get_font_ranges(font); ++range)
        if (code >= get_font_range_begin(font, range) && code <= get_font_range_end(font, range)) return true;
    return false;
}

bool writefont(const std::string& path)
{
    BITMAP* glyphs = create_bitmap_ex(16, 128, 128);
    if (!glyphs) return false;
    clear_to_color(glyphs, bitmap_mask_color(glyphs));
    for (int code = 0; code < 256; ++code) {
        if (!hasglyph(code)) continue;
        char text[8] = {};
        usetc(text + usetc(text, code), 0);
        textout_ex(glyphs, font, text, code % 16 * 8, code / 16 * 8, makecol_depth(16, 255, 255, 255), -1);
    }
    const bool ok = evneb::savepng(glyphs, path, true);
    destroy_bitmap(glyphs);
    if (!ok) std::fprintf(stderr, "webassets: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: webassets OUTFOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    std::string problem;
    evneb::resetheadless();
    if (!platform::startlibrary(problem) || !platform::openwindow(problem)) {
        std::fprintf(stderr, "webassets: %s\n", problem.c_str());
        return 1;
    }
    bool ok = false;
    try {
        ok = writepictures(out + "/pictures");
        ok = writefont(out + "/font.png") && ok;
    } catch (const services::badpicture& bad) {
        std::fprintf(stderr, "webassets: %s\n", bad.what());
    }
    platform::stop();
    return ok ? 0 : 1;
}
END_OF_MAIN()
