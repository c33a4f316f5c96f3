// What a backend's sound device does, under the shared logic of sound.cpp
// (which decides mute, volumes and when a loop changes). allegrosound.cpp
// plays through Allegro; headlesssound.cpp records every call.
#pragma once

#include "platform/platform.h"

#include <allegro.h>

#include <string>

namespace platform::device {

// Opens the device. False, with the reason, when there is none to play on.
bool open(std::string& problem);
void close();

// Volumes here are the library's, 0 to 255. Each call returns at once.
void playeffect(effect e, const SAMPLE* sample, int volume);
void startloop(music m, const SAMPLE* sample, int volume);
void setloopvolume(const SAMPLE* sample, int volume);
void stoploop(const SAMPLE* sample);
// Cuts every effect still sounding.
void stopeffects(const SAMPLE* const* samples, int count);

}  // namespace platform::device
