// Picture bookkeeping shared by both backends.
#pragma once

#include <string>

namespace platform {

// Points loadpicture() at another data folder (tests and tools).
void setdatafolder(const std::string& folder);
// Frees every picture still loaded; used when the program ends early.
void freeallpictures();

}  // namespace platform
