/*
 * Draws masked cards straight on the screen bitmap, and holds a screen on its prompt until Enter.
 */
#include "stages/cards.h"

#include "platform/platform.h"
#include "services/journal.h"
#include "services/picturefiles.h"

namespace evneb {

void drawcard(BITMAP* card, int x, int y) { services::drawmasked(platform::screenbitmap(), card, x, y); }

void promptandwait(BITMAP* prompt, int x, int y, const char* screen)
{
    drawcard(prompt, x, y);
    // This rest brings the drawn card into view before the wait starts.
    platform::rest(500);
    services::waitforenter(screen);
}

}  // namespace evneb
