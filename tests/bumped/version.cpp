// The game as a later release builds it: another display version, the same
// rules. Linked in place of services/version.cpp into the program that
// versionbump.sh runs.
#include "services/version.h"

namespace services {

const char gameversion[] = "9.9";

}  // namespace services
