// The player's settings file, an INI file read with Allegro's configuration
// routines: $XDG_CONFIG_HOME/evneb/settings.cfg, or ~/.config/evneb/settings.cfg.
//
// Nothing the player wrote is ever lost: a file that cannot be read is never
// written, and a change rewrites only its own key's line, through a
// temporary file renamed over the old one.
#pragma once

#include <string>
#include <vector>

namespace services {

// Where the settings file is ("" when there is none).
std::string settingspath();
// Uses another file instead of the usual one; "" for no settings file at all
// (tests and tools).
void setsettingspath(const std::string& path);

// Reads the file (a missing file is an empty one). A damaged, unreadable or
// foreign file gives one warning, and then every value is its default. In a
// file that is read, each line the game never reads gives one warning: a
// setting outside any section, an unknown section (for all its lines), a key
// that is not one of its section's.
void loadsettings();

// A value from the file, or `fallback` when it is absent. A value that is
// present but bad (not a number, out of range, not yes or no) gives one
// warning naming the file and the key, and the fallback.
int settingint(const char* section, const char* key, int fallback, int low, int high);
bool settingbool(const char* section, const char* key, bool fallback);
// The raw text, or "" when absent; with the line number it stands on (0 when absent).
std::string settingtext(const char* section, const char* key, int* line = nullptr);

// The keys present in a section, in the order of their lines.
std::vector<std::string> settingnames(const char* section);
// One warning about a line of the file: "settings file PATH, line N: WHAT".
void warnsetting(int line, const std::string& what);

// Sets one key and writes the file at once. The key's own line is changed
// (or added); every other line stays as the player wrote it. Gives a warning
// and changes nothing when the file could not be read or cannot be written.
void savesetting(const char* section, const char* key, const std::string& value);

// The choices the player makes with the seam's own keys (full screen, mute, timer)
// are kept in the file: notechoices() takes them as they stand at the start,
// and keepchoices(), called at every read of a key and as the program ends,
// writes whichever has changed since.
void notechoices();
void keepchoices();

}  // namespace services
