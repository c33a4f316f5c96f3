// A gamepad for machines that have none (no /dev/input, no joydev, no
// uinput), so that tests can drive the library's own Linux joystick driver.
// Preloaded into the game (LD_PRELOAD), it opens the FIFO named by
// FAKEJOYSTICK in place of /dev/input/js0 and answers the driver's three
// questions about it: the API version and the numbers of axes and buttons
// (FAKEJOYSTICK_AXES, default 8; FAKEJOYSTICK_BUTTONS, default 11). The test
// writes struct js_event records into the FIFO, as the kernel would.
#undef _FORTIFY_SOURCE  // its inline open() would clash with ours

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

int fakefd = -1;

unsigned char count(const char* variable, int fallback)
{
    const char* text = std::getenv(variable);
    int value = text ? std::atoi(text) : fallback;
    return static_cast<unsigned char>(value > 0 && value < 256 ? value : fallback);
}

}  // namespace

// The C library names the parameters its own way.
extern "C" int open(const char* path, int flags, ...)  // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    using openfunction = int (*)(const char*, int, ...);
    static openfunction real = reinterpret_cast<openfunction>(dlsym(RTLD_NEXT, "open"));
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    const char* fifo = std::getenv("FAKEJOYSTICK");
    if (fifo && std::strcmp(path, "/dev/input/js0") == 0) return fakefd = real(fifo, flags);
    return real(path, flags, mode);
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    using ioctlfunction = int (*)(int, unsigned long, ...);
    static ioctlfunction real = reinterpret_cast<ioctlfunction>(dlsym(RTLD_NEXT, "ioctl"));
    va_list rest;
    va_start(rest, request);
    void* argument = va_arg(rest, void*);
    va_end(rest);
    if (fd >= 0 && fd == fakefd) {
        switch (request) {
        case JSIOCGVERSION: *static_cast<unsigned*>(argument) = JS_VERSION; return 0;
        case JSIOCGAXES: *static_cast<unsigned char*>(argument) = count("FAKEJOYSTICK_AXES", 8); return 0;
        case JSIOCGBUTTONS: *static_cast<unsigned char*>(argument) = count("FAKEJOYSTICK_BUTTONS", 11); return 0;
        default: break;
        }
    }
    return real(fd, request, argument);
}
