// Every picture file the game reads, as the game names it.
#pragma once

#include <array>

// clang-format off
constexpr std::array<const char*, 34> gamepictures = {
    "data/menu.bmp",      "data/go.bmp",        "data/press.bmp",
    "data/beginning.bmp", "data/atwarehouse.bmp", "data/incave.bmp",   "data/ending.bmp",
    "data/aaa.bmp",       "data/com.bmp",
    "data/stg1.bmp",      "data/stg2.bmp",      "data/stg3.bmp",       "data/stg4.bmp",
    "data/lvl1.bmp",      "data/lvl2.bmp",      "data/lvl3.bmp",       "data/lvl4.bmp",
    "data/warehouse.bmp", "data/cave.bmp",      "data/lowercave.bmp",  "data/safe.bmp",
    "data/warehousefloor.bmp", "data/cavefloor.bmp", "data/lcavefloor.bmp", "data/safefloor.bmp",
    "data/ev.bmp",        "data/neb.bmp",
    "data/enemy1.bmp",    "data/enemy2.bmp",    "data/enemy3.bmp",
    "data/spike.bmp",     "data/fadespike.bmp", "data/key.bmp",        "data/exit.bmp",
};
// clang-format on
