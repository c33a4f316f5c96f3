// The machine's calendar, the same for both backends: it dates the player's
// files and never times the game.
#include "platform/platform.h"

#include <ctime>

namespace platform {

std::string calendar()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

}  // namespace platform
