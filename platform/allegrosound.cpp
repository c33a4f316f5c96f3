// The window's sound device: Allegro 4's digital sound, mixing into whatever
// ALSA plays on. A machine without a sound card plays silently.
#include "platform/sounddevice.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <vector>

namespace platform::device {

namespace {

// ALSA's library prints its own complaints (no card, no such device) on
// stderr while Allegro looks for a device; the game says it in one line
// instead, so ALSA is given a handler that keeps quiet.
void quietalsa(const char*, int, const char*, int, const char*, ...) {}

using alsaerrorhandler = void (*)(const char*, int, const char*, int, const char*, ...);
void* alsa = nullptr;

void silencealsa()
{
    alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;  // no ALSA, nothing to silence
    auto sethandler = reinterpret_cast<int (*)(alsaerrorhandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (sethandler) sethandler(quietalsa);
}

// ALSA keeps the configuration it read in a cache of its own until told to
// free it; the library may be unloaded with Allegro, so it is freed here.
void releasealsa()
{
    if (!alsa) return;
    auto freeconfig = reinterpret_cast<int (*)()>(dlsym(alsa, "snd_config_update_free_global"));
    if (freeconfig) freeconfig();
    dlclose(alsa);
    alsa = nullptr;
}

// Allegro loads its ALSA driver as a module and unmaps it in allegro_exit,
// while memory the driver never frees still hangs from the driver's own
// variables. Kept in memory to the end, that memory stays reachable instead
// of lost (as a leak checker would see it).
void keepalsadriver()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "alleg-alsadigi"))
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

bool open(std::string& problem)
{
    silencealsa();
    // The autodetection settles for the silent driver when no device answers.
    int status = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    keepalsadriver();
    if (status != 0 || digi_card == DIGI_NONE) {
        problem = allegro_error[0] ? allegro_error : "no sound device was found";
        remove_sound();
        releasealsa();
        return false;
    }
    return true;
}

void close()
{
    remove_sound();
    releasealsa();
}

void playeffect(effect, const SAMPLE* sample, int volume) { play_sample(sample, volume, 128, 1000, 0); }

void startloop(music, const SAMPLE* sample, int volume) { play_sample(sample, volume, 128, 1000, 1); }

void setloopvolume(const SAMPLE* sample, int volume) { adjust_sample(sample, volume, 128, 1000, 1); }

void stoploop(const SAMPLE* sample) { stop_sample(sample); }

void stopeffects(const SAMPLE* const* samples, int count)
{
    for (int i = 0; i < count; ++i) stop_sample(samples[i]);
}

}  // namespace platform::device
