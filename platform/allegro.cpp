// The real backend: Allegro 4 with a window, its keyboard and its timer.
#include "platform/platform.h"
#include "platform/pictures.h"
#include "platform/sound.h"

#include <algorithm>

namespace platform {

namespace {

volatile int closerequested = 0;

void onclosebutton() { closerequested = 1; }

void leaveifclosed()
{
    if (closerequested) throw closed{};
}

}  // namespace

bool startlibrary(std::string& problem)
{
    if (allegro_init() != 0) {
        problem = std::string("the Allegro library could not start (is a display available?)");
        if (allegro_error[0]) problem += std::string(": ") + allegro_error;
        return false;
    }
    // Without the timer, rest() returns at once on X11.
    if (install_timer() != 0 || install_keyboard() != 0) {
        problem = std::string("the keyboard or timer could not start: ") + allegro_error;
        allegro_exit();
        return false;
    }
    return true;
}

bool openwindow(std::string& problem)
{
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) {
        problem = std::string("the 640x480 window could not be opened (is a display available?): ") + allegro_error;
        return false;
    }
    set_window_title("EV & NEB");
    set_close_button_callback(onclosebutton);
    return true;
}

void stop()
{
    stopsound();
    freeallpictures();
    allegro_exit();
}

void rest(int ms)
{
    leaveifclosed();
    // Long waits are cut into slices so the close button answers within 50 ms.
    while (ms > 100) {
        ::rest(50);
        ms -= 50;
        leaveifclosed();
    }
    ::rest(std::max(ms, 0));
    leaveifclosed();
}

bool keydown(int scancode)
{
    leaveifclosed();
    return key[scancode] != 0;
}

BITMAP* screenbitmap() { return screen; }

}  // namespace platform
