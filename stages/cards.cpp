/*
 * Draws a stage's title, outlined and scaled, through a temporary bitmap, and shows the prompt
 * card before waiting for Enter.
 */
#include "stages/cards.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/picturefiles.h"

namespace evneb {

void drawtitleon(BITMAP* onto, const std::string& title, int y)
{
    const int width = text_length(font, title.c_str()), height = text_height(font);
    if (width == 0) return;
    // Doubled, the bitmap is 2 * (width + 2) wide; it must leave 20 pixels free on both sides.
    const int scale = 2 * width + 4 <= platform::gamewidth - 40 ? 2 : 1;
    // The text and its outline drawn once at the font's size, masked, then scaled.
    BITMAP* drawn = create_bitmap_ex(16, width + 2, height + 2);
    clear_to_color(drawn, bitmap_mask_color(drawn));
    const int outline = makecol(60, 30, 0), gold = makecol(255, 200, 60);
    // Nine copies shifted by 0 to 2 pixels, with the gold one at (1, 1) over them, leave a
    // one-pixel outline around the letters.
    for (int dx = 0; dx <= 2; ++dx)
        for (int dy = 0; dy <= 2; ++dy) textout_ex(drawn, font, title.c_str(), dx, dy, outline, -1);
    textout_ex(drawn, font, title.c_str(), 1, 1, gold, -1);
    const int w = drawn->w * scale, h = drawn->h * scale;
    masked_stretch_blit(drawn, onto, 0, 0, drawn->w, drawn->h, (platform::gamewidth - w) / 2, y - h / 2, w, h);
    destroy_bitmap(drawn);
}

void promptandwait(BITMAP* prompt, int x, int y, const char* screen)
{
    services::drawmasked(platform::screenbitmap(), prompt, x, y);
    platform::rest(500);
    services::waitforenter(screen);
}

}  // namespace evneb
