// The headless sound device: plays nothing and records every call with the
// virtual time, so tests see which sound would be heard when.
#include "platform/headlesssound.h"

#include "platform/headless.h"
#include "platform/sounddevice.h"

namespace {

struct sounddevice {
    std::string missing;  // why there is no device; empty when there is one
    std::vector<headless::soundcall> calls;
};

sounddevice device;

void record(std::string what, int volume) { device.calls.push_back({headless::now(), std::move(what), volume}); }

}  // namespace

namespace headless {

const std::vector<soundcall>& soundcalls() { return device.calls; }

void nosounddevice(const std::string& problem) { device.missing = problem.empty() ? "no sound device" : problem; }

void resetsound()
{
    platform::stopsound();
    platform::setmuted(false);
    platform::setvolumes(platform::defaultvolume, platform::defaultvolume);
    device = sounddevice{};
}

}  // namespace headless

namespace platform::device {

bool open(std::string& problem)
{
    if (!::device.missing.empty()) {
        problem = ::device.missing;
        return false;
    }
    return true;
}

void close() {}

void playeffect(effect e, const SAMPLE*, int volume) { record(std::string("effect ") + soundname(e), volume); }

void startloop(music m, const SAMPLE*, int volume) { record(std::string("music ") + soundname(m), volume); }

void setloopvolume(const SAMPLE*, int volume) { record("music volume", volume); }

void stoploop(const SAMPLE*) { record("music off", 0); }

void stopeffects(const SAMPLE* const*, int) {}

}  // namespace platform::device
