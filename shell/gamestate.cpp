#include "shell/gamestate.h"

namespace evneb {

int delay = 60;

}  // namespace evneb
